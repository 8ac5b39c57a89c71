#include "trend/TrendPage.h"

#include "app/TApplication.h"
#include "device/Params.h"
#include "device/Quorvel.h"
#include "files/SafeFile.h"
#include "i18n/Retranslate.h"
#include "trend/TrendSeries.h"
#include "trend/TrendWindow.h"

#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace trend {

namespace {

constexpr int kSideWidth = 136;

// The colour of a line beside its name in the list; transparent while it is not drawn, so
// that the names stay in line.
QIcon swatch(const QColor &colour) {
    QPixmap square(10, 10);
    square.fill(colour);
    return QIcon(square);
}

// Ticks at round values (1, 2, 2.5 or 5 times a power of ten), labelled with the decimals
// their step needs: "0.059", not "0.05925", which the page's narrow axes would cut.
void roundTicks(QValueAxis *axis) {
    constexpr int kTicks = 5;
    const double rough = (axis->max() - axis->min()) / (kTicks - 1);
    if (!(rough > 0))
        return;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = 10 * power;
    for (double m : {1.0, 2.0, 2.5, 5.0})
        if (m * power >= rough) {
            step = m * power;
            break;
        }
    int decimals = std::max(0, int(-std::floor(std::log10(step) + 1e-9)));
    const double digits = step * std::pow(10.0, decimals);
    if (std::abs(digits - std::round(digits)) > 1e-6)
        ++decimals; // 2.5, 0.25
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setTickInterval(step);
    axis->setLabelFormat(QStringLiteral("%.%1f").arg(decimals));
}

// Tells when a mouse action of the user (a rubber band, a right click) has zoomed. A plain
// click also ends in the rubber band's release, with an empty band that zooms nothing: it
// must not be taken for a zoom, or the time axis would stop following the readings.
// The wheel and the keys + - 0 zoom through zoomBy(factor, at).
class ZoomingChartView : public QChartView {
  public:
    ZoomingChartView(QChart *chart, QDateTimeAxis *time, QWidget *parent,
                     std::function<void()> zoomed, std::function<void(double, double)> zoomBy)
        : QChartView(chart, parent), m_time(time), m_zoomed(std::move(zoomed)),
          m_zoomBy(std::move(zoomBy)) {
        setFocusPolicy(Qt::WheelFocus);
    }

  protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        const QDateTime from = m_time->min(), to = m_time->max();
        QChartView::mouseReleaseEvent(event);
        if (m_time->min() != from || m_time->max() != to)
            m_zoomed();
    }

    void wheelEvent(QWheelEvent *event) override {
        const int delta = event->angleDelta().y();
        if (delta == 0) {
            event->ignore();
            return;
        }
        // The time under the pointer stays there; a notch is 120 (touchpads send less).
        const QRectF plot = chart()->plotArea();
        const QPointF at = chart()->mapFromScene(mapToScene(event->position().toPoint()));
        const double fraction =
            plot.width() > 0 ? std::clamp((at.x() - plot.left()) / plot.width(), 0.0, 1.0) : 0.5;
        m_zoomBy(std::pow(TrendPage::kZoomStep, delta / 120.0), fraction);
        event->accept();
    }
    void keyPressEvent(QKeyEvent *event) override {
        switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal: // + without Shift on many layouts
            m_zoomBy(TrendPage::kZoomStep, 0.5);
            break;
        case Qt::Key_Minus:
            m_zoomBy(1 / TrendPage::kZoomStep, 0.5);
            break;
        case Qt::Key_0:
            m_zoomBy(0, 0.5);
            break;
        default:
            QChartView::keyPressEvent(event);
            return;
        }
        event->accept();
    }

  private:
    QDateTimeAxis *m_time;
    std::function<void()> m_zoomed;
    std::function<void(double, double)> m_zoomBy;
};

} // namespace

