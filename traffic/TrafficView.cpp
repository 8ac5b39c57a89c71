/*
 * Implements the hex traffic view and wires it into the port-debug page. Chunks from the line go
 * into a TrafficHistory. An append only starts a single-shot timer, so range updates and repaints
 * run at most once per interval and only while the view is visible; showing or resizing the view
 * updates the ranges at once. While the vertical bar is at its maximum the view follows the newest
 * rows. Otherwise the bar moves back by the number of chunks dropped, so the same chunks stay in
 * sight. installTrafficView lays the view over the text log and adds a checkbox that swaps the
 * two, plus a save button.
 */
#include "traffic/TrafficView.h"

#include "app/TApplication.h"
#include "app/Widgets.h"
#include "files/SafeFile.h"
#include "i18n/Retranslate.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

namespace traffic {

namespace {
// Pixel gap left of the text. It is counted on both sides in the horizontal range.
constexpr int kMargin = 4;
} // namespace

HexTrafficView::HexTrafficView(QWidget *parent) : QAbstractScrollArea(parent) {
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Keeps the widget's point size but switches to a fixed-width font, so hex columns computed
    // from the width of '0' line up.
    mono.setPointSize(font().pointSize());
    setFont(mono);
    viewport()->setAutoFillBackground(true);
    m_repaint.setSingleShot(true);
    m_repaint.setInterval(kRepaintMs);
    connect(&m_repaint, &QTimer::timeout, this, &HexTrafficView::refresh);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        // Reaching the bottom turns following back on; scrolling up turns it off.
        m_follow = v >= verticalScrollBar()->maximum();
        viewport()->update();
    });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(),
            qOverload<>(&QWidget::update));
}

void HexTrafficView::append(Direction dir, const QByteArray &bytes) {
    m_history.append(QDateTime::currentMSecsSinceEpoch(), dir, bytes);
    // Hidden, it wakes for nothing: showing it brings the ranges up to date.
    if (isVisible() && !m_repaint.isActive())
        m_repaint.start();
}

void HexTrafficView::refresh() {
    if (!isVisible())
        return; // ranges are brought up to date when it is shown
    updateRanges();
    viewport()->update();
}

void HexTrafficView::updateRanges() {
    const QFontMetrics fm(font());
    const int rows = std::max(1, viewport()->height() / fm.lineSpacing());
    QScrollBar *v = verticalScrollBar();
    // Keep the same chunks in sight when old ones are dropped from the front.
    const qint64 newlyDropped = m_history.dropped() - m_droppedSeen;
    m_droppedSeen = m_history.dropped();
    const bool follow = m_follow;
    // Blocks valueChanged so that clamping by setRange cannot clear m_follow through the slot
    // above. Following is worked out on the lines below instead.
    const QSignalBlocker block(v);
    // The value is the index of the top row: 100 chunks and 30 visible rows give a range of 0..70.
    v->setRange(0, std::max(0, m_history.size() - rows));
    v->setPageStep(rows);
    v->setValue(follow ? v->maximum() : int(std::max<qint64>(0, v->value() - newlyDropped)));
    m_follow = follow || v->value() >= v->maximum();
    QScrollBar *h = horizontalScrollBar();
    // The widest line in characters, times the digit width, plus both margins, minus the visible
    // width.
    h->setRange(0, std::max(0, m_history.widestLine() * fm.horizontalAdvance(u'0') + 2 * kMargin -
                                   viewport()->width()));
    h->setPageStep(viewport()->width());
}

void HexTrafficView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    updateRanges();
}

void HexTrafficView::showEvent(QShowEvent *event) {
    QAbstractScrollArea::showEvent(event);
    updateRanges();
}

void HexTrafficView::paintEvent(QPaintEvent *) {
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::Text));
    const QFontMetrics fm(font());
    const int lh = fm.lineSpacing();
    const int cw = fm.horizontalAdvance(u'0');
    const int width = viewport()->width();
    const int first = verticalScrollBar()->value();
    // The +2 covers a partly visible bottom row and the rounding of the division.
    const int last = std::min(m_history.size(), first + viewport()->height() / lh + 2);
    const int x0 = kMargin - horizontalScrollBar()->value();
    for (int row = first; row < last; ++row) {
        const Chunk &c = m_history.at(row);
        const int y = (row - first) * lh + fm.ascent();
        const QString prefix = viewLead(QDateTime::fromMSecsSinceEpoch(c.msSinceEpoch).time(),
                                        c.dir, c.bytes.size(), c.note);
        p.drawText(x0, y, prefix);
        // Only the bytes in sight are turned into hex: a 2048-byte chunk is 6 kB of text.
        const int hexX = x0 + fm.horizontalAdvance(prefix);
        const qsizetype n = c.bytes.size();
        // Each byte is a cell 3 digits wide. With a digit width of 8 and hexX at -240, bytes from
        // index 10 onward can be visible. The slice is drawn at its own offset so its columns
        // match the full line.
        const qsizetype from = std::clamp<qsizetype>((-hexX) / (3 * cw), 0, n);
        const qsizetype to = std::clamp<qsizetype>((width - hexX) / (3 * cw) + 1, 0, n);
        if (from < to)
            p.drawText(hexX + int(from) * 3 * cw, y,
                       hexBytes(QByteArrayView(c.bytes).sliced(from, to - from)));
    }
}

