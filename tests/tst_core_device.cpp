/*
 * Checks how the logger's two read replies are decoded into a TQuorvelPAR, and how values become
 * text, pictures and write commands. Helpers build function-3 replies from a map of register
 * values. The tests decode them with decodeSystemBlock (registers 0..119) or decodeSensorBlock
 * (registers 100..169). Data rows pick the field to check through plain function pointers
 * registered as metatypes. systemPart and sensorPart turn every field of one block into strings,
 * so a test can show that a decode left the other block alone, or that a refused decode changed
 * nothing. The remaining tests call free functions directly: two-decimal formatting, SMS centre
 * packing and checking, the SETP command pieces and StrToInt.
 */
#include "app/StrToInt.h"
#include "device/Format.h"
#include "device/Quorvel.h"
#include "protocol/Unit_CRC32.h"

#include <QMap>
#include <QTest>

#include <limits>

namespace {

using Regs = QMap<int, quint16>;
using IntField = std::int32_t (*)(const TQuorvelPAR &);
using RealField = double (*)(const TQuorvelPAR &);
using TextField = QByteArray (*)(const TQuorvelPAR &);

// A function-3 reply from address 255 for count registers from first; registers missing
// from regs are 0. The CRC is appended as the logger would, though the tool never checks it.
QByteArray reply(int first, int count, const Regs &regs) {
    QByteArray frame;
    // The header is address 255, function 3 and a one-byte count of 2·count, so 120 registers give
    // 240; each register then follows high byte first.
    frame.append('\xFF').append('\x03').append(static_cast<char>(2 * count));
    for (int r = first; r < first + count; ++r) {
        const quint16 v = regs.value(r, 0);
        frame.append(static_cast<char>(v >> 8)).append(static_cast<char>(v & 0xFF));
    }
    const std::uint16_t crc = crc16Modbus(frame);
    // The CRC goes low byte first: 120 registers make 3 + 240 + 2 = 245 bytes, and 70 make 145.
    return frame.append(static_cast<char>(crc & 0xFF)).append(static_cast<char>(crc >> 8));
}

// The system block is 120 registers from 0 and the sensor block 70 from 100, the counts whose
// replies the decoders accept.
QByteArray systemReply(const Regs &regs) {
    return reply(0, 120, regs);
}
QByteArray sensorReply(const Regs &regs) {
    return reply(100, 70, regs);
}

// Every register a different non-zero value, so a field read from the wrong register shows.
Regs numbered(int first, int count) {
    // Register r holds 0x0100 + r, so 0x0100 at 0 and 0x01A9 at 169: never 0 and each one
    // different.
    Regs regs;
    for (int r = first; r < first + count; ++r)
        regs[r] = static_cast<quint16>(0x0100 + r);
    return regs;
}

Regs uniform(int first, int count, quint16 value) {
    Regs regs;
    for (int r = first; r < first + count; ++r)
        regs[r] = value;
    return regs;
}

// A text field as the logger keeps it: first character of each pair in the low byte.
void putText(Regs &regs, int firstReg, const QByteArray &text) {
    // Two bytes go into each register: "139" with a trailing zero byte packs to 0x3331 and 0x0039.
    // An odd length leaves the last high byte 0.
    for (qsizetype k = 0; k < text.size(); k += 2) {
        const auto lo = static_cast<quint8>(text[k]);
        const auto hi = k + 1 < text.size() ? static_cast<quint8>(text[k + 1]) : quint8(0);
        regs[firstReg + int(k / 2)] = static_cast<quint16>(hi << 8 | lo);
    }
}

// Numbers are listed in decimal and texts in hex, so any changed byte changes the list, including
// a zero or one above 0x7F.
QStringList systemPart(const TQuorvelPAR &p) {
    QStringList s;
    for (std::int32_t v :
         {p.EquAddr,      p.EquId,       p.Reg2,     p.Reg3,   p.Reg4,  p.Inte,  p.ClockYearMonth,
          p.ClockDayHour, p.ClockMinSec, p.Time1,    p.Time2,  p.Reg13, p.RM,    p.DataPro,
          p.Reg16,        p.Reg17,       p.Reg18,    p.HWVer,  p.SFVer, p.Reg64, p.Ghost,
          p.SmsType,      p.NetStat,     p.GprsStat, p.Signal, p.Reg99, p.Reg100})
        s << QString::number(v);
    for (const QByteArray &t : {p.Company, p.SETPH1, p.SETPH2, p.SETPH3, p.SETPH4, p.SEVPH1,
                                p.SEVPH2, p.SEVPH3, p.SEVPH4, p.SMSC})
        s << QString::fromLatin1(t.toHex());
    s << (p.UseSMSC ? QStringLiteral("on") : QStringLiteral("off"));
    return s;
}

// Doubles print with 17 significant digits, so a change in the last bit still shows; the three
// arrays are listed element by element.
QStringList sensorPart(const TQuorvelPAR &p) {
    QStringList s;
    for (double v : {p.BatVolt, p.SolarVolt, p.PowerCur, p.ChargeCur})
        s << QString::number(v, 'g', 17);
    for (std::int32_t v : {p.BoardTemp, p.RcdNum, p.Puls, p.VRef1, p.VRef2, p.VRef3, p.DsCount})
        s << QString::number(v);
    for (std::int32_t v : p.ADC)
        s << QString::number(v);
    for (std::int32_t v : p.DS)
        s << QString::number(v);
    for (std::int32_t v : p.DsType)
        s << QString::number(v);
    return s;
}

} // namespace

