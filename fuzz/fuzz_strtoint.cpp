// The strict integer conversion against a reference on the same grammar (leading blanks, an
// optional sign, then ASCII digits only, within 32 bits), and the SMS-centre packing built on it, which
// may fail only with the conversion error.
// Input: byte 0 picks how the rest becomes text (Latin-1, UTF-8 or UTF-16LE).

#include "Checks.h"

#include "app/StrToInt.h"
#include "device/Format.h"

#include <charconv>
#include <optional>
#include <string>

namespace {

constexpr qsizetype kSmscChars = 13; // "86" and eleven digits
constexpr qsizetype kFirstDigit = 2;
constexpr int kDigits = 11;
constexpr int kFiller = 0xF; // low nibble of register 106

// Byte 0 mod 3 picks the decoding of the rest; for UTF-16 only n / 2 code units are copied in host
// byte order, so 5 bytes give 2 units and the odd byte is dropped.
QString textFrom(const std::uint8_t *data, std::size_t size) {
    const auto *bytes = reinterpret_cast<const char *>(data + 1);
    const auto n = qsizetype(size - 1);
    switch (data[0] % 3) {
    case 0:
        return QString::fromLatin1(bytes, n);
    case 1:
        return QString::fromUtf8(bytes, n);
    default: {
        std::u16string units(std::size_t(n / 2), u'\0');
        std::memcpy(units.data(), bytes, units.size() * 2);
        return QString::fromStdU16String(units);
    }
    }
}

// Independent model of the grammar: any character above 0x7F refuses, only spaces (not tabs) are
// skipped in front, then one optional sign, then at least one digit and nothing else, so "1 " and
// "-" both fail.
std::optional<std::int32_t> reference(const QString &text) {
    std::string ascii;
    for (QChar ch : text) {
        if (ch.unicode() > 0x7F)
            return std::nullopt;
        ascii.push_back(char(ch.unicode()));
    }
    std::string_view s = ascii;
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty())
        return std::nullopt;
    for (char ch : s)
        if (ch < '0' || ch > '9')
            return std::nullopt;
    // from_chars reads '-' but not '+'.
    const std::string number = (negative ? "-" : "") + std::string(s);
    std::int32_t v = 0;
    // from_chars reports result_out_of_range beyond 32 bits, so "2147483648" gives nullopt, while
    // "-2147483648" and long zero-padded numbers are accepted.
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
    if (ec != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return v;
}

// Both outcomes are checked: an accepted text has to match the reference value, and a refusal has
// to arrive as EConvertError whose message quotes the whole text.
void checkStrToInt(const QString &text) {
    const std::optional<std::int32_t> expected = reference(text);
    try {
        const qint32 v = StrToInt(text);
        FUZZ_CHECK(expected.has_value(), "StrToInt accepted a text outside the grammar");
        FUZZ_CHECK(v == *expected, "StrToInt value");
    } catch (const EConvertError &e) {
        FUZZ_CHECK(!expected.has_value(), "StrToInt refused a valid integer");
        FUZZ_CHECK(e.text() == QStringLiteral("'%1' is not a valid integer value").arg(text),
                   "conversion error text");
    } catch (...) {
        FUZZ_CHECK(false, "StrToInt threw something other than EConvertError");
    }
}

void checkPackSmsCentre(const QString &text) {
    // A well-formed text has at least 13 characters, with digits at positions 2..12; the first two
    // characters and anything after position 12 are not tested.
    bool digits = text.size() >= kSmscChars;
    for (qsizetype i = kFirstDigit; digits && i < kSmscChars; ++i)
        digits = fuzzcheck::isDigit(text[i]);
    try {
        const std::array<int, 3> regs = quorvel::packSmsCentre(text);
        FUZZ_CHECK(digits, "packSmsCentre accepted a non-digit");
        int d[kDigits];
        for (int k = 0; k < kDigits; ++k)
            d[k] = text[kFirstDigit + k].unicode() - u'0';
        // Worked example: "8613800100500" gives digits 1,3,8,0,0,1,0,0,5,0,0, so registers 0x1380,
        // 0x0100 and 0x500F, which smsCentreText turns back into the same text.
        FUZZ_CHECK(regs[0] == (d[0] << 12 | d[1] << 8 | d[2] << 4 | d[3]), "register 104");
        FUZZ_CHECK(regs[1] == (d[4] << 12 | d[5] << 8 | d[6] << 4 | d[7]), "register 105");
        FUZZ_CHECK(regs[2] == (d[8] << 12 | d[9] << 8 | d[10] << 4 | kFiller), "register 106");
        FUZZ_CHECK(quorvel::smsCentreText(regs[0], regs[1], regs[2]) ==
                       QStringLiteral("86") + text.mid(kFirstDigit, kDigits),
                   "packed number shows as typed");
    } catch (const EConvertError &) {
        FUZZ_CHECK(!digits, "packSmsCentre refused eleven digits");
    } catch (...) {
        FUZZ_CHECK(false, "packSmsCentre threw something other than EConvertError");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // Byte 0 picks the encoding; a single byte leaves an empty text.
    if (size == 0)
        return 0;
    const QString text = textFrom(data, size);
    checkStrToInt(text);
    checkPackSmsCentre(text);
    return 0;
}
