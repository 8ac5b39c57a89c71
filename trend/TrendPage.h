#pragma once

#include "trend/TrendHistory.h"
#include "window/Seams.h"

#include <QImage>
#include <QMap>
#include <QSize>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <span>
#include <vector>

class QChart;
class QChartView;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QListWidget;
class QPushButton;
class QValueAxis;
class QVBoxLayout;

namespace trend {

// The page 趋势: a time chart of the polled readings, the list of what to draw, pause,
// zoom on the time axis (a drag, the wheel, the keys + - 0), a PNG of the chart and the same
// chart in a window of its own. Every redraw decimates the history to the
// plot's width, so its cost does not grow with the time the page has run.
class TrendPage : public QWidget {
    Q_OBJECT
  public:
    // A day at one reading a second.
    static constexpr int kCapacity = 86400;

    explicit TrendPage(int seriesCount, int capacity = kCapacity, QWidget *parent = nullptr);

    TrendHistory &history() { return m_history; }
    QChartView *view() const { return m_view; }
    // The line as drawn, brought up to date first if the chart was hidden.
    QLineSeries *lineOf(int s);
    QVBoxLayout *sideColumn() const { return m_side; }
    QLabel *hint() const { return m_hint; }
    bool isSeriesShown(int s) const;

    void addSample(qint64 msSinceEpoch, std::span<const float> values);
    void setSeriesShown(int s, bool on);
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }
    // The time axis shows [from, to] until zoomAll(); otherwise it follows the whole history.
    void zoomTo(qint64 from, qint64 to);
    void zoomAll();
    bool isZoomed() const { return m_zoomFrom < m_zoomTo; }
    // Scales the time span shown by factor (below 1 zooms in) keeping the time at `at`
    // (0 the left end of the axis, 1 the right end) where it is; zooming out past the whole
    // history shows all time again.
    void zoomBy(double factor, double at);
    static constexpr double kZoomStep = 0.8; // a notch of the wheel, a press of + or -
    static constexpr qint64 kMinSpanMs = 1000;
    // Decimates to the plot's width and sets the lines and the axes.
    void refresh();
    // The chart at kPictureSize under a title band: the logger, the time span, the series.
    QImage picture();
    static constexpr QSize kPictureSize{1600, 900};
    // The title band's lines: the logger and the time span shown, then the series drawn.
    QStringList pictureTitle() const;
    // Names the logger in the picture's title (from its last good system block).
    void setIdentification(std::function<QString()> identify) { m_identify = std::move(identify); }
    std::function<QString()> identification() const { return m_identify; }
    // Returns an error text, empty when saved; the file before, if any, stays on failure.
    QString savePng(const QString &path);
    // Asks for the picture's file name (QFileDialog::getSaveFileName by default).
    void setFileNameAsker(std::function<QString()> ask) { m_askFileName = std::move(ask); }

  signals:
    void sampleAdded();
    void seriesShownChanged(int s, bool on);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    // A hidden chart is not laid out for every reading: it is brought up to date when shown.
    // Its lines are made when it is first shown, so the window's start need not wait for them.
    void refreshWhenSeen();
    void makeLines();
    QValueAxis *axisForUnit(const QString &unit);
    // The series' names in the language shown, in the list, the legend and the axes.
    void nameSeries();
    QString lineName(int s) const;
    void dropUnusedAxes();
    void timeRangeChanged();

    TrendHistory m_history;
    QChart *m_chart;
    QChartView *m_view;
    QDateTimeAxis *m_time;
    QListWidget *m_list;
    QPushButton *m_pause;
    QLabel *m_hint;
    QVBoxLayout *m_side;
    QMap<int, QLineSeries *> m_lines;
    QMap<QString, QValueAxis *> m_axes;
    std::vector<QString> m_units;
    bool m_paused = false;
    bool m_stale = false;
    bool m_linesMade = false;
    qint64 m_zoomFrom = 0;
    qint64 m_zoomTo = 0;
    qint64 m_followFrom = 0; // the time axis while it follows the history
    qint64 m_followTo = 0;
    std::function<QString()> m_askFileName;
    std::function<QString()> m_identify;
};

// Adds the page to PageControl1 and feeds it with every sensor block that passed its CRC.
// Adds the page to the window's pages, fed by every good sensor block.
TrendPage *installTrendPage(seams::Host &host, seams::BlockView *blocks);

} // namespace trend
