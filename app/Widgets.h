#pragma once

#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QVector>
#include <QWidget>

class QAbstractScrollArea;
class QPainter;

// Marks the scroll bars of a view as opaque when the style paints every pixel of them, so
// that moving a bar repaints the bar alone instead of every widget beneath it (the group
// box, the tab page). A style that leaves any pixel of a bar unpainted keeps the default.
void markScrollBarsOpaque(QAbstractScrollArea *area);

// A circular lamp with a dotted outline.
class TShape : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor brushColor READ brushColor WRITE setBrushColor)
public:
    explicit TShape(QWidget *parent = nullptr);
    QColor brushColor() const { return m_brush; }
    void setBrushColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_brush = Qt::black;
};

// A label that reports clicks and double-clicks.
class TLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLabel(QWidget *parent = nullptr);

signals:
    void clicked();
    void doubleClicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};

// A flat button whose caption colour can be set.
class TSpeedButton : public QPushButton {
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget *parent = nullptr);
    QColor fontColor() const;
    void setFontColor(const QColor &color);
};

// A status bar of text panels at fixed edges; one panel may be drawn by its owner.
class TStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget *parent = nullptr);

    int panelCount() const { return int(m_texts.size()); }
    QString panelText(int panel) const;
    void setPanelText(int panel, const QString &text); // repaints that panel
    QRect panelRect(int panel) const;
    void setOwnerDrawnPanel(int panel) { m_ownerDrawn = panel; }
    // A plain panel's text colour; an invalid colour means the window-text colour.
    void setPanelTextColor(int panel, const QColor &color);
    QColor panelTextColor(int panel) const;

signals:
    // Emitted while painting the owner-drawn panel; the painter carries the bar's font and
    // the button-face brush.
    void drawPanel(QPainter &painter, int panel, const QRect &rect);
    void panelTextChanged(int panel, const QString &text);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QVector<QString> m_texts{QString(), QString(), QString(), QString(), QString(), QString()};
    QVector<int> m_edges{150, 300, 450, 600, 750};
    QVector<QColor> m_colors{QColor(), QColor(), QColor(), QColor(), QColor(), QColor()};
    int m_ownerDrawn = -1;
};

// A timer with an Enabled switch: enabling a running timer keeps its interval running,
// enabling a stopped one starts a fresh interval.
class TTimer : public QTimer {
    Q_OBJECT
public:
    explicit TTimer(QObject *parent = nullptr, int intervalMs = 1000);
    bool Enabled() const { return isActive(); }
    void setEnabled(bool enabled);
};
