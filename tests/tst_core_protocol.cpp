/*
 * Checks the CRC-16/MODBUS routines, the request builder and the reply classifier and router, each
 * as a data-driven pair: a _data slot fills named rows and the slot of the same name fetches and
 * checks one row at a time. The CRC is held against fixed check values and a bit-at-a-time
 * reference. The helpers below build random bytes from a fixed seed and complete function-3
 * replies with a valid CRC, so every row is the same on every run. Reply and routing rows pair a
 * chunk with a device address or the last read kind and the expected verdict.
 */
#include "protocol/Frames.h"
#include "protocol/Unit_CRC32.h"

#include <QRandomGenerator>
#include <QTest>

using frames::Route;
// Lets Route serve as a QTest column type, as routing_data and routing use it with addColumn and
// QFETCH.
Q_DECLARE_METATYPE(frames::Route)

namespace {

// CRC-16/MODBUS one bit at a time, straight from its parameters: the yardstick for the tables.
std::uint16_t bitwiseCrc16(const std::uint8_t *data, std::size_t length) {
    // Starts at 0xFFFF and shifts right, folding in the reflected polynomial 0xA001 whenever the
    // low bit was set; the result is returned with no final XOR.
    std::uint16_t crc = 0xFFFF;
    for (std::size_t n = 0; n < length; ++n) {
        crc ^= data[n];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

// The seed alone fixes the bytes, so a row built twice with the same seed holds the same data.
QByteArray randomBytes(int length, quint32 seed) {
    QRandomGenerator rng(seed);
    QByteArray bytes(length, Qt::Uninitialized);
    for (char &c : bytes)
        c = static_cast<char>(rng.bounded(256));
    return bytes;
}

// Points into the array's own buffer, so the pointer is only good while bytes lives unchanged.
const std::uint8_t *u8(const QByteArray &bytes) {
    return reinterpret_cast<const std::uint8_t *>(bytes.constData());
}

// A function-3 reply: address, 3, byte count, data, then a CRC (not checked by the tool).
QByteArray reply(std::uint8_t address, std::uint8_t byteCount, int dataBytes) {
    // The chunk is dataBytes + 5 long; byteCount may claim more than dataBytes to make a short
    // chunk, e.g. reply(0xFF, 255, 15) is 20 bytes where 260 are claimed.
    QByteArray chunk;
    chunk.append(static_cast<char>(address));
    chunk.append(char(3));
    chunk.append(static_cast<char>(byteCount));
    // Seeding with byteCount gives equal replies for equal counts.
    chunk.append(randomBytes(dataBytes, byteCount));
    const std::uint16_t crc = crc16Modbus(chunk);
    // Low CRC byte first, the order CalcCrc16 returns and the request frames carry.
    chunk.append(static_cast<char>(crc & 0xFF));
    chunk.append(static_cast<char>(crc >> 8));
    return chunk;
}

} // namespace

class TestProtocol : public QObject {
    Q_OBJECT

  private slots:
    void crcKnownValues_data();
    void crcKnownValues();
    void crcMatchesBitwise_data();
    void crcMatchesBitwise();
    void requestFrames_data();
    void requestFrames();
    void registerReply_data();
    void registerReply();
    void routing_data();
    void routing();
};

void TestProtocol::crcKnownValues_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("wire");

    // 0x4B37 is the published CRC-16/MODBUS check value; on the wire it goes as 37 4B.
    QTest::newRow("check value 123456789")
        << QByteArray("123456789") << QByteArray::fromHex("374B");
    // No bytes leave the initial 0xFFFF unchanged.
    QTest::newRow("empty") << QByteArray() << QByteArray::fromHex("FFFF");
    // The first six bytes of the "read system block" request; its CRC 50 36 is that frame's last
    // two bytes.
    QTest::newRow("system read header")
        << QByteArray::fromHex("FF0300000078") << QByteArray::fromHex("5036");
}

void TestProtocol::crcKnownValues() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, wire);

    // CalcCrc16 takes an 8-bit length, so every input here stays under 256 bytes.
    const auto crc = CalcCrc16(u8(input), static_cast<std::uint8_t>(input.size()));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(crc.data()), 2).toHex(' '), wire.toHex(' '));
    // The value form: low byte first on the wire.
    const std::uint16_t value = crc16Modbus(input);
    QCOMPARE(value & 0xFF, int(static_cast<std::uint8_t>(wire[0])));
    QCOMPARE(value >> 8, int(static_cast<std::uint8_t>(wire[1])));
}

void TestProtocol::crcMatchesBitwise_data() {
    QTest::addColumn<QByteArray>("data");

    // 254 and 255 sit at the top of the 8-bit length; each length gets its own seed.
    for (int length : {1, 2, 6, 7, 31, 128, 254, 255})
        QTest::addRow("%d random bytes", length) << randomBytes(length, quint32(1000 + length));
    QTest::newRow("255 bytes of FF") << QByteArray(255, '\xFF');
    QTest::newRow("255 zero bytes") << QByteArray(255, '\0');
}

