#pragma once

#include "traffic/TrafficFormat.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace traffic {

struct Chunk {
    qint64 msSinceEpoch = 0;
    Direction dir = Direction::Received;
    QByteArray bytes;
    QString note;
};

// The last `capacity` chunks in both directions, oldest first, in a ring: memory is bounded
// by the capacity times the largest chunk (2048 bytes received, whatever was sent).
class TrafficHistory {
  public:
    static constexpr int kDefaultCapacity = 10000;

    explicit TrafficHistory(int capacity = kDefaultCapacity);

    // Adds a chunk with its decoded note; a sent read request becomes the context that names
    // the registers of the replies after it.
    void append(qint64 msSinceEpoch, Direction dir, const QByteArray &bytes);
    void clear();

    int size() const { return int(m_ring.size()); }
    int capacity() const { return m_capacity; }
    const Chunk &at(int i) const; // 0 is the oldest kept
    // Chunks dropped from the front since the start, so a view can keep its place.
    qint64 dropped() const { return m_dropped; }
    // The widest line so far, in characters: sizes the view's horizontal range.
    int widestLine() const { return m_widest; }

    // The line of chunk i as the view shows it and a saved file holds it.
    QString line(int i) const;

  private:
    int m_capacity;
    std::vector<Chunk> m_ring;
    int m_head = 0; // index of the oldest once the ring is full
    qint64 m_dropped = 0;
    int m_widest = 0;
    ReadContext m_lastRead;
};

} // namespace traffic