TrendPage::TrendPage(int seriesCount, int capacity, QWidget *parent)
    : QWidget(parent), m_history(seriesCount, capacity) {
    m_chart = new QChart();
    m_chart->setMargins(QMargins(2, 2, 2, 2));
    m_chart->layout()->setContentsMargins(0, 0, 0, 0);
    m_chart->setBackgroundRoundness(0);
    // The page has no room for a legend of whole names: the list beside the chart names
    // each line in full, with its colour.
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    m_chart->legend()->hide();
    m_time = new QDateTimeAxis(m_chart);
    m_time->setFormat(QStringLiteral("HH:mm:ss"));
    m_time->setTickCount(5);
    m_chart->addAxis(m_time, Qt::AlignBottom);

    m_view = new ZoomingChartView(
        m_chart, m_time, this, [this] { timeRangeChanged(); },
        [this](double factor, double at) {
            if (factor > 0)
                zoomBy(factor, at);
            else
                zoomAll();
        });
    m_view->setObjectName(QStringLiteral("cht_Trend"));
    // A drag zooms into a time span, a right click zooms out again.
    m_view->setRubberBand(QChartView::HorizontalRubberBand);
    m_view->installEventFilter(this);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lst_TrendSeries"));
    const auto &infos = seriesInfos();
    for (int s = 0; s < seriesCount; ++s) {
        const bool known = s < int(infos.size());
        const QString unit = known ? infos[s].unit : QString();
        m_units.push_back(unit);
        auto *item = new QListWidgetItem(known ? infos[s].name : QString::number(s + 1), m_list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setIcon(swatch(Qt::transparent));
    }
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        setSeriesShown(m_list->row(item), item->checkState() == Qt::Checked);
    });

    m_pause = new QPushButton(QCoreApplication::translate("Trend", "暂停"), this);
    m_pause->setObjectName(QStringLiteral("btn_TrendPause"));
    m_pause->setCheckable(true);
    connect(m_pause, &QPushButton::toggled, this, &TrendPage::setPaused);
    auto *all = new QPushButton(this);
    all->setObjectName(QStringLiteral("btn_TrendZoomAll"));
    connect(all, &QPushButton::clicked, this, &TrendPage::zoomAll);
    m_askFileName = [this] {
        return TApplication::AskSaveFileName(
            this, QCoreApplication::translate("Trend", "保存趋势图"),
            QCoreApplication::translate("Trend", "PNG 图片 (*.png)"));
    };
    auto *png = new QPushButton(this);
    png->setObjectName(QStringLiteral("btn_TrendSavePng"));
    connect(png, &QPushButton::clicked, this, [this] {
        Guard([this] {
            const QString typed = m_askFileName();
            const QString path = files::withSuffix(typed, QStringLiteral(".png"));
            if (path.isEmpty() || !TApplication::MayReplace(typed, path))
                return;
            const QString error = savePng(path);
            if (!error.isEmpty())
                TApplication::ShowMessage(QCoreApplication::translate("Trend", "无法保存 %1：%2").arg(path, error));
        });
    });

    auto *window = new QPushButton(this);
    window->setObjectName(QStringLiteral("btn_TrendWindow"));
    connect(window, &QPushButton::clicked, this,
            [this] { Guard([this] { openTrendWindow(this); }); });
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("lbl_TrendHint"));
    m_hint->setTextFormat(Qt::PlainText);

    m_side = new QVBoxLayout();
    m_side->setSpacing(3);
    m_side->addWidget(m_list, 1);
    m_side->addWidget(m_pause);
    m_side->addWidget(all);
    m_side->addWidget(window);
    m_side->addWidget(png);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(4);
    auto *chartColumn = new QVBoxLayout();
    chartColumn->setSpacing(1);
    chartColumn->addWidget(m_view, 1);
    chartColumn->addWidget(m_hint);
    row->addLayout(chartColumn, 1);
    auto *sideBox = new QWidget(this);
    sideBox->setObjectName(QStringLiteral("pnl_TrendSide"));
    sideBox->setLayout(m_side);
    m_side->setContentsMargins(0, 0, 0, 0);
    sideBox->setFixedWidth(kSideWidth);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    row->addWidget(sideBox);

    for (int s = 0; s < seriesCount && s < int(infos.size()); ++s)
        if (infos[s].shownByDefault)
            m_list->item(s)->setCheckState(Qt::Checked);

    i18n::keepTranslated(this, [this, all, png, window] {
        all->setText(QCoreApplication::translate("Trend", "全部时间"));
        window->setText(QCoreApplication::translate("Trend", "独立窗口…"));
        m_hint->setText(QCoreApplication::translate(
            "Trend", "滚轮或 +/- 缩放，拖动选取时段，右键缩小，0 显示全部时间"));
        png->setText(QCoreApplication::translate("Trend", "保存图片…"));
        m_pause->setText(m_paused ? QCoreApplication::translate("Trend", "继续")
                                  : QCoreApplication::translate("Trend", "暂停"));
        nameSeries();
    });
}

