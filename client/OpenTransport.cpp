/*
 * Opens the line a user's port name leads to. Names with a scheme prefix are parsed and opened as
 * network connections, and all others as serial devices. Any failure leaves its message in *error
 * and returns null.
 */
#include "client/OpenTransport.h"

#include "client/NetAddress.h"
#include "client/SerialTransport.h"
#include "client/TcpTransport.h"

namespace client {

std::unique_ptr<Transport> openTransport(const QString &port, qint32 baudRate, QString *error) {
    if (looksLikeNetAddress(port)) {
        const auto address = parseNetAddress(port, error);
        if (!address)
            return nullptr;
        auto tcp = std::make_unique<TcpTransport>();
        if (!tcp->open(*address, baudRate)) {
            if (error)
                *error = tcp->errorString();
            return nullptr;
        }
        return tcp;
    }
    auto serial = std::make_unique<SerialTransport>();
    if (!serial->open(port, baudRate)) {
        if (error)
            *error = serial->errorString();
        return nullptr;
    }
    return serial;
}

} // namespace client
