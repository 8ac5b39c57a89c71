// The receive log on screen under a flood: CPU of the UI thread, RSS over time and how late
// a 20 ms timer fires, with the port-debug page showing the text log or the hex view.
//   QT_QPA_PLATFORM=offscreen build/bin/bench_rxlog [bytes/s] [seconds] [text|hex]
#include "app/MainFrm.h"
#include "app/TApplication.h"
#include "link/PauseMs.h"
#include "link/TComm.h"

#include "bench/BenchSupport.h"

#include <QCheckBox>

#include <QElapsedTimer>
#include <QHash>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <malloc.h>

namespace {
// Pages read back from disk by this thread so far: code or data the system had dropped.
long threadMajorFaults() {
    // RUSAGE_THREAD limits the count to the calling thread, so faults taken by the flood writer's
    // thread are not included.
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_majflt;
}

// CPU time used by the calling thread in microseconds. For example, 2 s and 500000 ns give
// 2000500. Compared with a dispatch's wall time, it tells time spent working from time spent
// waiting.
qint64 threadCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// Times every event handed out, to name what keeps the window from answering.
class TimedApplication : public TApplication {
  public:
    using TApplication::TApplication;
    // One record per dispatch of 4 ms or more: wall and CPU microseconds, milliseconds since
    // sinceStart, major faults taken meanwhile, nesting depth and a label.
    struct Slow {
        qint64 us;
        qint64 cpuUs;
        qint64 atMs;
        long majorFaults;
        int depth;
        QByteArray what;
        QByteArray inner; // what ran inside it for 1 ms or more (processEvents in a handler)
    };
    // Invalid until main starts it, and notify records 0 for atMs until then, so the times count
    // from the start of the flood.
    QElapsedTimer sinceStart;
    // Keyed by class name, a space and the object name, so every unnamed widget of one class
    // shares a single row.
    QHash<QByteArray, QPair<int, qint64>> paints; // widget: paint events, microseconds
    QList<Slow> slow; // dispatches of 4 ms or more

    // A handler that calls processEvents re-enters notify, so m_depth counts the nesting. Each
    // call takes its depth before incrementing, which makes the outermost dispatch depth 0.
    bool notify(QObject *receiver, QEvent *event) override {
        QElapsedTimer clock;
        clock.start();
        const qint64 cpu0 = threadCpuUs();
        const long faults0 = threadMajorFaults();
        const int depth = m_depth++;
        const int type = event->type();
        const bool handled = TApplication::notify(receiver, event);
        --m_depth;
        // The elapsed time includes every dispatch nested inside this one, so a paint's total also
        // counts what ran within it.
        const qint64 us = clock.nsecsElapsed() / 1000;
        if (type == QEvent::Paint) {
            auto &p = paints[QByteArray(receiver->metaObject()->className()) + ' ' +
                             receiver->objectName().toUtf8()];
            ++p.first;
            p.second += us;
        }
        QByteArray what;
        // The label is built only at 1 ms or more, because shorter dispatches are neither recorded
        // nor appended.
        if (us >= 1000) {
            what = QByteArray(receiver->metaObject()->className()) + ' ' +
                   receiver->objectName().toUtf8();
            if (receiver->parent())
                what += QByteArray(" (in ") + receiver->parent()->metaObject()->className() + ')';
            what += " event " + QByteArray::number(type);
        }
        // The outer record takes m_inner as the nested dispatches of 1 ms or more left it. For
        // example, a 12 ms top-level dispatch in which a 3 ms one ran at depth 1 is stored with
        // inner "; <label> 3.0 ms". A nested record gets an empty inner.
        if (us >= 4000)
            slow.append({us, threadCpuUs() - cpu0, sinceStart.isValid() ? sinceStart.elapsed() : 0,
                         threadMajorFaults() - faults0, depth,
                         what, depth == 0 ? m_inner : QByteArray()});
        if (depth > 0 && us >= 1000)
            m_inner += "; " + what + ' ' + QByteArray::number(us / 1000.0, 'f', 1) + " ms";
        // Cleared only after the top-level record has taken it, so the next top-level dispatch
        // starts empty.
        if (depth == 0)
            m_inner.clear();
        return handled;
    }

