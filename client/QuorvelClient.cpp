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

bool QuorvelClient::receive(const QDeadlineTimer &deadline, QByteArray &buffer, bool &got) {
    const QByteArray bytes = m_transport.read(int(std::max<qint64>(1, deadline.remainingTime())));
    got = !bytes.isEmpty();
    if (!got) {
        // A read that only timed out leaves no error; a lost port does.
        if (!m_transport.errorString().isEmpty())
            return fail(Failure::Port, QCoreApplication::translate("QuorvelClient", "端口已断开：%1")
                                           .arg(m_transport.errorString()));
        return true;
    }
    if (traffic)
        traffic(false, bytes);
    m_received += bytes.size();
    m_lastTraffic = nowMs();
    buffer += bytes;
    return true;
}

bool QuorvelClient::request(const QByteArray &frame, QByteArray *reply) {
    m_failure = Failure::None;
    m_error.clear();
    m_transport.discardInput();
    bool sawBadCrc = false;
    QByteArray buffer;
    for (int attempt = 0; attempt <= m_options.retries; ++attempt) {
        if (!send(frame))
            return false;
        QDeadlineTimer deadline(m_options.timeoutMs, Qt::PreciseTimer);
        while (!deadline.hasExpired()) {
            bool got = false;
            if (!receive(deadline, buffer, got))
                return false;
            if (!got)
                continue;
            const ReplyMatch m = matchReply(frame, buffer);
            sawBadCrc = sawBadCrc || m.sawBadCrc;
            if (m.status == MatchStatus::Complete) {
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
    m_transport.discardInput();
    if (!send(text))
        return false;
    QByteArray buffer;
    QDeadlineTimer deadline(m_options.timeoutMs, Qt::PreciseTimer);
    while (!deadline.hasExpired()) {
        bool got = false;
        if (!receive(deadline, buffer, got))
            return false;
        if (!got)
            continue;
        // The answer is one line; whatever came before it on the line is not part of it.
        qsizetype end;
        while ((end = buffer.indexOf("\r\n")) >= 0) {
            const QByteArray line = buffer.left(end).trimmed();
            buffer.remove(0, end + 2);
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
