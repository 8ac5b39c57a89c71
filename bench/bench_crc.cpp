/*
 * Times the CRC-16 two ways on random data: through the table-driven crc16Modbus and through an
 * eight-step bitwise loop. It also times CalcCrc16 over a six-byte request, building read and
 * write request frames, and checking and routing one synthetic 245-byte system reply. Each
 * benchmark reports its cost per iteration, and the CRC runs also report bytes per second.
 */
#include "protocol/Frames.h"
#include "protocol/Unit_CRC32.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QRandomGenerator>

#include <vector>

namespace {

std::vector<std::uint8_t> randomBytes(std::size_t length) {
    // A fixed seed gives the same bytes on every run, so figures from different runs can be
    // compared.
    QRandomGenerator rng(20240315);
    std::vector<std::uint8_t> bytes(length);
    for (auto &b : bytes)
        b = static_cast<std::uint8_t>(rng.bounded(256));
    return bytes;
}

// The loop the tables replace: eight shift-and-xor steps per byte.
std::uint16_t bitwiseCrc16(const std::uint8_t *data, std::size_t length) {
    // Starts from 0xFFFF and shifts right, xoring 0xA001 whenever a set bit falls out at the
    // bottom.
    std::uint16_t crc = 0xFFFF;
    for (std::size_t n = 0; n < length; ++n) {
        crc ^= data[n];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

void BM_Crc16Table(benchmark::State &state) {
    const auto data = randomBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::ClobberMemory(); // the data may have changed: no hoisting the CRC
        benchmark::DoNotOptimize(crc16Modbus(data.data(), data.size()));
    }
    // Reporting range(0) bytes per iteration turns the timing into throughput.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
// 245 is the length of the whole reply that systemReply builds: 3 header bytes, 240 data bytes and
// 2 CRC bytes.
BENCHMARK(BM_Crc16Table)->Arg(8)->Arg(245)->Arg(4096)->Arg(65536);

void BM_Crc16Bitwise(benchmark::State &state) {
    const auto data = randomBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::ClobberMemory();
        benchmark::DoNotOptimize(bitwiseCrc16(data.data(), data.size()));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Crc16Bitwise)->Arg(8)->Arg(245)->Arg(4096)->Arg(65536);

// The CRC of a request frame: bytes 0 to 5.
void BM_CalcCrc16Request(benchmark::State &state) {
    const auto data = randomBytes(6);
    for (auto _ : state) {
        benchmark::ClobberMemory();
        benchmark::DoNotOptimize(CalcCrc16(data.data(), 6));
    }
    state.SetBytesProcessed(state.iterations() * 6);
}
BENCHMARK(BM_CalcCrc16Request);

void BM_ReadRequest(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(frames::readRequest(255, 0, 120));
}
BENCHMARK(BM_ReadRequest);

void BM_WriteRequest(benchmark::State &state) {
    std::int32_t value = 0;
    // Incrementing the value gives each call a new argument, so it cannot be folded into a
    // constant.
    for (auto _ : state)
        benchmark::DoNotOptimize(frames::writeRequest(255, 7, ++value));
}
BENCHMARK(BM_WriteRequest);

// A whole system-block reply: FF 03 F0, 240 data bytes, CRC.
QByteArray systemReply() {
    QByteArray chunk = QByteArray::fromHex("FF03F0");
    const auto data = randomBytes(240);
    chunk.append(reinterpret_cast<const char *>(data.data()), 240);
    const std::uint16_t crc = crc16Modbus(chunk);
    // The CRC goes low byte first, so a CRC of 0x1234 is appended as 34 12.
    chunk.append(static_cast<char>(crc & 0xFF)).append(static_cast<char>(crc >> 8));
    return chunk;
}

void BM_IsRegisterReply(benchmark::State &state) {
    const QByteArray chunk = systemReply();
    for (auto _ : state) {
        QByteArrayView view(chunk);
        // Passing the view through DoNotOptimize makes it look changed, so the check cannot be
        // hoisted out of the loop.
        benchmark::DoNotOptimize(view);
        benchmark::DoNotOptimize(frames::isRegisterReply(view, 255));
    }
}
BENCHMARK(BM_IsRegisterReply);

void BM_RouteReply(benchmark::State &state) {
    const QByteArray chunk = systemReply();
    std::int32_t readKind = 0;
    for (auto _ : state) {
        QByteArrayView view(chunk);
        benchmark::DoNotOptimize(view);
        // readKind goes through DoNotOptimize as well, so every iteration routes the reply again.
        benchmark::DoNotOptimize(readKind);
        benchmark::DoNotOptimize(frames::routeReply(view, 255, readKind));
    }
}
BENCHMARK(BM_RouteReply);

} // namespace

BENCHMARK_MAIN();
