// The network addresses the port box offers: the remembered list (newest first, once each,
// bounded) and where they sit in the box's list.
#include "ports/PortList.h"
#include "ports/PortMemory.h"

#include <QTest>

using namespace ports;

class TestNetPorts : public QObject {
    Q_OBJECT
  private slots:
    void remembered_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("first") << QStringList{} << "tcp://a:1" << QStringList{"tcp://a:1"};
        QTest::newRow("newest first") << QStringList{"tcp://a:1"} << "rfc2217://b:2"
                                      << QStringList{"rfc2217://b:2", "tcp://a:1"};
        QTest::newRow("again moves to the front")
            << QStringList{"tcp://a:1", "tcp://b:2", "tcp://c:3"} << "tcp://c:3"
            << QStringList{"tcp://c:3", "tcp://a:1", "tcp://b:2"};
        QTest::newRow("same address typed with spaces")
            << QStringList{"tcp://a:1"} << " tcp://a:1 " << QStringList{"tcp://a:1"};
        QStringList full, cut;
        for (int i = 0; i < kNetAddressMax; ++i)
            full << QStringLiteral("tcp://h%1:1").arg(i);
        cut = QStringList{"tcp://new:9"} + full.mid(0, kNetAddressMax - 1);
        QTest::newRow("oldest falls off") << full << "tcp://new:9" << cut;
        QTest::newRow("empty ones dropped")
            << QStringList{"", "tcp://a:1"} << "tcp://b:2" << QStringList{"tcp://b:2", "tcp://a:1"};
    }
    void remembered() {
        QFETCH(QStringList, before);
        QFETCH(QString, added);
        QFETCH(QStringList, after);
        QCOMPARE(withNetAddress(before, added), after);
    }

    // After the simulator's link, before COM1..COM16; the remembered last one is not listed
    // twice and, being a network address, is present.
    void inTheList() {
        PortScan scan;
        scan.ports << PortDescription{"ttyUSB0", "/dev/ttyUSB0", "", "", ""};
        scan.simLink = {"/tmp/x/quorvel-sim", "/dev/pts/3"};
        const QStringList net{"rfc2217://gw:2217", "tcp://[::1]:4001"};
        const QList<PortEntry> e =
            buildPortList(scan, Platform::Linux, QStringLiteral("tcp://[::1]:4001"), true, net);
        QStringList names;
        for (const PortEntry &p : e)
            names << p.name;
        QCOMPARE(names.mid(0, 4), (QStringList{"/dev/ttyUSB0", "/tmp/x/quorvel-sim",
                                               "rfc2217://gw:2217", "tcp://[::1]:4001"}));
        QCOMPARE(names.at(4), QStringLiteral("COM1"));
        QCOMPARE(names.count(QStringLiteral("tcp://[::1]:4001")), 1);
        QCOMPARE(e[2].kind, PortEntry::Network);
        QVERIFY(e[2].present);
        QCOMPARE(e[2].label, QStringLiteral("rfc2217://gw:2217"));
        QCOMPARE(defaultEntry(e),
                 1); // the simulator's link, as before: an address is not chosen by itself
    }
};

QTEST_GUILESS_MAIN(TestNetPorts)
#include "tst_net_ports.moc"
