#include "client/OpenTransport.h"

#include "client/SerialTransport.h"

namespace client {

std::unique_ptr<Transport> openTransport(const QString &port, qint32 baudRate, QString *error) {
    auto serial = std::make_unique<SerialTransport>();
    if (!serial->open(port, baudRate)) {
        if (error)
            *error = serial->errorString();
        return nullptr;
    }
    return serial;
}

} // namespace client
