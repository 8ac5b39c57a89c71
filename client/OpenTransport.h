#pragma once

#include "client/Transport.h"

#include <QString>
#include <memory>

namespace client {

// The line a port name given by the user leads to, opened at baudRate; null with *error set
// when it cannot be opened.
std::unique_ptr<Transport> openTransport(const QString &port, qint32 baudRate, QString *error);

} // namespace client