  private:
    int m_depth = 0;
    QByteArray m_inner;
};
} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    TimedApplication app(argc, argv);
    // The floor is 256 B/s, and text atoi cannot read gives 0, which also becomes 256. The writer
    // is handed rate/100 bytes per 10 ms, so 256 gives pieces of 2 bytes and the default 102400
    // gives 1024.
    const int rate = argc > 1 ? std::max(256, atoi(argv[1])) : 102400;
    // The loop below waits in steps of 10 s and prints an RSS line at each multiple of 10.
    const int seconds = argc > 2 ? std::max(1, atoi(argv[2])) : 60;
    // Any third argument other than "hex" keeps the text log.
    const bool hex = argc > 3 && QByteArray(argv[3]) == "hex";

    // master is the writer's end of the pty; name is the path the window opens as its port.
    bench::RawPty pty;
    if (!pty.open())
        return 1;
    const char *name = pty.name;

    CreateForms();
    TForm_Main *f = Form_Main;
    f->GroupBox2->setEnabled(true);
    f->PageControl1->setCurrentWidget(f->TabSheet4);
    // The checkbox is looked up by object name, so it must exist under that name in the main form.
    if (hex)
        f->findChild<QCheckBox *>(QStringLiteral("chk_HexView"))->setChecked(true);
    f->show();
    f->cbb_Port->setEditText(QString::fromLocal8Bit(name));
    f->cbb_Baud->setEditText(QStringLiteral("256000"));
    // Connects through the button's handler, as a click would, then checks that the port really
    // opened.
    f->btn_ConnectClick();
    if (!f->Comm1->isOpen()) {
        std::fprintf(stderr, "could not open %s\n", name);
        return 1;
    }
    long bytes = 0;
    // Counts every byte delivered in OnReceiveData chunks, to compare with the flood rate.
    QObject::connect(f->Comm1, &TComm::OnReceiveData,
                     [&](const QByteArray &c) { bytes += c.size(); });

    // The "logger": a piece every 10 ms, from its own thread.
    bench::RandomFlood writer(pty.master, rate / 100);
    bench::LatenessProbe late;
    // Started after setup, so each slow dispatch's time is given from the start of the flood.
    app.sinceStart.start();
    // t=0 on the monotonic clock, to find a long event in a profile taken meanwhile.
    std::printf("t=0 is %.3f s on CLOCK_MONOTONIC\n", app.sinceStart.msecsSinceReference() / 1000.0);
    std::printf("flood %d B/s for %d s, %s view on screen\n", rate, seconds, hex ? "hex" : "text");
    std::printf("  t=0 s RSS %ld kB\n", bench::rssKb());
    // The UI thread's CPU is measured only across the flood loop.
    const double cpu0 = bench::cpuSeconds(RUSAGE_THREAD);
    for (int t = 10; t <= seconds; t += 10) {
        PauseMs(10000);
        // glibc's mallinfo2: uordblks is the heap in use and fordblks the free space still held by
        // the allocator.
        const struct mallinfo2 mi = mallinfo2();
        std::printf("  t=%d s RSS %ld kB, heap in use %zu kB, heap free %zu kB\n", t, bench::rssKb(),
                    mi.uordblks / 1024, mi.fordblks / 1024);
        std::fflush(stdout);
    }
    const double cpu = bench::cpuSeconds(RUSAGE_THREAD) - cpu0;
    // The probe and the writer stop only after the CPU reading, so their shutdown is not counted.
    late.stop();
    writer.stop();
    std::printf("  received %ld B (%.0f B/s)\n", bytes, bytes / double(seconds));
    std::printf("  CPU: UI thread %.2f s (%.1f%% of a core)\n", cpu, 100.0 * cpu / seconds);
    std::printf("  lateness of a 20 ms timer: median %lld ms, p99 %lld ms, max %lld ms\n",
                late.percentile(0.5), late.percentile(0.99), late.max());
    std::printf("  fired 10 ms or more late:");
    for (const auto &[at, by] : late.lateAt())
        std::printf(" %lld ms at t=%.1f s;", by, at / 1000.0);
    std::printf("\n");
    // Sorted by wall time, longest first; only the first ten are printed.
    std::sort(app.slow.begin(), app.slow.end(),
              [](const auto &a, const auto &b) { return a.us > b.us; });
    std::printf("  dispatches of 4 ms or more: %lld; the longest:\n", qlonglong(app.slow.size()));
    for (qsizetype i = 0; i < std::min<qsizetype>(10, app.slow.size()); ++i)
        std::printf("    %.1f ms (%.1f ms on the CPU, %ld pages read from disk) at t=%.1f s, depth %d: %s%s\n",
                    app.slow[i].us / 1000.0, app.slow[i].cpuUs / 1000.0, app.slow[i].majorFaults,
                    app.slow[i].atMs / 1000.0, app.slow[i].depth, app.slow[i].what.constData(),
                    app.slow[i].inner.constData());
    QList<QByteArray> painted = app.paints.keys();
    // Sorted by total microseconds of painting; the six costliest widgets are printed.
    std::sort(painted.begin(), painted.end(), [&](const QByteArray &a, const QByteArray &b) {
        return app.paints[a].second > app.paints[b].second;
    });
    std::printf("  paint events, the costliest widgets:\n");
    for (qsizetype i = 0; i < std::min<qsizetype>(6, painted.size()); ++i)
        std::printf("    %s: %d paints, %.0f ms\n", painted[i].constData(),
                    app.paints[painted[i]].first, app.paints[painted[i]].second / 1000.0);
    DestroyForms();
    return 0;
}