// Lets the function pointer types travel in QTest data columns.
Q_DECLARE_METATYPE(IntField)
Q_DECLARE_METATYPE(RealField)
Q_DECLARE_METATYPE(TextField)

class TestDevice : public QObject {
    Q_OBJECT

  private slots:
    void systemNumbers_data();
    void systemNumbers();
    void systemTexts_data();
    void systemTexts();
    void clockText_data();
    void clockText();
    void smsCentre_data();
    void smsCentre();
    void useSmsc_data();
    void useSmsc();
    void blockAcceptance_data();
    void blockAcceptance();
    void blocksKeepEachOthersFields();

    void sensorNumbers_data();
    void sensorNumbers();
    void sensorScaled_data();
    void sensorScaled();
    void sensorChannelsInOrder();
    void registerPairs_data();
    void registerPairs();

    void formatFixed2_data();
    void formatFixed2();
    void signalPicture_data();
    void signalPicture();
    void registrationPictures_data();
    void registrationPictures();

    void packSmsCentre_data();
    void packSmsCentre();
    void packSmsCentreRejects_data();
    void packSmsCentreRejects();
    void normalizeSmsCentre_data();
    void normalizeSmsCentre();
    void setpPieces_data();
    void setpPieces();
    void strToInt_data();
    void strToInt();
    void strToIntRejects_data();
    void strToIntRejects();
};

// Each row writes one value into one system register over the numbered background and names the
// field that must hold it: 27 rows, one per register.
void TestDevice::systemNumbers_data() {
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("value");
    QTest::addColumn<IntField>("field");

    // 0xA5C3 has its top bit set: registers are unsigned, never sign-extended.
    const int v = 0xA5C3;
    // clang-format off
    QTest::newRow("EquAddr 0")         << 0   << v << IntField([](const TQuorvelPAR &p) { return p.EquAddr; });
    QTest::newRow("EquId 1")           << 1   << v << IntField([](const TQuorvelPAR &p) { return p.EquId; });
    QTest::newRow("Reg2")              << 2   << v << IntField([](const TQuorvelPAR &p) { return p.Reg2; });
    QTest::newRow("Reg3")              << 3   << v << IntField([](const TQuorvelPAR &p) { return p.Reg3; });
    QTest::newRow("Reg4")              << 4   << v << IntField([](const TQuorvelPAR &p) { return p.Reg4; });
    QTest::newRow("Inte 7")            << 7   << v << IntField([](const TQuorvelPAR &p) { return p.Inte; });
    QTest::newRow("ClockYearMonth 8")  << 8   << v << IntField([](const TQuorvelPAR &p) { return p.ClockYearMonth; });
    QTest::newRow("ClockDayHour 9")    << 9   << v << IntField([](const TQuorvelPAR &p) { return p.ClockDayHour; });
    QTest::newRow("ClockMinSec 10")    << 10  << v << IntField([](const TQuorvelPAR &p) { return p.ClockMinSec; });
    QTest::newRow("Time1 11")          << 11  << v << IntField([](const TQuorvelPAR &p) { return p.Time1; });
    QTest::newRow("Time2 12")          << 12  << v << IntField([](const TQuorvelPAR &p) { return p.Time2; });
    QTest::newRow("Reg13")             << 13  << v << IntField([](const TQuorvelPAR &p) { return p.Reg13; });
    QTest::newRow("RM 5 kept as 5")    << 14  << 5 << IntField([](const TQuorvelPAR &p) { return p.RM; });
    QTest::newRow("DataPro 15")        << 15  << v << IntField([](const TQuorvelPAR &p) { return p.DataPro; });
    QTest::newRow("Reg16")             << 16  << v << IntField([](const TQuorvelPAR &p) { return p.Reg16; });
    QTest::newRow("Reg17")             << 17  << v << IntField([](const TQuorvelPAR &p) { return p.Reg17; });
    QTest::newRow("Reg18")             << 18  << v << IntField([](const TQuorvelPAR &p) { return p.Reg18; });
    QTest::newRow("HWVer 27")          << 27  << v << IntField([](const TQuorvelPAR &p) { return p.HWVer; });
    QTest::newRow("SFVer 28")          << 28  << v << IntField([](const TQuorvelPAR &p) { return p.SFVer; });
    QTest::newRow("Reg64")             << 64  << v << IntField([](const TQuorvelPAR &p) { return p.Reg64; });
    QTest::newRow("Ghost 65")          << 65  << v << IntField([](const TQuorvelPAR &p) { return p.Ghost; });
    QTest::newRow("SmsType 66")        << 66  << v << IntField([](const TQuorvelPAR &p) { return p.SmsType; });
    QTest::newRow("NetStat 96")        << 96  << v << IntField([](const TQuorvelPAR &p) { return p.NetStat; });
    QTest::newRow("GprsStat 97")       << 97  << v << IntField([](const TQuorvelPAR &p) { return p.GprsStat; });
    QTest::newRow("Signal 98")         << 98  << v << IntField([](const TQuorvelPAR &p) { return p.Signal; });
    QTest::newRow("Reg99")             << 99  << v << IntField([](const TQuorvelPAR &p) { return p.Reg99; });
    QTest::newRow("Reg100")            << 100 << v << IntField([](const TQuorvelPAR &p) { return p.Reg100; });
    // clang-format on
}

// Only register reg differs from numbered(0, 120), so a field read from a neighbouring register
// gets 0x01xx instead of value.
void TestDevice::systemNumbers() {
    QFETCH(int, reg);
    QFETCH(int, value);
    QFETCH(IntField, field);

    Regs regs = numbered(0, 120);
    regs[reg] = static_cast<quint16>(value);
    TQuorvelPAR par;
    QVERIFY(quorvel::decodeSystemBlock(systemReply(regs), par));
    QCOMPARE(field(par), value);
}

