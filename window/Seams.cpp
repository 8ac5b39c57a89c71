#include "window/Seams.h"

namespace seams {

void BlockView::systemBlockShown() {
    ++m_systemShown;
    m_lastSystemGood = false;
    emit systemShown();
}

void BlockView::acceptSystem(const TQuorvelPAR &par) {
    m_system = par;
    m_lastSystemGood = true;
    ++m_systemBlocks;
    emit systemAccepted();
}

void BlockView::acceptSensor(const TQuorvelPAR &par) {
    m_sensor = par;
    ++m_sensorBlocks;
    emit sensorAccepted();
}

} // namespace seams
