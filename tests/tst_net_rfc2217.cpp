// The telnet framing and COM-port control bytes, against byte strings written out by hand
// from the protocol documents (IAC 255, SB 250, SE 240, WILL 251, WONT 252, DO 253, DONT 254;
// COM-PORT-OPTION 44; the server answers a sub-option with its code + 100).
#include "client/Rfc2217.h"

#include <QTest>

using namespace client::rfc2217;

namespace {

// Builds bytes from a hex literal in which spaces are optional. They are removed first, so
// adjacent literals such as "FF F0" "FF FA" joined without a space still parse.
QByteArray hex(const char *text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Shows bytes as uppercase hex separated by spaces, so a failed QCOMPARE prints readable byte
// lists on both sides.
QString shown(const QByteArray &bytes) {
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// Commands as "verb option [data hex]", so rows can spell them.
QStringList shown(const QList<Command> &commands) {
    QStringList out;
    for (const Command &c : commands) {
        // Verb and option are printed in decimal and the data in hex without spaces. For example,
        // IAC SB 44 followed by 65 00 00 25 80 becomes "250 44 6500002580".
        QString s = QStringLiteral("%1 %2").arg(c.verb).arg(c.option);
        if (!c.data.isEmpty())
            s += u' ' + QString::fromLatin1(c.data.toHex().toUpper());
        out.append(s);
    }
    return out;
}

} // namespace

// Byte-level checks only, with no sockets: encoding, decoding, and both negotiating sides fed
// directly by hand.
class TestNetRfc2217 : public QObject {
    Q_OBJECT
  private slots:
    void outgoing_data();
    void outgoing();
    void filter_data();
    void filter();
    void clientSession_data();
    void clientSession();
    void serverSession_data();
    void serverSession();
    void clientAndServerAgree();
};

// The bytes column is produced by the library functions when each row is made, and the wire column
// is written out by hand.
void TestNetRfc2217::outgoing_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("data without IAC unchanged")
        << escape(hex("01 03 00 00 00 78")) << hex("01 03 00 00 00 78");
    // Each FF data byte is doubled so it cannot be read as IAC: FF 03 FF becomes FF FF 03 FF FF.
    QTest::newRow("data: IAC doubled") << escape(hex("FF 03 FF")) << hex("FF FF 03 FF FF");
    QTest::newRow("data: two IACs in a row") << escape(hex("FF FF")) << hex("FF FF FF FF");
    QTest::newRow("data: empty") << escape({}) << QByteArray();
    // baudValue gives four big-endian bytes (9600 = 0x2580, so 00 00 25 80). subOption wraps it as
    // IAC SB 44, code 1, value, IAC SE.
    QTest::newRow("SET-BAUDRATE 9600")
        << subOption(kSetBaudRate, baudValue(9600)) << hex("FF FA 2C 01 00 00 25 80 FF F0");
    QTest::newRow("SET-BAUDRATE 115200")
        << subOption(kSetBaudRate, baudValue(115200)) << hex("FF FA 2C 01 00 01 C2 00 FF F0");
    // A value byte of 255 is doubled inside the sub-negotiation too.
    QTest::newRow("SET-BAUDRATE 255")
        << subOption(kSetBaudRate, baudValue(255)) << hex("FF FA 2C 01 00 00 00 FF FF FF F0");
    // The reply code is 1 + 100 = 101, which is 0x65 on the wire.
    QTest::newRow("SET-BAUDRATE reply 19200")
        << subOption(kSetBaudRate + kServerOffset, baudValue(19200))
        << hex("FF FA 2C 65 00 00 4B 00 FF F0");
    // lineSettings sends five sub-options in order: code 1 for the speed, code 2 for data size 8,
    // then codes 3, 4 and 5 each with value 1. The row name reads those three as no parity, one
    // stop bit and no flow control.
    QTest::newRow("line 9600 8N1, no flow control") << lineSettings(9600)
                                                    << hex("FF FA 2C 01 00 00 25 80 FF F0"
                                                           "FF FA 2C 02 08 FF F0"
                                                           "FF FA 2C 03 01 FF F0"
                                                           "FF FA 2C 04 01 FF F0"
                                                           "FF FA 2C 05 01 FF F0");
}

// Compared in shown form, so a mismatch prints both byte lists in full.
void TestNetRfc2217::outgoing() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, wire);
    QCOMPARE(shown(bytes), shown(wire));
}

