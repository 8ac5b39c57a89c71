// The client on a real serial port (a pty) against a logger whose replies take their time on
// the wire: the test paces every byte at the port's speed, as a slow line would deliver them.
#include "PtyPeer.h"

#include "client/QuorvelClient.h"
#include "client/SerialTransport.h"
#include "sim/SimLogger.h"

#include <QCoreApplication>
#include <QMutex>
#include <QTest>
#include <QThread>

#include <memory>

using client::Failure;

namespace {

constexpr double kBitsPerChar = 10; // 8N1

// What the client saw and did, from its own thread.
struct ClientRun {
    bool opened = false;
    bool ok = false;
    Failure failure = Failure::None;
    TQuorvelPAR par;
    QMutex lock;
    QList<qint64> sends; // peer clock, as each request went out
    qint64 doneMs = -1;  // peer clock, when readSystem returned
};

} // namespace

class TestClientLine : public QObject {
    Q_OBJECT
  private slots:
    void slowReply_data();
    void slowReply();
};

void TestClientLine::slowReply_data() {
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("retries");
    QTest::addColumn<int>("startMs");   // the logger's delay before its reply's first byte
    QTest::addColumn<int>("sentBytes"); // how much of its reply it sends; -1: all
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("frames"); // request frames that reach the logger

    const client::ClientOptions o;
    // 245 bytes: 2.04 s on the wire at 1200 baud, 1.02 s at 2400, both past the 1000 ms
    // timeout.
    QTest::newRow("system block at 1200 baud, default options")
        << 1200 << o.timeoutMs << o.retries << 0 << -1 << true << 1;
    QTest::newRow("system block at 2400 baud, default options")
        << 2400 << o.timeoutMs << o.retries << 0 << -1 << true << 1;
    // 1200 ms + 1.02 s ends after the wait for a reply that takes its time on the wire.
    QTest::newRow("begins late, its last byte after the attempt's end")
        << 2400 << o.timeoutMs << o.retries << 1200 << -1 << true << 1;
    QTest::newRow("stops mid-way at 1200 baud") << 1200 << 200 << 1 << 0 << 120 << false << 2;
    // The last byte comes after the attempt's own end: the quiet after it ends the wait.
    QTest::newRow("stops mid-way after the attempt's end")
        << 2400 << 200 << 1 << 900 << 200 << false << 2;
}

void TestClientLine::slowReply() {
    QFETCH(int, baud);
    QFETCH(int, timeoutMs);
    QFETCH(int, retries);
    QFETCH(int, startMs);
    QFETCH(int, sentBytes);
    QFETCH(bool, ok);
    QFETCH(int, frames);

    PtyPeer peer;
    QVERIFY(peer.isOpen());
    quorvelsim::SimLogger logger(QDateTime(QDate(2024, 3, 15), QTime(9, 45, 30)), 7);
    const double charMs = kBitsPerChar * 1000.0 / baud;

    ClientRun run;
    const QString path = peer.slavePath();
    std::unique_ptr<QThread> worker(QThread::create([&] {
        client::SerialTransport port;
        run.opened = port.open(path, baud);
        if (!run.opened)
            return;
        client::ClientOptions o;
        o.timeoutMs = timeoutMs;
        o.retries = retries;
        o.baudRate = baud;
        client::QuorvelClient c(port, o);
        c.traffic = [&](bool sent, const QByteArray &) {
            if (sent) {
                QMutexLocker l(&run.lock);
                run.sends.append(peer.elapsed());
            }
        };
        run.ok = c.readSystem(run.par);
        run.failure = c.failure();
        run.doneMs = peer.elapsed();
        port.close();
    }));
    worker->start();

    // Plays the logger: answers each request frame in turn, one byte per character time.
    QList<qint64> lastByte; // peer clock, the last byte of each reply
    QElapsedTimer guard;
    guard.start();
    qsizetype answered = 0;
    while (!worker->isFinished() && guard.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const QList<TimedFrame> got = requestFrames(peer.received());
        if (got.size() <= answered) {
            QThread::msleep(2);
            continue;
        }
        const TimedFrame request = got.at(answered++);
        QByteArray reply;
        for (const auto &burst : logger.feed(request.bytes))
            reply += burst.bytes;
        if (sentBytes >= 0)
            reply.truncate(sentBytes);
        const qint64 start = request.ms + startMs;
        for (qsizetype i = 0; i < reply.size(); ++i) {
            const qint64 due = start + qint64((i + 1) * charMs);
            while (peer.elapsed() < due) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                QThread::msleep(1);
            }
            peer.write(reply.mid(i, 1));
        }
        lastByte.append(peer.elapsed());
    }
    if (!worker->wait(QDeadlineTimer(1000))) {
        peer.vanish(); // a client that never returns: take its port away, then fail
        worker->wait();
        QFAIL("the client was still waiting after a minute");
    }
    QCoreApplication::processEvents();

    QVERIFY(run.opened);
    QCOMPARE(run.ok, ok);
    QCOMPARE(run.failure, ok ? Failure::None : Failure::NoAnswer);
    if (ok) {
        QCOMPARE(run.par.Inte, 60);
        QCOMPARE(run.par.SMSC, QByteArray("8613800100500"));
    }
    QCOMPARE(requestFrames(peer.received()).size(), frames);
    QCOMPARE(run.sends.size(), frames);
    QCOMPARE(lastByte.size(), frames);

    // No request while a reply is arriving: a retry waits for a few quiet characters after
    // the last byte of the reply before it.
    for (qsizetype k = 1; k < run.sends.size(); ++k)
        QVERIFY2(run.sends[k] >= lastByte[k - 1] + qint64(3 * charMs),
                 qPrintable(QStringLiteral("request %1 at %2 ms, reply before it ended at %3 ms")
                                .arg(k + 1)
                                .arg(run.sends[k])
                                .arg(lastByte[k - 1])));
    if (!ok) {
        // Each attempt waited out the timeout and the reply's time on the wire, and the quiet
        // after the last byte; then it gave up instead of waiting on.
        const qint64 replyWireMs = qint64(245 * charMs);
        for (qsizetype k = 1; k < run.sends.size(); ++k)
            QVERIFY2(run.sends[k] - run.sends[k - 1] >= timeoutMs + replyWireMs,
                     qPrintable(QString::number(run.sends[k] - run.sends[k - 1])));
        QVERIFY2(run.doneMs - run.sends.last() >= timeoutMs + replyWireMs,
                 qPrintable(QString::number(run.doneMs - run.sends.last())));
        QVERIFY2(run.doneMs >= lastByte.last() + qint64(3 * charMs),
                 qPrintable(QStringLiteral("gave up at %1 ms, last byte at %2 ms")
                                .arg(run.doneMs)
                                .arg(lastByte.last())));
        QVERIFY2(run.doneMs - run.sends.first() < frames * (timeoutMs + 2 * replyWireMs + 3000),
                 qPrintable(QString::number(run.doneMs - run.sends.first())));
    }
}

QTEST_GUILESS_MAIN(TestClientLine)
#include "tst_client_line.moc"
