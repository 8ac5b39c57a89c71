#pragma once

#include <QString>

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

} // namespace ports
