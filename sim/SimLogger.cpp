/*
 * Simulates the logger at the far end of a serial line. feed() collects the incoming bytes and
 * nextStep() sorts them into binary register requests, CR-ended text commands or garbage.
 * handleFrame() answers requests from the register image, and handleLine() sends text commands to
 * the logger, to the module or to nobody, depending on the pass-through mode. Every reply goes
 * through withFault(), which applies the chosen SimFault, and then through paced(), which splits
 * it into timed bursts at m_paceBaud. tick() moves the live values forward one step per elapsed
 * second and rewrites the clock registers from the offset that clockWritten() keeps.
 */
#include "sim/SimLogger.h"

#include "device/Quorvel.h"
#include "dialogs/ClockBcd.h"
#include "protocol/Frames.h"
#include "protocol/Unit_CRC32.h"

#include <algorithm>
#include <cmath>

namespace quorvelsim {

namespace {

// Register numbers of the map that the simulator gives live or fixed values.
constexpr std::uint8_t kExceptionDeviceFailure = 4;
constexpr int kRegEquAddr = 0;
constexpr int kRegEquId = 1;
constexpr int kRegInte = 7;
constexpr int kRegClock = 8; // 8, 9, 10: BCD (yy, MM), (dd, hh), (mm, ss)
constexpr int kRegTime1 = 11;
constexpr int kRegTime2 = 12;
constexpr int kRegRM = 14;
constexpr int kRegDataPro = 15;
constexpr int kRegHWVer = 27;
constexpr int kRegSFVer = 28;
constexpr int kRegGhost = 65;
constexpr int kRegSmsType = 66;
constexpr int kRegNetStat = 96;
constexpr int kRegGprsStat = 97;
constexpr int kRegSignal = 98;
constexpr int kRegSmsc = 104; // 104..106 digits, nibble packed, filler F
constexpr int kRegUseSmsc = 107;
constexpr int kRegBatVolt = 108;
constexpr int kRegSolarVolt = 109;
constexpr int kRegPowerCur = 110;
constexpr int kRegChargeCur = 111;
constexpr int kRegBoardTemp = 112;
constexpr int kRegRcdNum = 117; // pair, high first
constexpr int kRegPuls = 119;   // pair, high first
constexpr int kRegVRef = 121;   // 121..123
constexpr int kRegAdc = 127;    // 127..142
constexpr int kRegDs = 143;     // 143..158
constexpr int kRegDsType = 159; // 159..162
constexpr int kRegDsCount = 164;
// Each of the ADC and sensor ranges holds this many registers, and the sensor count register is
// capped at it before it is used as a loop bound.
constexpr int kChannels = 16;

// Module parameter numbers and their answer keys.
constexpr int kParamApn = 125;
constexpr int kParamHost = 158;
constexpr int kParamPort = 174;

// tick() runs at most this many one-second steps per call, so a long gap costs bounded work. The
// clock registers still jump the whole gap because they come from m_now.
constexpr int kMaxCatchUpSecs = 3600;

// Counts for the scaled registers: 19.3359 mV, 3.5156 mA and 0.5859 mA per count.
constexpr int counts(double value, double perCount) {
    // Rounds to the nearest count by adding 0.5 before truncating, which is right for the
    // non-negative values used here: 100 at 3 per count gives 33.33 + 0.5, then 33.
    return int(value / perCount + 0.5);
}

// Reads the byte as unsigned so that bytes of 0x80 and above compare correctly with the protocol
// constants instead of turning negative.
std::uint8_t at(QByteArrayView v, qsizetype i) {
    return static_cast<std::uint8_t>(v[i]);
}

// The bytes that can open a text command; 'A' and 'a' begin module AT commands, whose names
// handleModuleCommand() matches case-insensitively.
bool isTextStart(std::uint8_t c) {
    return c == '$' || c == '@' || c == 'A' || c == 'a';
}
// Any byte from space upward except DEL counts, so bytes above 0x7F are allowed. Control bytes
// such as LF are not; nextStep() checks CR before calling this.
bool isTextByte(std::uint8_t c) {
    return c >= 0x20 && c != 0x7F;
}

// Returns -1 when either nibble is above 9, so 0x59 gives 59 and 0x5A gives -1. The callers' range
// checks then reject the -1.
int fromBcd(int byte) {
    const int hi = byte >> 4;
    const int lo = byte & 0x0F;
    return (hi > 9 || lo > 9) ? -1 : hi * 10 + lo;
}

QString hex(QByteArrayView bytes) {
    return QString::fromLatin1(bytes.toByteArray().toHex(' '));
}

// The two fields of one clock register, each within its own range: (yy, MM), (dd, hh) or
// (mm, ss).
bool clockFieldsValid(int index, std::uint16_t v) {
    // A -1 from fromBcd() fails every lower bound below. The year byte only has to be valid BCD,
    // so 00..99 all pass.
    const int hi = fromBcd(v >> 8);
    const int lo = fromBcd(v & 0xFF);
    switch (index) {
    case 0:
        return hi >= 0 && lo >= 1 && lo <= 12;
    case 1:
        return hi >= 1 && hi <= 31 && lo >= 0 && lo <= 23;
    default:
        return hi >= 0 && hi <= 59 && lo >= 0 && lo <= 59;
    }
}

// Rejects text that is not a number and rejects negative numbers. Either way parse() gives no
// fault.
std::optional<int> parseNumber(const QString &text) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < 0)
        return std::nullopt;
    return v;
}

} // namespace