void TestDevice::systemTexts_data() {
    QTest::addColumn<Regs>("regs");
    QTest::addColumn<TextField>("field");
    QTest::addColumn<QByteArray>("text");

    const auto setph1 = TextField([](const TQuorvelPAR &p) { return p.SETPH1; });
    // Background "XX" everywhere: a field that runs on or starts a register off shows X's.
    const Regs xs = uniform(0, 120, 0x5858);

    // Low byte first, 0x3231 reads "12", and 0x0031 reads "1" followed by a zero byte, so SETPH1
    // in registers 40..45 holds "12345678901".
    Regs r = xs;
    r[40] = 0x3231, r[41] = 0x3433, r[42] = 0x3635, r[43] = 0x3837, r[44] = 0x3039, r[45] = 0x0031;
    QTest::newRow("SETPH1 eleven digits") << r << setph1 << QByteArray("12345678901");

    // Twelve bytes fill 40..45 with no zero byte. Register 46 holds "99" and must not be read, so
    // the text stops at twelve bytes.
    r = xs;
    putText(r, 40, "123456789012");
    r[46] = 0x3939;
    QTest::newRow("SETPH1 twelve, no zero") << r << setph1 << QByteArray("123456789012");

    // A zero low byte in the first register gives an empty text, even though bytes follow it.
    r = xs;
    r[40] = 0x3100;
    putText(r, 41, "5678");
    QTest::newRow("SETPH1 first low byte zero") << r << setph1 << QByteArray();

    // A zero high byte ends the text too: 0x0033 stops it after "3".
    r = xs;
    r[40] = 0x3231, r[41] = 0x0033;
    QTest::newRow("SETPH1 zero high byte") << r << setph1 << QByteArray("123");

    // Bytes above 0x7F, 0x80 and 0xFF among them, come through unchanged; the appended zero byte
    // ends the text.
    r = xs;
    putText(r, 40, QByteArray("\xD6\xD0\xCE\xC4\x80\xFF", 6) + QByteArray(1, '\0'));
    QTest::newRow("SETPH1 GBK bytes kept") << r << setph1 << QByteArray("\xD6\xD0\xCE\xC4\x80\xFF");

    const struct {
        const char *name;
        int first;
        TextField field;
    } phones[] = {
        {"SETPH2 46", 46, [](const TQuorvelPAR &p) { return p.SETPH2; }},
        {"SETPH3 52", 52, [](const TQuorvelPAR &p) { return p.SETPH3; }},
        {"SETPH4 58", 58, [](const TQuorvelPAR &p) { return p.SETPH4; }},
        {"SEVPH1 68", 68, [](const TQuorvelPAR &p) { return p.SEVPH1; }},
        {"SEVPH2 74", 74, [](const TQuorvelPAR &p) { return p.SEVPH2; }},
        {"SEVPH3 80", 80, [](const TQuorvelPAR &p) { return p.SEVPH3; }},
        {"SEVPH4 86", 86, [](const TQuorvelPAR &p) { return p.SEVPH4; }},
    };
    // Each phone field spans six registers from its first. The short row ends at the zero byte
    // packed after its digits.
    for (const auto &phone : phones) {
        r = xs;
        putText(r, phone.first, "abcdefghijkl");
        QTest::addRow("%s, twelve", phone.name) << r << phone.field << QByteArray("abcdefghijkl");
        r = xs;
        putText(r, phone.first, QByteArray("139", 4));
        QTest::addRow("%s, short", phone.name) << r << phone.field << QByteArray("139");
    }

    // Company starts at register 19 and takes 16 bytes, eight registers ending at 26, just before
    // HWVer at 27.
    const auto company = TextField([](const TQuorvelPAR &p) { return p.Company; });
    r = xs;
    putText(r, 19, "Quorvel Systems!");
    QTest::newRow("Company sixteen, no zero") << r << company << QByteArray("Quorvel Systems!");
    r = xs;
    putText(r, 19, QByteArray("QuorvelTech", 12));
    QTest::newRow("Company short") << r << company << QByteArray("QuorvelTech");
}

void TestDevice::systemTexts() {
    QFETCH(Regs, regs);
    QFETCH(TextField, field);
    QFETCH(QByteArray, text);

    TQuorvelPAR par;
    QVERIFY(quorvel::decodeSystemBlock(systemReply(regs), par));
    QCOMPARE(field(par), text);
}

// Each byte shows as two hex digits, high byte first. Register 8 gives year and month, 9 day and
// hour, and 10 minute and second, with "20" before the year. So 0x1311, 0x1513 and 0x1500 read
// "2013-11-15 13:15:00".
void TestDevice::clockText_data() {
    QTest::addColumn<int>("reg8");
    QTest::addColumn<int>("reg9");
    QTest::addColumn<int>("reg10");
    QTest::addColumn<QString>("text");

    QTest::newRow("layout example") << 0x1311 << 0x1513 << 0x1500 << "2013-11-15 13:15:00";
    QTest::newRow("last second of 2099") << 0x9912 << 0x3123 << 0x5959 << "2099-12-31 23:59:59";
    QTest::newRow("all zero") << 0 << 0 << 0 << "2000-00-00 00:00:00";
    // The digits are not checked as BCD: 0x1A2B shows as "1A-2B".
    QTest::newRow("non-BCD bytes show hex") << 0x1A2B << 0xFF00 << 0x0C0D << "201A-2B-FF 00:0C:0D";
}

