/*
 * Opens, or brings forward, a second TrendPage as its own top-level window, seeded with a copy of
 * the page's history and series choices. After that, the page's sampleAdded signal feeds the
 * window the newest value of each series, and seriesShownChanged is wired both ways so a choice in
 * either view reaches the other.
 */
#include "trend/TrendWindow.h"

#include "i18n/Retranslate.h"
#include "trend/TrendPage.h"

#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QPushButton>
#include <vector>

namespace trend {

TrendPage *openTrendWindow(TrendPage *page) {
    const QString name = QStringLiteral("TrendWindow");
    // An earlier window is found by its object name among the page's direct children, then
    // restored from minimised and brought to the front.
    if (auto *open = page->findChild<TrendPage *>(name, Qt::FindDirectChildrenOnly)) {
        open->showNormal();
        open->raise();
        open->activateWindow();
        return open;
    }
    const TrendHistory &history = page->history();
    // A child of the page, so that it closes with the main window; its own top-level window.
    auto *window = new TrendPage(history.seriesCount(), history.capacity(), page);
    window->setObjectName(name);
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    window->setAttribute(Qt::WA_DeleteOnClose); // its copy of the history goes with it
    if (auto *again = window->findChild<QPushButton *>(QStringLiteral("btn_TrendWindow")))
        again->hide();
    // Copied after construction with the page's sizes, so the window starts with every sample the
    // page already holds.
    window->history() = history;
    window->setIdentification(page->identification());
    for (int s = 0; s < history.seriesCount(); ++s)
        window->setSeriesShown(s, page->isSeriesShown(s));
    window->refresh();

    QObject::connect(page, &TrendPage::sampleAdded, window, [page, window] {
        const TrendHistory &h = page->history();
        // Each series' last value is the sample the page has just added, and the history's
        // lastTime() is its time.
        std::vector<float> sample(std::size_t(h.seriesCount()));
        for (int s = 0; s < h.seriesCount(); ++s)
            sample[std::size_t(s)] = h.series(s).back();
        window->addSample(h.lastTime(), sample);
    });
    QObject::connect(page, &TrendPage::seriesShownChanged, window, &TrendPage::setSeriesShown);
    QObject::connect(window, &TrendPage::seriesShownChanged, page, &TrendPage::setSeriesShown);
    i18n::keepTranslated(
        window, [window] { window->setWindowTitle(QCoreApplication::translate("Trend", "趋势")); });
    window->resize(1100, 650);
    window->show();
    // Its size is the user's: decimated again for each new width of the plot.
    QChart *chart = window->view()->chart();
    // width starts at 0, so the first plot-area change always refreshes, and later ones refresh
    // only when the width moved. The queued connection runs the refresh from the event loop after
    // the chart's signal returns.
    QObject::connect(
        chart, &QChart::plotAreaChanged, window,
        [window, width = 0.0](const QRectF &plot) mutable {
            if (plot.width() != width) {
                width = plot.width();
                window->refresh();
            }
        },
        Qt::QueuedConnection);
    window->refresh();
    return window;
}

} // namespace trend