// Parses "name" or "name:number". The name is trimmed and lower-cased. A bad number rejects the
// text even for a name that takes no argument, and each name accepts only the argument forms
// listed below; for example "split" falls back to kDefaultSplitMs, while "garbage:0" is refused.
std::optional<SimFault> SimFault::parse(const QString &text) {
    const QString name = text.section(':', 0, 0).trimmed().toLower();
    const bool hasArg = text.contains(':');
    int arg = -1; // the number after ':', when there is one
    if (hasArg) {
        // section(':', 1) keeps everything after the first colon, so "late:5:6" passes "5:6" on,
        // which does not parse as a number.
        const std::optional<int> n = parseNumber(text.section(':', 1));
        if (!n)
            return std::nullopt;
        arg = *n;
    }
    SimFault f;
    if (name == "none" && !hasArg) {
        f.kind = Kind::None;
    } else if (name == "silent" && !hasArg) {
        f.kind = Kind::Silent;
    } else if (name == "badcrc" && !hasArg) {
        f.kind = Kind::BadCrc;
    } else if (name == "late" && hasArg) {
        f.kind = Kind::Late;
        f.ms = arg;
    } else if (name == "split") {
        f.kind = Kind::Split;
        f.ms = hasArg ? arg : SimLogger::kDefaultSplitMs;
    } else if (name == "garbage" && (!hasArg || arg > 0)) {
        f.kind = Kind::Garbage;
        f.count = hasArg ? arg : SimLogger::kDefaultGarbageBytes;
    } else if (name == "noise" && (!hasArg || arg > 0)) {
        f.kind = Kind::Noise;
        // A count of 0 tells withFault() to send as many random bytes as the reply has.
        f.count = hasArg ? arg : 0;
    } else if (name == "refuse-write" && (!hasArg || arg < SimLogger::kRegisterCount)) {
        f.kind = Kind::RefuseWrite;
        // -1 means every register is refused; any other value refuses writes to that register
        // only.
        f.count = hasArg ? arg : -1;
    } else if (name == "vanish" && hasArg) {
        f.kind = Kind::Vanish;
        f.seconds = arg;
    } else {
        return std::nullopt;
    }
    return f;
}

// Writes the spelling that parse() accepts. A noise count of 0 and a refuse-write target of -1
// print as the bare name, so parsing the text gives back the same fault.
QString SimFault::toString() const {
    switch (kind) {
    case Kind::None:
        return QStringLiteral("none");
    case Kind::Silent:
        return QStringLiteral("silent");
    case Kind::Late:
        return QStringLiteral("late:%1").arg(ms);
    case Kind::Split:
        return QStringLiteral("split:%1").arg(ms);
    case Kind::BadCrc:
        return QStringLiteral("badcrc");
    case Kind::Garbage:
        return QStringLiteral("garbage:%1").arg(count);
    case Kind::Noise:
        return count ? QStringLiteral("noise:%1").arg(count) : QStringLiteral("noise");
    case Kind::Vanish:
        return QStringLiteral("vanish:%1").arg(seconds);
    case Kind::RefuseWrite:
        return count < 0 ? QStringLiteral("refuse-write")
                         : QStringLiteral("refuse-write:%1").arg(count);
    }
    return {};
}

