#include "link/TComm.h"

#include "client/NetAddress.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>

#include <cerrno>
#include <cstring>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

TComm::TComm(QObject *parent)
    : QObject(parent), m_port(new QSerialPort(this)), m_socket(new QTcpSocket(this)) {
    m_gap.setSingleShot(true);
    m_gap.setTimerType(Qt::PreciseTimer);
    connect(&m_gap, &QTimer::timeout, this, &TComm::flushChunk);
    connect(m_port, &QSerialPort::readyRead, this, &TComm::readAvailable);
    connect(m_port, &QSerialPort::errorOccurred, this, &TComm::portError);
    connect(m_socket, &QTcpSocket::readyRead, this, &TComm::readAvailable);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &TComm::networkLost);
    connect(m_socket, &QTcpSocket::disconnected, this, &TComm::networkLost);
}

TComm::~TComm() { ClosePort(); }

QString TComm::systemPortName(const QString &name) {
    if (client::looksLikeNetAddress(name))
        return name;
#ifdef Q_OS_WIN
    return name;
#else
    static const QRegularExpression com(QStringLiteral("^COM([1-9][0-9]{0,2})$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const auto m = com.match(name);
    if (m.hasMatch())
        return QStringLiteral("/dev/ttyS%1").arg(m.captured(1).toInt() - 1);
    if (name.isEmpty() || name.startsWith(u'/') || name.startsWith(u'.'))
        return name;
    return QStringLiteral("/dev/") + name;
#endif
}

void TComm::OpenPort() {
    if (client::looksLikeNetAddress(CommName))
        return openNetwork();
    if (isOpen())
        throw ECommsError(QStringLiteral("Port %1 is already open").arg(CommName),
                          QStringLiteral("already open"), ECommsError::Cause::AlreadyOpen);
    m_port->setPortName(systemPortName(CommName));
    m_port->setBaudRate(BaudRate);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    // No XON/XOFF in either direction and no hardware handshake.
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port->open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = m_port->error();
        QString why = m_port->errorString();
        m_port->close();
        ECommsError::Cause cause = ECommsError::Cause::Other;
        if (error == QSerialPort::DeviceNotFoundError) {
            cause = ECommsError::Cause::NoSuchPort;
        } else if (error == QSerialPort::PermissionError) {
            // The serial layer says "permission" both for a device the user may not open
            // and for one locked by another program; the file's access rights tell which.
            bool denied = false;
#ifdef Q_OS_UNIX
            const QByteArray path = QFile::encodeName(systemPortName(CommName));
            denied = ::access(path.constData(), R_OK | W_OK) != 0 && errno == EACCES;
#endif
            if (denied) {
                cause = ECommsError::Cause::PermissionDenied;
                why = QString::fromLocal8Bit(std::strerror(EACCES));
            } else {
                cause = ECommsError::Cause::Busy;
                why = QString::fromLocal8Bit(std::strerror(EBUSY));
            }
        }
        throw ECommsError(QStringLiteral("Cannot open %1: %2").arg(CommName, why), why, cause);
    }
    // Harmless failure on a pseudo-terminal, which has no modem lines.
    m_port->setDataTerminalReady(true);
    m_port->setRequestToSend(true);
    m_port->clearError();
    m_port->clear(QSerialPort::AllDirections);
    m_pending.clear();
    m_network = false;
    emit Opened();
}

void TComm::ClosePort() {
    if (m_netOpening)
        return; // the wait in OpenPort ends it
    m_gap.stop();
    m_pending.clear();
    closeNetwork();
    if (m_port->isOpen()) {
        // A frame already written goes out whole; the time allowed is what the bytes need
        // at the line speed, and more.
        const qint64 lineMs = m_port->bytesToWrite() * 10 * 1000 / qMax<qint32>(BaudRate, 1);
        QDeadlineTimer deadline(qBound<qint64>(0, lineMs, qint64(kFlushMaxMs)) + kFlushSlackMs);
        while (m_port->bytesToWrite() > 0 && !deadline.hasExpired() &&
               m_port->waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime())))) {
        }
        m_port->close();
    }
}

bool TComm::isOpen() const {
    return m_network ? m_netOpen : m_port->isOpen();
}

bool TComm::WriteBytes(const char *data, quint16 length) {
    if (!isOpen() || length == 0)
        return false;
    bool queued = false;
    if (m_network) {
        const QByteArray logical(data, length);
        const QByteArray wire = m_telnet ? client::rfc2217::escape(logical) : logical;
        queued = m_socket->write(wire) == wire.size();
    } else {
        queued = m_port->write(data, length) == length;
    }
    if (queued)
        emit BytesSent(QByteArray(data, length));
    return queued;
}

// Chunks are never handed out from inside readyRead: QSerialPort does not signal again
// while that signal is being handled, so bytes read by a nested event loop would sit in its
// buffer unannounced. Full chunks go out from a queued call, the rest from the gap timer.
void TComm::readAvailable() {
    if (m_network && !m_netOpen) {
        takeInput(); // the telnet negotiation while OpenPort waits
        return;
    }
    m_pending += takeInput();
    if (m_pending.size() >= kChunkMax && !m_fullQueued) {
        m_fullQueued = true;
        QMetaObject::invokeMethod(this, &TComm::deliverFullChunks, Qt::QueuedConnection);
    }
    if (!m_pending.isEmpty())
        m_gap.start(ReadIntervalTimeout);
}