QString HexTrafficView::saveTo(const QString &path) const {
    QByteArray text;
    for (int i = 0; i < m_history.size(); ++i)
        text += m_history.line(i).toUtf8() + '\n';
    return files::saveWhole(path, text);
}

void HexTrafficView::saveAs() {
    const QString typed = TApplication::AskSaveFileName(
        this, QCoreApplication::translate("Traffic", "保存通信记录"),
        QCoreApplication::translate("Traffic", "文本文件 (*.txt)"));
    const QString path = files::withSuffix(typed, QStringLiteral(".txt"));
    // An empty path, or a refusal to replace an existing file, ends the save without a message.
    if (path.isEmpty() || !TApplication::MayReplace(typed, path))
        return;
    const QString error = saveTo(path);
    if (!error.isEmpty())
        TApplication::ShowMessage(
            QCoreApplication::translate("Traffic", "无法保存 %1：%2").arg(path, error));
}

void installTrafficView(seams::Host &host, seams::LineEvents *line) {
    QPlainTextEdit *log = host.receivedLog();
    QPlainTextEdit *commands = host.commandBox();
    QWidget *page = log->parentWidget();
    auto *view = new HexTrafficView(page);
    view->setObjectName(QStringLiteral("mmo_Hex"));
    // Same place and palette as the log, and hidden at first, so the checkbox swaps one for the
    // other in place.
    view->setGeometry(log->geometry());
    view->setPalette(log->palette());
    view->hide();
    // Its scroll bars are drawn on trial images: that can wait until the window is shown.
    QTimer::singleShot(0, view, [view] { markScrollBarsOpaque(view); });

    // The switch sits in the empty lower right corner of the command box below the log.
    auto *bar = new QWidget(page);
    bar->setObjectName(QStringLiteral("pnl_TrafficSwitch"));
    bar->setAutoFillBackground(true);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 1, 2, 1);
    row->setSpacing(4);
    auto *hex = new QCheckBox(bar);
    hex->setObjectName(QStringLiteral("chk_HexView"));
    auto *save = new QPushButton(bar);
    save->setObjectName(QStringLiteral("btn_SaveTraffic"));
    // Disabled until the hex view is switched on, matching what the toggled handler sets.
    save->setEnabled(false);
    row->addWidget(hex);
    row->addWidget(save);
    // Placed again after a switch of language, since its width follows the texts.
    i18n::keepTranslated(bar, [commands, bar, hex, save] {
        hex->setText(QCoreApplication::translate("Traffic", "十六进制"));
        save->setText(QCoreApplication::translate("Traffic", "保存…"));
        bar->adjustSize();
        const QRect tx = commands->geometry();
        const int scroll = commands->verticalScrollBar()->sizeHint().width();
        // Bottom right of the command box, inset 2 pixels and kept left of the width of its
        // vertical scroll bar.
        bar->move(tx.right() - scroll - 2 - bar->width(), tx.bottom() - 2 - bar->height());
    });
    // Raised so the command box, a sibling on the same page, does not cover it.
    bar->raise();

    QObject::connect(hex, &QCheckBox::toggled, view, [log, view, save](bool on) {
        view->setVisible(on);
        log->setVisible(!on);
        save->setEnabled(on);
    });
    QObject::connect(save, &QPushButton::clicked, view,
                     [view] { Guard([view] { view->saveAs(); }); });
    // Both directions feed the same history in arrival order, which the read context needs to pair
    // replies with requests.
    QObject::connect(line, &seams::LineEvents::received, view,
                     [view](const QByteArray &chunk) { view->append(Direction::Received, chunk); });
    QObject::connect(line, &seams::LineEvents::sent, view,
                     [view](const QByteArray &bytes) { view->append(Direction::Sent, bytes); });
}

} // namespace traffic