// m_lastStep starts at now, so a first tick() with the same time steps no live values. The
// snapshots are taken last, so m_saved and m_moduleSaved equal the starting state, clock registers
// included.
SimLogger::SimLogger(const QDateTime &now, quint32 seed)
    : m_random(seed), m_now(now), m_lastStep(now) {
    auto &r = m_image;
    r[kRegEquAddr] = 1;
    r[kRegEquId] = 2024;
    r[kRegInte] = 60;
    r[kRegTime1] = 30;
    r[kRegTime2] = 600;
    r[kRegRM] = 2;      // GPRS
    r[kRegDataPro] = 1; // 1.0 (new)
    r[kRegHWVer] = 12;
    r[kRegSFVer] = 124;
    r[kRegGhost] = 100;
    r[kRegSmsType] = 0; // PDU
    r[kRegNetStat] = 1; // registered, home network
    r[kRegGprsStat] = 1;
    r[kRegSignal] = 23;
    // SMS centre 86 13800100500: eleven digits, one per nibble, then filler F.
    r[kRegSmsc] = 0x1380;
    r[kRegSmsc + 1] = 0x0100;
    r[kRegSmsc + 2] = 0x500F;
    r[kRegUseSmsc] = 1;
    // The scaled registers are given in physical units and converted to raw counts with counts(),
    // the same conversion that stepLiveValues() uses for its drift limits.
    r[kRegBatVolt] = counts(12600, quorvel::kVoltPerCount);
    r[kRegSolarVolt] = counts(18500, quorvel::kVoltPerCount);
    r[kRegPowerCur] = counts(12, quorvel::kPowerCurPerCount);
    r[kRegChargeCur] = counts(120, quorvel::kChargeCurPerCount);
    r[kRegBoardTemp] = 25;
    // The 32-bit counters span two registers, high word first; pair() reads them back.
    setPair(kRegRcdNum, 1520);
    setPair(kRegPuls, 48213);
    r[kRegVRef] = 2500;
    r[kRegVRef + 1] = 1250;
    r[kRegVRef + 2] = 3300;
    // The channels start at 400, 611, 822 and so on up to 3565, inside the 0..4095 range that the
    // drift clamps to.
    for (int k = 0; k < kChannels; ++k)
        r[kRegAdc + k] = static_cast<std::uint16_t>(400 + 211 * k);
    r[kRegDsType] = 50;
    r[kRegDsType + 1] = 64;
    r[kRegDsType + 2] = 0;
    r[kRegDsType + 3] = 0;
    r[kRegDsCount] = 8;
    // Only as many sensor registers are filled as the count register above says. The values
    // 231..280 are inside the 150..350 range that stepLiveValues() keeps them in.
    for (int k = 0; k < 8; ++k)
        r[kRegDs + k] = static_cast<std::uint16_t>(231 + 7 * k); // tenths of a degree
    writeText(quorvel::kRegCompany, quorvel::kCompanyRegs, "Quorvel Ltd");
    writeText(quorvel::kRegSETPH[0], quorvel::kPhoneRegs, "13800138000");
    writeText(quorvel::kRegSEVPH[0], quorvel::kPhoneRegs, "13912345678");
    // The clock offset is still 0 here, so the clock registers get the PC time at construction.
    writeClock();
    m_saved = m_image;
    m_module = {"CMNET", "203.0.113.10", "5001"};
    m_moduleSaved = m_module;
}

// The bounds-checked at() keeps a write outside the map from reaching memory. A write to one of
// the three clock registers also goes to clockWritten(), which may set the clock or hold the value
// as pending.
void SimLogger::setReg(int r, std::uint16_t v) {
    m_image.at(r) = v;
    if (r >= kRegClock && r < kRegClock + 3)
        clockWritten(r - kRegClock);
}

// Returns the working values that AT+SETP changes, whether or not they have been saved. An unknown
// number gives an empty array.
QByteArray SimLogger::moduleParam(int number) const {
    switch (number) {
    case kParamApn:
        return m_module.apn;
    case kParamHost:
        return m_module.host;
    case kParamPort:
        return m_module.port;
    }
    return {};
}

// Returns the values as of the last AT+SAVE, or as construction set them.
QByteArray SimLogger::savedModuleParam(int number) const {
    switch (number) {
    case kParamApn:
        return m_moduleSaved.apn;
    case kParamHost:
        return m_moduleSaved.host;
    case kParamPort:
        return m_moduleSaved.port;
    }
    return {};
}

// The PC time shifted by the offset that the last complete clock write set.
QDateTime SimLogger::loggerClock() const {
    return m_now.addSecs(m_clockOffsetSecs);
}

// The reply is the address, the function, the byte count, each register high byte first, then the
// CRC. For count 2 that is 3 + 4 + 2 = 9 bytes, which is exactly the reserve. handleFrame() has
// already checked the range, so count * 2 fits in the byte-count byte.
QByteArray SimLogger::readReply(int first, int count) const {
    QByteArray reply;
    reply.reserve(5 + 2 * count);
    reply.append(char(kAddress));
    reply.append(char(frames::kFnRead));
    reply.append(char(2 * count));
    for (int k = 0; k < count; ++k) {
        const std::uint16_t v = m_image.at(first + k);
        reply.append(char(v >> 8));
        reply.append(char(v & 0xFF));
    }
    const std::uint16_t crc = crc16Modbus(reply);
    reply.append(char(crc & 0xFF)); // CRC goes low byte first
    reply.append(char(crc >> 8));
    return reply;
}

