/*
 * Data-driven Qt tests pin the helpers behind the logger's clock and answer dialogs. They cover
 * packing a date and time into three BCD registers and reading them back, the supported year
 * range, rejecting register values that are not a real date, the logger-to-PC clock offset in
 * whole seconds, and picking a key and value out of a raw answer chunk. Each check has a _data
 * slot that builds named rows and a matching slot that takes one row at a time through QFETCH. The
 * last slot builds a full CRC-checked register reply and shows that the answer-line reader and the
 * frame router both accept it.
 */
#include "device/Format.h"
#include "dialogs/AnswerLine.h"
#include "dialogs/ClockBcd.h"
#include "protocol/Frames.h"
#include "protocol/Unit_CRC32.h"

#include <QTest>

using quorvel::AnswerKey;
// Registers the enum with Qt's meta-type system so QTest::addColumn<AnswerKey> and QFETCH can
// carry it in rows.
Q_DECLARE_METATYPE(quorvel::AnswerKey)

class TestDialogs : public QObject {
    Q_OBJECT

  private slots:
    void clockRegisters_data();
    void clockRegisters();
    void clockYearSupported_data();
    void clockYearSupported();
    void clockDateTime_data();
    void clockDateTime();
    void clockOffsetSecs_data();
    void clockOffsetSecs();
    void answerLine_data();
    void answerLine();
    void answerLineInRegisterReply();
};

// Each register holds four BCD digits, two fields apiece: reg8 is year within the century then
// month, reg9 is day then hour, and reg10 is minute then second. So 2024-03-15 09:45:30 gives
// 0x2403, 0x1509 and 0x4530.
void TestDialogs::clockRegisters_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<int>("reg8");
    QTest::addColumn<int>("reg9");
    QTest::addColumn<int>("reg10");

    QTest::newRow("2024-03-15 09:45:30")
        << QDate(2024, 3, 15) << QTime(9, 45, 30) << 0x2403 << 0x1509 << 0x4530;
    QTest::newRow("2000-01-01 00:00:00")
        << QDate(2000, 1, 1) << QTime(0, 0, 0) << 0x0001 << 0x0100 << 0x0000;
    QTest::newRow("2099-12-31 23:59:59")
        << QDate(2099, 12, 31) << QTime(23, 59, 59) << 0x9912 << 0x3123 << 0x5959;
    QTest::newRow("2013-11-15 13:15:00")
        << QDate(2013, 11, 15) << QTime(13, 15, 0) << 0x1311 << 0x1513 << 0x1500;
    QTest::newRow("2010-10-10 10:10:10")
        << QDate(2010, 10, 10) << QTime(10, 10, 10) << 0x1010 << 0x1010 << 0x1010;
}

void TestDialogs::clockRegisters() {
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QFETCH(int, reg8);
    QFETCH(int, reg9);
    QFETCH(int, reg10);

    const auto regs = quorvel::clockRegisters(date, time);
    // Compared as hex text so a failing row prints the BCD digits, such as 2403, rather than the
    // decimal 9219.
    QCOMPARE(QString::number(regs[0], 16), QString::number(reg8, 16));
    QCOMPARE(QString::number(regs[1], 16), QString::number(reg9, 16));
    QCOMPARE(QString::number(regs[2], 16), QString::number(reg10, 16));
    // The system read shows the written clock as the date and time that were picked.
    QCOMPARE(quorvel::dateText(regs[0], regs[1], regs[2]),
             date.toString(u"yyyy-MM-dd") + u' ' + time.toString(u"HH:mm:ss"));
}

// Rows sit just inside and just outside each end of 2000 to 2099, matching the 00 to 99 that the
// two year digits of reg8 can hold.
void TestDialogs::clockYearSupported_data() {
    QTest::addColumn<int>("year");
    QTest::addColumn<bool>("supported");

    QTest::newRow("1999") << 1999 << false;
    QTest::newRow("2000") << 2000 << true;
    QTest::newRow("2099") << 2099 << true;
    QTest::newRow("2100") << 2100 << false;
}

void TestDialogs::clockYearSupported() {
    QFETCH(int, year);
    QFETCH(bool, supported);

    QCOMPARE(quorvel::clockYearSupported(year), supported);
}

