// The display formatting on any argument, not only on what a 16-bit register can give:
// "00.00" on any double, the date and SMS-centre texts and the status pictures on any int.
// Input (little-endian, zero-padded): double value, int reg8, reg9, reg10, int signal,
// int reg104, reg105, reg106.

#include "Checks.h"

#include "app/StrToInt.h"
#include "device/Format.h"

namespace {

// Byte offsets of the arguments in the input.
constexpr std::size_t kValueAt = 0;
// Offsets: the double takes bytes 0..7, the three clock ints 8..19, the signal int 20..23 and the
// three SMS-centre ints 24..35, for 36 bytes in all.
constexpr std::size_t kClockAt = 8;
constexpr std::size_t kSignalAt = 20;
constexpr std::size_t kSmscAt = 24;
constexpr std::size_t kInputSize = 36;

// Filled by memcpy from raw bytes, so NaN, infinities and negative ints all reach the checks.
struct Args {
    double value = 0;
    std::int32_t clock[3] = {};
    std::int32_t signal = 0;
    std::int32_t smsc[3] = {};
};

QString hexText(const char *format, int a, int b, int c) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, a, b, c);
    return QString::fromLatin1(buf);
}

// Formatting -|v| must give the text of |v| with a leading minus, unless that text is all zeros:
// -0.001 shows "00.00" with no sign.
void checkSign(double value) {
    if (!std::isfinite(value))
        return;
    const double a = std::fabs(value);
    const QString positive = quorvel::formatFixed2(a, u'.');
    const QString negative = quorvel::formatFixed2(-a, u'.');
    bool zero = true;
    for (QChar ch : positive)
        zero = zero && (ch == u'0' || ch == u'.');
    FUZZ_CHECK(negative == (zero ? positive : QStringLiteral("-") + positive),
               "formatFixed2: a minus sign exactly when the shown value is not zero");
}

// Each register holds two bytes printed as two hex digits: high and low byte of reg8, high byte of
// reg9 for the date, then the rest for the time. For example, 0x1312, 0x2114 and 0x0904 give
// "2013-12-21 14:09:04", which is "20" plus 17 characters.
void checkDate(const std::int32_t (&r)[3]) {
    const auto byte = [](int v, int shift) { return (v >> shift) & 0xFF; };
    const QString expected =
        QStringLiteral("20") +
        hexText("%02X-%02X-%02X", byte(r[0], 8), byte(r[0], 0), byte(r[1], 8)) +
        hexText(" %02X:%02X:%02X", byte(r[1], 0), byte(r[2], 8), byte(r[2], 0));
    const QString date = quorvel::dateText(r[0], r[1], r[2]);
    FUZZ_CHECK(date.size() == 19, "dateText is 19 characters");
    FUZZ_CHECK(date == expected, "dateText digits");
}

void checkSmsCentre(const std::int32_t (&r)[3]) {
    const QString text = quorvel::smsCentreText(r[0], r[1], r[2]);
    // The 13 characters are "86", then four hex digits from each of the first two registers and
    // the top three nibbles of the third; its low nibble is not shown.
    FUZZ_CHECK(text.size() == 13, "smsCentreText is 13 characters");
    FUZZ_CHECK(text ==
                   hexText("86%04X%04X%03X", r[0] & 0xFFFF, r[1] & 0xFFFF, (r[2] & 0xFFFF) >> 4),
               "smsCentreText digits");
    // Decimal nibbles make a number that the write packs back into the same registers.
    bool decimal = true;
    for (QChar ch : text)
        decimal = decimal && fuzzcheck::isDigit(ch);
    try {
        const std::array<int, 3> regs = quorvel::packSmsCentre(text);
        FUZZ_CHECK(decimal, "packSmsCentre took a hex digit");
        // The unshown low nibble of the third register comes back as 0xF, whatever it held.
        FUZZ_CHECK(regs[0] == (r[0] & 0xFFFF) && regs[1] == (r[1] & 0xFFFF) &&
                       regs[2] == ((r[2] & 0xFFF0) | 0xF),
                   "shown number packs back");
    } catch (const EConvertError &) {
        FUZZ_CHECK(!decimal, "packSmsCentre refused a shown decimal number");
    }
}

void checkPictures(std::int32_t v) {
    int band = 0; // 0 and anything above 31: no usable reading
    if (v >= 1 && v <= 31)
        band = v <= 6 ? 1 : v <= 12 ? 2 : v <= 18 ? 3 : v <= 24 ? 4 : 5;
    const QString signal = quorvel::signalPicture(v);
    // Only 0 and above is held to the band table; a negative value need only name one of the six
    // pictures, signal00 to signal05.
    if (v >= 0)
        FUZZ_CHECK(signal == QStringLiteral("img/signal0%1.png").arg(band), "signalPicture band");
    else
        FUZZ_CHECK(signal.size() == 16 && signal.startsWith(QStringLiteral("img/signal0")) &&
                       signal[11] >= u'0' && signal[11] <= u'5',
                   "signalPicture names one of the six pictures");
    FUZZ_CHECK(quorvel::roamingPicture(v) == (v == 5 ? QStringLiteral("img/roaming01.png")
                                                     : QStringLiteral("img/roaming00.png")),
               "roamingPicture");
    FUZZ_CHECK(quorvel::gprsPicture(v) == (v == 1 || v == 5 ? QStringLiteral("img/G01.png")
                                                            : QStringLiteral("img/G02.png")),
               "gprsPicture");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // Input shorter than 36 bytes is padded with zeros, and bytes past 36 are ignored; copying
    // through raw also keeps the reads aligned.
    unsigned char raw[kInputSize] = {};
    std::memcpy(raw, data, std::min(size, kInputSize));
    Args a;
    std::memcpy(&a.value, raw + kValueAt, sizeof a.value);
    std::memcpy(a.clock, raw + kClockAt, sizeof a.clock);
    std::memcpy(&a.signal, raw + kSignalAt, sizeof a.signal);
    std::memcpy(a.smsc, raw + kSmscAt, sizeof a.smsc);

    fuzzcheck::checkFixed2(a.value);
    checkSign(a.value);
    checkDate(a.clock);
    checkSmsCentre(a.smsc);
    checkPictures(a.signal);
    return 0;
}
