#pragma once

#include "client/Transport.h"

#include <QSerialPort>
#include <QString>

namespace client {

// A serial port used synchronously: no event loop needed, as befits a command-line tool.
// Line as the window sets it: 8 data bits, no parity, 1 stop bit, no flow control.
class SerialTransport : public Transport {
  public:
    SerialTransport() = default;
    bool open(const QString &name, qint32 baudRate);
    void close() override;
    bool isOpen() const { return m_port.isOpen(); }

    bool write(const QByteArray &bytes) override;
    QByteArray read(int waitMs) override;
    void discardInput() override;
    QString errorString() const override;

  private:
    QSerialPort m_port;
    QString m_error;
};


} // namespace client
