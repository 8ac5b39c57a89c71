#pragma once

#include "traffic/TrafficFormat.h"

#include <QByteArray>
#include <QString>
#include <deque>

namespace traffic {

struct Chunk {
    qint64 msSinceEpoch = 0;
    Direction dir = Direction::Received;
    QByteArray bytes;
    QString note;
};

// The last `capacity` chunks in both directions, oldest first. A flood of full
// 2048-byte chunks would make that 20 MB: the bytes kept are also held under a budget, and
// only then are fewer chunks kept (polling traffic, about 150 bytes a second, keeps its
// 10,000 chunks in under 1 MB).
class TrafficHistory {
  public:
    static constexpr int kDefaultCapacity = 10000;
    static constexpr qsizetype kDefaultByteBudget = 4 * 1024 * 1024;

    explicit TrafficHistory(int capacity = kDefaultCapacity,
                            qsizetype byteBudget = kDefaultByteBudget);

    // Adds a chunk with its decoded note; a sent read request becomes the context that names
    // the registers of the replies after it.
    void append(qint64 msSinceEpoch, Direction dir, const QByteArray &bytes);
    void clear();

    int size() const { return int(m_chunks.size()); }
    int capacity() const { return m_capacity; }
    qsizetype bytes() const { return m_bytes; }
    const Chunk &at(int i) const { return m_chunks[std::size_t(i)]; } // 0: the oldest kept
    // Chunks dropped from the front since the start, so a view can keep its place.
    qint64 dropped() const { return m_dropped; }
    // The widest line so far, in characters: sizes the view's horizontal range.
    int widestLine() const { return m_widest; }

    // The line of chunk i as the view shows it and a saved file holds it.
    QString line(int i) const;

  private:
    int m_capacity;
    qsizetype m_budget;
    qsizetype m_bytes = 0;
    std::deque<Chunk> m_chunks;
    qint64 m_dropped = 0;
    int m_widest = 0;
    ReadContext m_lastRead;
};

} // namespace traffic
