#pragma once

#include "ports/PortList.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <functional>

namespace ports {

// Follows the ports of the machine. The system's port list is read again when a watched
// folder changes (a device node in /dev, a link in the by-id folder); the links alone, which
// cost a few system calls, are read every pollMs, because a link whose pty went away changes
// no folder. Where folders cannot be watched, everything is read every pollMs. Reports only
// when what it sees differs from the last look.
class PortWatcher : public QObject {
    Q_OBJECT
  public:
    // The ports the system lists; kept apart so the core needs no serial-port library and
    // tests can describe adapters that are not there.
    using Source = std::function<QList<PortDescription>()>;

    struct Options {
        QString devDir = QStringLiteral("/dev");
        QString byIdDir = QStringLiteral("/dev/serial/by-id");
        QString simLink = defaultSimLink();
        int pollMs = 1000;
        bool poll = false; // poll even where the folders could be watched
        // The system's list comes from a zero-timer instead of the constructor: a look costs
        // tens of milliseconds, which a window about to be shown should not wait for.
        bool systemListLater = false;
    };

    PortWatcher(Source source, const Options &options, QObject *parent = nullptr);

    // Where the simulator's link is looked for: QUORVEL_SIM_LINK when it is set (set and
    // empty: nowhere), else /tmp/quorvel-sim, where quorvel-sim puts it unless told otherwise.
    static QString defaultSimLink();

    const PortScan &scan() const { return m_scan; }
    const Options &options() const { return m_options; }
    // True while changes are noticed through watched folders rather than polling.
    bool watching() const { return !m_poll.isActive(); }
    // Looks now; emits changed() when the result differs from the last look.
    void rescan();

    static PortScan look(const Source &source, const Options &options);
    static QList<PortLink> readLinks(const QString &dir);
    static PortLink readLink(const QString &path);

  signals:
    void changed(const ports::PortScan &scan);

  private:
    void folderChanged();
    void rescanLinks();
    void updateWatches();

    Source m_source;
    Options m_options;
    PortScan m_scan;
    QFileSystemWatcher m_folders;
    QTimer m_settle;   // gathers a burst of folder events into one look
    QTimer m_followUp; // one more look after udev has had time to describe a new device
    QTimer m_linkPoll;
    QTimer m_poll; // everything, where folders cannot be watched
};

} // namespace ports
