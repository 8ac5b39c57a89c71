#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <cstdint>

// The decoded image of the last system-block and sensor-block replies.
struct TQuorvelPAR {
    // system block, registers 0..119
    std::int32_t EquAddr = 0;
    std::int32_t EquId = 0;
    std::int32_t Reg2 = 0;
    std::int32_t Reg3 = 0;
    std::int32_t Reg4 = 0;
    std::int32_t Inte = 0;
    std::int32_t ClockYearMonth = 0;
    std::int32_t ClockDayHour = 0;
    std::int32_t ClockMinSec = 0;
    std::int32_t Time1 = 0;
    std::int32_t Time2 = 0;
    std::int32_t Reg13 = 0;
    std::int32_t RM = 0;
    std::int32_t DataPro = 0;
    std::int32_t Reg16 = 0;
    std::int32_t Reg17 = 0;
    std::int32_t Reg18 = 0;
    QByteArray Company;
    std::int32_t HWVer = 0;
    std::int32_t SFVer = 0;
    QByteArray SETPH1;
    QByteArray SETPH2;
    QByteArray SETPH3;
    QByteArray SETPH4;
    std::int32_t Reg64 = 0;
    std::int32_t Ghost = 0;
    std::int32_t SmsType = 0;
    QByteArray SEVPH1;
    QByteArray SEVPH2;
    QByteArray SEVPH3;
    QByteArray SEVPH4;
    std::int32_t NetStat = 0;
    std::int32_t GprsStat = 0;
    std::int32_t Signal = 0;
    std::int32_t Reg99 = 0;
    std::int32_t Reg100 = 0;
    QByteArray SMSC;
    bool UseSMSC = false;
    // sensor block, registers 100..169
    double BatVolt = 0;
    double SolarVolt = 0;
    double PowerCur = 0;
    double ChargeCur = 0;
    std::int32_t BoardTemp = 0;
    std::int32_t RcdNum = 0;
    std::int32_t Puls = 0;
    std::int32_t VRef1 = 0;
    std::int32_t VRef2 = 0;
    std::int32_t VRef3 = 0;
    std::array<std::int32_t, 16> ADC{};
    std::array<std::int32_t, 16> DS{};
    std::array<std::int32_t, 4> DsType{};
    std::int32_t DsCount = 0;
};

extern TQuorvelPAR DevPar;

namespace quorvel {

constexpr int kSystemFirst = 0;
constexpr int kSystemCount = 120;
constexpr int kSensorFirst = 100;
constexpr int kSensorCount = 70;

// Scale factors of the sensor block: millivolts / milliamperes per count.
constexpr double kVoltPerCount = 19.3359;
constexpr double kPowerCurPerCount = 3.5156;
constexpr double kChargeCurPerCount = 0.5859;

// First registers of the eight phone-number text fields (6 registers each), and of the
// manufacturer text (8 registers).
constexpr int kRegCompany = 19;
constexpr int kCompanyRegs = 8;
constexpr int kPhoneRegs = 6;
constexpr std::array<int, 4> kRegSETPH = {40, 46, 52, 58};
constexpr std::array<int, 4> kRegSEVPH = {68, 74, 80, 86};

// A text field: low byte then high byte of each register, cut before the first zero byte;
// never reads past the field's last register.
QByteArray textField(QByteArrayView frame, int blockStart, int firstReg, int regCount);

// Fill the system/sensor fields of par from a function-3 reply. A reply whose byte count is
// not exactly that of the block (a short reply, or the other block's reply arriving late)
// is refused: par is left untouched and false returned.
bool decodeSystemBlock(QByteArrayView frame, TQuorvelPAR &par);
bool decodeSensorBlock(QByteArrayView frame, TQuorvelPAR &par);

// The SMS centre as the logger can hold it: country code 86 and eleven digits, the form the
// system read shows. Accepts it typed with a leading "+" and blanks, and returns it as
// "86" + eleven digits. Anything else (no country code, another country, wrong length, a
// character that is not a digit) returns an empty text and, in *error, a message that shows
// the expected form.
QString normalizeSmsCentre(const QString &typed, QString *error);

} // namespace quorvel
