/*
 * Builds PortScan snapshots of the listed ports, the by-id links and the simulator link, and keeps
 * the last one in m_scan. A folder event from QFileSystemWatcher arms two single-shot timers, and
 * each of them triggers a full rescan. While folders are watched, a separate poll rereads only the
 * links. When watching fails or is switched off, one full poll replaces both. Each full rescan
 * refreshes the watched folders, and changed() is emitted only when a look differs from m_scan.
 */
#include "ports/PortWatcher.h"

#include <QDir>
#include <QFileInfo>

namespace ports {

namespace {
// The kernel makes the node first; udev adds the by-id link and the description a little
// later. The first look comes soon, a second one catches what udev added meanwhile.
constexpr int kSettleMs = 200;
constexpr int kFollowUpMs = 1500;
} // namespace

QString PortWatcher::defaultSimLink() {
    if (qEnvironmentVariableIsSet("QUORVEL_SIM_LINK"))
        return qEnvironmentVariable("QUORVEL_SIM_LINK");
    return QStringLiteral("/tmp/quorvel-sim");
}

PortWatcher::PortWatcher(Source source, const Options &options, QObject *parent)
    : QObject(parent), m_source(std::move(source)), m_options(options) {
    m_settle.setSingleShot(true);
    m_followUp.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    m_followUp.setInterval(kFollowUpMs);
    // Floored at 50 ms, so a zero or tiny pollMs cannot make the timers fire without pause.
    m_poll.setInterval(qMax(50, m_options.pollMs));
    m_linkPoll.setInterval(qMax(50, m_options.pollMs));
    connect(&m_settle, &QTimer::timeout, this, &PortWatcher::rescan);
    connect(&m_followUp, &QTimer::timeout, this, &PortWatcher::rescan);
    connect(&m_poll, &QTimer::timeout, this, &PortWatcher::rescan);
    connect(&m_linkPoll, &QTimer::timeout, this, &PortWatcher::rescanLinks);
    connect(&m_folders, &QFileSystemWatcher::directoryChanged, this, &PortWatcher::folderChanged);
    // With systemListLater, the first scan holds only links, because an empty Source gives no
    // ports. The full look runs once the event loop starts.
    if (m_options.systemListLater) {
        m_scan = look({}, m_options);
        QTimer::singleShot(0, this, &PortWatcher::rescan);
    } else {
        m_scan = look(m_source, m_options);
    }
    updateWatches();
}

PortLink PortWatcher::readLink(const QString &path) {
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    // A dangling link is no port.
    const QString target = info.canonicalFilePath();
    if (target.isEmpty())
        return {};
    return {info.absoluteFilePath(), target};
}

QList<PortLink> PortWatcher::readLinks(const QString &dir) {
    QList<PortLink> links;
    if (dir.isEmpty())
        return links;
    const QDir folder(dir);
    const auto infos = folder.entryInfoList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &info : infos) {
        const PortLink link = readLink(info.absoluteFilePath());
        if (!link.path.isEmpty())
            links << link;
    }
    return links;
}

PortScan PortWatcher::look(const Source &source, const Options &options) {
    PortScan scan;
    if (source)
        scan.ports = source();
    scan.byId = readLinks(options.byIdDir);
    scan.simLink = readLink(options.simLink);
    return scan;
}

void PortWatcher::rescan() {
    PortScan now = look(m_source, m_options);
    updateWatches();
    // Watches are refreshed even when nothing changed, so a by-id folder that has just appeared or
    // a failed watch is noticed on any look.
    if (now == m_scan)
        return;
    m_scan = std::move(now);
    emit changed(m_scan);
}

void PortWatcher::rescanLinks() {
    QList<PortLink> byId = readLinks(m_options.byIdDir);
    PortLink sim = readLink(m_options.simLink);
    // Only the links are compared. The ports in m_scan stay as the last full look left them.
    if (byId == m_scan.byId && sim == m_scan.simLink)
        return;
    m_scan.byId = std::move(byId);
    m_scan.simLink = std::move(sim);
    emit changed(m_scan);
}

void PortWatcher::folderChanged() {
    // Not restarted by further events, so a steady stream of them cannot hold the look off.
    if (!m_settle.isActive())
        m_settle.start();
    // Restarted by each event, so it fires kFollowUpMs after the last one in a burst.
    m_followUp.start();
}

void PortWatcher::updateWatches() {
    if (m_options.poll) {
        m_linkPoll.stop();
        if (!m_poll.isActive())
            m_poll.start();
        return;
    }
    QStringList wanted;
    if (!m_options.devDir.isEmpty())
        wanted << QDir(m_options.devDir).absolutePath();
    // The by-id folder exists only while an adapter is plugged in: watch the nearest folder
    // above it that exists, so its creation is seen.
    if (!m_options.byIdDir.isEmpty()) {
        QString dir = QDir(m_options.byIdDir).absolutePath();
        // Climbs to the nearest existing folder. For example, a missing /dev/serial/by-id falls
        // back to /dev/serial, or to /dev when that is missing too. The root check ends the loop.
        while (!QFileInfo(dir).isDir()) {
            const QString up = QFileInfo(dir).absolutePath();
            if (up == dir)
                break;
            dir = up;
        }
        wanted << dir;
    }
    // The by-id fallback can be devDir itself, /dev for instance.
    wanted.removeDuplicates();
    QStringList missing;
    for (const QString &dir : std::as_const(wanted))
        if (!m_folders.directories().contains(dir))
            missing << dir;
    const QStringList failed = missing.isEmpty() ? QStringList() : m_folders.addPaths(missing);
    // A folder that could not be added, or nothing watched at all, switches to full polling. Once
    // full polling runs, this function never stops it.
    if (!failed.isEmpty() || m_folders.directories().isEmpty()) {
        m_linkPoll.stop();
        if (!m_poll.isActive())
            m_poll.start();
    } else if (!m_poll.isActive() && !m_linkPoll.isActive()) {
        m_linkPoll.start();
    }
}

} // namespace ports