void TrendPage::nameSeries() {
    const auto infos = seriesInfos();
    const QSignalBlocker quiet(m_list); // a new text is no change of what is drawn
    for (int s = 0; s < m_list->count() && s < int(infos.size()); ++s)
        m_list->item(s)->setText(infos[s].name);
    for (auto it = m_lines.cbegin(); it != m_lines.cend(); ++it)
        it.value()->setName(lineName(it.key()));
    // The column is as wide as the longest name needs, and never narrower than its buttons.
    const int names = m_list->sizeHintForColumn(0) + 2 * m_list->frameWidth() +
                      m_list->verticalScrollBar()->sizeHint().width();
    m_list->parentWidget()->setFixedWidth(std::max(kSideWidth, names));
    for (auto it = m_axes.cbegin(); it != m_axes.cend(); ++it)
        if (it.key().isEmpty())
            it.value()->setTitleText(QCoreApplication::translate("Trend", "计数"));
}

QString TrendPage::lineName(int s) const {
    return m_list->item(s)->text() +
           (m_units[s].isEmpty() ? QString() : QStringLiteral(" (%1)").arg(m_units[s]));
}

QValueAxis *TrendPage::axisForUnit(const QString &unit) {
    if (QValueAxis *axis = m_axes.value(unit))
        return axis;
    auto *axis = new QValueAxis(m_chart);
    axis->setTitleText(unit.isEmpty() ? QCoreApplication::translate("Trend", "计数") : unit);
    axis->setLabelFormat(QStringLiteral("%.4g"));
    // The first unit on the left, the next on the right, and so on.
    m_chart->addAxis(axis, m_axes.size() % 2 ? Qt::AlignRight : Qt::AlignLeft);
    m_axes.insert(unit, axis);
    return axis;
}

void TrendPage::dropUnusedAxes() {
    for (auto it = m_axes.begin(); it != m_axes.end();) {
        const QString unit = it.key();
        const bool used = std::any_of(m_lines.keyBegin(), m_lines.keyEnd(),
                                      [&](int s) { return m_units[s] == unit; });
        if (!used) {
            m_chart->removeAxis(it.value());
            delete it.value();
            it = m_axes.erase(it);
        } else {
            ++it;
        }
    }
}

void TrendPage::setSeriesShown(int s, bool on) {
    if (s < 0 || s >= m_history.seriesCount() || (m_linesMade && on == m_lines.contains(s)))
        return;
    if (QListWidgetItem *item = m_list->item(s);
        item && (item->checkState() == Qt::Checked) != on) {
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        return; // itemChanged comes back here
    }
    if (!m_linesMade)
        return; // the list's check marks say what makeLines() draws
    if (on) {
        auto *line = new QLineSeries(m_chart);
        line->setName(lineName(s));
        m_chart->addSeries(line);
        const QSignalBlocker quiet(m_list);
        m_list->item(s)->setIcon(swatch(line->color()));
        line->attachAxis(m_time);
        line->attachAxis(axisForUnit(m_units[s]));
        m_lines.insert(s, line);
    } else {
        QLineSeries *line = m_lines.take(s);
        const QSignalBlocker quiet(m_list);
        m_list->item(s)->setIcon(swatch(Qt::transparent));
        m_chart->removeSeries(line);
        delete line;
        dropUnusedAxes();
    }
    refreshWhenSeen();
    emit seriesShownChanged(s, on);
}

bool TrendPage::isSeriesShown(int s) const {
    const QListWidgetItem *item = m_list->item(s);
    return item && item->checkState() == Qt::Checked;
}

void TrendPage::addSample(qint64 msSinceEpoch, std::span<const float> values) {
    m_history.append(msSinceEpoch, values);
    if (!m_paused)
        refreshWhenSeen();
    emit sampleAdded();
}

void TrendPage::refreshWhenSeen() {
    if (m_view->isVisible())
        refresh();
    else
        m_stale = true;
}

void TrendPage::makeLines() {
    if (std::exchange(m_linesMade, true))
        return;
    for (int s = 0; s < m_list->count(); ++s)
        if (m_list->item(s)->checkState() == Qt::Checked)
            setSeriesShown(s, true);
}