void TestDevice::clockText() {
    QFETCH(int, reg8);
    QFETCH(int, reg9);
    QFETCH(int, reg10);
    QFETCH(QString, text);

    // dateText takes the three decoded fields, so the decoder must keep registers 8..10 as they
    // are.
    Regs regs = numbered(0, 120);
    regs[8] = quint16(reg8), regs[9] = quint16(reg9), regs[10] = quint16(reg10);
    TQuorvelPAR par;
    QVERIFY(quorvel::decodeSystemBlock(systemReply(regs), par));
    QCOMPARE(quorvel::dateText(par.ClockYearMonth, par.ClockDayHour, par.ClockMinSec), text);
}

// Registers 104..106 hold 12 hex nibbles. The text is "86" followed by the first 11 nibbles in
// upper case, and the last nibble is dropped whatever it holds. For example, 0x1234, 0x5678 and
// 0x901F give "8612345678901".
void TestDevice::smsCentre_data() {
    QTest::addColumn<int>("reg104");
    QTest::addColumn<int>("reg105");
    QTest::addColumn<int>("reg106");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("worked number") << 0x1234 << 0x5678 << 0x901F << QByteArray("8612345678901");
    QTest::newRow("filler nibble not shown")
        << 0x1234 << 0x5678 << 0x9010 << QByteArray("8612345678901");
    QTest::newRow("leading zeros kept")
        << 0x0001 << 0x0000 << 0x000F << QByteArray("8600010000000");
    QTest::newRow("hex upper-case") << 0xABCD << 0xEF01 << 0x234F << QByteArray("86ABCDEF01234");
}

// The decoder's SMSC field and smsCentreText on the same three registers must both give the row's
// text.
void TestDevice::smsCentre() {
    QFETCH(int, reg104);
    QFETCH(int, reg105);
    QFETCH(int, reg106);
    QFETCH(QByteArray, text);

    Regs regs = numbered(0, 120);
    regs[104] = quint16(reg104), regs[105] = quint16(reg105), regs[106] = quint16(reg106);
    TQuorvelPAR par;
    QVERIFY(quorvel::decodeSystemBlock(systemReply(regs), par));
    QCOMPARE(par.SMSC, text);
    QCOMPARE(quorvel::smsCentreText(reg104, reg105, reg106), QString::fromLatin1(text));
}

// Any non-zero value in register 107 turns UseSMSC on, even one with only the high byte set.
void TestDevice::useSmsc_data() {
    QTest::addColumn<int>("reg107");
    QTest::addColumn<bool>("on");

    QTest::newRow("0 off") << 0 << false;
    QTest::newRow("1 on") << 1 << true;
    QTest::newRow("2 on") << 2 << true;
    QTest::newRow("0x0100, only high byte") << 0x0100 << true;
    QTest::newRow("0xFFFF on") << 0xFFFF << true;
}

void TestDevice::useSmsc() {
    QFETCH(int, reg107);
    QFETCH(bool, on);

    Regs regs = numbered(0, 120);
    regs[107] = quint16(reg107);
    TQuorvelPAR par;
    // Starts from the opposite value, so the row fails unless the decoder writes UseSMSC.
    par.UseSMSC = !on;
    QVERIFY(quorvel::decodeSystemBlock(systemReply(regs), par));
    QCOMPARE(par.UseSMSC, on);
}

void TestDevice::blockAcceptance_data() {
    QTest::addColumn<bool>("systemDecoder");
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<bool>("accepted");

    const QByteArray system = systemReply(uniform(0, 120, 0x0707));
    const QByteArray sensor = sensorReply(uniform(100, 70, 0x0707));
    // Byte 244, the last of 245, is the CRC's high byte; the row below still expects the system
    // decoder to accept it.
    QByteArray badCrc = system;
    badCrc[244] = char(badCrc[244] ^ 0xFF);

    QTest::newRow("system: whole reply") << true << system << true;
    QTest::newRow("system: 5 bytes after it") << true << system + "\x01\x02\x03\x04\x05" << true;
    QTest::newRow("system: wrong CRC") << true << badCrc << true;
    QTest::newRow("system: sensor reply arriving late") << true << sensor << false;
    // Byte counts 238 and 242 are refused, and the 247-byte frame with count 242 is long enough,
    // so the count itself is checked. The 244-byte case lacks the CRC's last byte.
    QTest::newRow("system: byte count 238")
        << true << reply(0, 119, uniform(0, 119, 0x0707)) << false;
    QTest::newRow("system: byte count 242")
        << true << reply(0, 121, uniform(0, 121, 0x0707)) << false;
    QTest::newRow("system: 244 bytes") << true << system.chopped(1) << false;
    QTest::newRow("system: header only") << true << system.left(3) << false;
    QTest::newRow("system: empty") << true << QByteArray() << false;

    // The sensor decoder needs byte count 140 with at least 145 bytes; a system reply's count of
    // 240 is refused.
    QTest::newRow("sensor: whole reply") << false << sensor << true;
    QTest::newRow("sensor: 5 bytes after it") << false << sensor + "\x01\x02\x03\x04\x05" << true;
    QTest::newRow("sensor: system reply arriving late") << false << system << false;
    QTest::newRow("sensor: byte count 138")
        << false << reply(100, 69, uniform(100, 69, 0x0707)) << false;
    QTest::newRow("sensor: byte count 142")
        << false << reply(100, 71, uniform(100, 71, 0x0707)) << false;
    QTest::newRow("sensor: 144 bytes") << false << sensor.chopped(1) << false;
    QTest::newRow("sensor: header only") << false << sensor.left(3) << false;
}

