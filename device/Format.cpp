/*
 * Converts between logger register values and display text. It builds clock and SMS-centre text
 * from register words, picture paths from status codes and a two-decimal number text, as well as
 * the register words and command pieces that a write sends. Each function stands alone, with no
 * shared state.
 */
#include "device/Format.h"

#include "app/StrToInt.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quorvel {

namespace {
// Upper-case hex padded to digits: hex(5, 2) gives "05"; a wider value keeps all of its digits.
QString hex(int value, int digits) {
    return QString::number(value, 16).rightJustified(digits, u'0').toUpper();
}
} // namespace

QString dateText(int reg8, int reg9, int reg10) {
    // For example reg8 0x2403, reg9 0x1514, reg10 0x3059 give "2024-03-15 14:30:59".
    return QStringLiteral("20%1-%2-%3 %4:%5:%6")
        .arg(hex(reg8 >> 8 & 0xFF, 2), hex(reg8 & 0xFF, 2), hex(reg9 >> 8 & 0xFF, 2),
             hex(reg9 & 0xFF, 2), hex(reg10 >> 8 & 0xFF, 2), hex(reg10 & 0xFF, 2));
}

QString smsCentreText(int reg104, int reg105, int reg106) {
    // The shift drops the filler nibble: reg106 0x901F contributes "901". packSmsCentre puts the
    // nibble back.
    return QStringLiteral("86") + hex(reg104 & 0xFFFF, 4) + hex(reg105 & 0xFFFF, 4) +
           hex((reg106 & 0xFFFF) >> 4, 3);
}

QString roamingPicture(int netStat) {
    // Only status 5 picks the roaming picture; every other value shows the plain one.
    return netStat == 5 ? QStringLiteral("img/roaming01.png") : QStringLiteral("img/roaming00.png");
}

QString gprsPicture(int gprsStat) {
    return gprsStat == 1 || gprsStat == 5 ? QStringLiteral("img/G01.png")
                                          : QStringLiteral("img/G02.png");
}

// Scales 0..31 to a percentage in steps of 20: signal 10 is 32.3%, band 2, "img/signal02.png".
// Values outside 0..31, such as 99, give band 0.
QString signalPicture(int signal) {
    int band = 0;
    if (signal >= 0 && signal <= 31) {
        const double p = signal * 100.0 / 31.0;
        if (p <= 0)
            band = 0;
        else if (p <= 20)
            band = 1;
        else if (p <= 40)
            band = 2;
        else if (p <= 60)
            band = 3;
        else if (p <= 80)
            band = 4;
        else
            band = 5;
    }
    return QStringLiteral("img/signal%1.png").arg(band, 2, 10, QChar(u'0'));
}

QString formatFixed2(double value, QChar decimalPoint) {
    if (!std::isfinite(value))
        return QString::number(value);
    // Round the decimal text of the value (15 significant digits, all a double holds), halves
    // away from zero, so that 2.675 (stored a hair below) rounds the way it reads, while
    // 0.124999999995 still rounds down; digit arithmetic cannot overflow.
    char buf[40];
    // Example 2.675: the text is 2.67500000000000e+00, exponent 0, digits "267500000000000", keep
    // 3, cents "267"; the next digit 5 rounds it to "268", padded to "0268", giving "02.68".
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    const char *e = std::strchr(buf, 'e');
    const int exponent = std::atoi(e + 1);
    QByteArray digits; // 15 digits, the first of weight 10^exponent
    for (const char *p = buf; p < e; ++p)
        if (*p >= '0' && *p <= '9')
            digits.append(*p);
    // Digits of weight 10^-2 and above make the hundredths count; the next decides rounding.
    const int keep = exponent + 3;
    // When keep is 0 or less the value is below the cent. 0.005 (keep 0) still rounds up to "1"
    // through digits[0]; 0.0001 (keep -1) stays "0".
    QByteArray cents = keep <= 0 ? QByteArray("0") : digits.left(keep);
    if (keep > digits.size())
        cents.append(QByteArray(keep - digits.size(), '0'));
    if (keep >= 0 && keep < digits.size() && digits[keep] >= '5') {
        qsizetype i = cents.size() - 1;
        // The carry runs through trailing nines: 9.999 gives cents "999", which become "000" with
        // a "1" in front, giving "10.00".
        for (; i >= 0 && cents[i] == '9'; --i)
            cents[i] = '0';
        if (i < 0)
            cents.prepend('1');
        else
            ++cents[i];
    }
    // A value that rounds to zero loses its sign: -0.001 prints "00.00", not "-00.00".
    const bool negative = value < 0 && cents.count('0') != cents.size();
    if (cents.size() < 4)
        cents = cents.rightJustified(4, '0');
    const QString text = QString::fromLatin1(cents);
    return (negative ? QStringLiteral("-") : QString()) + text.left(text.size() - 2) +
           decimalPoint + text.right(2);
}

// Each decimal digit is packed as a hex nibble: "8612345678901" gives 0x1234, 0x5678 and 0x901F.
std::array<int, 3> packSmsCentre(const QString &text) {
    int d[11];
    for (int k = 0; k < 11; ++k)
        d[k] = StrToInt(text.mid(2 + k, 1));
    return {d[0] * 4096 + d[1] * 256 + d[2] * 16 + d[3],
            d[4] * 4096 + d[5] * 256 + d[6] * 16 + d[7],
            d[8] * 4096 + d[9] * 256 + d[10] * 16 + 15};
}

std::array<QByteArray, 4> setpPieces(int firstReg, const QByteArray &text) {
    // For example 30 and "123" give "$SETP=", "30", "," and "123.\r".
    return {QByteArray("$SETP="), QByteArray::number(firstReg), QByteArray(","),
            text + QByteArray(".\r")};
}

} // namespace quorvel
