// The synchronous TCP line against a peer of the test's own (plain sockets on the loopback,
// port chosen by the system): bytes both ways, the telnet COM-port negotiation, and a
// connection refused, closed or reset.
#include "client/NetAddress.h"
#include "client/OpenTransport.h"
#include "client/Rfc2217.h"
#include "client/TcpTransport.h"

#include <QElapsedTimer>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using client::NetAddress;
using client::TcpTransport;
namespace rfc = client::rfc2217;

namespace {

// The far end: listens on 127.0.0.1 at a free port; usable from any thread.
class Peer {
  public:
    Peer() {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&a), len) == 0 &&
            ::listen(m_listen, 4) == 0 &&
            ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            port = ntohs(a.sin_port);
    }
    ~Peer() {
        close();
        ::close(m_listen);
    }
    NetAddress address(NetAddress::Kind kind = NetAddress::Kind::Raw) const {
        return {kind, QStringLiteral("127.0.0.1"), port};
    }
    bool accept(int waitMs = 2000) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, waitMs) != 1)
            return false;
        fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        return fd >= 0;
    }
    // What arrives within waitMs, or until `want` bytes came.
    QByteArray receive(int want, int waitMs = 2000) {
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (out.size() < want && t.elapsed() < waitMs) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, int(waitMs - t.elapsed())) != 1)
                break;
            char buf[4096];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            out.append(buf, n);
        }
        return out;
    }
    void send(const QByteArray &bytes) {
        QCOMPARE(::send(fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL), bytes.size());
    }
    // Reset instead of an orderly close: the connection is dropped at once.
    void reset() {
        linger l{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        close();
    }
    void close() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    quint16 port = 0;
    int fd = -1;

  private:
    int m_listen = -1;
};

QByteArray hex(const char *text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Reads until `want` bytes came or waitMs passed.
QByteArray readSome(TcpTransport &t, int want, int waitMs = 2000) {
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (out.size() < want && clock.elapsed() < waitMs)
        out += t.read(int(waitMs - clock.elapsed()));
    return out;
}

} // namespace

class TestNetTcp : public QObject {
    Q_OBJECT
  private slots:
    void rawBytesBothWays();
    void rfc2217SetsLineAndEscapes();
    void rfc2217ServerFails_data();
    void rfc2217ServerFails();
    void refused();
    void lostConnection_data();
    void lostConnection();
};

void TestNetTcp::rawBytesBothWays() {
    Peer peer;
    QVERIFY(peer.port != 0);
    TcpTransport t;
    QVERIFY2(t.open(peer.address(), 9600), qPrintable(t.errorString()));
    QVERIFY(peer.accept());
    // Raw: 0xFF is an ordinary byte.
    const QByteArray frame = hex("FF 03 00 00 00 78 FF FF");
    QVERIFY(t.write(frame));
    QCOMPARE(peer.receive(frame.size()), frame);
    peer.send(hex("FF FF 01 02"));
    QCOMPARE(readSome(t, 4), hex("FF FF 01 02"));
    // What arrived and was not read is dropped.
    peer.send(hex("AA BB"));
    QTest::qWait(100);
    t.discardInput();
    QCOMPARE(t.read(50), QByteArray());
    QVERIFY(t.errorString().isEmpty());
}

// The peer plays a serial device server: agrees, takes the line settings, then echoes data.
void TestNetTcp::rfc2217SetsLineAndEscapes() {
    Peer peer;
    rfc::ServerSession server;
    QByteArray dataSeen;
    std::thread far([&] {
        if (!peer.accept())
            return;
        for (int i = 0; i < 50 && server.settingsTaken() < 5; ++i) {
            QByteArray reply;
            server.feed(peer.receive(1, 200), &reply);
            if (!reply.isEmpty())
                ::send(peer.fd, reply.constData(), reply.size(), MSG_NOSIGNAL);
        }
        // The data as it travels: each 0xFF doubled both ways.
        dataSeen = peer.receive(6, 2000);
        const QByteArray back = rfc::escape(hex("FF 10 FF"));
        ::send(peer.fd, back.constData(), back.size(), MSG_NOSIGNAL);
    });
    TcpTransport t;
    const bool opened = t.open(peer.address(NetAddress::Kind::Rfc2217), 19200);
    const bool written = opened && t.write(hex("FF 03 FF 01"));
    const QByteArray got = opened ? readSome(t, 3) : QByteArray();
    far.join();
    QVERIFY2(opened, qPrintable(t.errorString()));
    QVERIFY(written);
    QCOMPARE(int(server.line().baud), 19200);
    QCOMPARE(int(server.line().dataSize), 8);
    QCOMPARE(int(server.line().parity), int(rfc::kParityNone));
    QCOMPARE(int(server.line().stopSize), int(rfc::kStopSize1));
    QCOMPARE(int(server.line().control), int(rfc::kControlNone));
    QCOMPARE(dataSeen.toHex(' '), hex("FF FF 03 FF FF 01").toHex(' '));
    QCOMPARE(got.toHex(' '), hex("FF 10 FF").toHex(' '));
}

