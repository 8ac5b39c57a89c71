// The window's line (TComm) on a network address, against a server of the test's own on the
// loopback: the chunks follow the serial rule (100 ms of silence ends one, at most 2048
// bytes), BytesSent carries the bytes as written (not as escaped on the wire), a close by
// the far end is one PortLost, and a click's reopen works.
#include "client/Rfc2217.h"
#include "link/PauseMs.h"
#include "link/TComm.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace rfc = client::rfc2217;

namespace {

// Accepts one connection at a time; with telnet on, plays a serial device server.
struct Server {
    QTcpServer listener;
    QTcpSocket *peer = nullptr;
    bool telnet = false;
    rfc::ServerSession session;
    QByteArray data; // line data received

    explicit Server(bool telnetOn) : telnet(telnetOn) {
        listener.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&listener, &QTcpServer::newConnection, [this] {
            peer = listener.nextPendingConnection();
            session = {};
            QObject::connect(peer, &QTcpSocket::readyRead, [this] {
                const QByteArray wire = peer->readAll();
                if (!telnet) {
                    data += wire;
                    return;
                }
                QByteArray reply;
                data += session.feed(wire, &reply);
                if (!reply.isEmpty())
                    peer->write(reply);
            });
        });
    }
    QString address() const {
        return QStringLiteral("%1://127.0.0.1:%2")
            .arg(telnet ? QStringLiteral("rfc2217") : QStringLiteral("tcp"))
            .arg(listener.serverPort());
    }
    void send(const QByteArray &bytes) {
        peer->write(telnet ? rfc::escape(bytes) : bytes);
        peer->flush();
    }
};

} // namespace

class TestNetLink : public QObject {
    Q_OBJECT
  private slots:
    void sameBehaviourAsSerial_data() {
        QTest::addColumn<bool>("telnet");
        QTest::newRow("raw TCP") << false;
        QTest::newRow("RFC 2217") << true;
    }
    void sameBehaviourAsSerial() {
        QFETCH(bool, telnet);
        Server server(telnet);
        QVERIFY(server.listener.isListening());
        TComm comm;
        comm.CommName = server.address();
        comm.BaudRate = 4800;
        QList<QByteArray> chunks;
        QList<QByteArray> sent;
        QStringList lost;
        int opened = 0;
        connect(&comm, &TComm::OnReceiveData, [&](const QByteArray &c) { chunks << c; });
        connect(&comm, &TComm::BytesSent, [&](const QByteArray &b) { sent << b; });
        connect(&comm, &TComm::PortLost, [&](const QString &r) { lost << r; });
        connect(&comm, &TComm::Opened, [&] { ++opened; });

        comm.OpenPort();
        QVERIFY(comm.isOpen());
        QCOMPARE(opened, 1);
        QCOMPARE(TComm::systemPortName(comm.CommName), comm.CommName);
        if (telnet)
            QCOMPARE(int(server.session.line().baud), 4800);
        QVERIFY(QTest::qWaitFor([&] { return server.peer != nullptr; }, 2000));

        // Written: the bytes as given, in BytesSent and on the far side's line.
        const QByteArray frame = QByteArray::fromHex("FF0300000078FF36");
        QVERIFY(comm.WriteBytes(frame));
        QCOMPARE(sent, QList<QByteArray>{frame});
        QVERIFY(QTest::qWaitFor([&] { return server.data.size() >= frame.size(); }, 2000));
        QCOMPARE(server.data.toHex(), frame.toHex());

        // 5000 bytes at once: two full chunks, then the rest after the silence.
        QByteArray burst(5000, '\0');
        for (int i = 0; i < burst.size(); ++i)
            burst[i] = char(i * 7);
        server.send(burst);
        QVERIFY(QTest::qWaitFor([&] { return chunks.size() >= 3; }, 3000));
        QCOMPARE(chunks.size(), 3);
        QCOMPARE(chunks[0].size(), 2048);
        QCOMPARE(chunks[1].size(), 2048);
        QCOMPARE(chunks.join().toHex(), burst.toHex());
        chunks.clear();

        // Pieces 40 ms apart are one chunk; after 100 ms of silence, a new one begins.
        QElapsedTimer clock;
        clock.start();
        server.send("ab");
        PauseMs(40);
        server.send("cd");
        QVERIFY(QTest::qWaitFor([&] { return !chunks.isEmpty(); }, 2000));
        QVERIFY2(clock.elapsed() >= 40 + 100 - 10, qPrintable(QString::number(clock.elapsed())));
        PauseMs(50);
        QCOMPARE(chunks, QList<QByteArray>{"abcd"});
        server.send("ef");
        QVERIFY(QTest::qWaitFor([&] { return chunks.size() == 2; }, 2000));
        QCOMPARE(chunks[1], QByteArray("ef"));

        // The far end closes: one PortLost, closed, nothing more written.
        server.peer->disconnectFromHost();
        QVERIFY(QTest::qWaitFor([&] { return !lost.isEmpty(); }, 3000));
        PauseMs(200);
        QCOMPARE(lost.size(), 1);
        QVERIFY(!comm.isOpen());
        QVERIFY(!comm.WriteBytes("x", 1));

        // Opened again, as the connect toggle does.
        server.peer = nullptr;
        server.data.clear();
        comm.ClosePort();
        comm.OpenPort();
        QVERIFY(comm.isOpen());
        QCOMPARE(opened, 2);
        QVERIFY(comm.WriteBytes("hi", 2));
        QVERIFY(QTest::qWaitFor([&] { return server.data == "hi"; }, 2000));
        comm.ClosePort();
        QVERIFY(!comm.isOpen());
        PauseMs(100);
        QCOMPARE(lost.size(), 1); // our own close is no loss
    }

    void openFailsWithReason() {
        quint16 port = 0;
        {
            QTcpServer gone;
            QVERIFY(gone.listen(QHostAddress::LocalHost, 0));
            port = gone.serverPort();
        }
        TComm comm;
        comm.CommName = QStringLiteral("tcp://127.0.0.1:%1").arg(port);
        int opened = 0;
        connect(&comm, &TComm::Opened, [&] { ++opened; });
        try {
            comm.OpenPort();
            QFAIL("opened a port nothing listens on");
        } catch (const ECommsError &e) {
            QVERIFY2(e.reason().contains(QStringLiteral("连接被拒绝")), qPrintable(e.reason()));
            QVERIFY2(QString::fromUtf8(e.what()).contains(comm.CommName), e.what());
        }
        QVERIFY(!comm.isOpen());
        QCOMPARE(opened, 0);
    }
};

QTEST_GUILESS_MAIN(TestNetLink)
#include "tst_net_link.moc"
