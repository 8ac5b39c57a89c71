#include "link/PauseMs.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace {
int g_depth = 0;
}

int PauseDepth() { return g_depth; }

void PauseMs(int ms) {
    if (ms <= 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    // A local loop sleeps in the event dispatcher between events instead of polling it, and
    // a precise timer keeps the wait from being cut up to 5% short or long.
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms);
    ++g_depth;
    loop.exec(QEventLoop::AllEvents);
    --g_depth;
}