void TestDialogs::clockDateTime_data() {
    QTest::addColumn<int>("reg8");
    QTest::addColumn<int>("reg9");
    QTest::addColumn<int>("reg10");
    QTest::addColumn<QDateTime>("clock"); // invalid: none

    // A default QDateTime is invalid, so rows expecting no result use it, and clockDateTime
    // compares has_value with isValid.
    const QDateTime none;
    QTest::newRow("2024-03-15 09:45:30")
        << 0x2403 << 0x1509 << 0x4530 << QDateTime(QDate(2024, 3, 15), QTime(9, 45, 30));
    QTest::newRow("2000-01-01 00:00:00")
        << 0x0001 << 0x0100 << 0x0000 << QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    QTest::newRow("2099-12-31 23:59:59")
        << 0x9912 << 0x3123 << 0x5959 << QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59));
    // 0x2402 and 0x2900 decode as 2024-02-29, which is accepted because 2024 is a leap year; the
    // 2023 row below, 0x2302, must be rejected.
    QTest::newRow("29 February of a leap year")
        << 0x2402 << 0x2900 << 0x0000 << QDateTime(QDate(2024, 2, 29), QTime(0, 0));
    // What a read of a logger whose clock was never set, or a damaged one, may give.
    QTest::newRow("all zero: month 0") << 0 << 0 << 0 << none;
    QTest::newRow("all 0xFF") << 0xFFFF << 0xFFFF << 0xFFFF << none;
    // Each row from here breaks one field: a nibble above 9, a field out of range, or a day the
    // month or year lacks. Any of these must give no value at all.
    QTest::newRow("seconds nibble 0xA") << 0x2403 << 0x1509 << 0x453A << none;
    QTest::newRow("month 0x1A, not BCD") << 0x241A << 0x1509 << 0x4530 << none;
    QTest::newRow("month 13") << 0x2413 << 0x1509 << 0x4530 << none;
    QTest::newRow("30 February") << 0x2402 << 0x3009 << 0x4530 << none;
    QTest::newRow("29 February of a common year") << 0x2302 << 0x2909 << 0x4530 << none;
    QTest::newRow("hour 24") << 0x2403 << 0x1524 << 0x4530 << none;
    QTest::newRow("minute 60") << 0x2403 << 0x1509 << 0x6030 << none;
}

void TestDialogs::clockDateTime() {
    QFETCH(int, reg8);
    QFETCH(int, reg9);
    QFETCH(int, reg10);
    QFETCH(QDateTime, clock);

    const std::optional<QDateTime> read = quorvel::clockDateTime(reg8, reg9, reg10);
    QCOMPARE(read.has_value(), clock.isValid());
    if (read)
        QCOMPARE(*read, clock);
}

// The rows expect 0 when the logger's second lies between the PC's whole seconds at send and at
// receipt, and otherwise the distance to the nearer end. For example, logger t+4, sent t, received
// t+2.1 gives a window of t to t+2, so the result is 4−2=2.
void TestDialogs::clockOffsetSecs_data() {
    QTest::addColumn<QTime>("logger");
    QTest::addColumn<QTime>("sentAt");
    QTest::addColumn<QTime>("receivedAt");
    QTest::addColumn<qint64>("ahead");

    const QTime t(10, 0, 10);
    QTest::newRow("the same second") << t << t << t << qint64(0);
    // The logger keeps whole seconds: 10:00:10 is right at any time in 10:00:10.xxx.
    QTest::newRow("PC part way into the second")
        << t << t.addMSecs(900) << t.addMSecs(950) << qint64(0);
    // Sent at 10:00:10.8 and answered at 10:00:11.3, so a logger reading of 10:00:11 falls inside
    // the window and counts as no offset.
    QTest::newRow("read while the PC's second turned")
        << t.addSecs(1) << t.addMSecs(800) << t.addMSecs(1300) << qint64(0);
    QTest::newRow("logger read at the start of a long answer")
        << t << t.addMSecs(500) << t.addMSecs(2500) << qint64(0);
    QTest::newRow("one second slow")
        << t.addSecs(-1) << t.addMSecs(900) << t.addMSecs(950) << qint64(-1);
    QTest::newRow("five seconds slow") << t.addSecs(-5) << t << t.addMSecs(400) << qint64(-5);
    QTest::newRow("two seconds fast, counted from the answer")
        << t.addSecs(4) << t << t.addMSecs(2100) << qint64(2);
    QTest::newRow("an hour slow") << t.addSecs(-3600) << t << t << qint64(-3600);
}

void TestDialogs::clockOffsetSecs() {
    QFETCH(QTime, logger);
    QFETCH(QTime, sentAt);
    QFETCH(QTime, receivedAt);
    QFETCH(qint64, ahead);

    // Any fixed date works, since no row crosses midnight and only the times differ.
    const QDate day(2024, 3, 15);
    QCOMPARE(quorvel::clockOffsetSecs(QDateTime(day, logger), QDateTime(day, sentAt),
                                      QDateTime(day, receivedAt)),
             ahead);
}