// Bytes that are not yet a whole frame or line stay in m_input for the next call. Runs of dropped
// bytes are logged as one count, written just before the next frame or line is handled and once
// more at the end.
QList<SimBurst> SimLogger::feed(QByteArrayView bytes) {
    if (!bytes.isEmpty())
        log(QStringLiteral("rx %1").arg(hex(bytes)));
    m_input.append(bytes.data(), bytes.size());
    QList<SimBurst> out;
    qsizetype pos = 0;
    qsizetype dropped = 0;
    auto reportDropped = [&] {
        if (dropped)
            log(QStringLiteral("skipped %1 byte(s) of garbage").arg(dropped));
        dropped = 0;
    };
    bool waiting = false;
    while (pos < m_input.size() && !waiting) {
        qsizetype lineEnd = -1;
        switch (nextStep(pos, &lineEnd)) {
        case Step::Wait:
            waiting = true;
            break;
        case Step::Drop:
            ++pos;
            ++dropped;
            break;
        case Step::Frame: {
            reportDropped();
            const QByteArray reply =
                handleFrame(QByteArrayView(m_input).sliced(pos, frames::kRequestSize));
            pos += frames::kRequestSize;
            // The true flag marks a binary reply, so a BadCrc fault corrupts frames but not text
            // answers.
            if (!reply.isEmpty())
                out += paced(withFault(reply, true), frames::kRequestSize);
            break;
        }
        case Step::Line: {
            reportDropped();
            const QByteArray line = m_input.mid(pos, lineEnd - pos);
            const qsizetype lineStart = pos;
            pos = lineEnd + 1;
            // A LF right after the CR belongs to the line. Left in the buffer, it would be dropped
            // and logged as garbage on the next pass. The request length passed to paced() counts
            // the CR and the LF.
            if (pos < m_input.size() && m_input[pos] == '\n')
                ++pos;
            const QByteArray reply = handleLine(line);
            if (!reply.isEmpty())
                out += paced(withFault(reply, false), pos - lineStart);
            break;
        }
        }
    }
    reportDropped();
    // Only the consumed bytes are removed; a partial frame or line stays for the next feed().
    m_input.remove(0, pos);
    return out;
}

// Decides what the bytes at pos are. A frame needs 8 bytes, function 3 or 6 and a good CRC;
// a text command starts with '$', '@' or 'A', holds printable bytes and ends with CR. Bytes
// that can begin neither are dropped one at a time, which resyncs after garbage and keeps
// the buffer below kMaxLine bytes.
SimLogger::Step SimLogger::nextStep(qsizetype pos, qsizetype *lineEnd) const {
    const QByteArrayView in(m_input);
    const qsizetype avail = in.size() - pos;
    const bool fnOk =
        avail >= 2 && (at(in, pos + 1) == frames::kFnRead || at(in, pos + 1) == frames::kFnWrite);
    if (avail >= frames::kRequestSize && fnOk) {
        const std::uint16_t crc = crc16Modbus(in.sliced(pos, 6));
        if (at(in, pos + 6) == (crc & 0xFF) && at(in, pos + 7) == (crc >> 8))
            return Step::Frame;
    }
    // Fewer than 8 bytes might still grow into a frame, provided the function byte is either not
    // here yet or already valid.
    const bool framePossible = avail < frames::kRequestSize && (avail < 2 || fnOk);
    bool textPossible = false;
    if (isTextStart(at(in, pos))) {
        bool dead = false;
        // The scan stops at kMaxLine bytes. A control byte before the CR, such as a lone LF, makes
        // the start byte dead, so "$SA\nVE\r" drops the '$' and scanning resumes on the next byte.
        for (qsizetype i = pos + 1; i < in.size() && i - pos <= kMaxLine; ++i) {
            const std::uint8_t c = at(in, i);
            if (c == '\r') {
                *lineEnd = i;
                return Step::Line;
            }
            if (!isTextByte(c)) {
                dead = true;
                break;
            }
        }
        // Without a CR, the buffer is worth waiting on only while it is still shorter than
        // kMaxLine.
        textPossible = !dead && avail < kMaxLine;
    }
    return (framePossible || textPossible) ? Step::Wait : Step::Drop;
}

