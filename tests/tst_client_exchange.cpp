// The client against the simulated logger's own logic, faults included, through a transport
// that delivers the logger's answers at their due times.
#include "client/QuorvelClient.h"
#include "protocol/Frames.h"
#include "sim/SimLogger.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

using client::Failure;
using quorvelsim::SimFault;
using quorvelsim::SimLogger;

namespace {

// Bytes written go to a responder; what it answers becomes readable after its delay.
class ScriptedTransport : public client::Transport {
  public:
    std::function<QList<quorvelsim::SimBurst>(const QByteArray &)> responder;
    QList<QByteArray> written;
    QList<qint64> writtenAt; // on now()'s clock

    qint64 now() const { return m_clock.elapsed(); }
    bool write(const QByteArray &bytes) override {
        written.append(bytes);
        const qint64 now = m_clock.elapsed();
        writtenAt.append(now);
        for (const auto &b : responder(bytes))
            m_due.append({now + b.delayMs, b.bytes});
        return true;
    }
    QByteArray read(int waitMs) override {
        const qint64 until = m_clock.elapsed() + waitMs;
        for (;;) {
            QByteArray out;
            for (auto it = m_due.begin(); it != m_due.end();) {
                if (it->first <= m_clock.elapsed()) {
                    out += it->second;
                    it = m_due.erase(it);
                } else {
                    ++it;
                }
            }
            if (!out.isEmpty() || m_clock.elapsed() >= until)
                return out;
            QThread::msleep(1);
        }
    }
    void discardInput() override {
        const qint64 now = m_clock.elapsed();
        m_due.removeIf([now](const auto &d) { return d.first <= now; });
    }
    QString errorString() const override { return {}; }
    int framesWritten() const {
        return int(std::count_if(written.begin(), written.end(),
                                 [](const QByteArray &b) { return b.size() == 8; }));
    }

  private:
    QElapsedTimer m_clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    QList<std::pair<qint64, QByteArray>> m_due;
};

struct Rig {
    SimLogger logger{QDateTime(QDate(2024, 3, 15), QTime(9, 45, 30)), 7};
    ScriptedTransport transport;
    Rig(const QString &fault) {
        logger.setFault(*SimFault::parse(fault));
        transport.responder = [this](const QByteArray &b) { return logger.feed(b); };
    }
};

enum class Op { ReadSystem, ReadSensors, Write7, WriteOutsideMap, SetPhone, Save };

} // namespace

class TestClientExchange : public QObject {
    Q_OBJECT
  private slots:
    void operations_data();
    void operations();
    void exceptionReplyIsRefusal();
    void silenceWaitsEveryAttempt();
    void saveUnansweredByALiveLogger();
    void nothingGoesOutMidReply_data();
    void nothingGoesOutMidReply();
    void retryRepliesAreNotTheNextRequests();
    void endlessBytesDoNotHoldTheClient();
};

void TestClientExchange::operations_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("retries");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<int>("frames"); // request frames written, -1: not counted

    const int R = int(Op::ReadSystem), S = int(Op::ReadSensors), W = int(Op::Write7);
    QTest::newRow("system read") << "none" << R << 300 << 1 << true << Failure::None << 1;
    QTest::newRow("sensor read") << "none" << S << 300 << 1 << true << Failure::None << 1;
    QTest::newRow("register write, echo") << "none" << W << 300 << 1 << true << Failure::None << 1;
    QTest::newRow("phone number, OK line")
        << "none" << int(Op::SetPhone) << 300 << 1 << true << Failure::None << 0;
    QTest::newRow("save, OK line")
        << "none" << int(Op::Save) << 300 << 1 << true << Failure::None << 0;
    QTest::newRow("garbage before the reply")
        << "garbage:9" << R << 300 << 0 << true << Failure::None << 1;
    QTest::newRow("garbage before the echo")
        << "garbage:9" << W << 300 << 0 << true << Failure::None << 1;
    QTest::newRow("garbage before the OK")
        << "garbage:9" << int(Op::Save) << 300 << 0 << true << Failure::None << 0;
    QTest::newRow("split reply") << "split:120" << R << 300 << 0 << true << Failure::None << 1;
    QTest::newRow("late within the timeout")
        << "late:100" << R << 300 << 0 << true << Failure::None << 1;
    QTest::newRow("late: a retry's wait catches it")
        << "late:300" << W << 100 << 3 << true << Failure::None << 3;
    QTest::newRow("late beyond every attempt")
        << "late:1000" << R << 100 << 1 << false << Failure::NoAnswer << 2;
    QTest::newRow("bad CRC, every retry")
        << "badcrc" << R << 150 << 2 << false << Failure::BadCrc << 3;
    QTest::newRow("bad CRC on the echo")
        << "badcrc" << W << 150 << 1 << false << Failure::BadCrc << 2;
    QTest::newRow("silent read") << "silent" << R << 100 << 2 << false << Failure::NoAnswer << 3;
    QTest::newRow("noise instead of the reply")
        << "noise" << S << 100 << 1 << false << Failure::NoAnswer << 2;
    QTest::newRow("write outside the map is not answered")
        << "none" << int(Op::WriteOutsideMap) << 100 << 1 << false << Failure::NoAnswer << 2;
    QTest::newRow("silent save: no confirmation")
        << "silent" << int(Op::Save) << 100 << 2 << false << Failure::NoAnswer << 0;
    QTest::newRow("silent phone number: the read-back decides")
        << "silent" << int(Op::SetPhone) << 100 << 2 << true << Failure::None << 0;
}

