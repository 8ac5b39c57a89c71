#include "window/Seams.h"

namespace seams {

LineEvents::LineEvents(QObject *parent) : QObject(parent) {
    // Connected before any listener, so that whoever hears a chunk finds the line answered.
    connect(this, &LineEvents::sent, this, [this] { m_awaiting = true; });
    connect(this, &LineEvents::received, this, [this] { m_awaiting = false; });
    connect(this, &LineEvents::opened, this, [this] { m_awaiting = false; });
}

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