void TComm::deliverFullChunks() {
    m_fullQueued = false;
    if (isOpen())
        m_pending += takeInput();
    while (m_pending.size() >= kChunkMax) {
        const QByteArray chunk = m_pending.left(kChunkMax);
        m_pending.remove(0, kChunkMax);
        emit OnReceiveData(chunk);
    }
}

void TComm::flushChunk() {
    deliverFullChunks();
    if (m_pending.isEmpty())
        return;
    const QByteArray chunk = m_pending;
    m_pending.clear();
    emit OnReceiveData(chunk);
}

void TComm::portError(QSerialPort::SerialPortError error) {
    // A vanished device (adapter pulled, far end of a pty gone) reports these without end
    // while the descriptor stays open: let it go once, and say so once.
    if ((error == QSerialPort::ResourceError || error == QSerialPort::ReadError ||
         error == QSerialPort::WriteError) &&
        m_port->isOpen()) {
        const QString reason = m_port->errorString();
        m_gap.stop();
        m_pending.clear();
        m_port->close();
        emit PortLost(reason);
    }
}

QByteArray TComm::takeInput() {
    if (!m_network)
        return m_port->readAll();
    const QByteArray wire = m_socket->readAll();
    if (!m_telnet)
        return wire;
    QByteArray reply;
    const QByteArray data = m_session.feed(wire, &reply);
    if (!reply.isEmpty())
        m_socket->write(reply);
    return data;
}

// The connection is made in a local event loop, so the window keeps painting, bounded by
// client::kConnectMs; for rfc2217:// the server must also take the line settings by then.
void TComm::openNetwork() {
    if (isOpen() || m_netOpening)
        throw ECommsError(QStringLiteral("Port %1 is already open").arg(CommName),
                          QStringLiteral("already open"), ECommsError::Cause::AlreadyOpen);
    QString why;
    const auto address = client::parseNetAddress(CommName, &why);
    if (!address)
        throw ECommsError(QStringLiteral("Cannot open %1: %2").arg(CommName, why), why);
    m_network = true;
    m_telnet = address->kind == client::NetAddress::Kind::Rfc2217;
    m_session = {};
    m_pending.clear();
    m_netOpening = true;
    QEventLoop wait;
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    bool timedOut = false;
    connect(&limit, &QTimer::timeout, &wait, [&] {
        timedOut = true;
        wait.quit();
    });
    const auto settled = [&] {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            return m_socket->state() == QAbstractSocket::UnconnectedState;
        return !m_telnet || m_session.state() != client::rfc2217::ClientSession::State::Negotiating;
    };
    const auto check = [&] {
        if (settled())
            wait.quit();
    };
    const QList<QMetaObject::Connection> links{
        connect(m_socket, &QTcpSocket::connected, &wait,
                [&] {
                    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                    if (m_telnet)
                        m_socket->write(m_session.start(quint32(qMax<qint32>(BaudRate, 0))));
                    check();
                }),
        connect(m_socket, &QTcpSocket::readyRead, &wait, check, Qt::QueuedConnection),
        connect(m_socket, &QTcpSocket::stateChanged, &wait, check, Qt::QueuedConnection),
        connect(m_socket, &QTcpSocket::errorOccurred, &wait, check, Qt::QueuedConnection)};
    limit.start(client::kConnectMs);
    m_socket->connectToHost(address->host, address->port);
    if (!settled())
        wait.exec();
    for (const auto &link : links)
        disconnect(link);
    m_netOpening = false;
    if (m_socket->state() == QAbstractSocket::ConnectedState && !timedOut &&
        (!m_telnet || m_session.state() == client::rfc2217::ClientSession::State::Ready)) {
        m_pending.clear();
        m_netOpen = true;
        emit Opened();
        return;
    }
    if (m_socket->state() == QAbstractSocket::ConnectedState && m_telnet)
        why = m_session.state() == client::rfc2217::ClientSession::State::Refused
                  ? client::comPortRefusedText()
                  : client::comPortSilentText();
    else if (timedOut)
        why = client::socketErrorText(QAbstractSocket::SocketTimeoutError, {});
    else
        why = client::socketErrorText(m_socket->error(), m_socket->errorString());
    m_socket->abort();
    m_pending.clear();
    throw ECommsError(QStringLiteral("Cannot open %1: %2").arg(CommName, why), why);
}

void TComm::closeNetwork() {
    if (!m_netOpen)
        return;
    m_netOpen = false;
    // Written bytes go out first, within the same bound as on a serial line.
    QDeadlineTimer deadline(kFlushSlackMs);
    while (m_socket->bytesToWrite() > 0 && !deadline.hasExpired() &&
           m_socket->waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime())))) {
    }
    m_socket->disconnectFromHost();
    m_socket->abort();
}

// A connection closed or reset by the far end is a lost port, said once.
void TComm::networkLost() {
    if (!m_netOpen || m_socket->state() == QAbstractSocket::ConnectedState)
        return;
    const QString reason = client::socketErrorText(m_socket->error(), m_socket->errorString());
    m_netOpen = false;
    m_gap.stop();
    m_pending.clear();
    m_socket->abort();
    emit PortLost(reason);
}
