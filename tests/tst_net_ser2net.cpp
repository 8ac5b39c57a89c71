// The RFC 2217 line through Debian's ser2net, started by the test on a pty the test plays
// the logger on: the speed the tool chose reaches the serial device, and bytes holding 0xFF
// cross both ways unchanged. Skipped where ser2net is not installed.
#include "PtyPeer.h"

#include "client/TcpTransport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Same spaced-hex helper as in the other tests: spaces are removed before decoding.
QByteArray hex(const char *text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The speed the pty's slave side is set to now.
speed_t slaveSpeed(const QString &path) {
    // O_NOCTTY keeps the test from taking the pty as its controlling terminal. B0 on failure never
    // equals a tested speed, so the comparison then fails instead of passing.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return B0;
    termios tio{};
    const speed_t speed = ::tcgetattr(fd, &tio) == 0 ? cfgetospeed(&tio) : B0;
    ::close(fd);
    return speed;
}

} // namespace

class TestNetSer2net : public QObject {
    Q_OBJECT
  private slots:
    // Both speeds differ from the 9600 in ser2net's config, so a matching slave speed can only
    // come from the client's RFC 2217 negotiation.
    void throughSer2net_data() {
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("speed"); // termios constant
        QTest::newRow("19200") << 19200 << int(B19200);
        QTest::newRow("2400") << 2400 << int(B2400);
    }
    void throughSer2net() {
        QFETCH(int, baud);
        QFETCH(int, speed);
        // With paths given, findExecutable searches only those directories, which covers ser2net
        // installed in /usr/sbin outside PATH.
        const QString ser2net = QStandardPaths::findExecutable(
            QStringLiteral("ser2net"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
        if (ser2net.isEmpty())
            QSKIP("ser2net is not installed (scripts/deps.sh installs it)");
        // The test acts as the logger on the pty; ser2net is configured to open slavePath() as its
        // serial device.
        PtyPeer logger;
        QVERIFY(logger.isOpen());
        QTemporaryDir dir;
        quint16 port = 0;
        {
            // The listener closes at the end of this block, leaving its port for ser2net to bind.
            QTcpServer probe; // a free loopback port, handed to ser2net
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        QFile config(dir.filePath(QStringLiteral("ser2net.yaml")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // ser2net takes RFC 2217 telnet connections on the loopback port and joins them to the pty
        // slave, which starts at 9600 8N1.
        config.write(QStringLiteral("connection: &logger\n"
                                    "  accepter: telnet(rfc2217),tcp,127.0.0.1,%1\n"
                                    "  connector: serialdev,%2,9600n81,local\n")
                         .arg(port)
                         .arg(logger.slavePath())
                         .toUtf8());
        config.close();
        QProcess server;
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.start(ser2net, {"-n", "-d", "-c", config.fileName(), "-P",
                               dir.filePath(QStringLiteral("ser2net.pid"))});
        QVERIFY(server.waitForStarted(5000));
        // Up once it accepts connections.
        QElapsedTimer t;
        t.start();
        bool up = false;
        // Retries connecting every 50 ms for up to 5000 ms, and stops early if ser2net exits.
        while (!up && t.elapsed() < 5000 && server.state() == QProcess::Running) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            up = probe.waitForConnected(200);
            if (!up)
                QTest::qWait(50);
        }
        // On failure, ser2net's merged output is shown as the reason.
        QVERIFY2(up, server.readAll().constData());
        QTest::qWait(200); // the probe's connection let go

        client::TcpTransport line;
        // The RFC 2217 negotiation, including the speed, happens inside open(), so the slave's
        // speed can be checked right after it.
        const bool opened =
            line.open({client::NetAddress::Kind::Rfc2217, QStringLiteral("127.0.0.1"), port}, baud);
        QVERIFY2(opened,
                 qPrintable(line.errorString() + u' ' + QString::fromLocal8Bit(server.readAll())));
        QCOMPARE(int(slaveSpeed(logger.slavePath())), speed);

        // The request starts with FF, so it must be escaped on the wire and arrive on the pty
        // unchanged.
        const QByteArray request = hex("FF 03 00 00 00 78 50 36");
        QVERIFY(line.write(request));
        QVERIFY(logger.waitForBytes(request.size(), 3000));
        QCOMPARE(logger.receivedBytes().toHex(' '), request.toHex(' '));
        // The reply holds three FF bytes, which ser2net escapes toward the client and the
        // transport must unescape.
        const QByteArray reply = hex("FF 03 04 FF FF 00 01 AA BB");
        logger.write(reply);
        QByteArray got;
        t.restart();
        // Reads in 200-slices until every reply byte has arrived or 3000 ms have passed.
        while (got.size() < reply.size() && t.elapsed() < 3000)
            got += line.read(200);
        QCOMPARE(got.toHex(' '), reply.toHex(' '));
        QVERIFY(line.errorString().isEmpty());
        line.close();

        server.terminate();
        // If ser2net ignores the terminate request within 5000 ms, it is killed so it does not
        // outlive the test.
        if (!server.waitForFinished(5000)) {
            server.kill();
            server.waitForFinished(2000);
        }
    }
};

QTEST_GUILESS_MAIN(TestNetSer2net)
#include "tst_net_ser2net.moc"
