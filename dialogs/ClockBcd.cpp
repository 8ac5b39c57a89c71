#include "dialogs/ClockBcd.h"

namespace quorvel {

int toBcd(int v) { return (v / 10) * 16 + v % 10; }

bool clockYearSupported(int year) { return year >= 2000 && year <= 2099; }

std::array<int, 3> clockRegisters(const QDate &date, const QTime &time) {
    return {toBcd(date.year() - 2000) * 256 + toBcd(date.month()),
            toBcd(date.day()) * 256 + toBcd(time.hour()),
            toBcd(time.minute()) * 256 + toBcd(time.second())};
}

} // namespace quorvel
