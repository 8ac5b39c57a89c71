/*
 * Keeps the last opened port and speed, and a newest-first list of network addresses, in the
 * user's QSettings. Each function opens its own settings object, and the writers sync at once.
 */
#include "ports/PortMemory.h"

#include <QSettings>

namespace ports {

namespace {
const QString kPortKey = QStringLiteral("Connection/Port");
const QString kBaudKey = QStringLiteral("Connection/Baud");
const QString kNetKey = QStringLiteral("Connection/NetAddresses");
} // namespace

LastPort loadLastPort() {
    const QSettings s(QStringLiteral("Quorvel"), QStringLiteral("quorvel-config"));
    return {s.value(kPortKey).toString(), s.value(kBaudKey).toString()};
}

void saveLastPort(const LastPort &last) {
    QSettings s(QStringLiteral("Quorvel"), QStringLiteral("quorvel-config"));
    s.setValue(kPortKey, last.port);
    s.setValue(kBaudKey, last.baud);
    s.sync();
}

// An older copy of the trimmed address is removed before it goes to the front, so [b, a, c] with a
// gives [a, b, c]; empty entries are dropped as well.
QStringList withNetAddress(QStringList list, const QString &address) {
    const QString text = address.trimmed();
    list.removeAll(text);
    list.removeAll(QString());
    if (!text.isEmpty())
        list.prepend(text);
    while (list.size() > kNetAddressMax)
        list.removeLast();
    return list;
}

QStringList loadNetAddresses() {
    const QSettings s(QStringLiteral("Quorvel"), QStringLiteral("quorvel-config"));
    // Settings edited by hand may hold anything: the same rules as when one is added.
    QStringList list;
    const QStringList stored = s.value(kNetKey).toStringList();
    // Walking from the oldest end while each call prepends keeps the stored order.
    for (auto it = stored.crbegin(); it != stored.crend(); ++it)
        list = withNetAddress(list, *it);
    return list;
}

void rememberNetAddress(const QString &address) {
    QSettings s(QStringLiteral("Quorvel"), QStringLiteral("quorvel-config"));
    s.setValue(kNetKey, withNetAddress(loadNetAddresses(), address));
    s.sync();
}

} // namespace ports
