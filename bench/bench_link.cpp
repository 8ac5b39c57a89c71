// CPU time of a 5 s PauseMs, and CPU time and event latency of the real main window while
// 25.6 kB/s (256000 baud) of random bytes arrive on its port for 10 s.
//   QT_QPA_PLATFORM=offscreen build/bin/bench_link [flood seconds]
#include "app/MainFrm.h"
#include "app/TApplication.h"
#include "link/PauseMs.h"
#include "link/TComm.h"

#include "bench/BenchSupport.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

long maxRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    TApplication app(argc, argv);
    const int floodSeconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;

    {
        const double cpu0 = bench::cpuSeconds(RUSAGE_SELF);
        QElapsedTimer clock;
        clock.start();
        PauseMs(5000);
        const double cpu = bench::cpuSeconds(RUSAGE_SELF) - cpu0;
        std::printf("PauseMs(5000): wall %lld ms, CPU %.3f s (%.2f%% of a core)\n",
                    static_cast<long long>(clock.elapsed()), cpu, 100.0 * cpu / 5.0);
    }

    bench::RawPty pty;
    if (!pty.open())
        return 1;
    const char *name = pty.name;

    CreateForms();
    Form_Main->show();
    Form_Main->cbb_Port->setEditText(QString::fromLocal8Bit(name));
    Form_Main->cbb_Baud->setEditText(QStringLiteral("256000"));
    Form_Main->btn_ConnectClick();
    if (!Form_Main->Comm1->isOpen()) {
        std::fprintf(stderr, "could not open %s\n", name);
        return 1;
    }
    long chunks = 0;
    long bytes = 0;
    QObject::connect(Form_Main->Comm1, &TComm::OnReceiveData, [&](const QByteArray &c) {
        ++chunks;
        bytes += c.size();
    });

    // The "logger": 256 bytes every 10 ms, from its own thread.
    bench::RandomFlood writer(pty.master, 256);
    // Event latency: how late a 20 ms timer fires while the data pours in.
    bench::LatenessProbe late;
    const long rss0 = maxRssKb();
    const double cpuMain0 = bench::cpuSeconds(RUSAGE_THREAD);
    const double cpu0 = bench::cpuSeconds(RUSAGE_SELF);
    PauseMs(floodSeconds * 1000);
    const double cpuMain = bench::cpuSeconds(RUSAGE_THREAD) - cpuMain0;
    const double cpu = bench::cpuSeconds(RUSAGE_SELF) - cpu0;
    late.stop();
    writer.stop();

    std::printf("flood %d s at 25.6 kB/s: %ld bytes in %ld chunks (%.0f B/s)\n", floodSeconds,
                bytes, chunks, bytes / double(floodSeconds));
    std::printf("  CPU: UI thread %.3f s (%.1f%% of a core), whole process incl. writer %.3f s\n",
                cpuMain, 100.0 * cpuMain / floodSeconds, cpu);
    std::printf("  event latency of a 20 ms timer: median %lld ms, p99 %lld ms, max %lld ms\n",
                late.percentile(0.5), late.percentile(0.99), late.max());
    std::printf("  max RSS %ld kB before flood, %ld kB after\n", rss0, maxRssKb());
    DestroyForms();
    return 0;
}
