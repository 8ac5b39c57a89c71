// quorvel-cli with a logger behind a network serial server, played by quorvel-sim --tcp:
// reads, writes and a profile over tcp:// and rfc2217:// (the speed reaches the server),
// a connection the far end closes, and addresses that cannot work.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString binary(const char *name) {
    return QCoreApplication::applicationDirPath() + u'/' + QLatin1StringView(name);
}

// quorvel-sim on the loopback at a port the system chose; stdout lines kept as they come.
class NetSim {
  public:
    QProcess process;
    QString address;
    QString error;

    bool start(const QStringList &extra, const QString &listen = QStringLiteral("127.0.0.1:0")) {
        process.start(binary("quorvel-sim"),
                      QStringList{"--tcp", listen, "--seed", "7", "--log"} + extra);
        if (!process.waitForStarted(5000))
            return (error = QStringLiteral("simulator did not start")), false;
        address = value(QStringLiteral("port"), 5000);
        if (address.isEmpty())
            error = QStringLiteral("simulator printed no address: ") + m_out +
                    QString::fromLocal8Bit(process.readAllStandardError());
        return !address.isEmpty();
    }
    // The last "key: value" line printed so far (waiting up to ms for one).
    QString value(const QString &key, int ms) {
        QElapsedTimer t;
        t.start();
        for (;;) {
            m_out += QString::fromLocal8Bit(process.readAllStandardOutput());
            const qsizetype at = m_out.lastIndexOf(key + QStringLiteral(": "));
            if (at >= 0 && m_out.indexOf(u'\n', at) > at)
                return m_out.mid(at + key.size() + 2,
                                 m_out.indexOf(u'\n', at) - at - key.size() - 2);
            if (t.elapsed() > ms || process.state() != QProcess::Running)
                return {};
            process.waitForReadyRead(100);
        }
    }
    QString log() {
        QTest::qWait(50);
        m_log += QString::fromLocal8Bit(process.readAllStandardError());
        return m_log;
    }
    ~NetSim() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished(2000);
            }
        }
    }

  private:
    QString m_out;
    QString m_log;
};

struct Run {
    int code = -1;
    QString out;
    QString err;
};

Run cli(const QStringList &args, int ms = 20000) {
    QProcess p;
    p.start(binary("quorvel-cli"), args);
    Run r;
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished(2000);
        r.err = QStringLiteral("quorvel-cli did not finish");
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QString describe(const Run &r) {
    return QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3").arg(r.code).arg(r.out, r.err);
}

quint16 freePort() {
    QTcpServer s;
    return s.listen(QHostAddress::LocalHost, 0) ? s.serverPort() : 0;
}

} // namespace

class TestNetCli : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

  private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY2(QFileInfo::exists(binary("quorvel-cli")), "quorvel-cli not built");
        QFile f(m_dir.filePath(QStringLiteral("profile.json")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(
            "{\"format\": \"quorvel-profile\", \"version\": 1,\n"
            "\"parameters\": {\"interval\": 90, \"time1\": 45, \"super_number_2\": \"10086\"}}\n");
    }

    void readSetApply_data() {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<QString>("listen");
        QTest::addColumn<QString>("printed"); // how the address the simulator prints begins
        QTest::newRow("raw TCP") << QStringList{} << "9600"
                                 << "127.0.0.1:0"
                                 << "tcp://127.0.0.1:";
        QTest::newRow("RFC 2217 at 19200") << QStringList{"--rfc2217"} << "19200"
                                           << "127.0.0.1:0"
                                           << "rfc2217://127.0.0.1:";
        QTest::newRow("raw TCP, IPv6 loopback") << QStringList{} << "9600"
                                                << "[::1]:0"
                                                << "tcp://[::1]:";
    }
    void readSetApply() {
        QFETCH(QStringList, simArgs);
        QFETCH(QString, speed);
        QFETCH(QString, listen);
        QFETCH(QString, printed);
        NetSim sim;
        QVERIFY2(sim.start(simArgs, listen), qPrintable(sim.error));
        QVERIFY2(sim.address.startsWith(printed), qPrintable(sim.address));
        const QStringList p{"-p", sim.address, "-b", speed, "--timeout", "500"};

        Run r = cli(p + QStringList{"read", "system"});
        QVERIFY2(r.code == 0, qPrintable(describe(r)));
        QVERIFY2(r.out.contains(QStringLiteral("id_code: 2024\n")), qPrintable(describe(r)));
        QVERIFY2(r.out.contains(QStringLiteral("interval: 60 s\n")), qPrintable(describe(r)));
        if (!simArgs.isEmpty())
            QCOMPARE(sim.value(QStringLiteral("line"), 2000),
                     QStringLiteral("19200 8N1, flow none"));

        r = cli(p + QStringList{"set", "interval=120"});
        QVERIFY2(r.code == 0, qPrintable(describe(r)));
        QVERIFY2(sim.log().contains(QStringLiteral("write register 7 := 120")),
                 qPrintable(sim.log()));

        r = cli(p +
                QStringList{"profile", "apply", m_dir.filePath(QStringLiteral("profile.json"))});
        QVERIFY2(r.code == 0, qPrintable(describe(r)));
        QCOMPARE(r.out.count(QStringLiteral("  已确认，读回 ")), 3);

        r = cli(p + QStringList{"read", "system"});
        QVERIFY2(r.code == 0, qPrintable(describe(r)));
        QVERIFY2(r.out.contains(QStringLiteral("interval: 90 s\n")) &&
                     r.out.contains(QStringLiteral("time1: 45 s\n")) &&
                     r.out.contains(QStringLiteral("super_number_2: 10086\n")),
                 qPrintable(describe(r)));
    }

    // The far end closes while the tool watches: a lost port, said with the reason.
    void connectionClosedByTheFarEnd() {
        NetSim sim;
        QVERIFY2(sim.start({"--fault", "vanish:1"}), qPrintable(sim.error));
        const Run r = cli({"-p", sim.address, "--timeout", "300", "--retries", "0", "watch",
                           "--interval", "0.2", "--count", "40"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("连接已被对方关闭")), qPrintable(describe(r)));
        QVERIFY2(r.out.count(u'\n') >= 1, qPrintable(describe(r)));
        QVERIFY2(r.out.count(u'\n') < 40, qPrintable(describe(r)));
    }

    void badAddress_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not host:port") << "tcp://127.0.0.1"
                                       << "主机:端口";
        QTest::newRow("port above 65535") << "tcp://127.0.0.1:70000"
                                          << "1 到 65535";
        QTest::newRow("unknown scheme") << "udp://127.0.0.1:4001"
                                        << "udp";
        QTest::newRow("name that does not resolve") << "rfc2217://quorvel-test.invalid:2217"
                                                    << "无法解析";
        QTest::newRow("refused") << QStringLiteral("tcp://127.0.0.1:%1").arg(freePort())
                                 << "连接被拒绝";
    }
    // One line naming the address and the reason, exit 1, nothing on stdout.
    void badAddress() {
        QFETCH(QString, address);
        QFETCH(QString, reason);
        const Run r = cli({"-p", address, "set", "interval=120"});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err.count(u'\n'), 1);
        QVERIFY2(r.err.contains(address) && r.err.contains(reason), qPrintable(describe(r)));
    }
};

QTEST_GUILESS_MAIN(TestNetCli)
#include "tst_net_cli.moc"
