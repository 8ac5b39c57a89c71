#include "traffic/TrafficHistory.h"

#include <QDateTime>
#include <algorithm>

namespace traffic {

TrafficHistory::TrafficHistory(int capacity, qsizetype byteBudget)
    : m_capacity(std::max(1, capacity)), m_budget(byteBudget) {}

void TrafficHistory::append(qint64 msSinceEpoch, Direction dir, const QByteArray &bytes) {
    Chunk c{msSinceEpoch, dir, bytes, decodedNote(dir, bytes, m_lastRead)};
    m_lastRead = updateReadContext(dir, bytes, m_lastRead);
    // Time, direction, length and separators take under 30 characters; a note under 40, each
    // of its Chinese characters as wide as two digits.
    m_widest = std::max(m_widest, int(30 + 3 * bytes.size() + 2 * c.note.size() + 3));
    m_bytes += bytes.size();
    m_chunks.push_back(std::move(c));
    // The newest chunk always stays, whatever its size.
    while (m_chunks.size() > 1 && (int(m_chunks.size()) > m_capacity || m_bytes > m_budget)) {
        m_bytes -= m_chunks.front().bytes.size();
        m_chunks.pop_front();
        ++m_dropped;
    }
}

void TrafficHistory::clear() {
    m_dropped += size();
    m_chunks.clear();
    m_bytes = 0;
    m_widest = 0;
}

QString TrafficHistory::line(int i) const {
    const Chunk &c = at(i);
    return formatLine(QDateTime::fromMSecsSinceEpoch(c.msSinceEpoch).time(), c.dir, c.bytes,
                      c.note);
}

} // namespace traffic
