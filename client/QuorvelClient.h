#pragma once

#include "client/Transport.h"
#include "device/Quorvel.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <cstdint>
#include <functional>

namespace client {

struct ClientOptions {
    std::uint8_t address = 255;
    // Per attempt, from the request's last byte. The expected reply's own time on the wire
    // at baudRate is added, and a reply still arriving then is waited for to its end.
    int timeoutMs = 1000;
    int retries = 2; // further attempts after the first
    qint32 baudRate = 9600;
};

enum class Failure {
    None,
    NoAnswer, // nothing that matches within the timeout, after every retry
    BadCrc,   // something shaped like the reply came, but its CRC was wrong every time
    Refused,  // an exception reply, or "ERROR" to a text command
    Port,     // the port would not take the bytes
};

// Talks to the logger one request at a time: sends a frame and waits for the reply that
// matches it, complete as soon as its byte count says so, with a timeout and retries. Nothing
// is sent while bytes are still arriving: a request waits for a quiet line first.
// Synchronous; no event loop needed.
class QuorvelClient {
  public:
    QuorvelClient(Transport &transport, ClientOptions options = {});

    // One frame, its matching reply in *reply. Retries on silence and on a bad CRC.
    bool request(const QByteArray &frame, QByteArray *reply = nullptr);

    bool readSystem(TQuorvelPAR &par);
    bool readSensors(TQuorvelPAR &par);
    bool writeRegister(int reg, int value);
    // A text command as the window sends it; waits up to the timeout for an answer line.
    // "ERROR" fails (Refused); silence fails only when needAnswer is set.
    bool sendText(const QByteArray &text, bool needAnswer);
    // "$SETP=<reg>,<text>.\r" for a phone-number field. Only a read of the block tells
    // whether it took.
    bool writeTextField(int firstReg, const QByteArray &text);
    // "$SAVE\r". Nothing can be read back: "OK" confirms, "ERROR" refuses. The logger's
    // answer to it is not defined, so silence fails only when the logger does not answer a
    // register read either; otherwise it is sent but unconfirmed (saveConfirmed() false).
    bool save();
    bool saveConfirmed() const { return m_saveConfirmed; }

    Failure failure() const { return m_failure; }
    QString errorText() const { return m_error; }
    const ClientOptions &options() const { return m_options; }

    // Every byte written and read, for a trace (-v); null for none.
    std::function<void(bool sent, const QByteArray &bytes)> traffic;

    qint64 bytesSent() const { return m_sent; }
    qint64 bytesReceived() const { return m_received; }

  private:
    bool fail(Failure kind, const QString &text);
    bool send(const QByteArray &bytes);
    // Waits up to waitMs for bytes and appends them; false (failed) when the port is lost.
    bool receive(qint64 waitMs, QByteArray &buffer, bool &got);
    // Drops input until the line has been quiet for quietMs() (and any replies still owed to
    // an earlier request's retries are past), so that a request never goes out mid-reply.
    bool settle();
    qint64 wireMs(qsizetype bytes) const;
    qint64 quietMs() const;
    void keepGap();

    Transport &m_transport;
    ClientOptions m_options;
    Failure m_failure = Failure::None;
    QString m_error;
    qint64 m_sent = 0;
    qint64 m_received = 0;
    qint64 m_lastTraffic = 0;  // ms on a monotonic clock, for the inter-frame gap
    qint64 m_lastReceived = 0; // same clock: the last byte that arrived
    // The last byte that arrived ended a whole reply or answer line: no silence to wait for.
    bool m_lineQuiet = true;
    // A reply taken after a retry may have answered an earlier attempt; the later attempts'
    // replies may still come until then, and are dropped.
    qint64 m_staleUntil = 0;
    bool m_saveConfirmed = false;
};

// Names for the error messages of this client.
QString failureName(Failure f);

} // namespace client
