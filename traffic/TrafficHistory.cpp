#include "traffic/TrafficHistory.h"

#include <QDateTime>
#include <algorithm>

namespace traffic {

TrafficHistory::TrafficHistory(int capacity) : m_capacity(std::max(1, capacity)) {}

void TrafficHistory::append(qint64 msSinceEpoch, Direction dir, const QByteArray &bytes) {
    Chunk c{msSinceEpoch, dir, bytes, decodedNote(dir, bytes, m_lastRead)};
    m_lastRead = updateReadContext(dir, bytes, m_lastRead);
    // Time, direction, length and separators take under 30 characters; a note under 40.
    m_widest = std::max(m_widest, int(30 + 3 * bytes.size() + c.note.size() + 3));
    if (int(m_ring.size()) < m_capacity) {
        m_ring.push_back(std::move(c));
        return;
    }
    m_ring[m_head] = std::move(c);
    m_head = (m_head + 1) % m_capacity;
    ++m_dropped;
}

void TrafficHistory::clear() {
    m_dropped += m_ring.size();
    m_ring.clear();
    m_ring.shrink_to_fit();
    m_head = 0;
    m_widest = 0;
}

const Chunk &TrafficHistory::at(int i) const {
    return m_ring[(m_head + i) % m_ring.size()];
}

QString TrafficHistory::line(int i) const {
    const Chunk &c = at(i);
    return formatLine(QDateTime::fromMSecsSinceEpoch(c.msSinceEpoch).time(), c.dir, c.bytes,
                      c.note);
}

} // namespace traffic