void TestDevice::blockAcceptance() {
    QFETCH(bool, systemDecoder);
    QFETCH(QByteArray, chunk);
    QFETCH(bool, accepted);

    // A record already holding a decode of each block, none of whose values is 0x0707.
    TQuorvelPAR par;
    // Both blocks are decoded first, so a refused chunk has filled fields it could overwrite.
    QVERIFY(quorvel::decodeSystemBlock(systemReply(numbered(0, 120)), par));
    QVERIFY(quorvel::decodeSensorBlock(sensorReply(numbered(100, 70)), par));
    const QStringList systemBefore = systemPart(par);
    const QStringList sensorBefore = sensorPart(par);

    // Exactly-sized copy, so a sanitizer build catches any read past the chunk.
    const QByteArray exact(chunk.constData(), chunk.size());
    const bool result = systemDecoder ? quorvel::decodeSystemBlock(exact, par)
                                      : quorvel::decodeSensorBlock(exact, par);
    // A refused chunk must leave every field of both parts as it was. An accepted one must show
    // 0x0707 in its own block, with BatVolt at 0x0707 × 19.3359.
    QCOMPARE(result, accepted);
    if (!accepted) {
        QCOMPARE(systemPart(par), systemBefore);
        QCOMPARE(sensorPart(par), sensorBefore);
    } else if (systemDecoder) {
        QCOMPARE(par.EquAddr, 0x0707);
        QCOMPARE(par.UseSMSC, true);
    } else {
        QCOMPARE(par.BatVolt, 0x0707 * 19.3359);
        QCOMPARE(par.DsCount, 0x0707);
    }
}

void TestDevice::blocksKeepEachOthersFields() {
    // Registers 100..119 are in both replies; each decoder takes only its own fields.
    TQuorvelPAR par;
    QVERIFY(quorvel::decodeSystemBlock(systemReply(numbered(0, 120)), par));
    QVERIFY(quorvel::decodeSensorBlock(sensorReply(numbered(100, 70)), par));
    const QStringList system = systemPart(par);
    const QStringList sensor = sensorPart(par);

    // After a second sensor decode with every register 0x4321, the system fields stay as the first
    // decode left them, Reg99 and Reg100 included.
    QVERIFY(quorvel::decodeSensorBlock(sensorReply(uniform(100, 70, 0x4321)), par));
    QCOMPARE(systemPart(par), system);
    QCOMPARE(par.BatVolt, 0x4321 * 19.3359);

    QVERIFY(quorvel::decodeSensorBlock(sensorReply(numbered(100, 70)), par));
    // In the other order, a system decode changes Reg100 but no sensor field, though its registers
    // 100..119 carry new values too.
    QVERIFY(quorvel::decodeSystemBlock(systemReply(uniform(0, 120, 0x4321)), par));
    QCOMPARE(sensorPart(par), sensor);
    QCOMPARE(par.Reg100, 0x4321);
}

// Sensor fields read registers as unsigned: 0xFFFF in BoardTemp's register 112 stays 65535, not
// -1.
void TestDevice::sensorNumbers_data() {
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("value");
    QTest::addColumn<IntField>("field");

    // clang-format off
    QTest::newRow("BoardTemp 5")            << 112 << 5      << IntField([](const TQuorvelPAR &p) { return p.BoardTemp; });
    QTest::newRow("BoardTemp 0xFFFF unsigned") << 112 << 0xFFFF << IntField([](const TQuorvelPAR &p) { return p.BoardTemp; });
    QTest::newRow("VRef1 121")              << 121 << 0xA5C3 << IntField([](const TQuorvelPAR &p) { return p.VRef1; });
    QTest::newRow("VRef2 122")              << 122 << 0xA5C3 << IntField([](const TQuorvelPAR &p) { return p.VRef2; });
    QTest::newRow("VRef3 123")              << 123 << 0xA5C3 << IntField([](const TQuorvelPAR &p) { return p.VRef3; });
    QTest::newRow("DsCount 164")            << 164 << 0xA5C3 << IntField([](const TQuorvelPAR &p) { return p.DsCount; });
    // clang-format on
}

void TestDevice::sensorNumbers() {
    QFETCH(int, reg);
    QFETCH(int, value);
    QFETCH(IntField, field);

    Regs regs = numbered(100, 70);
    regs[reg] = static_cast<quint16>(value);
    TQuorvelPAR par;
    QVERIFY(quorvel::decodeSensorBlock(sensorReply(regs), par));
    QCOMPARE(field(par), value);
}

void TestDevice::sensorScaled_data() {
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("raw");
    QTest::addColumn<RealField>("field");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("divisor");
    QTest::addColumn<QString>("shown");

    const auto bat = RealField([](const TQuorvelPAR &p) { return p.BatVolt; });
    const auto solar = RealField([](const TQuorvelPAR &p) { return p.SolarVolt; });
    const auto power = RealField([](const TQuorvelPAR &p) { return p.PowerCur; });
    const auto charge = RealField([](const TQuorvelPAR &p) { return p.ChargeCur; });
    QTest::newRow("battery 650") << 108 << 650 << bat << 12568.335 << 1000.0 << "12.57";
    QTest::newRow("battery 0") << 108 << 0 << bat << 0.0 << 1000.0 << "00.00";
    QTest::newRow("battery 65535") << 108 << 65535 << bat << 1267178.2065 << 1000.0 << "1267.18";
    QTest::newRow("solar 650") << 109 << 650 << solar << 12568.335 << 1000.0 << "12.57";
    QTest::newRow("consumption 10") << 110 << 10 << power << 35.156 << 1.0 << "35.16";
    QTest::newRow("charging 1000") << 111 << 1000 << charge << 585.9 << 1.0 << "585.90";
    QTest::newRow("charging 50, a half") << 111 << 50 << charge << 29.295 << 1.0 << "29.30";
}