void TestClientExchange::operations() {
    QFETCH(QString, fault);
    QFETCH(int, op);
    QFETCH(int, timeoutMs);
    QFETCH(int, retries);
    QFETCH(bool, ok);
    QFETCH(Failure, failure);
    QFETCH(int, frames);

    Rig rig(fault);
    client::ClientOptions o;
    o.timeoutMs = timeoutMs;
    o.retries = retries;
    client::QuorvelClient c(rig.transport, o);
    TQuorvelPAR par;
    bool got = false;
    switch (Op(op)) {
    case Op::ReadSystem:
        got = c.readSystem(par);
        if (got) {
            QCOMPARE(par.Inte, 60);
            QCOMPARE(par.SMSC, QByteArray("8613800100500"));
            QCOMPARE(par.SEVPH1, QByteArray("13912345678"));
        }
        break;
    case Op::ReadSensors:
        got = c.readSensors(par);
        if (got)
            QCOMPARE(par.DsType[1], 64);
        break;
    case Op::Write7:
        got = c.writeRegister(7, 300);
        QCOMPARE(rig.logger.reg(7), std::uint16_t(300)); // the logger took it either way
        break;
    case Op::WriteOutsideMap:
        got = c.writeRegister(200, 1);
        break;
    case Op::SetPhone:
        got = c.writeTextField(40, "10086");
        QCOMPARE(rig.logger.reg(40), std::uint16_t('1' | '0' << 8));
        QCOMPARE(rig.logger.reg(42), std::uint16_t('6'));
        QCOMPARE(rig.transport.written.join(), QByteArray("$SETP=40,10086.\r"));
        break;
    case Op::Save:
        got = c.save();
        QCOMPARE(rig.transport.written.first(), QByteArray("$SAVE\r"));
        break;
    }
    QCOMPARE(got, ok);
    QCOMPARE(c.failure(), failure);
    QCOMPARE(c.errorText().isEmpty(), ok);
    if (frames >= 0 && op != int(Op::SetPhone) && op != int(Op::Save))
        QCOMPARE(rig.transport.framesWritten(), frames);
    // Every attempt repeats the same frame (a silent save is followed by a presence check).
    if (op == int(Op::Save))
        return;
    for (const QByteArray &w : rig.transport.written)
        QCOMPARE(w, rig.transport.written.first());
}

void TestClientExchange::exceptionReplyIsRefusal() {
    ScriptedTransport t;
    t.responder = [](const QByteArray &) {
        // The logger refuses: function | 0x80, exception code 2 (illegal address), CRC.
        return QList<quorvelsim::SimBurst>{{0, QByteArray::fromHex("FF8302A101")}};
    };
    client::QuorvelClient c(t, {255, 200, 2, 9600});
    TQuorvelPAR par;
    QVERIFY(!c.readSystem(par));
    QCOMPARE(c.failure(), Failure::Refused);
    QVERIFY2(c.errorText().contains(u'2'), qPrintable(c.errorText()));
    QCOMPARE(t.framesWritten(), 1); // a refusal is an answer: no retry
}

