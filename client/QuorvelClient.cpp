#include "client/QuorvelClient.h"

#include "client/ReplyMatch.h"
#include "device/Format.h"
#include "protocol/Frames.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

namespace client {

namespace {

// Input kept while looking for a reply; a reply is at most 255 bytes, so this leaves room
// for garbage and stale text before it.
constexpr qsizetype kMaxBuffered = 4096;

// 8N1: start bit, eight data bits, stop bit.
constexpr qint64 kBitsPerChar = 10;
// The longest reply: a read of 127 registers, whose byte count still fits in one byte.
constexpr qsizetype kLongestReply = 5 + 2 * 127;
// A reply has ended once the line stays quiet this long: a few characters' time, but never
// under a floor, since USB serial adapters pass received bytes on in batches (every 16 ms on
// common ones) and the host adds its own delay, so gaps of tens of ms occur inside a reply.
constexpr qsizetype kQuietChars = 4;
constexpr qint64 kQuietFloorMs = 50;

qint64 nowMs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

} // namespace

QString failureName(Failure f) {
    switch (f) {
    case Failure::None:
        return {};
    case Failure::NoAnswer:
        return QCoreApplication::translate("QuorvelClient", "无应答");
    case Failure::BadCrc:
        return QCoreApplication::translate("QuorvelClient", "CRC 校验错误");
    case Failure::Refused:
        return QCoreApplication::translate("QuorvelClient", "记录仪拒绝");
    case Failure::Port:
        return QCoreApplication::translate("QuorvelClient", "端口错误");
    }
    return {};
}

QuorvelClient::QuorvelClient(Transport &transport, ClientOptions options)
    : m_transport(transport), m_options(options) {}

bool QuorvelClient::fail(Failure kind, const QString &text) {
    m_failure = kind;
    m_error = text;
    return false;
}

// Modbus RTU wants 3.5 characters of silence between frames (11 bits a character); above
// 19200 baud the fixed 1.75 ms applies.
void QuorvelClient::keepGap() {
    const double charMs = 11000.0 / std::max(1, m_options.baudRate);
    const double gapMs = m_options.baudRate > 19200 ? 1.75 : 3.5 * charMs;
    const qint64 wait = qint64(gapMs + 0.999) - (nowMs() - m_lastTraffic);
    if (wait > 0)
        QThread::msleep(static_cast<unsigned long>(wait));
}

qint64 QuorvelClient::wireMs(qsizetype bytes) const {
    const qint64 baud = std::max<qint64>(1, m_options.baudRate);
    return (qint64(bytes) * kBitsPerChar * 1000 + baud - 1) / baud;
}

qint64 QuorvelClient::quietMs() const {
    return std::max(kQuietFloorMs, wireMs(kQuietChars));
}

bool QuorvelClient::send(const QByteArray &bytes) {
    keepGap();
    if (traffic)
        traffic(true, bytes);
    if (!m_transport.write(bytes))
        return fail(Failure::Port, QCoreApplication::translate("QuorvelClient", "无法写入端口：%1")
                                       .arg(m_transport.errorString()));
    m_sent += bytes.size();
    m_lastTraffic = nowMs();
    return true;
}

bool QuorvelClient::receive(qint64 waitMs, QByteArray &buffer, bool &got) {
    const QByteArray bytes = m_transport.read(int(std::clamp<qint64>(waitMs, 0, 60 * 60 * 1000)));
    got = !bytes.isEmpty();
    if (!got) {
        // A read that only timed out leaves no error; a lost port does.
        if (!m_transport.errorString().isEmpty())
            return fail(Failure::Port,
                        QCoreApplication::translate("QuorvelClient", "端口已断开：%1")
                            .arg(m_transport.errorString()));
        return true;
    }
    if (traffic)
        traffic(false, bytes);
    m_received += bytes.size();
    m_lastTraffic = nowMs();
    m_lastReceived = m_lastTraffic;
    m_lineQuiet = false;
    buffer += bytes;
    return true;
}

bool QuorvelClient::settle() {
    QByteArray dropped;
    bool got = false;
    // Whatever came in since the last exchange may be the start of something still arriving.
    if (!receive(0, dropped, got))
        return false;
    const qint64 quiet = quietMs();
    // Bytes that never stop are not a reply: after the longest one could take, send anyway.
    const qint64 giveUp = std::max(nowMs(), m_staleUntil) + wireMs(kLongestReply) + quiet;
    for (;;) {
        const qint64 now = nowMs();
        qint64 until = std::max(m_staleUntil, m_lineQuiet ? 0 : m_lastReceived + quiet);
        until = std::min(until, giveUp);
        if (now >= until)
            break;
        dropped.clear();
        if (!receive(until - now, dropped, got))
            return false;
    }
    m_staleUntil = 0;
    m_transport.discardInput();
    return true;
}

bool QuorvelClient::request(const QByteArray &frame, QByteArray *reply) {
    m_failure = Failure::None;
    m_error.clear();
    const qint64 quiet = quietMs();
    // The request still has to leave the port's buffer when write() returns; then the
    // logger's own delay, then its whole reply on the wire.
    const qint64 window =
        wireMs(frame.size()) + m_options.timeoutMs + wireMs(expectedReplySize(frame));
    bool sawBadCrc = false;
    for (int attempt = 0; attempt <= m_options.retries; ++attempt) {
        if (!settle())
            return false;
        // An attempt ends only after a quiet line, so what is left of the last one is a
        // reply that stopped half-way: it must not be joined to the next one's bytes.
        QByteArray buffer;
        if (!send(frame))
            return false;
        qint64 end = nowMs() + window;
        const qint64 giveUp = end + wireMs(kLongestReply) + quiet;
        for (;;) {
            bool got = false;
            // At the end, one last look: bytes already there are a reply under way.
            if (!receive(std::max<qint64>(0, end - nowMs()), buffer, got))
                return false;
            if (!got) {
                if (nowMs() >= end)
                    break;
                continue;
            }
            // Bytes still arriving move the end on: a reply in progress is waited for.
            end = std::min(giveUp, std::max(end, m_lastReceived + quiet));
            const ReplyMatch m = matchReply(frame, buffer);
            sawBadCrc = sawBadCrc || m.sawBadCrc;
            if (m.status != MatchStatus::NeedMore)
                m_lineQuiet = m.start + m.length == buffer.size();
            if (m.status == MatchStatus::Complete) {
                if (attempt > 0)
                    m_staleUntil = nowMs() + window + quiet;
                if (reply)
                    *reply = buffer.mid(m.start, m.length);
                return true;
            }
            if (m.status == MatchStatus::Exception)
                return fail(Failure::Refused, QCoreApplication::translate(
                                                  "QuorvelClient", "记录仪拒绝了请求（异常码 %1）")
                                                  .arg(m.exceptionCode));
            buffer.remove(0, m.keepFrom);
            if (buffer.size() > kMaxBuffered)
                buffer.remove(0, buffer.size() - kMaxBuffered);
        }
    }
    if (sawBadCrc)
        return fail(Failure::BadCrc, QCoreApplication::translate(
                                         "QuorvelClient", "应答的 CRC 校验错误（已重试 %1 次）")
                                         .arg(m_options.retries));
    return fail(Failure::NoAnswer, QCoreApplication::translate(
                                       "QuorvelClient", "记录仪无应答（超时 %1 ms，已重试 %2 次）")
                                       .arg(m_options.timeoutMs)
                                       .arg(m_options.retries));
}

bool QuorvelClient::readSystem(TQuorvelPAR &par) {
    QByteArray reply;
    if (!request(
            frames::readRequest(m_options.address, quorvel::kSystemFirst, quorvel::kSystemCount),
            &reply))
        return false;
    return quorvel::decodeSystemBlock(reply, par) ||
           fail(Failure::NoAnswer,
                QCoreApplication::translate("QuorvelClient", "系统参数应答长度不符"));
}

bool QuorvelClient::readSensors(TQuorvelPAR &par) {
    QByteArray reply;
    if (!request(
            frames::readRequest(m_options.address, quorvel::kSensorFirst, quorvel::kSensorCount),
            &reply))
        return false;
    return quorvel::decodeSensorBlock(reply, par) ||
           fail(Failure::NoAnswer,
                QCoreApplication::translate("QuorvelClient", "传感器应答长度不符"));
}

bool QuorvelClient::writeRegister(int reg, int value) {
    return request(frames::writeRequest(m_options.address, reg, value));
}

bool QuorvelClient::sendText(const QByteArray &text, bool needAnswer) {
    m_failure = Failure::None;
    m_error.clear();
    if (!settle())
        return false;
    if (!send(text))
        return false;
    QByteArray buffer;
    QDeadlineTimer deadline(m_options.timeoutMs + wireMs(text.size()), Qt::PreciseTimer);
    while (!deadline.hasExpired()) {
        bool got = false;
        if (!receive(std::max<qint64>(1, deadline.remainingTime()), buffer, got))
            return false;
        if (!got)
            continue;
        // The answer is one line; whatever came before it on the line is not part of it.
        qsizetype end;
        while ((end = buffer.indexOf("\r\n")) >= 0) {
            const QByteArray line = buffer.left(end).trimmed();
            buffer.remove(0, end + 2);
            if (line.endsWith("OK") || line.endsWith("ERROR"))
                m_lineQuiet = buffer.isEmpty();
            if (line.endsWith("OK"))
                return true;
            if (line.endsWith("ERROR"))
                return fail(Failure::Refused,
                            QCoreApplication::translate("QuorvelClient", "记录仪回答 ERROR"));
        }
        if (buffer.size() > kMaxBuffered)
            buffer.remove(0, buffer.size() - kMaxBuffered);
    }
    if (needAnswer)
        return fail(Failure::NoAnswer,
                    QCoreApplication::translate("QuorvelClient", "记录仪无应答（超时 %1 ms）")
                        .arg(m_options.timeoutMs));
    return true;
}

bool QuorvelClient::writeTextField(int firstReg, const QByteArray &text) {
    QByteArray line;
    for (const QByteArray &piece : quorvel::setpPieces(firstReg, text))
        line += piece;
    return sendText(line, false);
}

bool QuorvelClient::save() {
    m_saveConfirmed = sendText(QByteArrayLiteral("$SAVE\r"), true);
    if (m_saveConfirmed || m_failure != Failure::NoAnswer)
        return m_saveConfirmed;
    const QString silence = m_error;
    if (!request(frames::readRequest(m_options.address, quorvel::kSensorFirst, 1)))
        return fail(Failure::NoAnswer, silence);
    m_failure = Failure::None;
    m_error.clear();
    return true;
}

} // namespace client
