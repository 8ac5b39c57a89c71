#include "trend/TrendSeries.h"

#include <QCoreApplication>

namespace trend {

namespace {

std::vector<SeriesInfo> makeInfos() {
    std::vector<SeriesInfo> infos = {
        {QCoreApplication::translate("Trend", "蓄电池电压"), QStringLiteral("V"), true},
        {QCoreApplication::translate("Trend", "太阳能电压"), QStringLiteral("V"), true},
        {QCoreApplication::translate("Trend", "实时功耗"), QStringLiteral("mA"), true},
        {QCoreApplication::translate("Trend", "充电电流"), QStringLiteral("mA"), true},
        {QCoreApplication::translate("Trend", "主板温度"), QStringLiteral("℃"), true},
    };
    for (int k = 1; k <= 16; ++k)
        infos.push_back({QCoreApplication::translate("Trend", "通道%1").arg(k, 2, 10, QLatin1Char('0')), QString(), false});
    for (int k = 1; k <= 16; ++k)
        infos.push_back({QCoreApplication::translate("Trend", "%1#传感器").arg(k, 2, 10, QLatin1Char('0')), QString(), false});
    infos.push_back({QCoreApplication::translate("Trend", "脉冲"), QString(), false});
    return infos;
}
} // namespace

std::vector<SeriesInfo> seriesInfos() {
    return makeInfos();
}

std::vector<float> sampleOf(const TQuorvelPAR &par) {
    std::vector<float> v;
    v.reserve(kSeriesCount);
    v.push_back(float(par.BatVolt / 1000));
    v.push_back(float(par.SolarVolt / 1000));
    v.push_back(float(par.PowerCur));
    v.push_back(float(par.ChargeCur));
    v.push_back(float(par.BoardTemp));
    for (int a : par.ADC)
        v.push_back(float(a));
    for (int d : par.DS)
        v.push_back(float(d));
    v.push_back(float(par.Puls));
    return v;
}

} // namespace trend