// For a read, field1 is the first register and field2 the count; for a write, they are the
// register and the value. An empty return sends nothing, which the caller sees as no reply.
QByteArray SimLogger::handleFrame(QByteArrayView frame) {
    const std::uint8_t address = at(frame, 0);
    const std::uint8_t function = at(frame, 1);
    const int field1 = (at(frame, 2) << 8) | at(frame, 3);
    const int field2 = (at(frame, 4) << 8) | at(frame, 5);
    if (address != kAddress) {
        log(QStringLiteral("frame for address %1 ignored").arg(address));
        return {};
    }
    if (m_passThrough != PassThrough::Off) {
        log(QStringLiteral("frame not answered: pass-through %1 is on").arg(int(m_passThrough)));
        return {};
    }
    if (function == frames::kFnRead) {
        // The sum check lets a read end exactly at the map's end: first kRegisterCount - 1 with
        // count 1 is answered.
        if (field2 < 1 || field2 > kMaxReadCount || field1 + field2 > kRegisterCount) {
            log(QStringLiteral("read %1/%2 outside the map ignored").arg(field1).arg(field2));
            return {};
        }
        log(QStringLiteral("read %1 register(s) from %2").arg(field2).arg(field1));
        return readReply(field1, field2);
    }
    // A write checks only the register number; any 16-bit value is accepted.
    if (field1 >= kRegisterCount) {
        log(QStringLiteral("write to register %1 outside the map ignored").arg(field1));
        return {};
    }
    if (m_fault.kind == SimFault::Kind::RefuseWrite &&
        (m_fault.count < 0 || m_fault.count == field1)) {
        log(QStringLiteral("write register %1 := %2 refused").arg(field1).arg(field2));
        // Exception reply: the function with its top bit set, then the code (4: the device
        // could not do it).
        QByteArray reply;
        reply.append(char(address));
        reply.append(char(function | 0x80));
        reply.append(char(kExceptionDeviceFailure));
        const std::uint16_t crc = crc16Modbus(reply);
        reply.append(char(crc & 0xFF));
        reply.append(char(crc >> 8));
        return reply;
    }
    log(QStringLiteral("write register %1 := %2").arg(field1).arg(field2));
    setReg(field1, static_cast<std::uint16_t>(field2));
    // The reply is the request itself, CRC included; it goes out even when clockWritten() did not
    // accept the value.
    return frame.toByteArray(); // function 6 is answered by its echo
}

// When m_textAnswers is off, logger commands get no reply at all. Module commands answer
// regardless.
QByteArray SimLogger::loggerOk() const {
    return m_textAnswers ? QByteArray("OK\r\n") : QByteArray();
}

QByteArray SimLogger::handleLine(const QByteArray &line) {
    log(QStringLiteral("text \"%1\"").arg(QString::fromLatin1(line)));
    // This command is matched in every mode, so it is the only way back out of a pass-through
    // mode.
    if (line.startsWith("@STTN=")) {
        const QByteArray mode = line.mid(6);
        if (mode == "0" || mode == "1" || mode == "2") {
            // Only the digits 0, 1 and 2 get here, and the digit becomes the enum value directly.
            m_passThrough = static_cast<PassThrough>(mode.toInt());
            log(QStringLiteral("pass-through %1").arg(mode.toInt()));
            return loggerOk();
        }
        log(QStringLiteral("unknown pass-through mode ignored"));
        return {};
    }
    switch (m_passThrough) {
    case PassThrough::Off:
        return handleLoggerCommand(line);
    case PassThrough::Module:
        return handleModuleCommand(line);
    case PassThrough::Rs485:
        log(QStringLiteral("passed to RS485: nobody answers"));
        return {};
    }
    return {};
}

// $SAVE copies the whole image into m_saved. $SETP must end with '.', and the text between the
// first comma and that period goes to a text field without passing through setReg().
QByteArray SimLogger::handleLoggerCommand(const QByteArray &line) {
    if (line == "$SAVE") {
        m_saved = m_image;
        log(QStringLiteral("parameters saved"));
        return loggerOk();
    }
    if (line.startsWith("$SETP=") && line.endsWith('.')) {
        const qsizetype comma = line.indexOf(',');
        bool ok = false;
        // A comma after index 6 means at least one digit of register number is present.
        const int reg = comma > 6 ? line.mid(6, comma - 6).toInt(&ok) : -1;
        int regs = 0;
        if (ok && reg == quorvel::kRegCompany)
            regs = quorvel::kCompanyRegs;
        else if (ok && (std::ranges::count(quorvel::kRegSETPH, reg) ||
                        std::ranges::count(quorvel::kRegSEVPH, reg)))
            regs = quorvel::kPhoneRegs;
        if (regs) {
            // Drops the comma and the trailing period: in "$SETP=12,Hi." the comma is at 8 and the
            // size is 12, so mid(9, 2) gives "Hi".
            const QByteArray text = line.mid(comma + 1, line.size() - comma - 2);
            writeText(reg, regs, text);
            return loggerOk();
        }
    }
    log(QStringLiteral("unknown command ignored"));
    return {};
}

