/*
 * Holds the painting and input handling of the program's small custom widgets: a round lamp, a
 * clickable label, a flat button with a settable caption colour, a status bar of fixed-edge panels
 * and a timer with an on/off switch. It also holds a test that decides whether a view's scroll
 * bars can be marked opaque. Setters call update() so that Qt repaints later from paintEvent. The
 * status bar keeps texts, colours and edges in vectors indexed by panel, and panelRect turns the
 * edges into the rectangles that both painting and partial repaints use.
 */
#include "app/Widgets.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace {
// A bar of this style and orientation, drawn enabled and disabled, at the start, the middle
// and the end of its range, on a transparent image: opaque only if nothing shows through.
bool barPaintsEveryPixel(QStyle *style, const QPalette &palette, Qt::Orientation orientation) {
    QScrollBar bar(orientation);
    bar.setStyle(style);
    bar.setPalette(palette);
    bar.setRange(0, 100);
    bar.setPageStep(20);
    // At least 1 pixel wide, so the test image is never empty; an empty image has no pixels to
    // check and would pass a bar that draws nothing.
    const int extent = std::max(1, style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &bar));
    bar.resize(orientation == Qt::Vertical ? QSize(extent, 120) : QSize(120, extent));
    QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
    for (const bool enabled : {true, false}) {
        bar.setEnabled(enabled);
        for (const int value : {0, 50, 100}) {
            bar.setValue(value);
            // The image is cleared before each render, so pixels left from the previous state
            // cannot make a later state look opaque.
            image.fill(Qt::transparent);
            bar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            for (int y = 0; y < image.height(); ++y) {
                const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(line[x]) != 255)
                        return false;
            }
        }
    }
    return true;
}
} // namespace

void markScrollBarsOpaque(QAbstractScrollArea *area) {
    // Each bar is tested with its own style, palette and orientation, because a vertical and a
    // horizontal bar may paint differently.
    for (QScrollBar *bar : {area->verticalScrollBar(), area->horizontalScrollBar()})
        if (barPaintsEveryPixel(bar->style(), bar->palette(), bar->orientation()))
            bar->setAttribute(Qt::WA_OpaquePaintEvent);
}

TShape::TShape(QWidget *parent) : QWidget(parent) {}

void TShape::setBrushColor(const QColor &color) {
    // An equal colour returns before update(), which spares a repaint.
    if (color == m_brush)
        return;
    m_brush = color;
    update();
}

void TShape::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.setBrush(m_brush);
    // One pixel less than the shorter side keeps the 1-pixel outline inside the widget. For a
    // 40×30 widget, side is 29, so the circle's box starts at (5, 0).
    const int side = qMin(width(), height()) - 1;
    p.drawEllipse(QRect((width() - side) / 2, (height() - side) / 2, side, side));
}

TLabel::TLabel(QWidget *parent) : QLabel(parent) {}

void TLabel::mouseReleaseEvent(QMouseEvent *event) {
    QLabel::mouseReleaseEvent(event);
    // A release counts as a click only when it happens inside the label, so pressing and then
    // dragging off the label cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void TLabel::mouseDoubleClickEvent(QMouseEvent *event) {
    QLabel::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

TSpeedButton::TSpeedButton(QWidget *parent) : QPushButton(parent) {
    setFlat(true);
    setCheckable(false);
}

QColor TSpeedButton::fontColor() const {
    return palette().color(QPalette::Active, QPalette::ButtonText);
}

// The colour holds while the button can be pressed; disabled, it is drawn like any
// disabled button, so that it does not look clickable.
void TSpeedButton::setFontColor(const QColor &color) {
    QPalette pal = palette();
    pal.setColor(QPalette::Active, QPalette::ButtonText, color);
    pal.setColor(QPalette::Inactive, QPalette::ButtonText, color);
    // The disabled colour is taken from the application's palette for this widget, so the chosen
    // colour never reaches the disabled state.
    pal.setColor(QPalette::Disabled, QPalette::ButtonText,
                 QApplication::palette(this).color(QPalette::Disabled, QPalette::ButtonText));
    setPalette(pal);
}

TStatusBar::TStatusBar(QWidget *parent) : QWidget(parent) {}

QString TStatusBar::panelText(int panel) const {
    // A panel index out of range reads as an empty string.
    return panel >= 0 && panel < m_texts.size() ? m_texts[panel] : QString();
}

void TStatusBar::setPanelText(int panel, const QString &text) {
    if (panel < 0 || panel >= m_texts.size())
        return;
    m_texts[panel] = text;
    update(panelRect(panel));
    emit panelTextChanged(panel, text);
}

void TStatusBar::setPanelTextColor(int panel, const QColor &color) {
    if (panel < 0 || panel >= m_colors.size() || m_colors[panel] == color)
        return;
    m_colors[panel] = color;
    update(panelRect(panel));
}

QColor TStatusBar::panelTextColor(int panel) const {
    // QVector::value gives an invalid colour beyond the range, which falls back to the window-text
    // colour.
    const QColor c = m_colors.value(panel);
    return c.isValid() ? c : palette().color(QPalette::WindowText);
}

QRect TStatusBar::panelRect(int panel) const {
    // Panel i spans from edge i-1 to edge i, so panel 2 covers 300..450. The sixth panel, with no
    // edge of its own, runs from 750 to the widget's width.
    const int left = panel == 0 ? 0 : m_edges.value(panel - 1, width());
    const int right = panel < m_edges.size() ? m_edges[panel] : width();
    return QRect(left, 0, right - left, height());
}

void TStatusBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    for (int i = 0; i < m_texts.size(); ++i) {
        // The panel is inset 1 pixel at top and bottom and 2 at the right, which leaves room for
        // the separator drawn at r.right()+1.
        const QRect r = panelRect(i).adjusted(0, 1, -2, -1);
        p.save();
        p.setClipRect(r);
        // The receiver draws with a button-face brush and a window-text pen already set, and the
        // clip keeps its drawing inside the panel.
        if (i == m_ownerDrawn) {
            p.setBrush(palette().button());
            p.setPen(palette().color(QPalette::WindowText));
            emit drawPanel(p, i, r);
        } else {
            p.setPen(panelTextColor(i));
            p.drawText(r.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_texts[i]);
        }
        p.restore();
        // Sunken edge between panels.
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(r.right() + 1, r.top(), r.right() + 1, r.bottom());
    }
}

TTimer::TTimer(QObject *parent, int intervalMs) : QTimer(parent) {
    // PreciseTimer asks Qt for millisecond accuracy instead of the coarse default.
    setTimerType(Qt::PreciseTimer);
    setInterval(intervalMs);
}

void TTimer::setEnabled(bool enabled) {
    if (!enabled)
        stop();
    else if (!isActive())
        start();
}