bool TrendPage::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_view && event->type() == QEvent::Show) {
        makeLines();
        if (m_stale)
            refresh();
    }
    return QWidget::eventFilter(watched, event);
}

QLineSeries *TrendPage::lineOf(int s) {
    makeLines();
    if (m_stale)
        refresh();
    return m_lines.value(s);
}

void TrendPage::setPaused(bool paused) {
    if (m_pause->isChecked() != paused) {
        m_pause->setChecked(paused);
        return; // toggled comes back here
    }
    m_paused = paused;
    m_pause->setText(paused ? QCoreApplication::translate("Trend", "继续") : QCoreApplication::translate("Trend", "暂停"));
    if (!paused)
        refresh();
}

void TrendPage::zoomTo(qint64 from, qint64 to) {
    m_zoomFrom = std::min(from, to);
    m_zoomTo = std::max(from, to);
    refresh();
}

void TrendPage::zoomAll() {
    m_zoomFrom = m_zoomTo = 0;
    refresh();
}

void TrendPage::zoomBy(double factor, double at) {
    if (m_history.isEmpty() || !(factor > 0))
        return;
    const double from = double(m_time->min().toMSecsSinceEpoch());
    const double to = double(m_time->max().toMSecsSinceEpoch());
    const double first = double(m_history.firstTime());
    const double last = std::max(double(m_history.lastTime()), first + double(kMinSpanMs));
    const double span = std::max((to - from) * factor, double(kMinSpanMs));
    if (span >= last - first) {
        zoomAll();
        return;
    }
    const double anchor = from + std::clamp(at, 0.0, 1.0) * (to - from);
    // Kept inside the history: only at its ends does the anchor move.
    const double start = std::clamp(anchor - std::clamp(at, 0.0, 1.0) * span, first, last - span);
    zoomTo(std::llround(start), std::llround(start + span));
}

void TrendPage::timeRangeChanged() {
    // A zoom of the chart view itself: keep that span and decimate again for it.
    if (m_history.isEmpty())
        return;
    zoomTo(m_time->min().toMSecsSinceEpoch(), m_time->max().toMSecsSinceEpoch());
}

void TrendPage::refresh() {
    m_stale = false;
    if (m_history.isEmpty())
        return;
    qint64 from = m_history.firstTime(), to = m_history.lastTime();
    if (isZoomed()) {
        from = m_zoomFrom;
        to = m_zoomTo;
    } else {
        // Following the history, the time axis reaches a little past the last sample and
        // moves on only when a sample passes its end: the slices of the decimation keep
        // their edges in between, so a new sample mostly changes no point that is drawn.
        if (m_followFrom != from || to > m_followTo)
            m_followTo = to + std::max<qint64>(1000, (to - from) / 50);
        m_followFrom = from;
        to = m_followTo;
    }
    if (to <= from)
        to = from + 1000;
    // Lines made on a chart never shown have no plot yet: its whole width stands in, and it
    // is decimated again when shown.
    const double plot = m_chart->plotArea().width();
    m_stale = plot <= 0;
    const int buckets = std::max(1, int(plot > 0 ? plot : m_chart->size().width()));
    QMap<QValueAxis *, std::pair<double, double>> spans;
    for (auto it = m_lines.cbegin(); it != m_lines.cend(); ++it) {
        const QList<QPointF> points = m_history.decimated(it.key(), from, to, buckets);
        // Setting the same points again would only lay the line out once more.
        if (points != it.value()->points())
            it.value()->replace(points);
        QValueAxis *axis = m_axes.value(m_units[it.key()]);
        if (!spans.contains(axis))
            spans.insert(axis, {INFINITY, -INFINITY});
        auto &[lo, hi] = spans[axis];
        for (const QPointF &p : points) {
            lo = std::min(lo, p.y());
            hi = std::max(hi, p.y());
        }
    }
    const QDateTime axisFrom = QDateTime::fromMSecsSinceEpoch(from);
    const QDateTime axisTo = QDateTime::fromMSecsSinceEpoch(to);
    if (m_time->min() != axisFrom || m_time->max() != axisTo)
        m_time->setRange(axisFrom, axisTo);
    const QString format =
        to - from > 86400000 ? QStringLiteral("MM-dd HH:mm") : QStringLiteral("HH:mm:ss");
    if (m_time->format() != format)
        m_time->setFormat(format);
    for (auto it = spans.cbegin(); it != spans.cend(); ++it) {
        auto [lo, hi] = it.value();
        if (!std::isfinite(lo))
            continue;
        const double pad = hi > lo ? (hi - lo) * 0.05 : std::max(1.0, std::abs(hi) * 0.05);
        if (it.key()->min() != lo - pad || it.key()->max() != hi + pad) {
            it.key()->setRange(lo - pad, hi + pad);
            roundTicks(it.key());
        }
    }
}

