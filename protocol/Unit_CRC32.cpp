#include "protocol/Unit_CRC32.h"

namespace {

// The pair of byte tables of the Modbus serial line guide, generated from the reflected
// polynomial 0xA001: table A xors into the register that ends as the CRC's low byte,
// table B replaces the one that ends as its high byte.
struct CrcTables {
    std::uint8_t a[256];
    std::uint8_t b[256];
};

constexpr CrcTables makeTables() {
    CrcTables t{};
    for (int i = 0; i < 256; ++i) {
        std::uint16_t crc = static_cast<std::uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
        t.a[i] = static_cast<std::uint8_t>(crc & 0xFF);
        t.b[i] = static_cast<std::uint8_t>(crc >> 8);
    }
    return t;
}

constexpr CrcTables kTables = makeTables();
static_assert(kTables.a[1] == 0xC1 && kTables.b[1] == 0xC0);

} // namespace

std::uint16_t crc16Modbus(const std::uint8_t *data, std::size_t length) {
    std::uint8_t a = 0xFF;
    std::uint8_t b = 0xFF;
    for (std::size_t n = 0; n < length; ++n) {
        const std::uint8_t i = data[n] ^ a;
        a = kTables.a[i] ^ b;
        b = kTables.b[i];
    }
    return static_cast<std::uint16_t>((b << 8) | a);
}

std::array<std::uint8_t, 2> CalcCrc16(const std::uint8_t *data, std::uint8_t length) {
    const std::uint16_t crc = crc16Modbus(data, length);
    return {static_cast<std::uint8_t>(crc & 0xFF), static_cast<std::uint8_t>(crc >> 8)};
}
