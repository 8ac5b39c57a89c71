#pragma once

#include "ports/PortList.h"
#include "ports/PortWatcher.h"
#include "window/Seams.h"

#include <QObject>
#include <QTimer>

class QComboBox;

namespace ports {

// Keeps the window's port box (cbb_Port) filled with the ports that are there, selects the
// port and speed (cbb_Baud) that opened last, and remembers them at each successful open.
// Items hold the name that opens as their text; the longer label is drawn in the drop-down
// list and shown as the tooltip, so what btn_ConnectClick reads is always a plain name.
class PortBox : public QObject {
    Q_OBJECT
  public:
    static constexpr int kLabelRole = Qt::UserRole + 1;
    static constexpr int kPresentRole = Qt::UserRole + 2;

    // Where the watcher of the next window looks and what lists the system's ports (empty:
    // the serial-port library). Tests point them at a temporary folder.
    static PortWatcher::Options &defaultOptions();
    static PortWatcher::Source &defaultSource();
    static QList<PortDescription> systemPorts();

    PortBox(seams::Host &host, seams::Exchange &line);

    PortWatcher *watcher() const { return m_watcher; }
    const QList<PortEntry> &entries() const { return m_entries; }

  private:
    void fill(const QList<PortEntry> &entries);
    void apply(const PortScan &scan);
    QList<PortEntry> build(const PortScan &scan) const;
    bool rememberedExists() const;
    void remember();
    void showTooltip();
    void fitPopup();

    seams::Exchange &m_line;
    QComboBox *m_box;
    PortWatcher *m_watcher;
    QList<PortEntry> m_entries;
    QString m_remembered;
    QStringList m_netAddresses;
    bool m_systemListed = false;
    QTimer m_popupWait; // a change that came while the drop-down list was open
};

// Wires the port list into the window.
void AttachPortList(seams::Host &host, seams::Exchange &line);

} // namespace ports
