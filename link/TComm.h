#pragma once

#include "app/StrToInt.h"
#include "client/Rfc2217.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

class QTcpSocket;

// The port could not be opened; reason is the system's, as the serial layer gave it.
class ECommsError : public EQuorvelError {
public:
    enum class Cause { Other, NoSuchPort, PermissionDenied, Busy, AlreadyOpen };
    explicit ECommsError(const QString &text, const QString &reason = QString(),
                         Cause cause = Cause::Other)
        : EQuorvelError(text), m_reason(reason), m_cause(cause) {}
    QString reason() const { return m_reason; }
    Cause cause() const { return m_cause; }

private:
    QString m_reason;
    Cause m_cause;
};

// The serial component: settings, open, close, write and one receive event per chunk.
// Line: 8 data bits, no parity, 1 stop bit, no flow control, DTR and RTS raised.
// A CommName written tcp://HOST:PORT or rfc2217://HOST:PORT is a serial line behind a
// device server: the same bytes, chunks and signals over a TCP connection.
class TComm : public QObject {
    Q_OBJECT
public:
    static constexpr int kChunkMax = 2048;
    static constexpr int kFlushMaxMs = 10000; // longest wait for written bytes at close
    static constexpr int kFlushSlackMs = 500;

    explicit TComm(QObject *parent = nullptr);
    ~TComm() override;

    // Settings, taken when the port opens.
    QString CommName;
    qint32 BaudRate = 9600;
    int ReadIntervalTimeout = 100; // ms of silence that end a chunk
    bool Inx_XonXoffFlow = true;
    bool Outx_XonXoffFlow = true;

    // Opens CommName exclusively; throws ECommsError when it cannot. Already open: throws.
    void OpenPort();
    // Sends what is already written, then releases the port.
    void ClosePort();
    // Queues the bytes and returns at once; false (nothing sent) when closed or empty.
    bool WriteBytes(const char *data, quint16 length);
    bool WriteBytes(const QByteArray &data) {
        return WriteBytes(data.constData(), quint16(data.size()));
    }
    bool isOpen() const;

    // What a typed port name opens: on Linux COMn is /dev/ttyS(n-1), a path is used as typed
    // and a bare name lives in /dev. A network address stays as typed.
    static QString systemPortName(const QString &name);

signals:
    // One chunk: 1..2048 bytes ended by ReadIntervalTimeout of silence.
    void OnReceiveData(const QByteArray &chunk);
    // The port opened with the current settings.
    void Opened();
    // Bytes handed to the port by WriteBytes, as queued.
    void BytesSent(const QByteArray &bytes);
    // The open port failed under us (adapter pulled, far end gone); it is closed now.
    // Emitted once per loss, with the system's reason.
    void PortLost(const QString &reason);

private:
    void readAvailable();
    void deliverFullChunks();
    void flushChunk();
    void portError(QSerialPort::SerialPortError error);
    QByteArray takeInput();
    void openNetwork();
    void closeNetwork();
    void networkLost();

    QSerialPort *m_port;
    QTcpSocket *m_socket;
    bool m_network = false; // the line in use is m_socket
    bool m_netOpen = false;
    bool m_netOpening = false;
    bool m_telnet = false;
    client::rfc2217::ClientSession m_session;
    QTimer m_gap;
    QByteArray m_pending;
    bool m_fullQueued = false;
};
