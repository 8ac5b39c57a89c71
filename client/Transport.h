#pragma once

#include <QByteArray>
#include <QString>

namespace client {

// The byte pipe under the client: a serial port, or a scripted peer in tests.
class Transport {
  public:
    virtual ~Transport() = default;
    // Hands all bytes to the line; false when the port is gone.
    virtual bool write(const QByteArray &bytes) = 0;
    // Waits at most waitMs for bytes and returns what has arrived (maybe nothing).
    virtual QByteArray read(int waitMs) = 0;
    // Drops whatever has arrived and not been read.
    virtual void discardInput() = 0;
    virtual QString errorString() const = 0;
    // Lets the line go; what was written goes out first.
    virtual void close() {}
};

} // namespace client
