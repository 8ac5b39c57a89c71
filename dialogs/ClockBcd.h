#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <array>
#include <optional>

namespace quorvel {

int toBcd(int v); // 0..99 -> two BCD digits

// Two BCD digits -> 0..99; -1 when either nibble is above 9.
int fromBcd(int byte);

// The logger keeps only the year within 2000..2099.
bool clockYearSupported(int year);

// Registers 8, 9, 10: (year-2000, month), (day, hour), (minute, second), BCD high/low.
std::array<int, 3> clockRegisters(const QDate &date, const QTime &time);

// The logger's clock from registers 8, 9, 10, in local time; none when a byte is not BCD or
// the fields make no valid date and time.
std::optional<QDateTime> clockDateTime(int reg8, int reg9, int reg10);

// How many seconds the logger's clock is ahead of the PC's (negative: behind). The logger
// keeps whole seconds and read its clock at some moment between sentAt and receivedAt on the
// PC's clock, so any second within that span counts as no difference.
qint64 clockOffsetSecs(const QDateTime &logger, const QDateTime &sentAt,
                       const QDateTime &receivedAt);

} // namespace quorvel
