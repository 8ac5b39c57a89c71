/*
 * Turns a scan of serial ports into the ordered list of entries the port box shows, and answers
 * lookups on that list. Devices are deduplicated by device name and sorted naturally, each
 * followed by its by-id links. Leftover links, the simulator link, network addresses and
 * COM1..COM16 are then appended when not yet listed, and an unlisted remembered port goes first.
 * Name matching follows the platform's case rule.
 */
#include "ports/PortList.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>

namespace ports {

namespace {

constexpr int kFixedComCount = 16; // COM1..COM16, as the box has always offered

Qt::CaseSensitivity nameCase(Platform platform) {
    // Windows port names are not case-sensitive (com3 opens COM3); Linux paths are.
    return platform == Platform::Windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
}

// On Windows the short port name opens the port, with the system location as fallback. Elsewhere
// the system location wins, and a bare port name is placed under /dev: ttyUSB0 becomes
// /dev/ttyUSB0, while /tmp/x stays as typed.
QString deviceName(const PortDescription &port, Platform platform) {
    if (platform == Platform::Windows)
        return port.portName.isEmpty() ? port.systemLocation : port.portName;
    if (!port.systemLocation.isEmpty() || port.portName.isEmpty())
        return port.systemLocation;
    return port.portName.startsWith(u'/') ? port.portName : QStringLiteral("/dev/") + port.portName;
}

bool sameName(const QString &a, const QString &b, Platform platform) {
    return a.compare(b, nameCase(platform)) == 0;
}

} // namespace

// Example: name /dev/ttyUSB0, description "USB Serial", manufacturer "Maker" and serial "S1" give
// "/dev/ttyUSB0 — USB Serial (Maker, S1)". With no description the extras become the detail, and
// with nothing at all the bare name is returned.
QString portLabel(const QString &name, const PortDescription &port) {
    QStringList extra;
    // Some drivers report the manufacturer as the description too; say it once.
    if (!port.manufacturer.isEmpty() && port.manufacturer != port.description)
        extra << port.manufacturer;
    if (!port.serialNumber.isEmpty())
        extra << port.serialNumber;
    QString detail = port.description;
    if (detail.isEmpty())
        detail = extra.join(QStringLiteral(", "));
    else if (!extra.isEmpty())
        detail += QStringLiteral(" (") + extra.join(QStringLiteral(", ")) + u')';
    return detail.isEmpty() ? name : name + QStringLiteral(" — ") + detail;
}

// Digit runs compare as numbers and other characters compare case-folded, so COM2 < COM10 and
// ttyUSB9 < ttyUSB10, where a plain string comparison would put COM10 first.
bool naturalLess(const QString &a, const QString &b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            // Compare the numbers by value without converting: strip leading zeros, then
            // the longer is larger, then digit by digit.
            QStringView na = QStringView(a).mid(i, ei - i);
            QStringView nb = QStringView(b).mid(j, ej - j);
            while (na.size() > 1 && na.front() == u'0')
                na = na.mid(1);
            while (nb.size() > 1 && nb.front() == u'0')
                nb = nb.mid(1);
            if (na.size() != nb.size())
                return na.size() < nb.size();
            if (const int c = na.compare(nb); c != 0)
                return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a[i].toCaseFolded();
        const QChar cb = b[j].toCaseFolded();
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    // When one string runs out first, the shorter remainder sorts first, e.g. COM < COM1.
    if ((a.size() - i) != (b.size() - j))
        return (a.size() - i) < (b.size() - j);
    return a < b; // equal but for case or leading zeros: still a strict order
}

QList<PortEntry> buildPortList(const PortScan &scan, Platform platform, const QString &remembered,
                               bool rememberedExists, const QStringList &netAddresses) {
    QList<PortEntry> entries;
    // Every insertion below checks this, so a name reached by two routes is listed once, the
    // earlier route winning.
    const auto listed = [&](const QString &name) {
        return findEntry(entries, name, platform) >= 0;
    };

    QList<PortDescription> devices;
    for (const PortDescription &port : scan.ports) {
        const QString name = deviceName(port, platform);
        // Scan entries that resolve to the same device name keep only the first, and an entry with
        // no resolvable name is dropped.
        const bool seen = std::any_of(devices.cbegin(), devices.cend(), [&](const auto &d) {
            return sameName(deviceName(d, platform), name, platform);
        });
        if (!name.isEmpty() && !seen)
            devices << port;
    }
    std::sort(devices.begin(), devices.end(), [&](const auto &a, const auto &b) {
        return naturalLess(deviceName(a, platform), deviceName(b, platform));
    });

    QList<PortLink> links = scan.byId;
    std::sort(links.begin(), links.end(),
              [](const auto &a, const auto &b) { return naturalLess(a.path, b.path); });

    for (const PortDescription &port : devices) {
        const QString name = deviceName(port, platform);
        entries << PortEntry{name, portLabel(name, port), name, PortEntry::Device, true};
        // Each device is followed by the by-id links that point at it, in natural path order,
        // labelled with the device's own description.
        for (const PortLink &link : links) {
            if (link.path.isEmpty() || link.target != name || listed(link.path))
                continue;
            entries << PortEntry{link.path, portLabel(link.path, port), name, PortEntry::ById,
                                 true};
        }
    }
    for (const PortLink &link : links) {
        if (link.path.isEmpty() || listed(link.path))
            continue;
        const QString label =
            link.target.isEmpty() ? link.path : link.path + QStringLiteral(" → ") + link.target;
        entries << PortEntry{link.path, label, link.target, PortEntry::ById, true};
    }
    if (!scan.simLink.path.isEmpty() && !listed(scan.simLink.path)) {
        const QString label = QCoreApplication::translate("PortList", "%1 — 模拟记录仪 (%2)")
                                  .arg(scan.simLink.path, scan.simLink.target);
        entries << PortEntry{scan.simLink.path, label, scan.simLink.target, PortEntry::Sim, true};
    }
    for (const QString &address : netAddresses)
        if (!address.isEmpty() && !listed(address))
            entries << PortEntry{address, address, QString(), PortEntry::Network, true};
    for (int n = 1; n <= kFixedComCount; ++n) {
        const QString name = QStringLiteral("COM%1").arg(n);
        if (!listed(name))
            entries << PortEntry{name, name, QString(), PortEntry::Fixed, true};
    }
    // A remembered port that matched no other entry goes to the top. When it was not found, it is
    // marked absent with a note, so the box can still show it.
    if (!remembered.isEmpty() && !listed(remembered)) {
        const QString label =
            rememberedExists ? remembered
                             : remembered + QCoreApplication::translate("PortList", " (未找到)");
        entries.prepend(
            PortEntry{remembered, label, QString(), PortEntry::Remembered, rememberedExists});
    }
    return entries;
}

// Collects, in the new list's order and without repeats, the targets no old entry pointed at.
// Entries with an empty target never count.
QStringList newTargets(const QList<PortEntry> &before, const QList<PortEntry> &after) {
    QSet<QString> old;
    for (const PortEntry &e : before)
        if (!e.target.isEmpty())
            old.insert(e.target);
    QStringList added;
    for (const PortEntry &e : after)
        if (!e.target.isEmpty() && !old.contains(e.target) && !added.contains(e.target))
            added << e.target;
    return added;
}

// Kind order decides: a by-id link first, then the simulator link, then the device. A new adapter
// that has a by-id link therefore selects the link, not its device node.
int preferredEntry(const QList<PortEntry> &entries, const QString &target) {
    if (target.isEmpty())
        return -1;
    for (const PortEntry::Kind kind : {PortEntry::ById, PortEntry::Sim, PortEntry::Device})
        for (int i = 0; i < entries.size(); ++i)
            if (entries[i].kind == kind && entries[i].target == target)
                return i;
    return -1;
}

// Without a by-id or simulator entry the default is COM1, matched case-insensitively on any
// platform. Failing that it is the first entry, or -1 for an empty list.
int defaultEntry(const QList<PortEntry> &entries) {
    for (const PortEntry::Kind kind : {PortEntry::ById, PortEntry::Sim})
        for (int i = 0; i < entries.size(); ++i)
            if (entries[i].kind == kind)
                return i;
    const int com1 = findEntry(entries, QStringLiteral("COM1"), Platform::Windows);
    return com1 >= 0 ? com1 : (entries.isEmpty() ? -1 : 0);
}

int findEntry(const QList<PortEntry> &entries, const QString &name, Platform platform) {
    for (int i = 0; i < entries.size(); ++i)
        if (sameName(entries[i].name, name, platform))
            return i;
    return -1;
}

} // namespace ports