QStringList TrendPage::pictureTitle() const {
    const QString logger =
        m_identify ? m_identify() : QCoreApplication::translate("Trend", "设备未识别");
    const QDateTime from = m_time->min(), to = m_time->max();
    const QString day = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    const QString span = from.toString(day) + QStringLiteral(" – ") +
                         to.toString(from.date() == to.date() ? QStringLiteral("HH:mm:ss") : day);
    QStringList series;
    for (auto it = m_lines.cbegin(); it != m_lines.cend(); ++it)
        series << it.value()->name();
    return {logger + QStringLiteral("    ") + span, series.join(QStringLiteral(", "))};
}

QImage TrendPage::picture() {
    // Drawn at half the size and twice the pixel density: the texts keep the size they
    // have next to the plot on screen, and the lines are sharp.
    constexpr qreal kDensity = 2;
    const QSizeF size = QSizeF(kPictureSize) / kDensity;
    QImage image(kPictureSize, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kDensity);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QStringList title = pictureTitle();
    QFont heading = font();
    heading.setBold(true);
    const QFontMetrics headingMetrics(heading), metrics(font());
    const qreal margin = 8, width = size.width() - 2 * margin;
    qreal y = margin;
    painter.setPen(Qt::black);
    painter.setFont(heading);
    painter.drawText(QPointF(margin, y + headingMetrics.ascent()),
                     headingMetrics.elidedText(title[0], Qt::ElideRight, int(width)));
    y += headingMetrics.height() + 2;
    painter.setFont(font());
    painter.drawText(QPointF(margin, y + metrics.ascent()),
                     metrics.elidedText(title[1], Qt::ElideRight, int(width)));
    y += metrics.height() + margin / 2;

    // The chart laid out and decimated for the picture's width, then as it was; paused, it
    // keeps the lines it shows (the samples since the pause are not drawn yet).
    const QSizeF shown = m_chart->size();
    m_chart->resize(QSizeF(size.width(), size.height() - y));
    if (!m_paused)
        refresh();
    m_chart->scene()->render(&painter, QRectF(QPointF(0, y), m_chart->size()),
                             QRectF(m_chart->pos(), m_chart->size()));
    m_chart->resize(shown);
    if (!m_paused)
        refresh();
    return image;
}

QString TrendPage::savePng(const QString &path) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture().save(&buffer, "PNG") || bytes.isEmpty())
        return QCoreApplication::translate("Trend", "图片无法写入");
    return files::saveWhole(path, bytes);
}

TrendPage *installTrendPage(seams::Host &host, seams::BlockView *blocks) {
    auto *page = new TrendPage(kSeriesCount, TrendPage::kCapacity);
    page->setObjectName(QStringLiteral("TabSheet_Trend"));
    QTabWidget *pages = host.pages();
    pages->addTab(page, QString());
    i18n::keepTranslated(page, [pages, page] {
        pages->setTabText(pages->indexOf(page), QCoreApplication::translate("Trend", "趋势"));
    });
    // The logger by the parameters that identify it (设备号, 识别码), as last read whole.
    page->setIdentification([blocks] {
        if (blocks->systemBlocks() == 0)
            return QCoreApplication::translate("Trend", "设备未识别");
        QStringList parts;
        for (const params::Param *p : params::ofBlock(params::Block::System))
            if (p->identity)
                parts << params::label(*p) + u' ' + p->get(blocks->system()).toString();
        return parts.join(QStringLiteral("  "));
    });
    QObject::connect(blocks, &seams::BlockView::sensorAccepted, page, [page, blocks] {
        const std::vector<float> sample = sampleOf(blocks->sensor());
        page->addSample(QDateTime::currentMSecsSinceEpoch(), sample);
    });
    return page;
}

} // namespace trend