// The command name is matched on the upper-cased copy, while the number and the value are read
// from the line as sent, so values keep their case. Anything that is not understood gets ERROR.
QByteArray SimLogger::handleModuleCommand(const QByteArray &line) {
    const QByteArray upper = line.toUpper();
    if (upper.startsWith("AT+GETP=")) {
        bool ok = false;
        const int number = line.mid(8).toInt(&ok);
        const char *key = nullptr;
        switch (ok ? number : -1) {
        case kParamApn:
            key = "GPRS_APN=";
            break;
        case kParamHost:
            key = "GPRS_SEV1ADDR=";
            break;
        case kParamPort:
            key = "GPRS_SEV1PORT=";
            break;
        }
        if (key)
            return key + moduleParam(number) + "\r\n";
    } else if (upper.startsWith("AT+SETP=")) {
        const qsizetype comma = line.indexOf(',');
        bool ok = false;
        const int number = comma > 8 ? line.mid(8, comma - 8).toInt(&ok) : -1;
        QByteArray *target = nullptr;
        switch (ok ? number : -1) {
        case kParamApn:
            target = &m_module.apn;
            break;
        case kParamHost:
            target = &m_module.host;
            break;
        case kParamPort:
            target = &m_module.port;
            break;
        }
        if (target) {
            *target = line.mid(comma + 1);
            log(QStringLiteral("module parameter %1 := %2")
                    .arg(number)
                    .arg(QString::fromLatin1(*target)));
            return "OK\r\n";
        }
    } else if (upper == "AT+SAVE") {
        m_moduleSaved = m_module;
        log(QStringLiteral("module parameters saved"));
        return "OK\r\n";
    } else if (upper == "AT") {
        return "OK\r\n";
    }
    return "ERROR\r\n";
}

// None, Vanish and RefuseWrite leave the reply as it is in this function. Each fault other than
// these is logged, and each burst is logged with its delay.
QList<SimBurst> SimLogger::withFault(const QByteArray &reply, bool isFrame) {
    using K = SimFault::Kind;
    const SimFault &f = m_fault;
    QList<SimBurst> out;
    switch (f.kind) {
    case K::None:
    case K::Vanish:
    case K::RefuseWrite:
        out.append({0, reply});
        break;
    case K::Silent:
        break;
    case K::Late:
        out.append({f.ms, reply});
        break;
    case K::Split:
        if (reply.size() < 2) {
            out.append({0, reply});
        } else {
            // A 9-byte reply goes out as 4 bytes at once and 5 bytes after f.ms.
            const qsizetype half = reply.size() / 2;
            out.append({0, reply.left(half)});
            out.append({f.ms, reply.mid(half)});
        }
        break;
    case K::BadCrc: {
        QByteArray bad = reply;
        if (isFrame)
            bad[bad.size() - 1] = char(bad.at(bad.size() - 1) ^ 0x5A);
        out.append({0, bad});
        break;
    }
    case K::Garbage:
        out.append({0, randomBytes(f.count) + reply});
        break;
    case K::Noise:
        out.append({0, randomBytes(f.count ? f.count : int(reply.size()))});
        break;
    }
    if (f.kind != K::None && f.kind != K::Vanish && f.kind != K::RefuseWrite)
        log(QStringLiteral("fault %1 applied").arg(f.toString()));
    for (const SimBurst &b : out)
        log(QStringLiteral("tx +%1 ms: %2").arg(b.delayMs).arg(hex(b.bytes)));
    return out;
}

