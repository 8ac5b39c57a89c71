// Writes the seed corpus: replies and answer lines as the simulated logger sends them, plus
// the few frames it never sends (exception reply, other address), conversion texts and
// formatting arguments. Usage: make_seeds <corpus folder>; the same files on every run.

#include "link/Gbk.h"
#include "protocol/Frames.h"
#include "protocol/Unit_CRC32.h"
#include "sim/SimLogger.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <cstdio>
#include <cstring>

using quorvelsim::SimFault;
using quorvelsim::SimLogger;

namespace {

QString g_root;

void write(const char *target, const char *name, const QByteArray &bytes) {
    const QString dir = g_root + u'/' + QLatin1String(target);
    QDir().mkpath(dir);
    QFile f(dir + u'/' + QLatin1String(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
        std::exit(1);
    }
}

// Everything the logger sends back for the bytes, joined.
QByteArray exchange(SimLogger &sim, const QByteArray &bytes) {
    QByteArray out;
    for (const auto &burst : sim.feed(bytes))
        out += burst.bytes;
    return out;
}

QByteArray withCrc(QByteArray frame) {
    const std::uint16_t crc = crc16Modbus(frame);
    frame.append(char(crc & 0xFF)); // low byte first
    frame.append(char(crc >> 8));
    return frame;
}

// Register r of a function-3 reply of the block starting at first, CRC made good again.
QByteArray patched(QByteArray reply, int first, int r, int value) {
    const int pos = 3 + 2 * (r - first);
    reply[pos] = char(value >> 8);
    reply[pos + 1] = char(value & 0xFF);
    reply.chop(2);
    return withCrc(reply);
}

QByteArray le32(std::int32_t v) {
    QByteArray b(4, '\0');
    std::memcpy(b.data(), &v, 4);
    return b;
}

// double value, int reg8, reg9, reg10, int signal, int reg104, reg105, reg106
QByteArray formatArgs(double value, std::array<int, 3> clock, int signal, std::array<int, 3> smsc) {
    QByteArray b(8, '\0');
    std::memcpy(b.data(), &value, 8);
    for (int v : clock)
        b += le32(v);
    b += le32(signal);
    for (int v : smsc)
        b += le32(v);
    return b;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    g_root = QString::fromLocal8Bit(argv[1]);

    // A fixed clock and seed: the same bytes on every run.
    const QDateTime now(QDate(2013, 11, 15), QTime(13, 15, 0), QTimeZone::utc());
    SimLogger sim(now, 7);
    const QByteArray sysRead = frames::readRequest(SimLogger::kAddress, 0, 120);
    const QByteArray senRead = frames::readRequest(SimLogger::kAddress, 100, 70);
    const QByteArray sys = exchange(sim, sysRead);
    const QByteArray sen = exchange(sim, senRead);

    // Reply target: byte 0 picks ReadKind (0 system, 1 sensor, 2 neither).
    const QByteArray kSys(1, 0), kSen(1, 1), kOther(1, 2);
    write("reply", "system", kSys + sys);
    write("reply", "sensor", kSen + sen);
    write("reply", "system_trailing", kSys + sys + QByteArray("\x01\x02\x03\x04\x05", 5));
    write("reply", "system_short", kSys + sys.left(sys.size() - 1));
    write("reply", "system_split_tail", kSys + sys.mid(sys.size() / 2));
    write("reply", "sensor_as_system", kSys + sen);
    write("reply", "system_as_sensor", kSen + sys);
    write("reply", "system_kind_other", kOther + sys);
    write("reply", "sensor_twice", kSen + sen + sen);
    write("reply", "other_address", kSys + withCrc(QByteArray("\x01\x03") + sys.mid(2, 242)));
    write("reply", "exception", kSys + withCrc(QByteArray("\xFF\x83\x02", 3)));
    write("reply", "write_echo",
          kSys + exchange(sim, frames::writeRequest(SimLogger::kAddress, 118, 0)));

    sim.setFault(SimFault{SimFault::Kind::BadCrc});
    write("reply", "system_bad_crc", kSys + exchange(sim, sysRead));
    sim.setFault(SimFault{SimFault::Kind::Garbage, 0, 7});
    write("reply", "garbage_sensor", kSen + exchange(sim, senRead));
    sim.setFault({});

    // Extremes: full-scale readings, a negative record number, texts without a zero byte, a
    // GBK manufacturer, roaming and no usable signal, clock bytes that are not BCD.
    exchange(sim, QByteArray("$SETP=40,123456789012.\r"));
    exchange(sim, QByteArray("$SETP=19,") + toGbk(QStringLiteral("气象站 Quorvel")) + ".\r");
    for (const auto &[r, v] : {std::pair{96, 5}, {97, 5}, {98, 99}, {107, 0}})
        sim.setReg(r, std::uint16_t(v));
    for (const auto &[r, v] : {std::pair{108, 0xFFFF},
                               {109, 0},
                               {110, 10},
                               {111, 1000},
                               {112, 0xFFFF},
                               {117, 0x8000},
                               {118, 0},
                               {159, 7}})
        sim.setReg(r, std::uint16_t(v));
    const QByteArray sysX = patched(exchange(sim, sysRead), 0, 8, 0x13AB);
    write("reply", "system_extremes", kSys + sysX);
    write("reply", "sensor_extremes", kSen + exchange(sim, senRead));

    // A text answer, alone and in front of a reply.
    exchange(sim, QByteArray("@STTN=1\r"));
    const QByteArray apn = exchange(sim, QByteArray("AT+GETP=125\r\n"));
    const QByteArray host = exchange(sim, QByteArray("AT+GETP=158\r\n"));
    const QByteArray port = exchange(sim, QByteArray("AT+GETP=174\r\n"));
    write("reply", "answer_line", kSys + apn);
    write("reply", "sensor_then_answer", kSen + sen + port);

    // Answer target: the chunk itself.
    write("answer", "apn", apn);
    write("answer", "host", host);
    write("answer", "port", port);
    write("answer", "ok", exchange(sim, QByteArray("AT+SAVE\r\n")));
    write("answer", "error", exchange(sim, QByteArray("AT+NOPE\r\n")));
    write("answer", "port_no_cr", port.left(port.indexOf('\r')));
    write("answer", "apn_no_eq", QByteArray("GPRS_APN\r\n"));
    write("answer", "apn_split_head", apn.left(11));
    write("answer", "echo_then_apn", QByteArray("AT+GETP=125\r\n") + apn);
    write("answer", "host_then_apn", host + apn);
    write("answer", "port_host_apn", port + host + apn);
    write("answer", "cr_before_eq", QByteArray("\r\n") + apn);
    write("answer", "apn_gbk",
          QByteArray("GPRS_APN=") + toGbk(QStringLiteral("中国移动")) + QByteArray("\r\n"));
    write("answer", "apn_lower_case", apn.toLower());
    write("answer", "reply_then_host", sen + host);

    // StrToInt target: byte 0 picks the text's encoding (0 Latin-1, 1 UTF-8, 2 UTF-16LE).
    const char *const texts[] = {"0",
                                 "9600",
                                 "-2147483648",
                                 "2147483647",
                                 "2147483648",
                                 "-2147483649",
                                 "+12",
                                 "-",
                                 "",
                                 " 1",
                                 "1 ",
                                 "$1F",
                                 "0x1F",
                                 "000000000000000000042",
                                 "8613800100500",
                                 "861380010050",
                                 "86138001005a0"};
    int n = 0;
    for (const char *t : texts) {
        char name[16];
        std::snprintf(name, sizeof name, "latin1_%02d", n++);
        write("strtoint", name, QByteArray(1, 0) + QByteArray(t));
    }
    write("strtoint", "utf8_fullwidth",
          QByteArray(1, 1) + QStringLiteral("86１３８００１００５００").toUtf8());
    const QString arabic = QStringLiteral("٣٤");
    write("strtoint", "utf16_arabic_digits",
          QByteArray(1, 2) +
              QByteArray(reinterpret_cast<const char *>(arabic.utf16()), arabic.size() * 2));

    // Format target: the worked values, halves, huge and odd doubles.
    const std::array<int, 3> clock = {0x1311, 0x1513, 0x1500};
    const std::array<int, 3> smsc = {0x1234, 0x5678, 0x901F};
    write("format", "battery_650", formatArgs(650 * 19.3359 / 1000, clock, 24, smsc));
    write("format", "full_scale", formatArgs(65535 * 19.3359 / 1000, clock, 31, smsc));
    write("format", "temp_5", formatArgs(5, clock, 0, smsc));
    write("format", "half_2_675", formatArgs(2.675, {0x13AB, -1, 0x7FFFFFFF}, 6, smsc));
    write("format", "half_0_005", formatArgs(0.005, clock, 7, {0xABCD, 0xFFFF, 0xFFFF}));
    write("format", "carry_99_995", formatArgs(99.995, clock, 25, smsc));
    write("format", "negative_tiny", formatArgs(-0.004, clock, 32, smsc));
    write("format", "negative", formatArgs(-1267.175, clock, -1, smsc));
    write("format", "huge", formatArgs(1e300, clock, 99, smsc));
    write("format", "denormal", formatArgs(5e-324, clock, 65535, smsc));
    write("format", "nan", formatArgs(std::nan(""), clock, 19, smsc));
    return 0;
}
