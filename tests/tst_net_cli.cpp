// quorvel-cli with a logger behind a network serial server, played by quorvel-sim --tcp:
// reads, writes and a profile over tcp:// and rfc2217:// (the speed reaches the server),
// a connection the far end closes, and addresses that cannot work.
#include "SimProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// Runs the built command-line tool as a child process against a simulator started for each test.
// m_dir holds the profile file that initTestCase writes once and readSetApply later applies.
class TestNetCli : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

  private slots:
    // QtTest runs no other test function if this one fails, so a missing binary or an unwritable
    // directory stops the whole run here.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY2(QFileInfo::exists(binary("quorvel-cli")), "quorvel-cli not built");
        // The profile sets three parameters. readSetApply expects exactly three confirmation
        // markers and then reads each of these values back.
        QFile f(m_dir.filePath(QStringLiteral("profile.json")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(
            "{\"format\": \"quorvel-profile\", \"version\": 1,\n"
            "\"parameters\": {\"interval\": 90, \"time1\": 45, \"super_number_2\": \"10086\"}}\n");
    }

    // Listening on port 0 lets the simulator pick a free port. The printed column is therefore
    // only a prefix, because the port number is not known until the simulator prints it.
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
        // The IPv6 host is in brackets so that the colon before the port cannot be confused with
        // the colons inside the address.
        QTest::newRow("raw TCP, IPv6 loopback") << QStringList{} << "9600"
                                                << "[::1]:0"
                                                << "tcp://[::1]:";
    }
    // All four tool runs share one simulator, so each run sees what the earlier ones wrote. The
    // first read shows interval 60 s, the set changes it to 120, and the profile then overwrites
    // it with 90.
    void readSetApply() {
        QFETCH(QStringList, simArgs);
        QFETCH(QString, speed);
        QFETCH(QString, listen);
        QFETCH(QString, printed);
        SimProcess sim;
        QVERIFY2(sim.startTcp(simArgs, listen), qPrintable(sim.error));
        QVERIFY2(sim.address.startsWith(printed), qPrintable(sim.address));
        // p is the prefix shared by every run, so all four runs reach the same simulator address
        // at the same speed.
        const QStringList p{"-p", sim.address, "-b", speed, "--timeout", "500"};

        Run r = runCli(p + QStringList{"read", "system"});
        QVERIFY2(r.code == 0, qPrintable(describe(r)));
        QVERIFY2(r.out.contains(QStringLiteral("id_code: 2024\n")), qPrintable(describe(r)));
        QVERIFY2(r.out.contains(QStringLiteral("interval: 60 s\n")), qPrintable(describe(r)));
        // simArgs is non-empty only in the RFC 2217 row, so only there is the speed expected to
        // reach the server and show up in the simulator's "line" entry.
        if (!simArgs.isEmpty())
            QCOMPARE(sim.value(QStringLiteral("line"), 2000),
                     QStringLiteral("19200 8N1, flow none"));

        r = runCli(p + QStringList{"set", "interval=120"});
        QVERIFY2(r.code == 0, qPrintable(describe(r)));
        // This checks that the write reached the device and not just the tool's output: the
        // simulator logs interval as register 7 receiving 120.
        QVERIFY2(sim.log().contains(QStringLiteral("write register 7 := 120")),
                 qPrintable(sim.log()));

        r = runCli(p +
                   QStringList{"profile", "apply", m_dir.filePath(QStringLiteral("profile.json"))});
        QVERIFY2(r.code == 0, qPrintable(describe(r)));
        // The marker appears once for each parameter confirmed by reading it back, and
        // profile.json holds three parameters.
        QCOMPARE(r.out.count(QStringLiteral("  已确认，读回 ")), 3);

        r = runCli(p + QStringList{"read", "system"});
        QVERIFY2(r.code == 0, qPrintable(describe(r)));
        QVERIFY2(r.out.contains(QStringLiteral("interval: 90 s\n")) &&
                     r.out.contains(QStringLiteral("time1: 45 s\n")) &&
                     r.out.contains(QStringLiteral("super_number_2: 10086\n")),
                 qPrintable(describe(r)));
    }

    // The far end closes while the tool watches: a lost port, said with the reason.
    void connectionClosedByTheFarEnd() {
        SimProcess sim;
        QVERIFY2(sim.startTcp({"--fault", "vanish:1"}), qPrintable(sim.error));
        // With "--retries 0" the tool has no further tries after the far end closes. "--count 40"
        // bounds the watch, so at least one line but fewer than 40 show that output began and then
        // stopped early.
        const Run r = runCli({"-p", sim.address, "--timeout", "300", "--retries", "0", "watch",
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
        // The .invalid top-level domain is reserved and never resolves, so this row cannot depend
        // on the network or on DNS settings.
        QTest::newRow("name that does not resolve") << "rfc2217://quorvel-test.invalid:2217"
                                                    << "无法解析";
        // freePort() supplies the port, so nothing is expected to listen there and the connection
        // is refused.
        QTest::newRow("refused") << QStringLiteral("tcp://127.0.0.1:%1").arg(freePort())
                                 << "连接被拒绝";
    }
    // One line naming the address and the reason, exit 1, nothing on stdout.
    void badAddress() {
        QFETCH(QString, address);
        QFETCH(QString, reason);
        // The set command is only a reason to open the port. The failure must come before any
        // output, which is why stdout is compared with an empty string.
        const Run r = runCli({"-p", address, "set", "interval=120"});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err.count(u'\n'), 1);
        QVERIFY2(r.err.contains(address) && r.err.contains(reason), qPrintable(describe(r)));
    }
};

QTEST_GUILESS_MAIN(TestNetCli)
#include "tst_net_cli.moc"
