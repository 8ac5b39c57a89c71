/*
 * Builds the trend page's series descriptions and one sample per reading from the same
 * params::trendSeries() walk, so the index of each value matches its SeriesInfo.
 */
#include "trend/TrendSeries.h"

#include "device/Params.h"

namespace trend {

std::vector<SeriesInfo> seriesInfos() {
    std::vector<SeriesInfo> infos;
    for (const params::Param *p : params::trendSeries())
        infos.push_back({p->keyText(), params::label(*p), p->unitText(), p->trendShown});
    return infos;
}

std::vector<float> sampleOf(const TQuorvelPAR &par) {
    std::vector<float> v;
    v.reserve(kSeriesCount);
    for (const params::Param *p : params::trendSeries())
        v.push_back(p->get(par).toFloat());
    return v;
}

} // namespace trend