// Order and lower bound only: three attempts of 150 ms cannot end before 450 ms.
void TestClientExchange::silenceWaitsEveryAttempt() {
    Rig rig(QStringLiteral("silent"));
    client::QuorvelClient c(rig.transport, {255, 150, 2, 9600});
    QElapsedTimer t;
    t.start();
    QVERIFY(!c.writeRegister(7, 1));
    QVERIFY2(t.elapsed() >= 450, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(rig.transport.framesWritten(), 3);
}

// A logger that keeps quiet after "$SAVE" but answers reads: sent, not confirmed, no failure.
// One that answers nothing at all still fails.
void TestClientExchange::saveUnansweredByALiveLogger() {
    Rig rig(QStringLiteral("none"));
    rig.transport.responder = [&rig](const QByteArray &b) {
        const auto answer = rig.logger.feed(b);
        return b.startsWith("$SAVE") ? QList<quorvelsim::SimBurst>{} : answer;
    };
    client::QuorvelClient c(rig.transport, {255, 100, 1, 9600});
    QVERIFY(c.save());
    QVERIFY(!c.saveConfirmed());
    QCOMPARE(c.failure(), Failure::None);
    QCOMPARE(rig.transport.written.first(), QByteArray("$SAVE\r"));
    QCOMPARE(rig.transport.framesWritten(), 1); // the presence check

    // A logger that does answer "$SAVE" (the simulator's option): confirmed.
    rig.logger.setTextAnswers(true);
    rig.transport.responder = [&rig](const QByteArray &b) {
        return b.startsWith("$SAVE") ? rig.logger.feed(b) : QList<quorvelsim::SimBurst>{};
    };
    QVERIFY(c.save());
    QVERIFY(c.saveConfirmed());
}

void TestClientExchange::nothingGoesOutMidReply_data() {
    QTest::addColumn<bool>("text");           // first a text command, else a sensor read
    QTest::addColumn<QList<int>>("delaysMs"); // bytes arrive at these times after it

    // The text command's wait (100 ms) ends while its answer is still coming.
    QTest::newRow("text answer still arriving") << true << QList<int>{60, 90, 120, 150, 180};
    // More bytes come with the whole reply and after it.
    QTest::newRow("bytes after a whole reply") << false << QList<int>{0, 30, 60, 90};
}

// The next request waits for the line to go quiet, whatever kept it busy.
void TestClientExchange::nothingGoesOutMidReply() {
    QFETCH(bool, text);
    QFETCH(QList<int>, delaysMs);
    Rig rig(QStringLiteral("none"));
    rig.transport.responder = [&](const QByteArray &b) {
        QList<quorvelsim::SimBurst> out;
        const auto answer = rig.logger.feed(b);
        if (rig.transport.written.size() > 1)
            return answer;
        for (int i = 0; i < delaysMs.size(); ++i)
            out.append({delaysMs[i], QByteArray(5, '#')});
        if (!text)
            out.first().bytes.prepend(answer.first().bytes);
        return out;
    };
    client::QuorvelClient c(rig.transport, {255, 100, 0, 9600});
    TQuorvelPAR par;
    QVERIFY(text ? c.writeTextField(40, "10086") : c.readSensors(par));
    const qint64 lastDue = rig.transport.writtenAt.first() + delaysMs.last();
    QVERIFY(c.writeRegister(7, 1));
    QCOMPARE(rig.transport.written.size(), 2);
    QVERIFY2(rig.transport.writtenAt[1] > lastDue,
             qPrintable(QStringLiteral("sent at %1 ms, bytes still came at %2 ms")
                            .arg(rig.transport.writtenAt[1])
                            .arg(lastDue)));
}

// A logger that answers every frame, each one late: the first request's retry gets the first
// attempt's reply, and the retry's own reply comes after. The next read of the same register
// must get an answer to one of its own frames, not that leftover.
void TestClientExchange::retryRepliesAreNotTheNextRequests() {
    Rig rig(QStringLiteral("none"));
    constexpr int kReg = 7;
    rig.logger.setReg(kReg, 100);
    // Each frame's reply carries the number of frames before it, so stale ones show.
    rig.transport.responder = [&](const QByteArray &) {
        const QByteArray r = rig.logger.readReply(kReg, 1);
        rig.logger.setReg(kReg, std::uint16_t(rig.logger.reg(kReg) + 1));
        return QList<quorvelsim::SimBurst>{{180, r}};
    };
    client::QuorvelClient c(rig.transport, {255, 100, 2, 9600});
    const QByteArray frame = frames::readRequest(255, kReg, 1);
    const auto value = [](const QByteArray &reply) {
        return (std::uint8_t(reply[3]) << 8) | std::uint8_t(reply[4]);
    };
    QByteArray reply;
    QVERIFY(c.request(frame, &reply));
    QVERIFY(rig.transport.written.size() >= 2);
    QCOMPARE(value(reply), 100);
    const int before = int(rig.transport.written.size());
    QVERIFY(c.request(frame, &reply));
    QVERIFY2(value(reply) >= 100 + before,
             qPrintable(QStringLiteral("value %1 answers frame %2, the second read began at %3")
                            .arg(value(reply))
                            .arg(value(reply) - 100 + 1)
                            .arg(before + 1)));
}

// Bytes that never stop (a chattering line) are no reply in progress: the wait for quiet and
// the extension of an attempt both end, and the read fails as unanswered.
void TestClientExchange::endlessBytesDoNotHoldTheClient() {
    ScriptedTransport t;
    t.responder = [](const QByteArray &) {
        QList<quorvelsim::SimBurst> out;
        for (int ms = 0; ms < 30000; ms += 10)
            out.append({ms, QByteArray(2, '#')});
        return out;
    };
    client::QuorvelClient c(t, {255, 100, 1, 9600});
    TQuorvelPAR par;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!c.readSensors(par));
    QCOMPARE(c.failure(), Failure::NoAnswer);
    QCOMPARE(t.framesWritten(), 2);
    QVERIFY2(timer.elapsed() >= 200, qPrintable(QString::number(timer.elapsed())));
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
}

QTEST_GUILESS_MAIN(TestClientExchange)
#include "tst_client_exchange.moc"
