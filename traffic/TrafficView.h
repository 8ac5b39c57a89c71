#pragma once

#include "traffic/TrafficHistory.h"
#include "window/Seams.h"

#include <QAbstractScrollArea>
#include <QTimer>

namespace traffic {

// The hex view: one line per chunk, painted from the history only for the rows and columns
// in sight, and at most once per repaint interval however fast chunks come.
class HexTrafficView : public QAbstractScrollArea {
    Q_OBJECT
  public:
    static constexpr int kRepaintMs = 100;

    explicit HexTrafficView(QWidget *parent = nullptr);

    TrafficHistory &history() { return m_history; }
    void append(Direction dir, const QByteArray &bytes);
    // Writes every kept line to path, whole or not at all; returns an error text or empty.
    QString saveTo(const QString &path) const;
    // Asks for a file name and saves; a failure is shown in a message box.
    void saveAs();

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

  private:
    void refresh();
    void updateRanges();

    TrafficHistory m_history;
    QTimer m_repaint;
    qint64 m_droppedSeen = 0;
    bool m_follow = true;
};

// Adds the hex view beside the text log of the port-debug page, its switch and its save
// button, and feeds it from the line in both directions.
void installTrafficView(seams::Host &host, seams::LineEvents *line);

} // namespace traffic
