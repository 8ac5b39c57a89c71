#include "client/TcpTransport.h"

#include <QDeadlineTimer>

namespace client {

// abort() drops the connection at once without flushing; close() is the path that lets written
// bytes go out first.
TcpTransport::~TcpTransport() {
    m_socket.abort();
}

bool TcpTransport::open(const NetAddress &address, qint32 baudRate, int connectMs) {
    m_error.clear();
    m_in.clear();
    m_telnet = address.kind == NetAddress::Kind::Rfc2217;
    // A fresh session for each connection, so no filter or negotiation state carries over from an
    // earlier stream.
    m_session = {};
    // One deadline covers connecting and negotiating: with connectMs 3000 and a connect that takes
    // 1000 ms, the COM-port handshake has about 2000 ms left.
    const QDeadlineTimer deadline(connectMs, Qt::PreciseTimer);
    m_socket.connectToHost(address.host, address.port);
    if (!m_socket.waitForConnected(connectMs)) {
        m_error = socketErrorText(m_socket.error(), m_socket.errorString(), connectMs);
        m_socket.abort();
        return false;
    }
    // Turns off send coalescing so the short telnet and command frames leave at once.
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (!m_telnet)
        return true;
    // A failed send has already set m_error.
    if (!send(m_session.start(quint32(baudRate))))
        return false;
    while (m_session.state() == rfc2217::ClientSession::State::Negotiating) {
        if (deadline.hasExpired() ||
            !m_socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            // Three cases: a dropped connection reports the socket error, a timeout means the
            // server never settled COM-port control, and any other false return while still
            // connected goes round again and rechecks the deadline.
            if (m_socket.state() != QAbstractSocket::ConnectedState)
                m_error = socketErrorText(m_socket.error(), m_socket.errorString(), connectMs);
            else if (deadline.hasExpired() ||
                     m_socket.error() == QAbstractSocket::SocketTimeoutError)
                m_error = comPortSilentText(connectMs);
            else
                continue;
            m_socket.abort();
            return false;
        }
        if (!take())
            return false;
    }
    // The server declined COM-port control, so the line settings were never sent.
    if (m_session.state() == rfc2217::ClientSession::State::Refused) {
        m_error = comPortRefusedText();
        m_socket.abort();
        return false;
    }
    return true;
}

// Flushes for up to 100 ms and tries a graceful close, then aborts in every case so the socket
// ends unconnected.
void TcpTransport::close() {
    if (m_socket.state() == QAbstractSocket::ConnectedState) {
        m_socket.waitForBytesWritten(100);
        m_socket.disconnectFromHost();
        if (m_socket.state() != QAbstractSocket::UnconnectedState)
            m_socket.waitForDisconnected(100);
    }
    m_socket.abort();
}

bool TcpTransport::send(const QByteArray &wire) {
    // Keeps an earlier, more exact error; only without one is the failure reported as a remote
    // close.
    if (m_socket.state() != QAbstractSocket::ConnectedState) {
        if (m_error.isEmpty())
            m_error = socketErrorText(QAbstractSocket::RemoteHostClosedError, {});
        return false;
    }
    if (m_socket.write(wire) != wire.size()) {
        lost();
        return false;
    }
    while (m_socket.bytesToWrite() > 0)
        if (!m_socket.waitForBytesWritten(1000)) {
            lost();
            return false;
        }
    return true;
}

bool TcpTransport::write(const QByteArray &bytes) {
    // In telnet mode each 0xFF is doubled so the server does not read it as IAC: AB FF goes out as
    // AB FF FF.
    return send(m_telnet ? rfc2217::escape(bytes) : bytes);
}

bool TcpTransport::take() {
    const QByteArray wire = m_socket.readAll();
    if (!m_telnet) {
        m_in += wire;
        return true;
    }
    QByteArray reply;
    m_in += m_session.feed(wire, &reply);
    // The reply holds negotiation answers and, once the server agrees, the line settings; only
    // line data reaches m_in.
    return reply.isEmpty() || send(reply);
}

void TcpTransport::lost() {
    if (m_error.isEmpty())
        m_error = socketErrorText(m_socket.error(), m_socket.errorString());
    m_socket.abort();
}

QByteArray TcpTransport::read(int waitMs) {
    const QDeadlineTimer deadline(waitMs, Qt::PreciseTimer);
    // Bytes may wait in the socket's buffer after the far end closed: they come first.
    if (m_socket.bytesAvailable() > 0 && !take())
        return std::exchange(m_in, {});
    while (m_in.isEmpty()) {
        if (m_socket.state() != QAbstractSocket::ConnectedState)
            return {};
        // Once the deadline has passed this waits 0 ms, which is only a poll.
        if (!m_socket.waitForReadyRead(int(qMax<qint64>(0, deadline.remainingTime())))) {
            // A false return can still leave bytes that came just before a close; take them so
            // they are not dropped.
            if (m_socket.bytesAvailable() > 0)
                take();
            // A plain timeout on a live connection is just an empty read; any other cause marks
            // the port lost.
            if (m_socket.state() != QAbstractSocket::ConnectedState ||
                m_socket.error() != QAbstractSocket::SocketTimeoutError)
                lost();
            return std::exchange(m_in, {});
        }
        if (!take())
            break;
        // A chunk made only of telnet commands leaves m_in empty, so the loop waits again until
        // the deadline.
        if (deadline.hasExpired())
            break;
    }
    return std::exchange(m_in, {});
}

void TcpTransport::discardInput() {
    // Buffered bytes go through take() first so that telnet commands among them are still
    // answered; only the line data is dropped.
    if (m_socket.bytesAvailable() > 0)
        take();
    m_in.clear();
}

} // namespace client