// Models the serial line at 10 bits per byte, so 9600 baud gives about 1.042 ms per byte. Delays
// count from the start of the request: after an 8-byte request at 8.33 ms, the first reply byte is
// due at ceil(9.375) = 10 ms. Bytes due in the same millisecond are merged into one burst.
QList<SimBurst> SimLogger::paced(const QList<SimBurst> &bursts, qsizetype requestBytes) const {
    if (m_paceBaud <= 0)
        return bursts;
    const double byteMs = 10 * 1000.0 / m_paceBaud;
    const double requestMs = double(requestBytes) * byteMs;
    QList<SimBurst> out;
    double t = requestMs;
    for (const SimBurst &b : bursts) {
        // A burst starts after its own delay but never before the previous burst has finished, so
        // the bursts cannot overlap on the line.
        const double start = std::max(t, requestMs + b.delayMs);
        for (qsizetype i = 0; i < b.bytes.size(); ++i) {
            const char c = b.bytes[i];
            t = start + double(i + 1) * byteMs;
            // The epsilon keeps a time that is a whole millisecond plus floating-point error from
            // being rounded up to the next millisecond.
            const int due = int(std::ceil(t - 1e-9)); // not a millisecond late by rounding
            if (!out.isEmpty() && out.last().delayMs == due)
                out.last().bytes.append(c);
            else
                out.append({due, QByteArray(1, c)});
        }
    }
    return out;
}

// Text field: two characters per register, the first in the low byte; zero-filled to the
// field's end, so a shorter text ends at its first zero byte. Longer text is cut to fit.
void SimLogger::writeText(int firstReg, int regCount, QByteArrayView text) {
    // Writing "ABC" into 2 registers gives 'B' in the high byte and 'A' in the low byte of the
    // first register, and 0 and 'C' in the second. The log shows the text as cut to fit.
    for (int k = 0; k < regCount; ++k) {
        const qsizetype i = 2 * k;
        const std::uint8_t lo = i < text.size() ? at(text, i) : 0;
        const std::uint8_t hi = i + 1 < text.size() ? at(text, i + 1) : 0;
        m_image[firstReg + k] = static_cast<std::uint16_t>((hi << 8) | lo);
    }
    log(QStringLiteral("text field %1 := \"%2\"")
            .arg(firstReg)
            .arg(QString::fromLatin1(
                text.first(std::min<qsizetype>(text.size(), 2 * regCount)).toByteArray())));
}

// A write to 8, 9 or 10 sets the clock when the three registers form a valid BCD date and
// time; the clock then runs on from there, as an offset to the PC clock. The tool writes
// them one at a time, so a register whose own fields are valid but that forms no date with
// the others yet (February while the day is still the 31st) waits for the writes that
// complete it; the clock keeps running and overwrites the image meanwhile.
void SimLogger::clockWritten(int index) {
    // Merges the pending values with the image and then puts the just-written value on top. A
    // pending register therefore survives the clock overwriting the image between writes.
    std::array<std::uint16_t, 3> regs{};
    for (int k = 0; k < 3; ++k)
        regs[k] = m_clockPending[k].value_or(m_image[kRegClock + k]);
    regs[index] = m_image[kRegClock + index];
    const int yy = fromBcd(regs[0] >> 8);
    const int month = fromBcd(regs[0] & 0xFF);
    const int day = fromBcd(regs[1] >> 8);
    const int hour = fromBcd(regs[1] & 0xFF);
    const int minute = fromBcd(regs[2] >> 8);
    const int second = fromBcd(regs[2] & 0xFF);
    const QDate date(2000 + yy, month, day);
    const QTime time(hour, minute, second);
    // The yy check catches a year byte that is not valid BCD, since 2000 + -1 would still make a
    // valid QDate. Suppose the clock reads the 31st of January and the tool writes February: the
    // register is held as pending. When the day register then arrives with the 28th, the date
    // forms and the clock is set.
    if (yy < 0 || !date.isValid() || !time.isValid()) {
        if (clockFieldsValid(index, regs[index])) {
            m_clockPending[index] = regs[index];
            log(QStringLiteral("clock registers do not form a date yet: register %1 waits")
                    .arg(kRegClock + index));
        } else {
            log(QStringLiteral("clock registers do not form a date: clock unchanged"));
        }
        return;
    }
    // Setting the date on a copy of m_now keeps its time spec, so the offset is measured in the
    // same zone as m_now.
    m_clockPending = {};
    QDateTime set = m_now;
    set.setDate(date);
    set.setTime(time);
    m_clockOffsetSecs = m_now.secsTo(set);
    log(QStringLiteral("clock set to %1").arg(set.toString(Qt::ISODate)));
}

void SimLogger::writeClock() {
    const QDateTime c = loggerClock();
    // The double modulo keeps the year in 0..99 for years before 2000: 1999 gives (-1 + 100) % 100
    // = 99.
    const int yy = ((c.date().year() - 2000) % 100 + 100) % 100;
    m_image[kRegClock] =
        static_cast<std::uint16_t>(quorvel::toBcd(yy) << 8 | quorvel::toBcd(c.date().month()));
    m_image[kRegClock + 1] = static_cast<std::uint16_t>(quorvel::toBcd(c.date().day()) << 8 |
                                                        quorvel::toBcd(c.time().hour()));
    m_image[kRegClock + 2] = static_cast<std::uint16_t>(quorvel::toBcd(c.time().minute()) << 8 |
                                                        quorvel::toBcd(c.time().second()));
}