// Each row gives what arrives on the wire, the line data left after the telnet bytes are removed,
// and the commands reported, in order.
void TestNetRfc2217::filter_data() {
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("commands");
    QTest::newRow("plain data") << hex("01 03 F4 00") << hex("01 03 F4 00") << QStringList();
    QTest::newRow("IAC IAC is one data byte")
        << hex("01 FF FF 02") << hex("01 FF 02") << QStringList();
    QTest::newRow("DO COM-PORT between data")
        << hex("41 FF FD 2C 42") << hex("41 42") << QStringList{"253 44"};
    QTest::newRow("each verb") << hex("FF FB 00 FF FC 01 FF FD 03 FF FE 2C") << QByteArray()
                               << QStringList{"251 0", "252 1", "253 3", "254 44"};
    // The sub-negotiation body after the option byte (65 and the speed) ends up in the command's
    // data. Only 01 and 02 remain as line data.
    QTest::newRow("SET-BAUDRATE reply") << hex("01 FF FA 2C 65 00 00 25 80 FF F0 02")
                                        << hex("01 02") << QStringList{"250 44 6500002580"};
    QTest::newRow("IAC IAC inside a sub-negotiation")
        << hex("FF FA 2C 65 00 00 00 FF FF FF F0") << QByteArray()
        << QStringList{"250 44 65000000FF"};
    // NOP (F1) and go-ahead (F9) carry no option and are reported with option 0.
    QTest::newRow("NOP and go-ahead are taken out")
        << hex("31 FF F1 32 FF F9 33") << hex("31 32 33") << QStringList{"241 0", "249 0"};
    // IAC WILL inside an unfinished sub-negotiation ends it. The partial body 6A 01 is reported
    // first, then WILL 1, and 34 is left as data.
    QTest::newRow("sub-negotiation cut short by another command")
        << hex("FF FA 2C 6A 01 FF FB 01 34") << hex("34") << QStringList{"250 44 6A01", "251 1"};
    // F0, FA and FB are special only after IAC, so on their own they pass through as data.
    QTest::newRow("data byte F0 outside a sub-negotiation")
        << hex("F0 FA FB") << hex("F0 FA FB") << QStringList();
}

// Every way of cutting the bytes in two reads, and one byte per read, gives the same.
void TestNetRfc2217::filter() {
    QFETCH(QByteArray, wire);
    QFETCH(QByteArray, data);
    QFETCH(QStringList, commands);
    // The cut runs from 0 to the full size inclusive, which covers an empty first or second read.
    // Each cut uses a new Filter so no state carries over between cuts.
    for (qsizetype cut = 0; cut <= wire.size(); ++cut) {
        Filter f;
        QList<Command> got;
        QByteArray out = f.feed(QByteArrayView(wire).first(cut), &got);
        out += f.feed(QByteArrayView(wire).sliced(cut), &got);
        QCOMPARE(shown(out), shown(data));
        QCOMPARE(shown(got), commands);
    }
    Filter f;
    QList<Command> got;
    QByteArray out;
    // Feeding one byte at a time forces the Filter to hold state across reads, for example IAC
    // split from its verb or a sub-negotiation split from its IAC SE.
    for (const char c : wire)
        out += f.feed(QByteArrayView(&c, 1), &got);
    QCOMPARE(shown(out), shown(data));
    QCOMPARE(shown(got), commands);
}