void TestDevice::sensorScaled() {
    QFETCH(int, reg);
    QFETCH(int, raw);
    QFETCH(RealField, field);
    QFETCH(double, value);
    QFETCH(double, divisor);
    QFETCH(QString, shown);

    Regs regs = numbered(100, 70);
    regs[reg] = static_cast<quint16>(raw);
    TQuorvelPAR par;
    QVERIFY(quorvel::decodeSensorBlock(sensorReply(regs), par));
    // Compared within 1e-9, since the stored product need not match the row's literal to the last
    // bit.
    QVERIFY2(qAbs(field(par) - value) < 1e-9, qPrintable(QString::number(field(par), 'g', 17)));
    QCOMPARE(quorvel::formatFixed2(field(par) / divisor, u'.'), shown);
}

// ADC sits in registers 127..142, DS in 143..158 and DsType in 159..162. Each ADC and DS channel
// gets a distinct value with the top bit set, so a shifted, reordered or sign-extended channel
// fails.
void TestDevice::sensorChannelsInOrder() {
    Regs regs = numbered(100, 70);
    std::array<std::int32_t, 16> adc{}, ds{};
    for (int k = 0; k < 16; ++k) {
        regs[127 + k] = quint16(adc[k] = 0xA000 + k);
        regs[143 + k] = quint16(ds[k] = 0xD000 + k);
    }
    const std::array<std::int32_t, 4> types{0, 50, 64, 7};
    for (int k = 0; k < 4; ++k)
        regs[159 + k] = quint16(types[k]);

    TQuorvelPAR par;
    QVERIFY(quorvel::decodeSensorBlock(sensorReply(regs), par));
    QCOMPARE(par.ADC, adc);
    QCOMPARE(par.DS, ds);
    QCOMPARE(par.DsType, types);
}

// RcdNum joins registers 117 (high) and 118 (low), and Puls joins 119 and 120, into one signed
// 32-bit value. So 0x0001:0x0002 gives 65538, 0x8000:0x0000 the minimum, and 0xFFFF:0xFFFF gives
// -1.
void TestDevice::registerPairs_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("high");
    QTest::addColumn<int>("low");
    QTest::addColumn<IntField>("field");
    QTest::addColumn<int>("value");

    const auto rcd = IntField([](const TQuorvelPAR &p) { return p.RcdNum; });
    const auto puls = IntField([](const TQuorvelPAR &p) { return p.Puls; });
    const int min = std::numeric_limits<std::int32_t>::min();
    const int max = std::numeric_limits<std::int32_t>::max();
    QTest::newRow("record 1:2") << 117 << 0x0001 << 0x0002 << rcd << 65538;
    QTest::newRow("record 8000:0000") << 117 << 0x8000 << 0x0000 << rcd << min;
    QTest::newRow("record FFFF:FFFF") << 117 << 0xFFFF << 0xFFFF << rcd << -1;
    QTest::newRow("pulses 0:300") << 119 << 0 << 300 << puls << 300;
    QTest::newRow("pulses 7FFF:FFFF") << 119 << 0x7FFF << 0xFFFF << puls << max;
    QTest::newRow("pulses 1234:5678") << 119 << 0x1234 << 0x5678 << puls << 0x12345678;
}

void TestDevice::registerPairs() {
    QFETCH(int, first);
    QFETCH(int, high);
    QFETCH(int, low);
    QFETCH(IntField, field);
    QFETCH(int, value);

    Regs regs = numbered(100, 70);
    regs[first] = quint16(high), regs[first + 1] = quint16(low);
    TQuorvelPAR par;
    QVERIFY(quorvel::decodeSensorBlock(sensorReply(regs), par));
    QCOMPARE(field(par), value);
}

// formatFixed2 rounds to two decimals, half away from zero, pads the integer part to at least two
// digits and uses the given point. 2.675 rounds up as its decimal text reads, though the double
// lies just below it. -0.004 rounds to zero and loses its sign, and 99.995 carries into a third
// integer digit.
void TestDevice::formatFixed2_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QChar>("point");
    QTest::addColumn<QString>("text");

    const QChar dot(u'.');
    QTest::newRow("0") << 0.0 << dot << "00.00";
    QTest::newRow("5") << 5.0 << dot << "05.00";
    QTest::newRow("25") << 25.0 << dot << "25.00";
    QTest::newRow("12.568335") << 12.568335 << dot << "12.57";
    QTest::newRow("integer digits beyond two") << 1267.1782065 << dot << "1267.18";
    QTest::newRow("65535 degrees") << 65535.0 << dot << "65535.00";
    QTest::newRow("0.125 half up") << 0.125 << dot << "00.13";
    QTest::newRow("2.675 as it reads") << 2.675 << dot << "02.68";
    QTest::newRow("-1.005 half away from zero") << -1.005 << dot << "-01.01";
    QTest::newRow("0.005") << 0.005 << dot << "00.01";
    QTest::newRow("carry into integer digits") << 99.995 << dot << "100.00";
    QTest::newRow("9.995") << 9.995 << dot << "10.00";
    QTest::newRow("just below a half") << 0.124999999995 << dot << "00.12";
    QTest::newRow("just below 0.005") << 0.0049999999999 << dot << "00.00";
    QTest::newRow("-0.004 has no minus") << -0.004 << dot << "00.00";
    QTest::newRow("-12.5") << -12.5 << dot << "-12.50";
    QTest::newRow("1e20 all digits") << 1e20 << dot << "100000000000000000000.00";
    QTest::newRow("comma separator") << 12.568335 << QChar(u',') << "12,57";
}

