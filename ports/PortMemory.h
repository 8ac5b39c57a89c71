#pragma once

#include <QString>
#include <QStringList>

namespace ports {

// The port and speed that last opened, kept in the user's settings (organization "Quorvel",
// application "quorvel-config"). Empty texts when nothing was kept.
struct LastPort {
    QString port;
    QString baud;
    bool operator==(const LastPort &) const = default;
};

LastPort loadLastPort();
void saveLastPort(const LastPort &last);

// Network addresses (tcp://, rfc2217://) that opened, newest first, kept in the same
// settings so the box can offer them again.
constexpr int kNetAddressMax = 8;
// The list with address put first, once, cut to kNetAddressMax.
QStringList withNetAddress(QStringList list, const QString &address);
QStringList loadNetAddresses();
void rememberNetAddress(const QString &address);

} // namespace ports
