// The receive log on screen under a flood: CPU of the UI thread, RSS over time and how late
// a 20 ms timer fires, with the port-debug page showing the text log or the hex view.
//   QT_QPA_PLATFORM=offscreen build/bin/bench_rxlog [bytes/s] [seconds] [text|hex]
#include "app/MainFrm.h"
#include "app/TApplication.h"
#include "link/PauseMs.h"
#include "link/TComm.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {
double threadCpu() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}
long rssKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}
} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    TApplication app(argc, argv);
    const int rate = argc > 1 ? std::max(256, atoi(argv[1])) : 102400;
    const int seconds = argc > 2 ? std::max(1, atoi(argv[2])) : 60;
    const bool hex = argc > 3 && QByteArray(argv[3]) == "hex";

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
    TForm_Main *f = Form_Main;
    f->GroupBox2->setEnabled(true);
    f->PageControl1->setCurrentWidget(f->TabSheet4);
    if (hex)
        f->findChild<QCheckBox *>(QStringLiteral("chk_HexView"))->setChecked(true);
    f->show();
    f->cbb_Port->setEditText(QString::fromLocal8Bit(name));
    f->cbb_Baud->setEditText(QStringLiteral("256000"));
    f->btn_ConnectClick();
    if (!f->Comm1->isOpen()) {
        std::fprintf(stderr, "could not open %s\n", name);
        return 1;
    }
    long bytes = 0;
    QObject::connect(f->Comm1, &TComm::OnReceiveData,
                     [&](const QByteArray &c) { bytes += c.size(); });

    // The "logger": a piece every 10 ms, from its own thread.
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        QRandomGenerator rng(42);
        QByteArray buf(rate / 100, '\0');
        auto next = std::chrono::steady_clock::now();
        while (!stop) {
            for (char &c : buf)
                c = char(rng.bounded(256));
            qsizetype done = 0;
            while (done < buf.size() && !stop) {
                const ssize_t n =
                    ::write(master, buf.constData() + done, size_t(buf.size() - done));
                if (n > 0)
                    done += n;
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
    });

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
    std::printf("flood %d B/s for %d s, %s view on screen\n", rate, seconds, hex ? "hex" : "text");
    std::printf("  t=0 s RSS %ld kB\n", rssKb());
    const double cpu0 = threadCpu();
    for (int t = 10; t <= seconds; t += 10) {
        PauseMs(10000);
        const struct mallinfo2 mi = mallinfo2();
        std::printf("  t=%d s RSS %ld kB, heap in use %zu kB, heap free %zu kB\n", t, rssKb(),
                    mi.uordblks / 1024, mi.fordblks / 1024);
        std::fflush(stdout);
    }
    const double cpu = threadCpu() - cpu0;
    probe.stop();
    stop = true;
    writer.join();
    std::sort(late.begin(), late.end());
    const auto pct = [&](double p) {
        return late.isEmpty() ? 0 : late[int(p * (late.size() - 1))];
    };
    std::printf("  received %ld B (%.0f B/s)\n", bytes, bytes / double(seconds));
    std::printf("  CPU: UI thread %.2f s (%.1f%% of a core)\n", cpu, 100.0 * cpu / seconds);
    std::printf("  lateness of a 20 ms timer: median %lld ms, p99 %lld ms, max %lld ms\n",
                static_cast<long long>(pct(0.5)), static_cast<long long>(pct(0.99)),
                static_cast<long long>(late.isEmpty() ? 0 : late.last()));
    DestroyForms();
    ::close(master);
    ::close(slave);
    return 0;
}
