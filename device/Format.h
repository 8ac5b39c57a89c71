#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <array>

namespace quorvel {

// "20YY-MM-DD hh:mm:ss" from the BCD clock registers 8, 9, 10; each byte as two upper-case
// hex digits, so a byte that is not BCD shows its hex digits.
QString dateText(int reg8, int reg9, int reg10);

// "86" + reg104 (4 hex) + reg105 (4 hex) + reg106 >> 4 (3 hex): always 13 characters.
QString smsCentreText(int reg104, int reg105, int reg106);

// Status pictures, relative to AppPath.
QString roamingPicture(int netStat);
QString gprsPicture(int gprsStat);
QString signalPicture(int signal);

// The "00.00" pattern: at least two integer digits, all further ones, two decimals rounded
// half away from zero, decimalPoint as the separator.
QString formatFixed2(double value, QChar decimalPoint);

// Registers 104, 105, 106 from the shown SMS-centre text "86" + 11 digits: characters 3..13
// one by one through StrToInt (throws EConvertError), filler nibble 0xF at the end.
std::array<int, 3> packSmsCentre(const QString &text);

// "$SETP=<reg>,<text>.\r" as the four pieces that go out one after the other.
std::array<QByteArray, 4> setpPieces(int firstReg, const QByteArray &text);

} // namespace quorvel
