#pragma once

#include "device/Quorvel.h"

#include <QString>
#include <vector>

namespace trend {

// What the trend page can draw from a sensor reading, in this order: the five supply and
// board readings, analogue channels 1..16, digital sensors 1..16, the pulse count.
struct SeriesInfo {
    QString key; // the parameter's key
    QString name;
    QString unit; // empty: a plain count
    bool shownByDefault = false;
};

constexpr int kFirstAdc = 5;
constexpr int kFirstDs = 21;
constexpr int kPulse = 37;
constexpr int kSeriesCount = 38;

// Names in the language shown now: asked again after a switch of language.
std::vector<SeriesInfo> seriesInfos();

// One sample of every series from the sensor fields: volts for the two voltages (the
// record holds millivolts), milliamperes, degrees, counts.
std::vector<float> sampleOf(const TQuorvelPAR &par);

} // namespace trend