void TestDevice::formatFixed2() {
    QFETCH(double, value);
    QFETCH(QChar, point);
    QFETCH(QString, text);

    QCOMPARE(quorvel::formatFixed2(value, point), text);
}

// Signal maps in bands of six: 1..6 shows picture 1, 7..12 picture 2, and so on up to 25..31 for
// picture 5. Zero, negative values and 32 or more show picture 0.
void TestDevice::signalPicture_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("picture");

    const struct {
        int value;
        int band;
    } rows[] = {{0, 0},  {1, 1},  {6, 1},  {7, 2},  {12, 2}, {13, 3}, {18, 3},
                {19, 4}, {24, 4}, {25, 5}, {31, 5}, {32, 0}, {99, 0}, {-1, 0}};
    for (const auto &row : rows)
        QTest::addRow("%d", row.value)
            << row.value << QStringLiteral("img/signal0%1.png").arg(row.band);
}

void TestDevice::signalPicture() {
    QFETCH(int, signal);
    QFETCH(QString, picture);

    QCOMPARE(quorvel::signalPicture(signal), picture);
}

// Only a status of exactly 5 shows roaming01. Statuses 1 and 5 show G01, and any other status G02.
// 0x0105 is compared whole, not by its low byte.
void TestDevice::registrationPictures_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("roaming");
    QTest::addColumn<QString>("gprs");

    QTest::newRow("0 not registered") << 0 << "img/roaming00.png"
                                      << "img/G02.png";
    QTest::newRow("1 home network") << 1 << "img/roaming00.png"
                                    << "img/G01.png";
    QTest::newRow("2 searching") << 2 << "img/roaming00.png"
                                 << "img/G02.png";
    QTest::newRow("5 roaming") << 5 << "img/roaming01.png"
                               << "img/G01.png";
    QTest::newRow("0x0105 not 5") << 0x0105 << "img/roaming00.png"
                                  << "img/G02.png";
}

void TestDevice::registrationPictures() {
    QFETCH(int, status);
    QFETCH(QString, roaming);
    QFETCH(QString, gprs);

    QCOMPARE(quorvel::roamingPicture(status), roaming);
    QCOMPARE(quorvel::gprsPicture(status), gprs);
}

// The first two characters are skipped unchecked. The next 11 digits are packed four bits each
// into the three registers, F fills the last nibble, and characters past the 13th are ignored. So
// "8612345678901" gives 0x1234, 0x5678, 0x901F.
void TestDevice::packSmsCentre_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("reg104");
    QTest::addColumn<int>("reg105");
    QTest::addColumn<int>("reg106");

    QTest::newRow("worked number") << "8612345678901" << 0x1234 << 0x5678 << 0x901F;
    QTest::newRow("after 13 ignored") << "8612345678901 x?" << 0x1234 << 0x5678 << 0x901F;
    QTest::newRow("first two unchecked") << "+x98765432109" << 0x9876 << 0x5432 << 0x109F;
    QTest::newRow("all zero") << "8600000000000" << 0 << 0 << 0x000F;
}

void TestDevice::packSmsCentre() {
    QFETCH(QString, text);
    QFETCH(int, reg104);
    QFETCH(int, reg105);
    QFETCH(int, reg106);

    // The read-back is compared with "86" plus characters 3..13, since the first two characters
    // are never stored.
    const auto regs = quorvel::packSmsCentre(text);
    QCOMPARE(regs[0], reg104);
    QCOMPARE(regs[1], reg105);
    QCOMPARE(regs[2], reg106);
    // The number reads back as it was written.
    QCOMPARE(quorvel::smsCentreText(regs[0], regs[1], regs[2]), "86" + text.mid(2, 11));
}

void TestDevice::packSmsCentreRejects_data() {
    QTest::addColumn<QString>("text");

    QTest::newRow("12 characters") << "861234567890";
    QTest::newRow("empty") << "";
    QTest::newRow("letter O among digits") << "86123456789O1";
    QTest::newRow("blank among digits") << "8612345 78901";
    QTest::newRow("sign among digits") << "86-2345678901";
    QTest::newRow("hex digit") << "8612345678A01";
    QTest::newRow("full-width digit") << QString::fromUtf8("8612345678９01");
}

void TestDevice::packSmsCentreRejects() {
    QFETCH(QString, text);

    QVERIFY_THROWS_EXCEPTION(EConvertError, quorvel::packSmsCentre(text));
}

