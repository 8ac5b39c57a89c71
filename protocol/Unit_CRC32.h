#pragma once

#include <QByteArrayView>
#include <array>
#include <cstddef>
#include <cstdint>

// CRC-16/MODBUS: poly 0x8005 reflected (0xA001), init 0xFFFF, no final XOR.
// Result in wire order: [0] = low byte of the CRC value, [1] = high byte.
std::array<std::uint8_t, 2> CalcCrc16(const std::uint8_t *data, std::uint8_t length);

// The same CRC over any length, for replies and benchmarks; value, not wire order.
std::uint16_t crc16Modbus(const std::uint8_t *data, std::size_t length);
inline std::uint16_t crc16Modbus(QByteArrayView bytes) {
    return crc16Modbus(reinterpret_cast<const std::uint8_t *>(bytes.data()),
                       static_cast<std::size_t>(bytes.size()));
}