void TestNetTcp::rfc2217ServerFails_data() {
    QTest::addColumn<QByteArray>("answer"); // the server's only answer
    QTest::addColumn<QString>("error");
    QTest::newRow("refuses COM-port control") << hex("FF FE 2C") << client::comPortRefusedText();
    QTest::newRow("agrees, never confirms the speed")
        << hex("FF FD 2C") << client::comPortSilentText(400);
    QTest::newRow("says nothing") << QByteArray() << client::comPortSilentText(400);
    QTest::newRow("raw server sends data only")
        << hex("01 02 03") << client::comPortSilentText(400);
}

void TestNetTcp::rfc2217ServerFails() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, error);
    Peer peer;
    std::thread far([&] {
        if (!peer.accept())
            return;
        peer.receive(9, 1000);
        if (!answer.isEmpty())
            ::send(peer.fd, answer.constData(), answer.size(), MSG_NOSIGNAL);
        peer.receive(1000, 800);
    });
    TcpTransport t;
    QElapsedTimer clock;
    clock.start();
    const bool opened = t.open(peer.address(NetAddress::Kind::Rfc2217), 9600, 400);
    const qint64 took = clock.elapsed();
    far.join();
    QVERIFY(!opened);
    QCOMPARE(t.errorString(), error);
    if (error == client::comPortSilentText(400)) {
        QVERIFY2(took >= 400, qPrintable(QString::number(took)));
        QVERIFY2(took < 3000, qPrintable(QString::number(took)));
    }
    QVERIFY(!t.isOpen());
}

// Nothing listens at the port: said as a refused connection, through the one place the
// command line opens a port with.
void TestNetTcp::refused() {
    quint16 port = 0;
    {
        Peer gone;
        port = gone.port;
    }
    QVERIFY(port != 0);
    for (const QString &scheme : {QStringLiteral("tcp"), QStringLiteral("rfc2217")}) {
        QString error;
        const auto line = client::openTransport(
            QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port), 9600, &error);
        QVERIFY(!line);
        QCOMPARE(error, client::socketErrorText(QAbstractSocket::ConnectionRefusedError, {}));
    }
    QString error;
    QVERIFY(!client::openTransport(QStringLiteral("tcp://127.0.0.1"), 9600, &error));
    QVERIFY2(error.contains(QStringLiteral("tcp://127.0.0.1")), qPrintable(error));
}

void TestNetTcp::lostConnection_data() {
    QTest::addColumn<bool>("reset");
    QTest::addColumn<bool>("telnet");
    QTest::addColumn<QByteArray>("last"); // sent just before the end, still read
    QTest::newRow("closed") << false << false << hex("01 02 FF");
    QTest::newRow("closed, nothing before") << false << false << QByteArray();
    QTest::newRow("reset") << true << false << QByteArray();
    QTest::newRow("closed, telnet") << false << true << hex("05 06");
}

// A connection that ends is a lost port, as a serial adapter pulled out: the bytes that came
// before it are read, then read() says nothing at once and errorString() says why.
void TestNetTcp::lostConnection() {
    QFETCH(bool, reset);
    QFETCH(bool, telnet);
    QFETCH(QByteArray, last);
    Peer peer;
    rfc::ServerSession server;
    std::thread far([&] {
        if (!peer.accept())
            return;
        for (int i = 0; telnet && i < 50 && server.settingsTaken() < 5; ++i) {
            QByteArray reply;
            server.feed(peer.receive(1, 200), &reply);
            if (!reply.isEmpty())
                ::send(peer.fd, reply.constData(), reply.size(), MSG_NOSIGNAL);
        }
    });
    TcpTransport t;
    const bool opened =
        t.open(peer.address(telnet ? NetAddress::Kind::Rfc2217 : NetAddress::Kind::Raw), 9600);
    far.join();
    QVERIFY2(opened, qPrintable(t.errorString()));
    if (!last.isEmpty())
        peer.send(telnet ? rfc::escape(last) : last);
    if (reset)
        peer.reset();
    else
        peer.close();
    if (!last.isEmpty())
        QCOMPARE(readSome(t, last.size()).toHex(' '), last.toHex(' '));
    QElapsedTimer clock;
    clock.start();
    QByteArray after;
    for (int i = 0; i < 3 && t.errorString().isEmpty(); ++i)
        after += t.read(2000);
    QCOMPARE(after, QByteArray());
    QVERIFY(!t.errorString().isEmpty());
    if (!reset)
        QCOMPARE(t.errorString(),
                 client::socketErrorText(QAbstractSocket::RemoteHostClosedError, {}));
    // Lost: no more waiting, nothing more sent.
    clock.restart();
    QCOMPARE(t.read(3000), QByteArray());
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!t.write(hex("01")));
    QVERIFY(!t.isOpen());
}

QTEST_GUILESS_MAIN(TestNetTcp)
#include "tst_net_tcp.moc"