void TestProtocol::crcMatchesBitwise() {
    QFETCH(QByteArray, data);

    const std::uint16_t expected = bitwiseCrc16(u8(data), data.size());
    const auto wire = CalcCrc16(u8(data), static_cast<std::uint8_t>(data.size()));
    QCOMPARE(int(wire[0]), expected & 0xFF);
    QCOMPARE(int(wire[1]), expected >> 8);
    QCOMPARE(crc16Modbus(data), expected);

    // Beyond CalcCrc16's 8-bit length: the same data repeated past 4 KiB.
    const QByteArray longer = data.repeated(4096 / data.size() + 1);
    QCOMPARE(crc16Modbus(longer), bitwiseCrc16(u8(longer), longer.size()));
}

void TestProtocol::requestFrames_data() {
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("address");
    QTest::addColumn<qint32>("reg");
    QTest::addColumn<qint32>("value");
    QTest::addColumn<QByteArray>("frame");

    const auto hex = [](const char *text) { return QByteArray::fromHex(text); };
    // Frame is address, function, register high and low, value high and low, CRC low and high; 120
    // registers here, 70 for the sensor block.
    QTest::newRow("read system block") << 3 << 255 << 0 << 120 << hex("FF 03 00 00 00 78 50 36");
    QTest::newRow("read sensor block") << 3 << 255 << 100 << 70 << hex("FF 03 00 64 00 46 90 39");
    QTest::newRow("write 0 to 118") << 6 << 255 << 118 << 0 << hex("FF 06 00 76 00 00 7D CE");
    QTest::newRow("write 300 to 7") << 6 << 255 << 7 << 300 << hex("FF 06 00 07 01 2C 2D 98");
    // Register and value keep only their low 16 bits, so -1 and 65535 give the same frame, and
    // 65536 goes as 0.
    QTest::newRow("write -1 to 1") << 6 << 255 << 1 << -1 << hex("FF 06 00 01 FF FF CC 64");
    QTest::newRow("write 65535 to 1") << 6 << 255 << 1 << 65535 << hex("FF 06 00 01 FF FF CC 64");
    QTest::newRow("value 65536 goes as 0")
        << 6 << 255 << 118 << 65536 << hex("FF 06 00 76 00 00 7D CE");
    QTest::newRow("register 65536+118 goes as 118")
        << 6 << 255 << 65536 + 118 << 0 << hex("FF 06 00 76 00 00 7D CE");
    QTest::newRow("count 65536+120 goes as 120")
        << 3 << 255 << 0 << 65536 + 120 << hex("FF 03 00 00 00 78 50 36");
    QTest::newRow("register -1 goes as FFFF")
        << 3 << 255 << -1 << 1 << hex("FF 03 FF FF 00 01 91 F0");
    // -65536 + 7 keeps 0x0007 and -65536 + 300 keeps 0x012C, the frame of "write 300 to 7".
    QTest::newRow("large negative keeps low 16 bits")
        << 6 << 255 << -65536 + 7 << -65536 + 300 << hex("FF 06 00 07 01 2C 2D 98");
    QTest::newRow("other address") << 3 << 1 << 0 << 10 << hex("01 03 00 00 00 0A C5 CD");
    QTest::newRow("all zero") << 6 << 0 << 0 << 0 << hex("00 06 00 00 00 00 88 1B");
}

void TestProtocol::requestFrames() {
    QFETCH(int, function);
    QFETCH(int, address);
    QFETCH(qint32, reg);
    QFETCH(qint32, value);
    QFETCH(QByteArray, frame);

    const auto addr = static_cast<std::uint8_t>(address);
    // Rows whose function equals kFnRead go to readRequest, all others to writeRequest.
    const QByteArray built = function == frames::kFnRead ? frames::readRequest(addr, reg, value)
                                                         : frames::writeRequest(addr, reg, value);
    // Every row, whatever it asks, yields a frame of kRequestSize bytes.
    QCOMPARE(built.size(), frames::kRequestSize);
    QCOMPARE(built.toHex(' ').toUpper(), frame.toHex(' ').toUpper());
}