// The rows expect a key to be found anywhere in the chunk by exact, case-sensitive match. The
// value is the bytes between the first '=' and the first CR of the whole chunk, which is why an
// echo's "125" or an earlier line's value wins. There is no value when no CR follows.
void TestDialogs::answerLine_data() {
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<AnswerKey>("key");
    QTest::addColumn<QByteArray>("value");

    using B = QByteArray;
    QTest::newRow("APN with CR LF") << B("GPRS_APN=abc\r\n") << AnswerKey::Apn << B("abc");
    QTest::newRow("server address")
        << B("GPRS_SEV1ADDR=1.2.3.4\r\n") << AnswerKey::Host << B("1.2.3.4");
    QTest::newRow("server port, CR only")
        << B("GPRS_SEV1PORT=5000\r") << AnswerKey::Port << B("5000");
    QTest::newRow("port without CR empties") << B("GPRS_SEV1PORT=1234") << AnswerKey::Port << B();
    QTest::newRow("LF without CR empties") << B("GPRS_APN=abc\n") << AnswerKey::Apn << B();
    // With no '=' at all, the expected value is every byte up to the CR, key included.
    QTest::newRow("key and CR, no '='") << B("GPRS_APN\r") << AnswerKey::Apn << B("GPRS_APN");
    QTest::newRow("echo before the answer")
        << B("AT+GETP=125\r\nGPRS_APN=cmnet\r\n") << AnswerKey::Apn << B("125");
    QTest::newRow("address line, then APN line")
        << B("GPRS_SEV1ADDR=1.2.3.4\r\nGPRS_APN=cmnet\r\n") << AnswerKey::Apn << B("1.2.3.4");
    QTest::newRow("port line, then address line")
        << B("GPRS_SEV1PORT=80\r\nGPRS_SEV1ADDR=h\r\n") << AnswerKey::Host << B("80");
    QTest::newRow("'=' then CR at once") << B("=\rGPRS_APN") << AnswerKey::Apn << B();
    QTest::newRow("empty value") << B("GPRS_APN=\r\n") << AnswerKey::Apn << B();
    QTest::newRow("CR before '='") << B("GPRS_APN\r=abc\r") << AnswerKey::Apn << B();
    QTest::newRow("second '=' is part of the value")
        << B("GPRS_APN=a=b\r") << AnswerKey::Apn << B("a=b");
    // Raw bytes pass through unchanged, with no text decoding.
    QTest::newRow("bytes above 127 kept") << B("GPRS_APN=\xD6\xD0\xB9\xFA\x80\xFF\r\n")
                                          << AnswerKey::Apn << B("\xD6\xD0\xB9\xFA\x80\xFF");
    // The length is given because building from a bare char pointer stops at the zero byte, and
    // the value must keep all three bytes.
    QTest::newRow("zero byte in the value")
        << B("GPRS_APN=a\0b\r", 13) << AnswerKey::Apn << B("a\0b", 3);
    QTest::newRow("no key") << B("OK\r\n") << AnswerKey::None << B();
    QTest::newRow("echo alone") << B("AT+GETP=125\r\n") << AnswerKey::None << B();
    QTest::newRow("key in lower case") << B("gprs_apn=abc\r") << AnswerKey::None << B();
    QTest::newRow("key cut short") << B("GPRS_AP=abc\r") << AnswerKey::None << B();
    // An empty chunk must give no key and an empty value, not a read past the end.
    QTest::newRow("empty chunk") << B() << AnswerKey::None << B();
}

void TestDialogs::answerLine() {
    QFETCH(QByteArray, chunk);
    QFETCH(AnswerKey, key);
    QFETCH(QByteArray, value);

    // Exactly-sized copy, so a sanitizer build catches any read past the chunk.
    const QByteArray exact(chunk.constData(), chunk.size());
    const quorvel::AnswerLine line = quorvel::readAnswerLine(exact);
    QCOMPARE(line.key, key);
    QCOMPARE(line.value, value);
}

void TestDialogs::answerLineInRegisterReply() {
    // A system-block reply whose data happens to hold an answer line: both readers take it.
    QByteArray chunk = QByteArray::fromHex("FF03F0");
    // The filler 0x11 is neither '=' nor CR, so only the planted line can supply the first '=' and
    // CR.
    QByteArray data(240, '\x11');
    // 12 is the exact length of the planted line, so the data stays at 240 bytes.
    data.replace(40, 12, "GPRS_APN=x\r\n");
    chunk += data;
    const std::uint16_t crc = crc16Modbus(chunk);
    // The CRC covers header and data and is appended low byte first.
    chunk.append(static_cast<char>(crc & 0xFF)).append(static_cast<char>(crc >> 8));

    const quorvel::AnswerLine line = quorvel::readAnswerLine(chunk);
    QCOMPARE(line.key, AnswerKey::Apn);
    QCOMPARE(line.value, QByteArray("x"));
    // 255 matches the address byte of the header.
    QCOMPARE(frames::routeReply(chunk, 255, 0), frames::Route::SystemBlock);
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestDialogs)
#include "tst_core_dialogs.moc"
