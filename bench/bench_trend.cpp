// The trend chart with a simulated day of history: 86,400 samples of 5 series at 1 Hz, then
// one more sample a second. Prints the cost of an update (append, decimate, set the lines
// and axes that changed), of the worst update (every line and the time axis set anew) and
// of a redraw (painting the chart), and the memory of the history.
//   QT_QPA_PLATFORM=offscreen build/bin/bench_trend [updates]
//   QT_QPA_PLATFORM=offscreen build/bin/bench_trend --shot FILE.png [PAGE]   (the window)
//   ... --shot FILE.png TrendPicture | TrendWindow   (the saved picture, the chart's window)
#include "app/MainFrm.h"
#include "app/TApplication.h"
#include "trend/TrendPage.h"
#include "trend/TrendSeries.h"
#include "trend/TrendWindow.h"

#include "bench/BenchSupport.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {
// A logger's day: the panel charges by day, the battery follows, the board warms up.
std::vector<float> daySample(int second, QRandomGenerator &rng, int series) {
    const double day = std::sin((second / 86400.0 - 0.25) * 2 * M_PI);
    const double sun = std::max(0.0, day);
    const double noise = rng.generateDouble() - 0.5;
    std::vector<float> v(size_t(series), NAN);
    v[0] = float(12.2 + 1.1 * sun + 0.02 * noise);
    v[1] = float(17.5 * sun + 0.3 * noise);
    v[2] = float(35 + 8 * noise + (second % 600 < 20 ? 120 : 0));
    v[3] = float(420 * sun + 15 * noise);
    v[4] = float(std::round(18 + 14 * sun));
    return v;
}

// CPU time of this thread: the cost of an operation, whatever else runs on the machine.
double threadMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Stats {
    double median, p90, max;
};
Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[size_t(0.9 * double(v.size() - 1))], v.back()};
}
} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    TApplication app(argc, argv);
    const qint64 t0 = QDateTime(QDate(2026, 12, 14), QTime(13, 0)).toMSecsSinceEpoch();
    QRandomGenerator rng(7);

    if (argc > 2 && QByteArray(argv[1]) == "--shot") {
        CreateForms();
        auto *page = Form_Main->findChild<trend::TrendPage *>(QStringLiteral("TabSheet_Trend"));
        Form_Main->GroupBox2->setEnabled(true);
        // A third argument names another page to show (e.g. TabSheet4, the port-debug page).
        QWidget *shown =
            argc > 3 ? Form_Main->findChild<QWidget *>(QString::fromLocal8Bit(argv[3])) : page;
        Form_Main->PageControl1->setCurrentWidget(shown ? shown : page);
        Form_Main->show();
        page->setPaused(true);
        for (int s = 0; s < 86400; s += 10)
            page->addSample(t0 + qint64(s) * 1000, daySample(s, rng, trend::kSeriesCount));
        page->setPaused(false);
        app.processEvents();
        page->refresh();
        app.processEvents();
        // TrendPicture: the chart as 保存图片 writes it; TrendWindow: the chart's own window.
        const QString file = QString::fromLocal8Bit(argv[2]);
        const QByteArray what = argc > 3 ? QByteArray(argv[3]) : QByteArray();
        bool ok = false;
        if (what == "TrendPicture") {
            ok = page->savePng(file).isEmpty();
        } else if (what == "TrendWindow") {
            trend::TrendPage *window = trend::openTrendWindow(page);
            app.processEvents();
            window->refresh();
            app.processEvents();
            ok = window->grab().save(file);
        } else {
            ok = Form_Main->grab().save(file);
        }
        DestroyForms();
        return ok ? 0 : 1;
    }

    const int updates = argc > 1 ? std::max(10, atoi(argv[1])) : 120;
    constexpr int kSeries = 5;
    const long rss0 = bench::rssKb();
    trend::TrendPage page(kSeries, trend::TrendPage::kCapacity);
    page.resize(597, 310); // the page's room in the window
    page.show();
    app.processEvents();
    const long rssEmpty = bench::rssKb();
    page.setPaused(true);
    QElapsedTimer fill;
    fill.start();
    for (int s = 0; s < 86400; ++s)
        page.addSample(t0 + qint64(s) * 1000, daySample(s, rng, kSeries));
    const qint64 fillMs = fill.elapsed();
    page.setPaused(false);
    app.processEvents();
    const long rssDay = bench::rssKb();

    std::vector<double> update, redraw;
    QWidget *viewport = page.view()->viewport();
    for (int k = 0; k < updates; ++k) {
        const int s = 86400 + k;
        const std::vector<float> v = daySample(s, rng, kSeries);
        double t = threadMs();
        page.addSample(t0 + qint64(s) * 1000, v);
        update.push_back(threadMs() - t);
        t = threadMs();
        viewport->repaint();
        redraw.push_back(threadMs() - t);
    }
    // The worst update: every line and the time axis set anew, as when the axis moves on
    // (every fiftieth of the span) or the user zooms out to the whole history.
    std::vector<double> full;
    for (int k = 0; k < std::min(updates, 60); ++k) {
        page.zoomTo(page.history().firstTime() + (k + 1) * 60000, page.history().lastTime());
        const double t = threadMs();
        page.zoomAll();
        full.push_back(threadMs() - t);
    }
    // The pure part of an update: decimating the five series to the plot's width.
    std::vector<double> decimate;
    const int width = int(page.view()->chart()->plotArea().width());
    for (int k = 0; k < updates; ++k) {
        const double t = threadMs();
        for (int s = 0; s < kSeries; ++s)
            page.history().decimated(s, page.history().firstTime(), page.history().lastTime(),
                                     width);
        decimate.push_back(threadMs() - t);
    }
    const Stats d = stats(decimate);
    const Stats u = stats(update), r = stats(redraw);
    std::printf("decimation alone, 5 series of the day to %d px: median %.3f ms, p90 %.3f ms, max "
                "%.3f ms\n",
                width, d.median, d.p90, d.max);
    std::printf("history: %d samples of %d series (filled in %lld ms), %.2f MB held "
                "(%zu bytes)\n",
                page.history().size(), kSeries, static_cast<long long>(fillMs),
                page.history().memoryBytes() / 1e6, page.history().memoryBytes());
    std::printf("RSS: %ld kB at start, %ld kB with the empty page, %ld kB with the day "
                "(+%ld kB for the day)\n",
                rss0, rssEmpty, rssDay, rssDay - rssEmpty);
    std::printf("update (append + decimate to %d px + lines and axes), %d samples: median %.3f ms, "
                "p90 %.3f ms, max %.3f ms\n",
                int(page.view()->chart()->plotArea().width()), updates, u.median, u.p90, u.max);
    const Stats w = stats(full);
    std::printf("update with every line and the time axis set anew (zoom out to the day), %zu "
                "times: median %.3f ms, p90 %.3f ms, max %.3f ms\n",
                full.size(), w.median, w.p90, w.max);
    std::printf("redraw (paint of the chart view): median %.3f ms, p90 %.3f ms, max %.3f ms\n",
                r.median, r.p90, r.max);
    std::printf("points drawn per series: %lld\n",
                static_cast<long long>(page.history()
                                           .decimated(0, page.history().firstTime(),
                                                      page.history().lastTime(),
                                                      int(page.view()->chart()->plotArea().width()))
                                           .size()));
    return 0;
}