void TestProtocol::registerReply_data() {
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<int>("devAddr");
    QTest::addColumn<bool>("accepted");

    // 240 data bytes plus address, function, count and two CRC bytes: 245.
    const QByteArray system = reply(0xFF, 240, 240);
    QTest::newRow("system reply, exact 245") << system << 255 << true;
    QTest::newRow("sensor reply, exact 145") << reply(0xFF, 140, 140) << 255 << true;
    // Bytes past the claimed length do not make a reply fail.
    QTest::newRow("5 bytes after the CRC") << system + QByteArray(5, '\x55') << 255 << true;
    QTest::newRow("one byte short") << system.chopped(1) << 255 << false;
    QByteArray badCrc = system;
    // Offset 243 is the CRC's low byte (3 header bytes + 240 data), so only the CRC is spoilt and
    // the chunk still counts as a reply.
    badCrc[243] = char(badCrc[243] ^ 0x5A);
    QTest::newRow("wrong CRC still a reply") << badCrc << 255 << true;
    // Five bytes is the shortest possible reply, with no data.
    QTest::newRow("byte count 0, 5 bytes") << reply(0xFF, 0, 0) << 255 << true;
    QTest::newRow("byte count 0, 4 bytes") << reply(0xFF, 0, 0).chopped(1) << 255 << false;
    // Byte 2 is unsigned: 255 needs 260 bytes, not "-1 + 5".
    QTest::newRow("byte count 255, 260 bytes") << reply(0xFF, 255, 255) << 255 << true;
    QTest::newRow("byte count 255, 20 bytes") << reply(0xFF, 255, 15) << 255 << false;
    // The address byte must equal the DevAddr given, here 0xFE against 255.
    QTest::newRow("other address") << reply(0xFE, 240, 240) << 255 << false;
    QTest::newRow("address 1 when DevAddr is 1") << reply(0x01, 240, 240) << 1 << true;
    QTest::newRow("write echo, function 6")
        << QByteArray::fromHex("FF 06 00 76 00 00 7D CE") << 255 << false;
    // A function byte of 0x83 is refused even with a valid CRC and five bytes.
    QByteArray exception = QByteArray::fromHex("FF 83 02");
    const std::uint16_t crc = crc16Modbus(exception);
    exception.append(char(crc & 0xFF)).append(char(crc >> 8));
    QTest::newRow("exception reply 0x83") << exception << 255 << false;
    QByteArray f6Long = system;
    // Only the function byte differs from an accepted 245-byte reply, so length alone does not
    // make a reply.
    f6Long[1] = char(6);
    QTest::newRow("function 6, long enough") << f6Long << 255 << false;
    QTest::newRow("two bytes") << QByteArray::fromHex("FF 03") << 255 << false;
    QTest::newRow("one byte") << QByteArray::fromHex("FF") << 255 << false;
    QTest::newRow("empty") << QByteArray() << 255 << false;
    QTest::newRow("text answer") << QByteArray("OK\r\n") << 255 << false;
}

void TestProtocol::registerReply() {
    QFETCH(QByteArray, chunk);
    QFETCH(int, devAddr);
    QFETCH(bool, accepted);

    QCOMPARE(frames::isRegisterReply(chunk, static_cast<std::uint8_t>(devAddr)), accepted);
    // A chunk that is not a reply goes nowhere, whatever was asked for last.
    if (!accepted) {
        // 0 and 100 are the kinds that route an accepted reply, so None here can only come from
        // the refusal.
        QCOMPARE(frames::routeReply(chunk, static_cast<std::uint8_t>(devAddr), 0), Route::None);
        QCOMPARE(frames::routeReply(chunk, static_cast<std::uint8_t>(devAddr), 100), Route::None);
    }
}

void TestProtocol::routing_data() {
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<qint32>("readKind");
    QTest::addColumn<Route>("route");

    const QByteArray system = reply(0xFF, 240, 240);
    const QByteArray sensor = reply(0xFF, 140, 140);
    // The route follows the last read kind alone: 0 gives SystemBlock, 100 SensorBlock, any other
    // None.
    QTest::newRow("system reply, kind 0") << system << 0 << Route::SystemBlock;
    QTest::newRow("sensor reply, kind 100") << sensor << 100 << Route::SensorBlock;
    // Byte count is not matched against the request: the decoders refuse foreign blocks.
    QTest::newRow("sensor reply, kind 0") << sensor << 0 << Route::SystemBlock;
    QTest::newRow("system reply, kind 100") << system << 100 << Route::SensorBlock;
    QTest::newRow("kind 1") << system << 1 << Route::None;
    QTest::newRow("kind 99") << sensor << 99 << Route::None;
    QTest::newRow("kind -1") << system << -1 << Route::None;
    // The full kind is compared, so 256 does not pass for 0 though its low byte is 0.
    QTest::newRow("kind 256 (low byte 0)") << system << 256 << Route::None;
    // The first 100 bytes of a 245-byte reply are too short, so even kind 0 gives None.
    QTest::newRow("not a reply, kind 0") << system.left(100) << 0 << Route::None;
}

void TestProtocol::routing() {
    QFETCH(QByteArray, chunk);
    QFETCH(qint32, readKind);
    QFETCH(Route, route);

    // The address is fixed at 255, the 0xFF every routing row is built with.
    QCOMPARE(frames::routeReply(chunk, 255, readKind), route);
}

QTEST_GUILESS_MAIN(TestProtocol)
#include "tst_core_protocol.moc"
