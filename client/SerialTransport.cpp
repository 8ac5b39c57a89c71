#include "client/SerialTransport.h"

#include <QDeadlineTimer>

namespace client {

bool SerialTransport::open(const QString &name, qint32 baudRate) {
    m_error.clear();
    m_port.setPortName(name);
    if (!m_port.setBaudRate(baudRate)) {
        m_error = m_port.errorString();
        return false;
    }
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port.open(QIODevice::ReadWrite)) {
        m_error = m_port.errorString();
        return false;
    }
    // A pseudo-terminal has no modem lines: failing to raise them there is harmless.
    m_port.setDataTerminalReady(true);
    m_port.setRequestToSend(true);
    m_port.clearError();
    m_port.clear(QSerialPort::AllDirections);
    return true;
}

void SerialTransport::close() {
    if (m_port.isOpen()) {
        m_port.waitForBytesWritten(100);
        m_port.close();
    }
}

bool SerialTransport::write(const QByteArray &bytes) {
    if (!m_port.isOpen()) {
        m_error = QStringLiteral("port closed");
        return false;
    }
    if (m_port.write(bytes) != bytes.size()) {
        m_error = m_port.errorString();
        return false;
    }
    // Synchronous use: push the bytes out now rather than from an event loop that never runs.
    while (m_port.bytesToWrite() > 0)
        if (!m_port.waitForBytesWritten(1000)) {
            m_error = m_port.errorString();
            return false;
        }
    return true;
}

QByteArray SerialTransport::read(int waitMs) {
    if (!m_port.isOpen())
        return {};
    if (m_port.bytesAvailable() == 0) {
        if (!m_port.waitForReadyRead(waitMs)) {
            // A lost port (adapter pulled, pty closed) shows as a resource error: stop at once.
            if (m_port.error() == QSerialPort::ResourceError) {
                m_error = m_port.errorString();
                m_port.close();
            }
            return {};
        }
    }
    return m_port.readAll();
}

void SerialTransport::discardInput() {
    if (!m_port.isOpen())
        return;
    m_port.clear(QSerialPort::Input);
    m_port.readAll();
}

QString SerialTransport::errorString() const {
    return m_error;
}

} // namespace client
