#include "trend/TrendHistory.h"

#include <algorithm>
#include <cmath>

namespace trend {

QList<QPointF> decimateMinMax(std::span<const qint64> t, std::span<const float> v, qint64 from,
                              qint64 to, int buckets) {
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
    // Bucket b holds the times before from + span * (b + 1) / buckets; its end is found by
    // a binary search, and the values in between are scanned in one tight loop.
    const double span = double(to - from) + 1.0;
    std::size_t i = lo;
    for (int b = 0; b < buckets && i < hi; ++b) {
        const auto edge = from + qint64(std::ceil(span * (b + 1) / buckets));
        const auto end =
            b + 1 == buckets
                ? hi
                : std::size_t(std::lower_bound(t.begin() + i, t.begin() + hi, edge) - t.begin());
        std::size_t minI = end, maxI = end;
        for (std::size_t k = i; k < end; ++k) {
            const float x = v[k];
            if (std::isnan(x))
                continue;
            if (minI == end || x < v[minI])
                minI = k;
            if (maxI == end || x > v[maxI])
                maxI = k;
        }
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

TrendHistory::TrendHistory(int seriesCount, int capacity)
    : m_capacity(std::max(1, capacity)), m_slack(std::max(1, m_capacity / 16)),
      m_values(std::size_t(std::max(0, seriesCount))) {
    // Reserved once: the address space is taken now, memory only as samples come in.
    m_times.reserve(std::size_t(m_capacity + m_slack));
    for (auto &s : m_values)
        s.reserve(std::size_t(m_capacity + m_slack));
}

void TrendHistory::append(qint64 msSinceEpoch, std::span<const float> values) {
    if (int(m_times.size()) >= m_capacity + m_slack) {
        m_times.erase(m_times.begin(), m_times.begin() + m_slack);
        for (auto &s : m_values)
            s.erase(s.begin(), s.begin() + m_slack);
    }
    // A clock set back must not break the order that the decimation's search relies on.
    m_times.push_back(m_times.empty() ? msSinceEpoch : std::max(msSinceEpoch, m_times.back()));
    for (std::size_t k = 0; k < m_values.size(); ++k)
        m_values[k].push_back(k < values.size() ? values[k] : NAN);
}

void TrendHistory::clear() {
    m_times.clear();
    for (auto &s : m_values)
        s.clear();
}

std::size_t TrendHistory::memoryBytes() const {
    std::size_t bytes = m_times.capacity() * sizeof(qint64);
    for (const auto &s : m_values)
        bytes += s.capacity() * sizeof(float);
    return bytes;
}

} // namespace trend
