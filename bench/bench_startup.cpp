// Start-up time to the first shown main window, RSS when idle, and CPU over a minute of
// polling against the simulated logger.
//   QT_QPA_PLATFORM=offscreen build/bin/bench_startup [poll seconds]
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

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    const int pollSeconds = argc > 1 ? std::max(1, atoi(argv[1])) : 60;
    CreateForms();
    FirstPaint paint;
    Form_Main->installEventFilter(&paint);
    Form_Main->show();
    while (paint.ms < 0)
        PauseMs(1);
    std::printf("start-up to the first painted main window: %.0f ms\n", paint.ms);
    PauseMs(2000);
    std::printf("RSS idle (port closed): %ld kB\n", bench::rssKb());

    QTemporaryDir dir;
    const QString link = dir.path() + QStringLiteral("/logger");
    QProcess sim;
    sim.start(QCoreApplication::applicationDirPath() + QStringLiteral("/quorvel-sim"),
              {QStringLiteral("--link"), link, QStringLiteral("--seed"), QStringLiteral("1")});
    for (int i = 0; i < 100 && !QFile::exists(link); ++i)
        PauseMs(50);
    Form_Main->cbb_Port->setEditText(link);
    Form_Main->btn_ConnectClick();
    if (!Form_Main->Comm1->isOpen()) {
        std::fprintf(stderr, "could not open the simulator at %s\n", qPrintable(link));
        return 1;
    }
    Form_Main->btn_ConnectOstrelClick();
    int sensorReplies = 0;
    QObject::connect(Form_Main->Comm1, &TComm::OnReceiveData, [&](const QByteArray &c) {
        if (c.size() == 145)
            ++sensorReplies;
    });
    const double cpu0 = bench::cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    PauseMs(pollSeconds * 1000);
    const double cpu = bench::cpuSeconds() - cpu0;
    std::printf("polling %lld s: %d sensor replies, CPU %.3f s (%.2f%% of a core), RSS %ld kB\n",
                static_cast<long long>(clock.elapsed() / 1000), sensorReplies, cpu,
                100.0 * cpu / (clock.elapsed() / 1000.0), bench::rssKb());
    DestroyForms();
    sim.terminate();
    sim.waitForFinished(3000);
    return 0;
}
