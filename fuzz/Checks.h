#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "device/Format.h"

// A broken invariant is a finding: name it, then abort so libFuzzer keeps the input.
#define FUZZ_CHECK(cond, what)                                                                     \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "invariant broken: %s (%s:%d)\n", what, __FILE__, __LINE__);      \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace fuzzcheck {

// A chunk is at most 2048 bytes: the serial component emits every full 2048.
constexpr std::size_t kMaxChunk = 2048;

// The bytes in a heap block of exactly their size, so that ASan sees any read past the end.
struct ExactBuffer {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    ExactBuffer(const std::uint8_t *data, std::size_t n) : bytes(new char[n ? n : 1]), size(n) {
        if (n)
            std::memcpy(bytes.get(), data, n);
    }
    std::uint8_t at(std::size_t i) const { return static_cast<std::uint8_t>(bytes[i]); }
};

inline bool isDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// The "00.00" pattern: -?\d{2,}<sep>\d\d, for a finite value, within half a hundredth of it
// (plus the 15 significant digits the rounding starts from).
inline void checkFixed2(double value) {
    if (!std::isfinite(value))
        return;
    const QString dot = quorvel::formatFixed2(value, u'.');
    const QString comma = quorvel::formatFixed2(value, u',');
    qsizetype i = 0;
    if (i < dot.size() && dot[i] == u'-')
        ++i;
    const qsizetype intStart = i;
    while (i < dot.size() && isDigit(dot[i]))
        ++i;
    FUZZ_CHECK(i - intStart >= 2, "formatFixed2: at least two integer digits");
    FUZZ_CHECK(i + 3 == dot.size(), "formatFixed2: separator and exactly two decimals");
    FUZZ_CHECK(dot[i] == u'.', "formatFixed2: separator");
    FUZZ_CHECK(isDigit(dot[i + 1]) && isDigit(dot[i + 2]), "formatFixed2: decimals are digits");
    QString swapped = comma;
    FUZZ_CHECK(swapped.size() == dot.size() && swapped[i] == u',', "formatFixed2: ',' separator");
    swapped[i] = u'.';
    FUZZ_CHECK(swapped == dot, "formatFixed2: only the separator differs");
    FUZZ_CHECK(!(value >= 0 && dot.startsWith(u'-')), "formatFixed2: no sign for value >= 0");
    // Long double: 15 digits rounded up from DBL_MAX lie beyond the double range.
    const long double shown = std::strtold(dot.toLatin1().constData(), nullptr);
    const long double error = std::fabs(shown - static_cast<long double>(value));
    FUZZ_CHECK(error <= 0.005L + std::fabs(value) * 1e-13L + 1e-12L,
               "formatFixed2: within half a hundredth");
}

} // namespace fuzzcheck
