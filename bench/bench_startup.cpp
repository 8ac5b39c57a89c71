// Start-up time to the first shown main window, RSS when idle, and CPU over a minute of
// polling against the simulated logger.
//   QT_QPA_PLATFORM=offscreen build/bin/bench_startup [poll seconds]
// Or the time from the process's start to the first reading shown, with the simulator:
// right after the first paint the program types the link and clicks 连接端口 and 连接Quorvel.
//   QT_QPA_PLATFORM=offscreen build/bin/bench_startup --first-reading
// Under valgrind --tool=callgrind the start-up (to the first paint) and the polling are
// dumped as two parts, so their instruction counts can be compared between trees.
#include "app/MainFrm.h"
#include "app/TApplication.h"
#include "link/PauseMs.h"
#include "link/TComm.h"

#include "bench/BenchSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_DUMP_STATS_AT(what)
#define CALLGRIND_ZERO_STATS
#endif

#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Milliseconds since this process was created, from the kernel's own bookkeeping, so the
// loading of the program and its libraries is counted too.
double msSinceProcessStart() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble(); // field 22 of the whole line
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
    return nowMs - startTicks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

class FirstPaint : public QObject {
  public:
    double ms = -1;
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint && ms < 0)
            ms = msSinceProcessStart();
        return false;
    }
};

// Starts the simulator at a link in DIR; returns the link, empty when it did not come.
QString startSimulator(QProcess &sim, const QTemporaryDir &dir) {
    const QString link = dir.path() + QStringLiteral("/logger");
    sim.start(QCoreApplication::applicationDirPath() + QStringLiteral("/quorvel-sim"),
              {QStringLiteral("--link"), link, QStringLiteral("--seed"), QStringLiteral("1")});
    for (int i = 0; i < 100 && !QFile::exists(link); ++i)
        PauseMs(50);
    return QFile::exists(link) ? link : QString();
}

bool connectTo(const QString &link) {
    Form_Main->cbb_Port->setEditText(link);
    Form_Main->btn_ConnectClick();
    if (!Form_Main->Comm1->isOpen()) {
        std::fprintf(stderr, "could not open the simulator at %s\n", qPrintable(link));
        return false;
    }
    return true;
}

// The simulator runs before the program would start, as a logger already on the line does.
int firstReading(FirstPaint &paint) {
    QTemporaryDir dir;
    QProcess sim;
    const QString link = startSimulator(sim, dir);
    if (link.isEmpty())
        return 1;
    double systemMs = -1, sensorMs = -1;
    QObject::connect(Form_Main, &TForm_Main::systemBlockShown, [&] {
        if (systemMs < 0)
            systemMs = msSinceProcessStart();
    });
    QObject::connect(Form_Main, &TForm_Main::sensorBlockShown, [&] {
        if (sensorMs < 0)
            sensorMs = msSinceProcessStart();
    });
    Form_Main->show();
    while (paint.ms < 0)
        PauseMs(1);
    if (!connectTo(link))
        return 1;
    Form_Main->btn_ConnectOstrelClick(); // its system read waits the window's fixed second
    QElapsedTimer clock;
    clock.start();
    while (sensorMs < 0 && clock.elapsed() < 10000)
        PauseMs(1);
    std::printf("start-up to the first painted main window: %.0f ms\n", paint.ms);
    std::printf("start-up to the system block shown: %.0f ms\n", systemMs);
    std::printf("start-up to the first sensor reading shown: %.0f ms\n", sensorMs);
    DestroyForms();
    sim.terminate();
    sim.waitForFinished(3000);
    return sensorMs < 0 ? 1 : 0;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    const bool reading = argc > 1 && QByteArray(argv[1]) == "--first-reading";
    const int pollSeconds = argc > 1 && !reading ? std::max(1, atoi(argv[1])) : 60;
    CreateForms();
    FirstPaint paint;
    Form_Main->installEventFilter(&paint);
    if (reading)
        return firstReading(paint);
    Form_Main->show();
    while (paint.ms < 0)
        PauseMs(1);
    CALLGRIND_DUMP_STATS_AT("start-up");
    std::printf("start-up to the first painted main window: %.0f ms\n", paint.ms);
    PauseMs(2000);
    std::printf("RSS idle (port closed): %ld kB\n", bench::rssKb());

    QTemporaryDir dir;
    QProcess sim;
    const QString link = startSimulator(sim, dir);
    if (link.isEmpty() || !connectTo(link))
        return 1;
    Form_Main->btn_ConnectOstrelClick();
    PauseMs(2000); // the system read is done; from here on only the poll once a second
    int sensorReplies = 0;
    QObject::connect(Form_Main->Comm1, &TComm::OnReceiveData, [&](const QByteArray &c) {
        if (c.size() == 145)
            ++sensorReplies;
    });
    const double cpu0 = bench::cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    CALLGRIND_ZERO_STATS;
    PauseMs(pollSeconds * 1000);
    CALLGRIND_DUMP_STATS_AT("polling");
    const double cpu = bench::cpuSeconds() - cpu0;
    std::printf("polling %lld s: %d sensor replies, CPU %.3f s (%.2f%% of a core), RSS %ld kB\n",
                static_cast<long long>(clock.elapsed() / 1000), sensorReplies, cpu,
                100.0 * cpu / (clock.elapsed() / 1000.0), bench::rssKb());
    DestroyForms();
    sim.terminate();
    sim.waitForFinished(3000);
    return 0;
}