void TestNetRfc2217::clientSession_data() {
    QTest::addColumn<QList<QByteArray>>("server"); // what the server sends, read by read
    QTest::addColumn<QByteArray>("replies");       // all the client sends back
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("baud"); // confirmed, 0: none

    // States are stored as ints so that they fit a plain int column.
    const int negotiating = int(ClientSession::State::Negotiating);
    const int ready = int(ClientSession::State::Ready);
    const int refused = int(ClientSession::State::Refused);
    const QByteArray settings = lineSettings(19200);
    // The server sends DO COM-PORT, DO BINARY and WILL BINARY, then reply 101 with 0x4B00 = 19200.
    // The client's only replies are the line settings, because binary was already offered in
    // start().
    QTest::newRow("agrees, then confirms the speed")
        << QList<QByteArray>{hex("FF FD 2C FF FD 00 FF FB 00"),
                             hex("FF FA 2C 65 00 00 4B 00 FF F0")}
        << settings << QByteArray() << ready << 19200;
    QTest::newRow("agrees, speed not yet confirmed")
        << QList<QByteArray>{hex("FF FD 2C")} << settings << QByteArray() << negotiating << 0;
    // Codes 102 (0x66) and 107 (0x6B) are answers, but only reply 101 with the speed confirms it,
    // so the state stays Negotiating.
    QTest::newRow("other replies are no confirmation")
        << QList<QByteArray>{hex("FF FD 2C FF FA 2C 66 08 FF F0 FF FA 2C 6B 30 FF F0")} << settings
        << QByteArray() << negotiating << 0;
    QTest::newRow("refuses COM-port control")
        << QList<QByteArray>{hex("FF FE 2C")} << QByteArray() << QByteArray() << refused << 0;
    // Options not offered are refused; one already agreed is not answered again.
    QTest::newRow("echo refused, go-ahead suppression taken once")
        << QList<QByteArray>{hex("FF FB 01 FF FD 18 FF FB 03 FF FB 03")}
        << hex("FF FE 01 FF FC 18 FF FD 03") << QByteArray() << negotiating << 0;
    // 55 and FF FF arrive as data and come out as 55 FF. The server's reply names 9600, and
    // confirmedBaud takes that value even though 19200 was asked for.
    QTest::newRow("a speed the server chose itself")
        << QList<QByteArray>{hex("FF FD 2C 55 FF FA 2C 65 00 00 25 80 FF F0 FF FF")} << settings
        << hex("55 FF") << ready << 9600;
    // The commands are split over four reads, so the session must keep incomplete commands between
    // feeds.
    QTest::newRow("confirmation cut between reads")
        << QList<QByteArray>{hex("FF FD"), hex("2C FF FA 2C 65 00"), hex("00 4B 00 FF"), hex("F0")}
        << settings << QByteArray() << ready << 19200;
}

void TestNetRfc2217::clientSession() {
    QFETCH(QList<QByteArray>, server);
    QFETCH(QByteArray, replies);
    QFETCH(QByteArray, data);
    QFETCH(int, state);
    QFETCH(int, baud);
    ClientSession session;
    // WILL COM-PORT, WILL BINARY, DO BINARY.
    QCOMPARE(shown(session.start(19200)), shown(hex("FF FB 2C FF FB 00 FF FD 00")));
    QCOMPARE(int(session.state()), int(ClientSession::State::Negotiating));
    QByteArray sent, got;
    for (const QByteArray &read : server)
        got += session.feed(read, &sent);
    QCOMPARE(shown(sent), shown(replies));
    QCOMPARE(shown(got), shown(data));
    QCOMPARE(int(session.state()), state);
    QCOMPARE(int(session.confirmedBaud()), baud);
}

