// Decode-and-show cost of one system reply and one sensor reply in the real main window
// (offscreen), and of the reply test plus routing in front of them.
//   QT_QPA_PLATFORM=offscreen build/bin/bench_decode
#include "app/MainFrm.h"
#include "app/TApplication.h"
#include "protocol/Frames.h"
#include "protocol/Unit_CRC32.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray reply(int first, int count) {
    QByteArray r;
    r.append(char(0xFF));
    r.append(char(3));
    r.append(char(count * 2));
    for (int k = 0; k < count; ++k) {
        // A plausible mixture: BCD clock, texts, small numbers.
        const int reg = first + k;
        quint16 v = quint16(reg * 37 + 11);
        if (reg == 8)
            v = 0x2403;
        else if (reg == 9)
            v = 0x1509;
        else if (reg == 10)
            v = 0x4530;
        else if (reg >= 19 && reg <= 26)
            v = quint16('Q' | 'u' << 8);
        else if (reg >= 40 && reg <= 91)
            v = quint16('1' | '3' << 8);
        else if (reg == 98)
            v = 20;
        r.append(char(v >> 8));
        r.append(char(v & 0xFF));
    }
    const quint16 crc = crc16Modbus(r);
    r.append(char(crc & 0xFF));
    r.append(char(crc >> 8));
    return r;
}

void BM_DecodeSystemBlock(benchmark::State &state) {
    const QByteArray r = reply(0, 120);
    for (auto _ : state)
        Form_Main->DecodeSystemBlock(r, int(r.size()));
}
BENCHMARK(BM_DecodeSystemBlock)->Unit(benchmark::kMicrosecond);

void BM_DecodeSensorBlock(benchmark::State &state) {
    const QByteArray r = reply(100, 70);
    for (auto _ : state)
        Form_Main->DecodeSensorBlock(r, int(r.size()));
}
BENCHMARK(BM_DecodeSensorBlock)->Unit(benchmark::kMicrosecond);

// What a poll reply costs from the receive handler on: log, answer-line reader, dispatch.
void BM_ReceiveSensorReply(benchmark::State &state) {
    const QByteArray r = reply(100, 70);
    ReadKind = 100;
    for (auto _ : state)
        Form_Main->Comm1ReceiveData(r);
}
BENCHMARK(BM_ReceiveSensorReply)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    CreateForms();
    Form_Main->show();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DestroyForms();
    return 0;
}
