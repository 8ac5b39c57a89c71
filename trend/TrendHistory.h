#pragma once

#include <QList>
#include <QPointF>
#include <cstddef>
#include <span>
#include <vector>

namespace trend {

// The samples with from <= t <= to, cut to `buckets` equal time slices (one per pixel
// column): each slice keeps its lowest and its highest sample, in time order, so that no
// peak is lost. When there are no more samples than two per slice they are all kept.
// NaN values (a series without a reading) are skipped. t must be ascending.
QList<QPointF> decimateMinMax(std::span<const qint64> t, std::span<const float> v, qint64 from,
                              qint64 to, int buckets);

// Where the lowest and the highest value of a block of samples are (the first of equals),
// -1 when the block holds no value.
struct BlockExtremes {
    qint32 min = -1;
    qint32 max = -1;
};
// The same result, faster: whole blocks of `blockSize` samples inside a slice are taken
// from their extremes instead of being scanned. blocks[k] covers samples from k * blockSize.
QList<QPointF> decimateMinMax(std::span<const qint64> t, std::span<const float> v,
                              std::span<const BlockExtremes> blocks, int blockSize, qint64 from,
                              qint64 to, int buckets);

// Samples of several series taken together, oldest first, with one shared time stamp
// (milliseconds since the epoch) and a float per series: 4 bytes a value, 8 a time.
// Holds at least `capacity` samples; when full, the oldest are dropped in blocks.
class TrendHistory {
  public:
    TrendHistory(int seriesCount, int capacity);

    // values: one per series, in order.
    void append(qint64 msSinceEpoch, std::span<const float> values);
    void clear();

    int seriesCount() const { return int(m_values.size()); }
    int capacity() const { return m_capacity; }
    int size() const { return int(m_times.size()); }
    bool isEmpty() const { return m_times.empty(); }
    std::span<const qint64> times() const { return m_times; }
    std::span<const float> series(int s) const { return m_values[s]; }
    qint64 firstTime() const { return m_times.front(); }
    qint64 lastTime() const { return m_times.back(); }

    QList<QPointF> decimated(int s, qint64 from, qint64 to, int buckets) const {
        return decimateMinMax(times(), series(s), m_blocks[s], kBlock, from, to, buckets);
    }
    static constexpr int kBlock = 32;

    // Bytes held for the samples, reserved room included.
    std::size_t memoryBytes() const;

  private:
    int m_capacity;
    int m_slack; // dropped at once when full, so that a drop is rare
    std::vector<qint64> m_times;
    std::vector<std::vector<float>> m_values;
    std::vector<std::vector<BlockExtremes>> m_blocks; // per series, kept as samples come
};

} // namespace trend
