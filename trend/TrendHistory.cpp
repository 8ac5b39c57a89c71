#include "trend/TrendHistory.h"

#include <algorithm>
#include <cmath>

namespace trend {

namespace {
// Bucket b holds the times before from + span * (b + 1) / buckets; its end is found by a
// binary search. scan(i, end, minI, maxI) finds the extremes of [i, end), `end` for none.
template <typename Scan>
QList<QPointF> decimateWith(std::span<const qint64> t, std::span<const float> v, qint64 from,
                            qint64 to, int buckets, Scan scan) {
    QList<QPointF> out;
    if (to < from || buckets < 1 || t.empty())
        return out;
    const auto lo = std::size_t(std::lower_bound(t.begin(), t.end(), from) - t.begin());
    const auto hi = std::size_t(std::upper_bound(t.begin(), t.end(), to) - t.begin());
    if (hi - lo <= std::size_t(2 * buckets)) {
        for (std::size_t i = lo; i < hi; ++i)
            if (!std::isnan(v[i]))
                out.append(QPointF(double(t[i]), double(v[i])));
        return out;
    }
    out.reserve(2 * buckets);
    const double span = double(to - from) + 1.0;
    std::size_t i = lo;
    for (int b = 0; b < buckets && i < hi; ++b) {
        const auto edge = from + qint64(std::ceil(span * (b + 1) / buckets));
        const auto end =
            b + 1 == buckets
                ? hi
                : std::size_t(std::lower_bound(t.begin() + i, t.begin() + hi, edge) - t.begin());
        std::size_t minI = end, maxI = end;
        scan(i, end, minI, maxI);
        i = end;
        if (minI == end)
            continue;
        const std::size_t a = std::min(minI, maxI), c = std::max(minI, maxI);
        out.append(QPointF(double(t[a]), double(v[a])));
        if (c != a)
            out.append(QPointF(double(t[c]), double(v[c])));
    }
    return out;
}

// The extremes of v[i, end) by looking at every value, the first of equals.
void scanValues(std::span<const float> v, std::size_t i, std::size_t end, std::size_t none,
                std::size_t &minI, std::size_t &maxI) {
    for (std::size_t k = i; k < end; ++k) {
        const float x = v[k];
        if (std::isnan(x))
            continue;
        if (minI == none || x < v[minI])
            minI = k;
        if (maxI == none || x > v[maxI])
            maxI = k;
    }
}
} // namespace

QList<QPointF> decimateMinMax(std::span<const qint64> t, std::span<const float> v, qint64 from,
                              qint64 to, int buckets) {
    return decimateWith(t, v, from, to, buckets,
                        [&](std::size_t i, std::size_t end, std::size_t &minI, std::size_t &maxI) {
                            scanValues(v, i, end, end, minI, maxI);
                        });
}

QList<QPointF> decimateMinMax(std::span<const qint64> t, std::span<const float> v,
                              std::span<const BlockExtremes> blocks, int blockSize, qint64 from,
                              qint64 to, int buckets) {
    const auto size = std::size_t(std::max(1, blockSize));
    return decimateWith(
        t, v, from, to, buckets,
        [&](std::size_t i, std::size_t end, std::size_t &minI, std::size_t &maxI) {
            // The head up to a block edge, the whole blocks, then the tail: in time order,
            // so that the first of equal values wins as in a plain scan.
            std::size_t k = std::min(end, (i + size - 1) / size * size);
            scanValues(v, i, k, end, minI, maxI);
            for (; k + size <= end && k / size < blocks.size(); k += size) {
                const BlockExtremes &e = blocks[k / size];
                if (e.min < 0)
                    continue;
                if (minI == end || v[std::size_t(e.min)] < v[minI])
                    minI = std::size_t(e.min);
                if (maxI == end || v[std::size_t(e.max)] > v[maxI])
                    maxI = std::size_t(e.max);
            }
            scanValues(v, k, end, end, minI, maxI);
        });
}

TrendHistory::TrendHistory(int seriesCount, int capacity)
    : m_capacity(std::max(1, capacity)),
      // Whole blocks, so that a drop keeps the blocks' edges where they are.
      m_slack((std::max(1, m_capacity / 16) + kBlock - 1) / kBlock * kBlock),
      m_values(std::size_t(std::max(0, seriesCount))),
      m_blocks(std::size_t(std::max(0, seriesCount))) {
    // Reserved once: the address space is taken now, memory only as samples come in.
    m_times.reserve(std::size_t(m_capacity + m_slack));
    for (auto &s : m_values)
        s.reserve(std::size_t(m_capacity + m_slack));
    for (auto &b : m_blocks)
        b.reserve(std::size_t((m_capacity + m_slack) / kBlock + 1));
}

void TrendHistory::append(qint64 msSinceEpoch, std::span<const float> values) {
    if (int(m_times.size()) >= m_capacity + m_slack) {
        m_times.erase(m_times.begin(), m_times.begin() + m_slack);
        for (auto &s : m_values)
            s.erase(s.begin(), s.begin() + m_slack);
        for (auto &blocks : m_blocks) {
            blocks.erase(blocks.begin(), blocks.begin() + m_slack / kBlock);
            for (BlockExtremes &e : blocks)
                if (e.min >= 0) {
                    e.min -= m_slack;
                    e.max -= m_slack;
                }
        }
    }
    // A clock set back must not break the order that the decimation's search relies on.
    m_times.push_back(m_times.empty() ? msSinceEpoch : std::max(msSinceEpoch, m_times.back()));
    const auto index = qint32(m_times.size() - 1);
    for (std::size_t k = 0; k < m_values.size(); ++k) {
        std::vector<float> &v = m_values[k];
        const float x = k < values.size() ? values[k] : NAN;
        v.push_back(x);
        std::vector<BlockExtremes> &blocks = m_blocks[k];
        if (index % kBlock == 0)
            blocks.emplace_back();
        BlockExtremes &e = blocks.back();
        if (std::isnan(x))
            continue;
        if (e.min < 0 || x < v[std::size_t(e.min)])
            e.min = index;
        if (e.max < 0 || x > v[std::size_t(e.max)])
            e.max = index;
    }
}

void TrendHistory::clear() {
    m_times.clear();
    for (auto &s : m_values)
        s.clear();
    for (auto &b : m_blocks)
        b.clear();
}

std::size_t TrendHistory::memoryBytes() const {
    std::size_t bytes = m_times.capacity() * sizeof(qint64);
    for (const auto &s : m_values)
        bytes += s.capacity() * sizeof(float);
    for (const auto &b : m_blocks)
        bytes += b.capacity() * sizeof(BlockExtremes);
    return bytes;
}

} // namespace trend
