#pragma once

#include "client/NetAddress.h"
#include "client/Rfc2217.h"
#include "client/Transport.h"

#include <QTcpSocket>

namespace client {

// A serial line reached over TCP, used synchronously like SerialTransport: the bytes as they
// are (tcp://), or telnet with COM-port control setting the remote line (rfc2217://).
// A connection closed or reset by the far end is a lost port: read() returns nothing from
// then on and errorString() says why.
class TcpTransport : public Transport {
  public:
    TcpTransport() = default;
    ~TcpTransport() override;
    bool open(const NetAddress &address, qint32 baudRate, int connectMs = kConnectMs);
    void close() override;
    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

    bool write(const QByteArray &bytes) override;
    QByteArray read(int waitMs) override;
    void discardInput() override;
    QString errorString() const override { return m_error; }

  private:
    // Bytes that arrived, through the telnet filter; false when the connection is gone.
    bool take();
    bool send(const QByteArray &wire);
    void lost();

    QTcpSocket m_socket;
    bool m_telnet = false;
    rfc2217::ClientSession m_session;
    QByteArray m_in;
    QString m_error;
};

} // namespace client
