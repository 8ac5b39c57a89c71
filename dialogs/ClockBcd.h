#pragma once

#include <QDate>
#include <QTime>
#include <array>

namespace quorvel {

int toBcd(int v); // 0..99 -> two BCD digits

// The logger keeps only the year within 2000..2099.
bool clockYearSupported(int year);

// Registers 8, 9, 10: (year-2000, month), (day, hour), (minute, second), BCD high/low.
std::array<int, 3> clockRegisters(const QDate &date, const QTime &time);

} // namespace quorvel