// taken is settingsTaken(), the count of line-setting sub-options the server applied. baud is the
// line speed afterwards, which starts at 9600 in these rows.
void TestNetRfc2217::serverSession_data() {
    QTest::addColumn<QByteArray>("client");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("taken");
    QTest::newRow("agrees to COM-port control and binary")
        << hex("FF FB 2C FF FB 00 FF FD 00") << hex("FF FD 2C FF FD 00 FF FB 00") << 9600 << 0;
    QTest::newRow("SET-BAUDRATE 19200 answered with 101")
        << hex("FF FA 2C 01 00 00 4B 00 FF F0") << hex("FF FA 2C 65 00 00 4B 00 FF F0") << 19200
        << 1;
    // A speed of 0 is a query: the server answers with its current 9600, changes nothing and
    // counts nothing taken.
    QTest::newRow("SET-BAUDRATE 0 asks for the speed")
        << hex("FF FA 2C 01 00 00 00 00 FF F0") << hex("FF FA 2C 65 00 00 25 80 FF F0") << 9600
        << 0;
    // Codes 2 to 5 are each echoed as code + 100 with the same value, and all 4 are counted as
    // taken.
    QTest::newRow("data size, parity, stop size, control")
        << hex("FF FA 2C 02 07 FF F0 FF FA 2C 03 03 FF F0 FF FA 2C 04 02 FF F0 FF FA 2C 05 02 FF "
               "F0")
        << hex("FF FA 2C 66 07 FF F0 FF FA 2C 67 03 FF F0 FF FA 2C 68 02 FF F0 FF FA 2C 69 02 FF "
               "F0")
        << 9600 << 4;
    // Control value 8 is echoed back with 0x69, yet taken stays 0, so it does not count as a line
    // setting.
    QTest::newRow("DTR on is echoed, not taken as flow control")
        << hex("FF FA 2C 05 08 FF F0") << hex("FF FA 2C 69 08 FF F0") << 9600 << 0;
    QTest::newRow("terminal type refused") << hex("FF FB 18") << hex("FF FE 18") << 9600 << 0;
}

void TestNetRfc2217::serverSession() {
    QFETCH(QByteArray, client);
    QFETCH(QByteArray, reply);
    QFETCH(int, baud);
    QFETCH(int, taken);
    ServerSession session;
    QByteArray sent;
    // These rows hold only negotiation, so feed must return no line data.
    QVERIFY(session.feed(client, &sent).isEmpty());
    QCOMPARE(shown(sent), shown(reply));
    QCOMPARE(int(session.line().baud), baud);
    QCOMPARE(session.settingsTaken(), taken);
}

// Both sides talking to each other settle on the line, and data holding 0xFF crosses intact.
void TestNetRfc2217::clientAndServerAgree() {
    ClientSession c;
    ServerSession s;
    QByteArray toServer = c.start(4800), toClient;
    // At most 5 rounds, stopping once both directions are quiet. std::exchange empties each buffer
    // as it is passed on, so no bytes are fed twice.
    for (int round = 0; round < 5 && (!toServer.isEmpty() || !toClient.isEmpty()); ++round) {
        QByteArray back;
        QVERIFY(s.feed(std::exchange(toServer, {}), &back).isEmpty());
        toClient += back;
        QVERIFY(c.feed(std::exchange(toClient, {}), &toServer).isEmpty());
    }
    QVERIFY(toServer.isEmpty());
    QCOMPARE(int(c.state()), int(ClientSession::State::Ready));
    QCOMPARE(int(c.confirmedBaud()), 4800);
    QCOMPARE(int(s.line().baud), 4800);
    QCOMPARE(int(s.line().control), int(kControlNone));
    // The frame holds FF bytes, so escaping and unescaping are exercised. Plain data must produce
    // no replies, which is why none stays empty.
    const QByteArray frame = hex("FF 03 00 00 00 78 FF FF");
    QByteArray none;
    QCOMPARE(shown(s.feed(escape(frame), &none)), shown(frame));
    QCOMPARE(shown(c.feed(escape(frame), &none)), shown(frame));
    QVERIFY(none.isEmpty());
}

QTEST_GUILESS_MAIN(TestNetRfc2217)
#include "tst_net_rfc2217.moc"
