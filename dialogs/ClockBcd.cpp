/*
 * Converts between Qt date and time values and the logger's three BCD-packed clock registers, and
 * measures how far that clock is from the PC's.
 */
#include "dialogs/ClockBcd.h"

namespace quorvel {

// Example: 45 gives 4*16 + 5, which is 0x45.
int toBcd(int v) { return (v / 10) * 16 + v % 10; }

int fromBcd(int byte) {
    const int high = (byte >> 4) & 0xF;
    const int low = byte & 0xF;
    // Example: 0x3A has a low nibble above 9, so it gives -1.
    return high > 9 || low > 9 ? -1 : high * 10 + low;
}

bool clockYearSupported(int year) { return year >= 2000 && year <= 2099; }

std::array<int, 3> clockRegisters(const QDate &date, const QTime &time) {
    return {toBcd(date.year() - 2000) * 256 + toBcd(date.month()),
            toBcd(date.day()) * 256 + toBcd(time.hour()),
            toBcd(time.minute()) * 256 + toBcd(time.second())};
}

std::optional<QDateTime> clockDateTime(int reg8, int reg9, int reg10) {
    std::array<int, 6> f{};
    // Each register is split into a high and a low byte, masked to eight bits, and every byte must
    // be two BCD digits.
    const int bytes[6] = {reg8 >> 8, reg8, reg9 >> 8, reg9, reg10 >> 8, reg10};
    for (int i = 0; i < 6; ++i)
        if ((f[i] = fromBcd(bytes[i] & 0xFF)) < 0)
            return std::nullopt;
    const QDate date(2000 + f[0], f[1], f[2]);
    const QTime time(f[3], f[4], f[5]);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

qint64 clockOffsetSecs(const QDateTime &logger, const QDateTime &sentAt,
                       const QDateTime &receivedAt) {
    const qint64 at = logger.toSecsSinceEpoch();
    // Whole seconds of the PC's clock, rounded down as the logger's own are.
    const qint64 from = sentAt.toMSecsSinceEpoch() / 1000;
    const qint64 to = qMax(from, receivedAt.toMSecsSinceEpoch() / 1000);
    // Example: sent at 10.7 s and received at 12.2 s give the span 10..12. A logger reading of 14
    // gives +2, 8 gives -2 and 11 gives 0.
    return at < from ? at - from : at > to ? at - to : 0;
}

} // namespace quorvel
