#include "link/TComm.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

TComm::TComm(QObject *parent) : QObject(parent), m_port(new QSerialPort(this)) {
    m_gap.setSingleShot(true);
    m_gap.setTimerType(Qt::PreciseTimer);
    connect(&m_gap, &QTimer::timeout, this, &TComm::flushChunk);
    connect(m_port, &QSerialPort::readyRead, this, &TComm::readAvailable);
    connect(m_port, &QSerialPort::errorOccurred, this, &TComm::portError);
}

TComm::~TComm() { ClosePort(); }

QString TComm::systemPortName(const QString &name) {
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
    if (m_port->isOpen())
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
    emit Opened();
}

void TComm::ClosePort() {
    m_gap.stop();
    m_pending.clear();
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

bool TComm::isOpen() const { return m_port->isOpen(); }

bool TComm::WriteBytes(const char *data, quint16 length) {
    if (!m_port->isOpen() || length == 0)
        return false;
    const bool queued = m_port->write(data, length) == length;
    if (queued)
        emit BytesSent(QByteArray(data, length));
    return queued;
}

// Chunks are never handed out from inside readyRead: QSerialPort does not signal again
// while that signal is being handled, so bytes read by a nested event loop would sit in its
// buffer unannounced. Full chunks go out from a queued call, the rest from the gap timer.
void TComm::readAvailable() {
    m_pending += m_port->readAll();
    if (m_pending.size() >= kChunkMax && !m_fullQueued) {
        m_fullQueued = true;
        QMetaObject::invokeMethod(this, &TComm::deliverFullChunks, Qt::QueuedConnection);
    }
    if (!m_pending.isEmpty())
        m_gap.start(ReadIntervalTimeout);
}

void TComm::deliverFullChunks() {
    m_fullQueued = false;
    if (m_port->isOpen())
        m_pending += m_port->readAll();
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
