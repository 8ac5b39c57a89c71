/*
 * Builds the eight-byte read and write requests and checks function-3 replies: whether a chunk
 * comes from the device, whether its trailing CRC matches, and which block decoder it goes to by
 * the kind of the last read.
 */
#include "protocol/Frames.h"

#include "protocol/Unit_CRC32.h"

namespace frames {

namespace {

QByteArray request(std::uint8_t address, std::uint8_t function, std::int32_t field1,
                   std::int32_t field2) {
    // Each field goes high byte first and is cut to its low 16 bits: a field1 of 0x0123 gives the
    // bytes 0x01, 0x23.
    std::uint8_t buf[kRequestSize] = {
        address,
        function,
        static_cast<std::uint8_t>(field1 >> 8),
        static_cast<std::uint8_t>(field1),
        static_cast<std::uint8_t>(field2 >> 8),
        static_cast<std::uint8_t>(field2),
        0,
        0,
    };
    // The CRC covers the six bytes before it and is stored low byte first, as CalcCrc16 returns
    // it.
    const auto crc = CalcCrc16(buf, 6);
    buf[6] = crc[0];
    buf[7] = crc[1];
    return QByteArray(reinterpret_cast<const char *>(buf), kRequestSize);
}

} // namespace

QByteArray readRequest(std::uint8_t address, std::int32_t firstRegister, std::int32_t count) {
    return request(address, kFnRead, firstRegister, count);
}

QByteArray writeRequest(std::uint8_t address, std::int32_t reg, std::int32_t value) {
    return request(address, kFnWrite, reg, value);
}

bool isRegisterReply(QByteArrayView chunk, std::uint8_t devAddr) {
    if (chunk.size() < 3)
        return false;
    const auto byteCount = static_cast<std::uint8_t>(chunk[2]);
    // Three header bytes, the data and two CRC bytes: a byte count of 4 needs at least 9 bytes.
    return static_cast<std::uint8_t>(chunk[0]) == devAddr &&
           static_cast<std::uint8_t>(chunk[1]) == kFnRead && chunk.size() >= byteCount + 5;
}

bool replyCrcOk(QByteArrayView chunk) {
    if (chunk.size() < 3)
        return false;
    // With a byte count of 4, end is 7: the CRC covers bytes 0 to 6 and is compared with byte 7
    // (low) and byte 8 (high).
    const qsizetype end = 3 + static_cast<std::uint8_t>(chunk[2]);
    if (chunk.size() < end + 2)
        return false;
    const std::uint16_t crc = crc16Modbus(chunk.first(end));
    return static_cast<std::uint8_t>(chunk[end]) == (crc & 0xFF) &&
           static_cast<std::uint8_t>(chunk[end + 1]) == (crc >> 8);
}

Route routeReply(QByteArrayView chunk, std::uint8_t devAddr, std::int32_t readKind) {
    if (!isRegisterReply(chunk, devAddr))
        return Route::None;
    // The CRC is not looked at here, so a damaged block is still routed to its decoder.
    if (readKind == 0)
        return Route::SystemBlock;
    if (readKind == 100)
        return Route::SensorBlock;
    return Route::None;
}

} // namespace frames