// normalizeSmsCentre drops blanks and one leading plus, then needs "86" and 11 more ASCII digits.
// On refusal it returns empty and writes an error. An 11-digit number gets the country-code
// message; every other refusal mentions "+86".
void TestDevice::normalizeSmsCentre_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("normalized"); // empty: refused
    QTest::addColumn<QString>("errorHas");

    QTest::newRow("as the read shows it") << "8613800100500" << "8613800100500" << "";
    QTest::newRow("leading plus") << "+8613800100500" << "8613800100500" << "";
    QTest::newRow("plus and blanks") << " +86 138 0010 0500 " << "8613800100500" << "";
    QTest::newRow("no country code") << "13800100500" << "" << "缺少国家代码";
    QTest::newRow("no country code, plus") << "+13800100500" << "" << "缺少国家代码";
    QTest::newRow("another country") << "+4413800100500" << "" << "+86";
    QTest::newRow("one digit short") << "861380010050" << "" << "+86";
    QTest::newRow("one digit more") << "86138001005001" << "" << "+86";
    QTest::newRow("letter") << "86138001005O0" << "" << "+86";
    QTest::newRow("plus inside") << "86+13800100500" << "" << "+86";
    QTest::newRow("two plus signs") << "++8613800100500" << "" << "+86";
    QTest::newRow("full-width digit") << QString::fromUtf8("861380010050０") << "" << "+86";
    QTest::newRow("empty") << "" << "" << "+86";
}

void TestDevice::normalizeSmsCentre() {
    QFETCH(QString, typed);
    QFETCH(QString, normalized);
    QFETCH(QString, errorHas);

    // A sentinel value: on success the error must be left untouched.
    QString error = QStringLiteral("untouched");
    const QString got = quorvel::normalizeSmsCentre(typed, &error);
    QCOMPARE(got, normalized);
    if (normalized.isEmpty()) {
        // The message names what was typed and shows the expected form.
        QVERIFY2(error.contains(errorHas), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("+8613800100500")), qPrintable(error));
        QVERIFY2(error.contains(typed), qPrintable(error));
    } else {
        QCOMPARE(error, QStringLiteral("untouched"));
        // What is written reads back as the number shown.
        const auto regs = quorvel::packSmsCentre(got);
        QCOMPARE(quorvel::smsCentreText(regs[0], regs[1], regs[2]), got);
    }
}

// The command goes out in four pieces: "$SETP=", the register in decimal, a comma, then the text
// followed by ".\r". The text is neither trimmed nor re-encoded.
void TestDevice::setpPieces_data() {
    QTest::addColumn<int>("reg");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<QByteArray>>("pieces");

    using L = QList<QByteArray>;
    QTest::newRow("empty text") << 40 << QByteArray() << L{"$SETP=", "40", ",", ".\r"};
    QTest::newRow("data centre 68")
        << 68 << QByteArray("13800138000") << L{"$SETP=", "68", ",", "13800138000.\r"};
    QTest::newRow("sent exactly as typed")
        << 86 << QByteArray(" +86\xD6\xD0 ") << L{"$SETP=", "86", ",", " +86\xD6\xD0 .\r"};
}

void TestDevice::setpPieces() {
    QFETCH(int, reg);
    QFETCH(QByteArray, text);
    QFETCH(QList<QByteArray>, pieces);

    const auto got = quorvel::setpPieces(reg, text);
    // Copied into a QList so it compares with the row whatever container setpPieces returns.
    QCOMPARE(QList<QByteArray>(got.begin(), got.end()), pieces);
}

// StrToInt takes leading spaces, an optional sign and ASCII decimal digits across the full qint32
// range, leading zeros included.
void TestDevice::strToInt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint32>("value");

    QTest::newRow("0") << "0" << 0;
    QTest::newRow("300") << "300" << 300;
    QTest::newRow("plus sign") << "+7" << 7;
    QTest::newRow("minus sign") << "-1" << -1;
    QTest::newRow("-0") << "-0" << 0;
    QTest::newRow("leading zeros") << "0000000000065535" << 65535;
    QTest::newRow("max") << "2147483647" << std::numeric_limits<qint32>::max();
    QTest::newRow("min") << "-2147483648" << std::numeric_limits<qint32>::min();
    QTest::newRow("leading blank") << " 9600" << 9600;
    QTest::newRow("leading blanks, then sign") << "   -12" << -12;
}

void TestDevice::strToInt() {
    QFETCH(QString, text);
    QFETCH(qint32, value);

    QCOMPARE(StrToInt(text), value);
}

// Refused inputs: trailing or inner blanks, a leading tab, hex prefixes, lone or doubled signs,
// decimals, exponents, values outside qint32 of any length, and non-ASCII digits.
void TestDevice::strToIntRejects_data() {
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << "";
    QTest::newRow("blanks only") << "   ";
    QTest::newRow("trailing blank") << "5 ";
    QTest::newRow("blank after the sign") << "- 5";
    QTest::newRow("leading tab") << "\t5";
    QTest::newRow("0x hex") << "0x10";
    QTest::newRow("$ hex") << "$10";
    QTest::newRow("sign only") << "-";
    QTest::newRow("two signs") << "+-5";
    QTest::newRow("decimal point") << "5.0";
    QTest::newRow("exponent") << "1e3";
    QTest::newRow("layout text of a list") << "cbb_DsType01";
    QTest::newRow("2147483648") << "2147483648";
    QTest::newRow("-2147483649") << "-2147483649";
    QTest::newRow("far beyond 64 bits") << "99999999999999999999999";
    QTest::newRow("full-width digits") << QString::fromUtf8("１２");
    QTest::newRow("Arabic-Indic digit") << QString::fromUtf8("٣");
}

void TestDevice::strToIntRejects() {
    QFETCH(QString, text);

    // try/catch rather than a throw check, so the message can be compared too; it quotes the input
    // exactly as given.
    try {
        const qint32 value = StrToInt(text);
        QFAIL(qPrintable(QStringLiteral("accepted as %1").arg(value)));
    } catch (const EConvertError &error) {
        QCOMPARE(error.text(), QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
}

QTEST_GUILESS_MAIN(TestDevice)
#include "tst_core_device.moc"
