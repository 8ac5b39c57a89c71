#include "ports/PortMemory.h"

#include <QSettings>

namespace ports {

namespace {
const QString kPortKey = QStringLiteral("Connection/Port");
const QString kBaudKey = QStringLiteral("Connection/Baud");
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

} // namespace ports
