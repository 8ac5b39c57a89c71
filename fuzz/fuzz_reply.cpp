// One received chunk through the receive path: answer-line reader, register-reply test,
// the decoder that ReadKind picks, then every text the window builds from the record.
// Input: byte 0 chooses ReadKind, the rest is the chunk.

#include "Checks.h"

#include "device/Format.h"
#include "device/Quorvel.h"
#include "dialogs/AnswerLine.h"
#include "link/Gbk.h"
#include "protocol/Frames.h"

#include <QByteArrayView>

#include <array>
#include <string>

using fuzzcheck::ExactBuffer;

namespace {

// Address given to the reply test and the router; a chunk counts as a reply only when its byte 0
// equals this value.
constexpr std::uint8_t kDevAddr = 255;
// Expected value of the byte-count field (byte 2) for a full system block; holdsBlock compares
// against it, and the sensor constant below plays the same role.
constexpr int kSystemBytes = 2 * quorvel::kSystemCount; // byte count of a system reply
constexpr int kSensorBytes = 2 * quorvel::kSensorCount;
constexpr int kHeaderBytes = 3; // address, function, byte count
// Only the length of the CRC trailer counts in these tests; no CRC value is computed in this file.
constexpr int kCrcBytes = 2;

// 0 -> system read, 1 -> sensor read, 2 -> the byte itself, which is never 0 or 100.
std::int32_t readKindFrom(std::uint8_t b) {
    // b % 3 spreads the 256 byte values over three kinds; in the last case b leaves remainder 2,
    // so it cannot be 0 or 100 (which leaves 1). For example, b = 5 gives ReadKind 5, which routes
    // nowhere.
    switch (b % 3) {
    case 0:
        return 0;
    case 1:
        return 100;
    default:
        return b;
    }
}

// Register r of a block starting at register s: bytes 3+2(r-s) high, 4+2(r-s) low.
int regOf(const ExactBuffer &c, int blockStart, int r) {
    // Offsets count from the block's first register, not register 0: with blockStart 100 and r
    // 108, the high byte sits at 3 + 16 = 19.
    const std::size_t pos = kHeaderBytes + 2 * std::size_t(r - blockStart);
    // The reference reader refuses to step past the chunk, so a table entry beyond the received
    // block fails here instead of reading outside the buffer.
    FUZZ_CHECK(pos + 1 < c.size, "reference read inside the chunk");
    return c.at(pos) << 8 | c.at(pos + 1);
}

// Text field: low byte then high byte of each register, up to the first zero byte.
std::string textOf(const ExactBuffer &c, int blockStart, int firstReg, int regCount) {
    std::string raw;
    for (int k = 0; k < regCount; ++k) {
        const int v = regOf(c, blockStart, firstReg + k);
        // The low byte comes first, so register 0x4241 yields "AB".
        raw.push_back(char(v & 0xFF));
        raw.push_back(char(v >> 8));
    }
    // find returns npos when no zero byte occurs, so substr then keeps all 2 * regCount bytes.
    return raw.substr(0, raw.find('\0'));
}

// Binds a 32-bit record member to the register whose raw value the decoder should copy into it.
struct IntField {
    std::int32_t TQuorvelPAR::*field;
    int reg;
};
// A text member spread over regs registers starting at reg, so at most 2 * regs bytes.
struct TextField {
    QByteArray TQuorvelPAR::*field;
    int reg;
    int regs;
};
// A double member that should equal the raw register count multiplied by perCount.
struct ScaledField {
    double TQuorvelPAR::*field;
    int reg;
    double perCount;
};

// Register numbers here are offsets that regOf measures from quorvel::kSystemFirst; the sentinel
// writes -1000 - reg into each member.
constexpr IntField kSystemInts[] = {
    {&TQuorvelPAR::EquAddr, 0},
    {&TQuorvelPAR::EquId, 1},
    {&TQuorvelPAR::Reg2, 2},
    {&TQuorvelPAR::Reg3, 3},
    {&TQuorvelPAR::Reg4, 4},
    {&TQuorvelPAR::Inte, 7},
    {&TQuorvelPAR::ClockYearMonth, 8},
    {&TQuorvelPAR::ClockDayHour, 9},
    {&TQuorvelPAR::ClockMinSec, 10},
    {&TQuorvelPAR::Time1, 11},
    {&TQuorvelPAR::Time2, 12},
    {&TQuorvelPAR::Reg13, 13},
    {&TQuorvelPAR::RM, 14},
    {&TQuorvelPAR::DataPro, 15},
    {&TQuorvelPAR::Reg16, 16},
    {&TQuorvelPAR::Reg17, 17},
    {&TQuorvelPAR::Reg18, 18},
    {&TQuorvelPAR::HWVer, 27},
    {&TQuorvelPAR::SFVer, 28},
    {&TQuorvelPAR::Reg64, 64},
    {&TQuorvelPAR::Ghost, 65},
    {&TQuorvelPAR::SmsType, 66},
    {&TQuorvelPAR::NetStat, 96},
    {&TQuorvelPAR::GprsStat, 97},
    {&TQuorvelPAR::Signal, 98},
    {&TQuorvelPAR::Reg99, 99},
    {&TQuorvelPAR::Reg100, 100},
};

// Each span gives up to 2 * regs bytes, e.g. Company at 19 over 8 registers gives up to 16;
// checkSystem rebuilds each one with textOf.
constexpr TextField kSystemTexts[] = {
    {&TQuorvelPAR::Company, 19, 8}, {&TQuorvelPAR::SETPH1, 40, 6}, {&TQuorvelPAR::SETPH2, 46, 6},
    {&TQuorvelPAR::SETPH3, 52, 6},  {&TQuorvelPAR::SETPH4, 58, 6}, {&TQuorvelPAR::SEVPH1, 68, 6},
    {&TQuorvelPAR::SEVPH2, 74, 6},  {&TQuorvelPAR::SEVPH3, 80, 6}, {&TQuorvelPAR::SEVPH4, 86, 6},
};

// Worked value: a raw 650 on register 108 should give BatVolt 650 * 19.3359 = 12568.335, which the
// panel check divides by 1000.
constexpr ScaledField kSensorScaled[] = {
    {&TQuorvelPAR::BatVolt, 108, 19.3359},
    {&TQuorvelPAR::SolarVolt, 109, 19.3359},
    {&TQuorvelPAR::PowerCur, 110, 3.5156},
    {&TQuorvelPAR::ChargeCur, 111, 0.5859},
};

constexpr IntField kSensorInts[] = {
    {&TQuorvelPAR::BoardTemp, 112}, {&TQuorvelPAR::VRef1, 121},   {&TQuorvelPAR::VRef2, 122},
    {&TQuorvelPAR::VRef3, 123},     {&TQuorvelPAR::DsCount, 164},
};

constexpr int kRegRcdNum = 117; // pair, high register first
constexpr int kRegPuls = 119;
// ADC covers registers 127..142 and DS covers 143..158, sixteen each; DsType then takes the four
// registers from 159.
constexpr int kRegAdc = 127;
constexpr int kRegDs = 143;
constexpr int kRegDsType = 159;
constexpr int kRegSmsc = 104;
constexpr int kRegUseSmsc = 107;

// Values no decoder produces, so that any partial write shows.
TQuorvelPAR sentinelRecord() {
    // Every field that either decoder is checked on is overwritten, so sameSystem and sameSensor
    // can tell a field the decoder wrote from one it left alone.
    TQuorvelPAR p;
    for (const auto &f : kSystemInts)
        p.*f.field = -1000 - f.reg;
    for (const auto &f : kSystemTexts)
        p.*f.field = QByteArray("untouched");
    p.SMSC = QByteArray("untouched");
    // UseSMSC starts true, so a decode that writes it from a zero register 107 changes it visibly.
    p.UseSMSC = true;
    for (const auto &f : kSensorScaled)
        p.*f.field = -0.25 - f.reg;
    for (const auto &f : kSensorInts)
        p.*f.field = -1000 - f.reg;
    p.RcdNum = p.Puls = -77;
    p.ADC.fill(-3);
    p.DS.fill(-4);
    p.DsType.fill(-5);
    return p;
}

// Compares exactly the members the system decoder is checked to write, including SMSC and UseSMSC,
// which have no table entry.
bool sameSystem(const TQuorvelPAR &a, const TQuorvelPAR &b) {
    for (const auto &f : kSystemInts)
        if (a.*f.field != b.*f.field)
            return false;
    for (const auto &f : kSystemTexts)
        if (a.*f.field != b.*f.field)
            return false;
    return a.SMSC == b.SMSC && a.UseSMSC == b.UseSMSC;
}

bool sameSensor(const TQuorvelPAR &a, const TQuorvelPAR &b) {
    // Doubles are compared by their bits, so a NaN matches an identical NaN, which == would
    // reject.
    for (const auto &f : kSensorScaled)
        if (std::memcmp(&(a.*f.field), &(b.*f.field), sizeof(double)) != 0)
            return false;
    for (const auto &f : kSensorInts)
        if (a.*f.field != b.*f.field)
            return false;
    return a.RcdNum == b.RcdNum && a.Puls == b.Puls && a.ADC == b.ADC && a.DS == b.DS &&
           a.DsType == b.DsType;
}

// The block is held when the chunk has the header, byteCount data bytes and two CRC bytes, and
// byte 2 names exactly byteCount; address, function code and trailing bytes play no part.
bool holdsBlock(const ExactBuffer &c, int byteCount) {
    return c.size >= std::size_t(kHeaderBytes + byteCount + kCrcBytes) && c.at(2) == byteCount;
}

QString hex2(int byte) {
    // Two hex digits and the terminator; the mask keeps only the low byte, so 0x1311 gives "11".
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02X", byte & 0xFF);
    return QString::fromLatin1(buf);
}

// What the window shows for a text field: GBK text, one character per byte at most, no NUL.
void checkShownText(const QByteArray &bytes) {
    const QString shown = fromGbk(bytes);
    FUZZ_CHECK(shown.size() <= bytes.size(), "fromGbk: no more characters than bytes");
    FUZZ_CHECK(!shown.contains(QChar(u'\0')), "fromGbk: no NUL character");
    bool ascii = true;
    for (char ch : bytes)
        ascii = ascii && static_cast<std::uint8_t>(ch) < 0x80;
    // Only an all-ASCII text has a known rendering of one character per byte; other bytes are held
    // only to the size and NUL rules above.
    if (ascii)
        FUZZ_CHECK(shown == QString::fromLatin1(bytes), "fromGbk: ASCII unchanged");
}

// Bands of six values from 1 to 24, and seven from 25 to 31, map to pictures 1 to 5; 0, negatives
// and anything above 31 fall to picture 0, so Signal 99 gives img/signal00.png.
void checkSignalPicture(int v) {
    int band = 0;
    if (v >= 1 && v <= 6)
        band = 1;
    else if (v >= 7 && v <= 12)
        band = 2;
    else if (v >= 13 && v <= 18)
        band = 3;
    else if (v >= 19 && v <= 24)
        band = 4;
    else if (v >= 25 && v <= 31)
        band = 5;
    const QString expected = QStringLiteral("img/signal0%1.png").arg(band);
    FUZZ_CHECK(quorvel::signalPicture(v) == expected, "signalPicture band");
}

void checkSystem(const ExactBuffer &c, const TQuorvelPAR &p) {
    constexpr int s = quorvel::kSystemFirst;
    for (const auto &f : kSystemInts)
        FUZZ_CHECK(p.*f.field == regOf(c, s, f.reg), "system register value");
    for (const auto &f : kSystemTexts) {
        const QByteArray &text = p.*f.field;
        FUZZ_CHECK(text.size() <= 2 * f.regs, "text field at most 2N bytes");
        FUZZ_CHECK(!text.contains('\0'), "text field without zero byte");
        FUZZ_CHECK(text.toStdString() == textOf(c, s, f.reg, f.regs), "text field bytes");
        checkShownText(text);
    }
    const int r104 = regOf(c, s, kRegSmsc), r105 = regOf(c, s, kRegSmsc + 1),
              r106 = regOf(c, s, kRegSmsc + 2);
    // Any nonzero value in register 107 counts as true.
    FUZZ_CHECK(p.UseSMSC == (regOf(c, s, kRegUseSmsc) != 0), "UseSMSC");
    // "86" plus 4 + 4 + 3 hex digits and the terminator fit in 16, since r106 >> 4 is at most
    // 0xFFF.
    char smsc[16];
    // Worked example: 0x1380, 0x0100 and 0x5000 give "86", "1380", "0100", "500", which is
    // 8613800100500; the shift drops the low nibble of register 106.
    std::snprintf(smsc, sizeof smsc, "86%04X%04X%03X", r104, r105, r106 >> 4);
    const QString smscText = quorvel::smsCentreText(r104, r105, r106);
    FUZZ_CHECK(smscText.size() == 13, "smsCentreText is 13 characters");
    FUZZ_CHECK(smscText == QString::fromLatin1(smsc), "smsCentreText digits");
    FUZZ_CHECK(p.SMSC == QByteArray(smsc), "SMSC field");

    // Each clock register gives two two-digit fields: 0x1311, 0x1513 and 0x1500 show as 2013-11-15
    // 13:15:00. The digits are hex, so bytes that are not BCD show letters instead of being
    // refused.
    const QString date = quorvel::dateText(p.ClockYearMonth, p.ClockDayHour, p.ClockMinSec);
    const QString expected = QStringLiteral("20") + hex2(p.ClockYearMonth >> 8) + u'-' +
                             hex2(p.ClockYearMonth) + u'-' + hex2(p.ClockDayHour >> 8) + u' ' +
                             hex2(p.ClockDayHour) + u':' + hex2(p.ClockMinSec >> 8) + u':' +
                             hex2(p.ClockMinSec);
    FUZZ_CHECK(date == expected, "dateText");

    // Only NetStat 5 shows the roaming picture; the GPRS check shows G01 for statuses 1 and 5 and
    // G02 for every other value.
    FUZZ_CHECK(quorvel::roamingPicture(p.NetStat) == (p.NetStat == 5
                                                          ? QStringLiteral("img/roaming01.png")
                                                          : QStringLiteral("img/roaming00.png")),
               "roamingPicture");
    FUZZ_CHECK(quorvel::gprsPicture(p.GprsStat) == (p.GprsStat == 1 || p.GprsStat == 5
                                                        ? QStringLiteral("img/G01.png")
                                                        : QStringLiteral("img/G02.png")),
               "gprsPicture");
    checkSignalPicture(p.Signal);
}

void checkSensor(const ExactBuffer &c, const TQuorvelPAR &p) {
    constexpr int s = quorvel::kSensorFirst;
    // The values are compared with ==, so the decoder has to compute the same raw * perCount
    // product bit for bit.
    for (const auto &f : kSensorScaled) {
        const double expected = regOf(c, s, f.reg) * f.perCount;
        FUZZ_CHECK(p.*f.field == expected, "scaled sensor value");
    }
    for (const auto &f : kSensorInts)
        FUZZ_CHECK(p.*f.field == regOf(c, s, f.reg), "sensor register value");
    // Two registers form a signed 32-bit value, high register first: 0x8000 then 0x0000 gives
    // -2147483648.
    const auto pair = [&](int high) {
        return std::int32_t(std::uint32_t(regOf(c, s, high)) << 16 |
                            std::uint32_t(regOf(c, s, high + 1)));
    };
    FUZZ_CHECK(p.RcdNum == pair(kRegRcdNum), "RcdNum pair");
    FUZZ_CHECK(p.Puls == pair(kRegPuls), "Puls pair");
    // The sixteen ADC channels and sixteen digital sensors are checked register by register.
    for (int k = 0; k < 16; ++k) {
        FUZZ_CHECK(p.ADC[k] == regOf(c, s, kRegAdc + k), "ADC channel");
        FUZZ_CHECK(p.DS[k] == regOf(c, s, kRegDs + k), "digital sensor");
    }
    for (int k = 0; k < 4; ++k)
        FUZZ_CHECK(p.DsType[k] == regOf(c, s, kRegDsType + k), "sensor type");

    // Status panels: volts from millivolts, the currents and the temperature as they are.
    fuzzcheck::checkFixed2(p.BatVolt / 1000);
    fuzzcheck::checkFixed2(p.SolarVolt / 1000);
    fuzzcheck::checkFixed2(p.PowerCur);
    fuzzcheck::checkFixed2(p.ChargeCur);
    fuzzcheck::checkFixed2(p.BoardTemp);
    // QString::number followed by toInt has to return the same value across the whole signed
    // range, negatives included.
    for (std::int32_t v : {p.RcdNum, p.Puls})
        FUZZ_CHECK(QString::number(v).toInt() == v, "signed decimal round trip");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // Byte 0 picks the kind, so at least one chunk byte has to follow it.
    if (size < 2)
        return 0;
    const std::int32_t readKind = readKindFrom(data[0]);
    // The chunk is capped at fuzzcheck::kMaxChunk bytes; input beyond that is ignored.
    const ExactBuffer c(data + 1, std::min(size - 1, fuzzcheck::kMaxChunk));
    const QByteArrayView chunk(c.bytes.get(), qsizetype(c.size));

    // The receive handler reads answer lines first, from every chunk.
    const quorvel::AnswerLine line = quorvel::readAnswerLine(chunk);
    (void)fromGbk(line.value);

    // The reference test needs the three header bytes, the device address, the read function code,
    // and enough bytes for the byte count plus header and CRC. Longer chunks still qualify, e.g. a
    // reply followed by an answer line.
    const bool reply = c.size >= 3 && c.at(0) == kDevAddr && c.at(1) == frames::kFnRead &&
                       c.size >= std::size_t(c.at(2)) + kHeaderBytes + kCrcBytes;
    FUZZ_CHECK(frames::isRegisterReply(chunk, kDevAddr) == reply, "register-reply test");
    // Byte 0 exists because size >= 2 leaves at least one chunk byte; with the chunk's own address
    // the address test cannot fail, so only the function code and length remain.
    const std::uint8_t own = c.at(0);
    FUZZ_CHECK(frames::isRegisterReply(chunk, own) ==
                   (c.size >= 3 && c.at(1) == frames::kFnRead &&
                    c.size >= std::size_t(c.at(2)) + kHeaderBytes + kCrcBytes),
               "register-reply test with the chunk's own address");

    // Only a reply with ReadKind 0 or 100 routes to a decoder; every other case, including the
    // kinds readKindFrom makes from remainder 2, expects None.
    const frames::Route route = frames::routeReply(chunk, kDevAddr, readKind);
    frames::Route expected = frames::Route::None;
    if (reply && readKind == 0)
        expected = frames::Route::SystemBlock;
    else if (reply && readKind == 100)
        expected = frames::Route::SensorBlock;
    FUZZ_CHECK(route == expected, "routing by ReadKind");

    // Decoders see every chunk here, not only routed ones: they must refuse or read in bounds.
    const TQuorvelPAR before = sentinelRecord();
    // Both decoders start from the same sentinel record, so each one's effect is measured against
    // identical values.
    TQuorvelPAR sys = before;
    const bool sysOk = quorvel::decodeSystemBlock(chunk, sys);
    // Acceptance has to match holdsBlock exactly: a sensor-sized block, or one a byte short, is
    // refused even when the address and function code are right.
    FUZZ_CHECK(sysOk == holdsBlock(c, kSystemBytes), "system decoder accepts exactly its block");
    FUZZ_CHECK(sameSensor(sys, before), "system decoder leaves sensor fields");
    // An accepted block is read back field by field; a refused one has to leave every system field
    // at its sentinel.
    if (sysOk)
        checkSystem(c, sys);
    else
        FUZZ_CHECK(sameSystem(sys, before), "refused system reply leaves the record");

    TQuorvelPAR sen = before;
    const bool senOk = quorvel::decodeSensorBlock(chunk, sen);
    FUZZ_CHECK(senOk == holdsBlock(c, kSensorBytes), "sensor decoder accepts exactly its block");
    FUZZ_CHECK(sameSystem(sen, before), "sensor decoder leaves system fields");
    if (senOk)
        checkSensor(c, sen);
    else
        FUZZ_CHECK(sameSensor(sen, before), "refused sensor reply leaves the record");

    // The routed decode into one record, as the window does it: the other block's fields stay.
    TQuorvelPAR shown = before;
    // The routed decode has to repeat the standalone result above and leave the other block's
    // sentinels in place.
    if (route == frames::Route::SystemBlock) {
        FUZZ_CHECK(quorvel::decodeSystemBlock(chunk, shown) == sysOk, "routed system decode");
        FUZZ_CHECK(sameSystem(shown, sys) && sameSensor(shown, before), "routed system record");
    } else if (route == frames::Route::SensorBlock) {
        FUZZ_CHECK(quorvel::decodeSensorBlock(chunk, shown) == senOk, "routed sensor decode");
        FUZZ_CHECK(sameSensor(shown, sen) && sameSystem(shown, before), "routed sensor record");
    }
    return 0;
}
