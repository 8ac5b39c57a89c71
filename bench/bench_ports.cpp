// The port watcher: CPU while idle, what one look costs, and how long a port takes from
// appearing (or going) to the window's port box showing it.
//   QT_QPA_PLATFORM=offscreen build/bin/bench_ports [idle seconds, 0: none] [rounds]
// The idle figures watch the real /dev, /dev/serial/by-id and /tmp/quorvel-sim; the latency
// rounds use a pty with a by-id-like link in a temporary folder the window is pointed at.
#include "app/MainFrm.h"
#include "app/TApplication.h"
#include "ports/PortBox.h"
#include "ports/PortWatcher.h"

#include "bench/BenchSupport.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace ports;

namespace {

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until pred holds; milliseconds it took, or -1 after limitMs.
double msUntil(const std::function<bool()> &pred, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QEventLoop loop;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (pred() || clock.elapsed() > limitMs)
            loop.quit();
    });
    tick.start();
    if (!pred())
        loop.exec();
    return pred() ? clock.nsecsElapsed() / 1e6 : -1;
}

void idleCpu(const char *what, bool poll, int seconds) {
    PortWatcher::Options options;
    options.poll = poll;
    int changes = 0;
    PortWatcher watcher(&PortBox::systemPorts, options);
    QObject::connect(&watcher, &PortWatcher::changed, [&] { ++changes; });
    const double before = bench::cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(seconds * 1000);
    const double used = bench::cpuSeconds() - before;
    std::printf("idle CPU, %s, %d s: %.3f s = %.3f %% of a core (%s, %d changes seen)\n", what,
                seconds, used, 100.0 * used / (wall.elapsed() / 1000.0),
                watcher.watching() ? "folders watched" : "polling", changes);
}

void lookCost() {
    constexpr int kRounds = 200;
    const PortWatcher::Options options;
    QElapsedTimer t;
    t.start();
    int ports = 0;
    for (int i = 0; i < kRounds; ++i)
        ports = int(PortWatcher::look(&PortBox::systemPorts, options).ports.size());
    const double full = t.nsecsElapsed() / 1e3 / kRounds;
    t.restart();
    qsizetype links = 0;
    for (int i = 0; i < kRounds; ++i)
        links += PortWatcher::readLinks(options.byIdDir).size() +
                 PortWatcher::readLink(options.simLink).path.size();
    const double linksOnly = t.nsecsElapsed() / 1e3 / kRounds;
    std::printf("one full look (%d ports listed by the system): %.1f us; links only: %.1f us\n",
                ports, full, linksOnly);
    Q_UNUSED(links) // summed only so that the looks are not left out
}

struct Stats {
    QList<double> ms; // -1: not seen within the limit
    void print(const char *what) const {
        QList<double> seen;
        for (double m : ms)
            if (m >= 0)
                seen << m;
        std::sort(seen.begin(), seen.end());
        const qsizetype missed = ms.size() - seen.size();
        if (seen.isEmpty()) {
            std::printf("%s: not seen within the limit in %lld rounds\n", what, qlonglong(missed));
            return;
        }
        std::printf("%s, %lld rounds: median %.0f ms, min %.0f, max %.0f", what,
                    qlonglong(seen.size()), seen[seen.size() / 2], seen.first(), seen.last());
        std::printf(missed > 0 ? "; %lld more not seen within 10 s\n" : "\n", qlonglong(missed));
    }
};

void latency(bool poll, int rounds) {
    QTemporaryDir tmp;
    const QString byId = tmp.filePath(QStringLiteral("serial/by-id"));
    QDir().mkpath(byId);
    QDir().mkpath(tmp.filePath(QStringLiteral("dev")));
    PortWatcher::Options o;
    o.devDir = tmp.filePath(QStringLiteral("dev"));
    o.byIdDir = byId;
    o.simLink = tmp.filePath(QStringLiteral("sim-link"));
    o.poll = poll;
    PortBox::defaultOptions() = o;
    PortBox::defaultSource() = [] { return QList<PortDescription>(); };
    CreateForms();
    QComboBox *box = Form_Main->cbb_Port;
    const QString link = QDir(byId).filePath(QStringLiteral("usb-Bench_Adapter_0001-if00-port0"));
    const auto listed = [&] { return box->findText(link) >= 0; };
    Stats appear;
    Stats removed;
    Stats vanished;
    int reused = 0;
    for (int i = 0; i < rounds; ++i) {
        for (int linkGoes = 0; linkGoes < 2; ++linkGoes) {
            int master = -1;
            int slave = -1;
            char name[256] = {};
            if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
                return;
            runFor(300 +
                   (i * 211 + linkGoes * 500) % 1000); // each round at another phase of the poll
            QFile::link(QString::fromLocal8Bit(name), link);
            appear.ms << msUntil(listed, 10000);
            runFor(200);
            if (linkGoes) {
                QFile::remove(link);
                removed.ms << msUntil([&] { return !listed(); }, 10000);
            } else {
                // The pty goes, its link stays behind, dangling: no folder changes.
                ::close(master);
                ::close(slave);
                master = slave = -1;
                const double ms = msUntil([&] { return !listed(); }, 10000);
                // Another program may get the same /dev/pts number at once; the link then
                // leads to a live pty again and rightly stays listed.
                if (ms < 0 && QFile::exists(QString::fromLocal8Bit(name)))
                    ++reused;
                else
                    vanished.ms << ms;
            }
            QFile::remove(link);
            if (master >= 0) {
                ::close(master);
                ::close(slave);
            }
            msUntil([&] { return !listed(); }, 10000);
        }
    }
    const char *mode = poll ? "polling" : "folders watched";
    std::printf("-- port box latency, %s --\n", mode);
    appear.print("link to a new pty appears -> listed");
    removed.print("link removed -> gone from the list");
    vanished.print("pty closed, link left dangling -> gone from the list");
    if (reused > 0)
        std::printf("  (%d more rounds left out: the closed pty's number was taken by another "
                    "program at once, so the link was live again)\n",
                    reused);
    DestroyForms();
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(0, atoi(argv[1])) : 60; // 0: no idle figures
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 20;
    // The remembered port of the user's own settings stays out of it.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());

    lookCost();
    if (seconds > 0) {
        idleCpu("watching folders", false, seconds);
        idleCpu("polling every second", true, seconds);
    }
    latency(false, rounds);
    latency(true, rounds);
    return 0;
}
