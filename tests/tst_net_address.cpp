// The network addresses a port can be given as: what is taken, and what is refused with a
// message that names the address and says what is wrong.
#include "client/NetAddress.h"

#include <QTest>

using client::NetAddress;
// Registering Kind as a metatype lets QTest::addColumn and QFETCH store and fetch Kind values in
// the data rows.
Q_DECLARE_METATYPE(NetAddress::Kind)

class TestNetAddress : public QObject {
    Q_OBJECT
  private slots:
    // Each *_data slot builds a table of named rows, and QTest runs the slot of the same name once
    // per row, fetching the columns with QFETCH.
    void good_data();
    void good();
    void bad_data();
    void bad();
    void looksLikeNetAddress_data();
    void looksLikeNetAddress();
};

void TestNetAddress::good_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<NetAddress::Kind>("kind");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    // These aliases only shorten the rows below.
    const auto raw = NetAddress::Kind::Raw;
    const auto telnet = NetAddress::Kind::Rfc2217;
    QTest::newRow("raw, IPv4") << "tcp://192.168.1.20:4001" << raw << "192.168.1.20" << 4001;
    QTest::newRow("rfc2217, name")
        << "rfc2217://ser-gw.example.com:2217" << telnet << "ser-gw.example.com" << 2217;
    QTest::newRow("scheme in capitals") << "TCP://host:1" << raw << "host" << 1;
    // 65535 is the top of the accepted port range; the refused rows check that 65536 fails.
    QTest::newRow("highest port") << "tcp://h:65535" << raw << "h" << 65535;
    // The host comes back without its square brackets, so "[::1]" gives "::1".
    QTest::newRow("IPv6 loopback") << "tcp://[::1]:4001" << raw << "::1" << 4001;
    QTest::newRow("IPv6, rfc2217") << "rfc2217://[fe80::1:2]:7000" << telnet << "fe80::1:2" << 7000;
    // Whitespace around the whole text is trimmed before parsing, so this row still gives host "h"
    // and port 80.
    QTest::newRow("spaces around") << "  tcp://h:80 " << raw << "h" << 80;
    // The port digits are read as decimal, so "08080" gives 8080.
    QTest::newRow("leading zeros in port") << "tcp://h:08080" << raw << "h" << 8080;
}

void TestNetAddress::good() {
    QFETCH(QString, text);
    QFETCH(NetAddress::Kind, kind);
    QFETCH(QString, host);
    QFETCH(int, port);
    // The error text starts non-empty, so if parsing fails without writing a message, the failure
    // output shows "untouched".
    QString error = QStringLiteral("untouched");
    const auto address = client::parseNetAddress(text, &error);
    QVERIFY2(address, qPrintable(error));
    QCOMPARE(address->kind, kind);
    QCOMPARE(address->host, host);
    // The port is cast to int so that QCOMPARE compares the same type as the int column.
    QCOMPARE(int(address->port), port);
}

// Each reason is only a fragment, so the wording around it can change without breaking these rows.
void TestNetAddress::bad_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason"); // a part of the message that says what is wrong
    QTest::newRow("no port") << "tcp://host"
                             << "主机:端口";
    QTest::newRow("empty after the scheme") << "tcp://"
                                            << "主机:端口";
    QTest::newRow("empty port") << "tcp://host:"
                                << "1 到 65535";
    QTest::newRow("port 0") << "tcp://host:0"
                            << "1 到 65535";
    QTest::newRow("port above 65535") << "tcp://host:65536"
                                      << "1 到 65535";
    // 4294967297 is 2^32 + 1, which would wrap to 1 if truncated to 32 bits, so this row checks
    // that an overflowing port is refused rather than read as 1.
    QTest::newRow("port far too long") << "tcp://host:4294967297"
                                       << "1 到 65535";
    QTest::newRow("port not a number") << "tcp://host:ser"
                                       << "1 到 65535";
    QTest::newRow("negative port") << "tcp://host:-1"
                                   << "1 到 65535";
    QTest::newRow("empty host") << "tcp://:4001"
                                << "缺少主机名";
    QTest::newRow("empty brackets") << "tcp://[]:4001"
                                    << "IPv6";
    QTest::newRow("unknown scheme") << "udp://host:4001"
                                    << "udp";
    QTest::newRow("IPv6 without brackets") << "tcp://::1:4001"
                                           << "方括号";
    QTest::newRow("brackets round IPv4") << "tcp://[127.0.0.1]:4001"
                                         << "IPv6";
    QTest::newRow("bracket not closed") << "tcp://[::1:4001"
                                        << "方括号";
    // Text after the port belongs to the port field here, so it is reported with the port-range
    // message.
    QTest::newRow("path after the port") << "tcp://host:4001/x"
                                         << "1 到 65535";
    QTest::newRow("user in front") << "tcp://me@host:4001"
                                   << "me@host";
    QTest::newRow("space in host") << "tcp://my host:4001"
                                   << "my host";
}

void TestNetAddress::bad() {
    QFETCH(QString, text);
    QFETCH(QString, reason);
    QString error;
    QVERIFY(!client::parseNetAddress(text, &error));
    // The message must quote the input after trimming, so surrounding spaces are not expected in
    // the quote.
    QVERIFY2(error.contains(text.trimmed()), qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
}

void TestNetAddress::looksLikeNetAddress_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("network");
    QTest::newRow("device path") << "/dev/ttyUSB0" << false;
    QTest::newRow("Windows name") << "COM3" << false;
    QTest::newRow("bare name") << "ttyS0" << false;
    QTest::newRow("relative path") << "./pty" << false;
    QTest::newRow("host and port without scheme") << "10.0.0.5:4001" << false;
    QTest::newRow("tcp") << "tcp://h:1" << true;
    // looksLikeNetAddress judges only the form, so text that parseNetAddress refuses, or that has
    // an unknown scheme, still counts as network.
    QTest::newRow("bad one still network") << "tcp://h" << true;
    QTest::newRow("unknown scheme") << "ftp://x" << true;
}

void TestNetAddress::looksLikeNetAddress() {
    QFETCH(QString, text);
    QFETCH(bool, network);
    QCOMPARE(client::looksLikeNetAddress(text), network);
}

// This entry point runs the tests under a core application object, with no GUI.
QTEST_GUILESS_MAIN(TestNetAddress)
#include "tst_net_address.moc"
