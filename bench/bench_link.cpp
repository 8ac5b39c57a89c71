// CPU time of a 5 s PauseMs, and CPU time and event latency of the real main window while
// 25.6 kB/s (256000 baud) of random bytes arrive on its port for 10 s.
//   QT_QPA_PLATFORM=offscreen build/bin/bench_link [flood seconds]
#include "app/MainFrm.h"
#include "app/TApplication.h"
#include "link/PauseMs.h"
#include "link/TComm.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

double cpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}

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
        const double cpu0 = cpuSeconds(RUSAGE_SELF);
        QElapsedTimer clock;
        clock.start();
        PauseMs(5000);
        const double cpu = cpuSeconds(RUSAGE_SELF) - cpu0;
        std::printf("PauseMs(5000): wall %lld ms, CPU %.3f s (%.2f%% of a core)\n",
                    static_cast<long long>(clock.elapsed()), cpu, 100.0 * cpu / 5.0);
    }

    int master = -1, slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);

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
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        QRandomGenerator rng(42);
        char buf[256];
        auto next = std::chrono::steady_clock::now();
        while (!stop) {
            for (char &c : buf)
                c = char(rng.bounded(256));
            ssize_t done = 0;
            while (done < 256 && !stop) {
                const ssize_t n = ::write(master, buf + done, size_t(256 - done));
                if (n > 0)
                    done += n;
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
    });

    // Event latency: how late a 20 ms timer fires while the data pours in.
    QList<qint64> late;
    QElapsedTimer clock;
    clock.start();
    qint64 expected = 20;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(20);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        late.append(std::max<qint64>(0, clock.elapsed() - expected));
        expected = clock.elapsed() + 20;
    });
    probe.start();
    const long rss0 = maxRssKb();
    const double cpuMain0 = cpuSeconds(RUSAGE_THREAD);
    const double cpu0 = cpuSeconds(RUSAGE_SELF);
    PauseMs(floodSeconds * 1000);
    const double cpuMain = cpuSeconds(RUSAGE_THREAD) - cpuMain0;
    const double cpu = cpuSeconds(RUSAGE_SELF) - cpu0;
    probe.stop();
    stop = true;
    writer.join();

    std::sort(late.begin(), late.end());
    const auto pct = [&](double p) { return late.isEmpty() ? 0 : late[int(p * (late.size() - 1))]; };
    std::printf("flood %d s at 25.6 kB/s: %ld bytes in %ld chunks (%.0f B/s)\n", floodSeconds,
                bytes, chunks, bytes / double(floodSeconds));
    std::printf("  CPU: UI thread %.3f s (%.1f%% of a core), whole process incl. writer %.3f s\n",
                cpuMain, 100.0 * cpuMain / floodSeconds, cpu);
    std::printf("  event latency of a 20 ms timer: median %lld ms, p99 %lld ms, max %lld ms\n",
                static_cast<long long>(pct(0.5)), static_cast<long long>(pct(0.99)),
                static_cast<long long>(late.isEmpty() ? 0 : late.last()));
    std::printf("  max RSS %ld kB before flood, %ld kB after\n", rss0, maxRssKb());
    DestroyForms();
    ::close(master);
    ::close(slave);
    return 0;
}