void SimLogger::tick(const QDateTime &now) {
    // A missing base or a time that went backwards restarts the count from now, so no negative
    // number of steps is taken.
    if (!m_lastStep.isValid() || now < m_lastStep)
        m_lastStep = now;
    const qint64 secs = m_lastStep.secsTo(now);
    m_now = now;
    for (qint64 s = 0; s < std::min<qint64>(secs, kMaxCatchUpSecs); ++s)
        stepLiveValues();
    // The base advances only by whole seconds, so fractions carry over: ticks at +1.6 s and +2.2 s
    // step once each. Seconds beyond kMaxCatchUpSecs are skipped but still counted as past.
    m_lastStep = m_lastStep.addSecs(secs);
    writeClock();
}

void SimLogger::drift(int r, int maxStep, int lo, int hi) {
    // bounded(2 * maxStep + 1) gives 0..2*maxStep, so with maxStep 3 the change is -3..+3, and the
    // result is then clamped to lo..hi.
    const int v = m_image[r] + int(m_random.bounded(2 * maxStep + 1)) - maxStep;
    m_image[r] = static_cast<std::uint16_t>(std::clamp(v, lo, hi));
}

// One second of the logger's life.
void SimLogger::stepLiveValues() {
    drift(kRegBatVolt, 1, counts(11500, quorvel::kVoltPerCount),
          counts(13800, quorvel::kVoltPerCount));
    drift(kRegSolarVolt, 2, counts(15000, quorvel::kVoltPerCount),
          counts(21000, quorvel::kVoltPerCount));
    drift(kRegPowerCur, 1, counts(7, quorvel::kPowerCurPerCount),
          counts(25, quorvel::kPowerCurPerCount));
    drift(kRegChargeCur, 3, 0, counts(400, quorvel::kChargeCurPerCount));
    // The board temperature moves on about one second in ten, so it changes more slowly than the
    // other values.
    if (m_random.bounded(10) == 0)
        drift(kRegBoardTemp, 1, 15, 40);
    drift(kRegSignal, 1, 15, 31);
    const int nominal[3] = {2500, 1250, 3300};
    // The reference voltages jitter by ±1 around their nominal values instead of wandering away
    // from them.
    for (int k = 0; k < 3; ++k)
        m_image[kRegVRef + k] =
            static_cast<std::uint16_t>(nominal[k] + int(m_random.bounded(3)) - 1);
    for (int k = 0; k < kChannels; ++k)
        drift(kRegAdc + k, 3, 0, 4095);
    // The count register can be written by a frame, so it is capped to stay inside the sensor
    // range.
    const int active = std::min<int>(m_image[kRegDsCount], kChannels);
    for (int k = 0; k < active; ++k)
        drift(kRegDs + k, 1, 150, 350);
    // The pulse counter grows by 1 to 4 per second and wraps as a 32-bit value.
    setPair(kRegPuls, pair(kRegPuls) + 1 + m_random.bounded(4));
    const int inte = m_image[kRegInte];
    // The record number grows every inte seconds, and inte 0 stops it. Because the test is >=,
    // lowering inte below the seconds already counted makes the next step count a record at once.
    if (inte > 0 && ++m_secsSinceRecord >= inte) {
        m_secsSinceRecord = 0;
        setPair(kRegRcdNum, pair(kRegRcdNum) + 1);
    }
}

// Reads a 32-bit value from two registers, the high word in highReg.
std::uint32_t SimLogger::pair(int highReg) const {
    return (std::uint32_t(m_image[highReg]) << 16) | m_image[highReg + 1];
}

void SimLogger::setPair(int highReg, std::uint32_t v) {
    m_image[highReg] = static_cast<std::uint16_t>(v >> 16);
    m_image[highReg + 1] = static_cast<std::uint16_t>(v & 0xFFFF);
}

// Never starts with the logger's address, so the chunk can't pass for a register reply.
QByteArray SimLogger::randomBytes(int n) {
    QByteArray bytes(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        bytes[i] = char(m_random.bounded(256));
    // Replacing the first byte keeps the garbage from starting with the logger's address.
    if (n > 0 && std::uint8_t(bytes[0]) == kAddress)
        bytes[0] = char(0x5A);
    return bytes;
}

// Log lines are dropped when no callback is set.
void SimLogger::log(const QString &text) const {
    if (m_log)
        m_log(text);
}

} // namespace quorvelsim
