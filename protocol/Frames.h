#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>

namespace frames {

constexpr std::uint8_t kFnRead = 3;
constexpr std::uint8_t kFnWrite = 6;
constexpr int kRequestSize = 8;

// Read and write requests: address, function, two 16-bit fields high byte first, CRC low
// byte first. Only the low 16 bits of register/count/value go on the wire.
QByteArray readRequest(std::uint8_t address, std::int32_t firstRegister, std::int32_t count);
QByteArray writeRequest(std::uint8_t address, std::int32_t reg, std::int32_t value);

// A function-3 reply from devAddr: byte 0 = devAddr, byte 1 = 3, and at least byte 2 + 5
// bytes in all. Trailing bytes are allowed; the CRC is not checked.
bool isRegisterReply(QByteArrayView chunk, std::uint8_t devAddr);

// Whether the CRC after a register reply's byte count matches; false when the chunk is too
// short to hold it.
bool replyCrcOk(QByteArrayView chunk);

enum class Route { None, SystemBlock, SensorBlock };
// Which decoder gets a chunk, from the register-reply test and the kind of the last read.
Route routeReply(QByteArrayView chunk, std::uint8_t devAddr, std::int32_t readKind);

// Register r of a block starting at register s, from a function-3 reply (bytes 3+2(r-s) high,
// 4+2(r-s) low). The caller guarantees the bytes are there.
inline int regAt(QByteArrayView frame, int blockStart, int reg) {
    const int pos = 3 + 2 * (reg - blockStart);
    return (static_cast<std::uint8_t>(frame[pos]) << 8) | static_cast<std::uint8_t>(frame[pos + 1]);
}

} // namespace frames
