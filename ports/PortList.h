#pragma once

// The port list of the connection box, built from what the system reports: the serial ports
// present, the stable by-id links to them, the simulated logger's link, and the names that
// can always be typed (COM1..COM16).

#include <QList>
#include <QString>
#include <QStringList>

namespace ports {

// One serial port as the system describes it.
struct PortDescription {
    QString portName;       // "ttyUSB0", "COM3"
    QString systemLocation; // "/dev/ttyUSB0", "\\\\.\\COM3"
    QString description;    // "FT232R USB UART"
    QString manufacturer;   // "FTDI"
    QString serialNumber;   // "A50285BI"
    bool operator==(const PortDescription &) const = default;
};

// A symbolic link to a port: a by-id name or the simulator's link. target is where it points
// (resolved to an absolute path); path is empty when there is no link.
struct PortLink {
    QString path;
    QString target;
    bool operator==(const PortLink &) const = default;
};

// Everything one look at the system found.
struct PortScan {
    QList<PortDescription> ports;
    QList<PortLink> byId;
    PortLink simLink;
    bool operator==(const PortScan &) const = default;
};

enum class Platform { Linux, Windows };

struct PortEntry {
    enum Kind {
        Device,     // a port the system lists
        ById,       // a stable link to a port
        Sim,        // the simulated logger's link
        Fixed,      // COM1..COM16, listed whether present or not
        Remembered, // the port that opened last time, not among the others
        Network,    // a network address that opened before (tcp://, rfc2217://)
    };
    QString name;   // what opens: the text the box holds when the entry is chosen
    QString label;  // what a person reads in the drop-down list and the tooltip
    QString target; // the device the name leads to (Device, ById, Sim); empty otherwise
    Kind kind = Device;
    bool present = true; // false only for a remembered port that is not there now
    bool operator==(const PortEntry &) const = default;
};

// "path — description (manufacturer, serial)", leaving out what is unknown.
QString portLabel(const QString &name, const PortDescription &port);

// Natural order: ttyUSB2 before ttyUSB10, COM9 before COM10.
bool naturalLess(const QString &a, const QString &b);

// The list, in order: present ports (each followed by its by-id links), by-id links to
// devices the system does not list, the simulator's link, the network addresses that opened
// before (newest first), then COM1..COM16 not yet listed.
// A remembered name that none of these hold comes first: marked absent unless
// rememberedExists says the system still has it (a typed path, for example).
QList<PortEntry> buildPortList(const PortScan &scan, Platform platform,
                               const QString &remembered = QString(), bool rememberedExists = false,
                               const QStringList &netAddresses = {});

// The ports that lead to a device not in before: the device paths of the new adapters.
QStringList newTargets(const QList<PortEntry> &before, const QList<PortEntry> &after);

// Among entries leading to target, the one to select: a by-id name, else the simulator's
// link, else the device itself. -1 when none.
int preferredEntry(const QList<PortEntry> &entries, const QString &target);

// The entry selected at a start with nothing remembered: the first adapter known by a by-id
// name (only USB adapters have one), else the simulator's link, else COM1 as always.
int defaultEntry(const QList<PortEntry> &entries);

// Index of the entry named name (case-insensitive on Windows), or -1.
int findEntry(const QList<PortEntry> &entries, const QString &name, Platform platform);

constexpr Platform hostPlatform() {
#ifdef Q_OS_WIN
    return Platform::Windows;
#else
    return Platform::Linux;
#endif
}

} // namespace ports
