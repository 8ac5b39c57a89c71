/*
 * Decodes the logger's function-3 replies into TQuorvelPAR and checks a typed SMS centre number.
 * Each block decoder first checks that the reply holds exactly its block, then copies registers
 * one by one, reads text through textField and scales sensor counts. A refused reply leaves the
 * target untouched. DevPar is the program-wide instance the header declares.
 */
#include "device/Quorvel.h"

#include "protocol/Frames.h"

#include <QCoreApplication>

TQuorvelPAR DevPar;

namespace quorvel {

using frames::regAt;

// Each register yields two bytes, low byte first, so a register of 0x4241 gives 0x41 then 0x42; a
// field that is all zeros comes back empty.
QByteArray textField(QByteArrayView frame, int blockStart, int firstReg, int regCount) {
    QByteArray text;
    text.reserve(2 * regCount);
    for (int k = 0; k < regCount; ++k) {
        const int v = regAt(frame, blockStart, firstReg + k);
        text.append(static_cast<char>(v & 0xFF));
        text.append(static_cast<char>(v >> 8));
    }
    const qsizetype zero = text.indexOf('\0');
    if (zero >= 0)
        text.truncate(zero);
    return text;
}

namespace {

// Byte 2 of a reply is its data byte count and must be two per register; the frame must also reach
// past the three header bytes and two trailing bytes. For the system block that is 240 data bytes
// and 245 in all.
bool holdsWholeBlock(QByteArrayView frame, int regCount) {
    return frame.size() >= 3 + 2 * regCount + 2 &&
           static_cast<std::uint8_t>(frame[2]) == 2 * regCount;
}

// Registers 117/118 and 119/120: high half first, taken modulo 2^32 as signed.
std::int32_t registerPair(QByteArrayView frame, int blockStart, int firstReg) {
    // Example: a high register of 0xFFFF and a low one of 0xFFFE give 0xFFFFFFFE, returned as -2.
    const std::uint32_t v = (static_cast<std::uint32_t>(regAt(frame, blockStart, firstReg)) << 16) |
                            static_cast<std::uint32_t>(regAt(frame, blockStart, firstReg + 1));
    return static_cast<std::int32_t>(v);
}

} // namespace

bool decodeSystemBlock(QByteArrayView frame, TQuorvelPAR &par) {
    if (!holdsWholeBlock(frame, kSystemCount))
        return false;
    const auto reg = [&](int r) { return regAt(frame, kSystemFirst, r); };
    const auto text = [&](int r, int n) { return textField(frame, kSystemFirst, r, n); };
    par.EquAddr = reg(0);
    par.EquId = reg(1);
    par.Reg2 = reg(2);
    par.Reg3 = reg(3);
    par.Reg4 = reg(4);
    par.Inte = reg(7);
    par.ClockYearMonth = reg(8);
    par.ClockDayHour = reg(9);
    par.ClockMinSec = reg(10);
    par.Time1 = reg(11);
    par.Time2 = reg(12);
    par.Reg13 = reg(13);
    par.RM = reg(14);
    par.DataPro = reg(15);
    par.Reg16 = reg(16);
    par.Reg17 = reg(17);
    par.Reg18 = reg(18);
    par.Company = text(kRegCompany, kCompanyRegs);
    par.HWVer = reg(27);
    par.SFVer = reg(28);
    par.SETPH1 = text(kRegSETPH[0], kPhoneRegs);
    par.SETPH2 = text(kRegSETPH[1], kPhoneRegs);
    par.SETPH3 = text(kRegSETPH[2], kPhoneRegs);
    par.SETPH4 = text(kRegSETPH[3], kPhoneRegs);
    par.Reg64 = reg(64);
    par.Ghost = reg(65);
    par.SmsType = reg(66);
    par.SEVPH1 = text(kRegSEVPH[0], kPhoneRegs);
    par.SEVPH2 = text(kRegSEVPH[1], kPhoneRegs);
    par.SEVPH3 = text(kRegSEVPH[2], kPhoneRegs);
    par.SEVPH4 = text(kRegSEVPH[3], kPhoneRegs);
    par.NetStat = reg(96);
    par.GprsStat = reg(97);
    par.Signal = reg(98);
    par.Reg99 = reg(99);
    par.Reg100 = reg(100);
    // Each register's hex digits are the number's digits. Registers 0x1380, 0x0100 and 0x5000 give
    // "86" + "1380" + "0100" + "500", which is 8613800100500. The low nibble of register 106 is
    // dropped, and rightJustified keeps the leading zeros.
    par.SMSC = QByteArray("86") + QByteArray::number(reg(104), 16).rightJustified(4, '0').toUpper() +
               QByteArray::number(reg(105), 16).rightJustified(4, '0').toUpper() +
               QByteArray::number(reg(106) >> 4, 16).rightJustified(3, '0').toUpper();
    par.UseSMSC = reg(107) != 0;
    return true;
}

bool decodeSensorBlock(QByteArrayView frame, TQuorvelPAR &par) {
    if (!holdsWholeBlock(frame, kSensorCount))
        return false;
    const auto reg = [&](int r) { return regAt(frame, kSensorFirst, r); };
    // Counts times the per-count factor, in millivolts or milliamperes: 200 battery counts give
    // 3867.18.
    par.BatVolt = reg(108) * kVoltPerCount;
    par.SolarVolt = reg(109) * kVoltPerCount;
    par.PowerCur = reg(110) * kPowerCurPerCount;
    par.ChargeCur = reg(111) * kChargeCurPerCount;
    par.BoardTemp = reg(112);
    par.RcdNum = registerPair(frame, kSensorFirst, 117);
    par.Puls = registerPair(frame, kSensorFirst, 119);
    par.VRef1 = reg(121);
    par.VRef2 = reg(122);
    par.VRef3 = reg(123);
    for (int k = 0; k < 16; ++k) {
        par.ADC[k] = reg(127 + k);
        par.DS[k] = reg(143 + k);
    }
    for (int k = 0; k < 4; ++k)
        par.DsType[k] = reg(159 + k);
    par.DsCount = reg(164);
    return true;
}

QString normalizeSmsCentre(const QString &typed, QString *error) {
    // Registers 104..106 hold eleven digits after a country code that is always 86.
    constexpr qsizetype kNationalDigits = 11;
    QString digits;
    bool plusSeen = false;
    bool valid = true;
    // Blanks are skipped wherever they are, and one "+" is allowed only before the first digit.
    // Any other character ends the scan as invalid, so "+86 138 0010 0500" becomes
    // "8613800100500".
    for (const QChar c : typed) {
        if (c.isSpace())
            continue;
        if (c == u'+' && digits.isEmpty() && !plusSeen) {
            plusSeen = true;
            continue;
        }
        if (c < u'0' || c > u'9') {
            valid = false;
            break;
        }
        digits += c;
    }
    // Only thirteen digits starting with 86 pass. Eleven valid digits get the missing-country-code
    // message, and any other failure gets the general one.
    if (valid && digits.size() == 2 + kNationalDigits && digits.startsWith(QLatin1String("86")))
        return digits;
    if (error) {
        const bool national = valid && digits.size() == kNationalDigits;
        *error = national
                     ? QCoreApplication::translate(
                           "quorvel", "短信中心号码“%1”缺少国家代码，请写成 +86 加 11 位号码，"
                                      "例如 +8613800100500。")
                           .arg(typed)
                     : QCoreApplication::translate("quorvel",
                                                   "短信中心号码“%1”无效，应为 +86 加 11 位号码，"
                                                   "例如 +8613800100500。")
                           .arg(typed);
    }
    return QString();
}

} // namespace quorvel
