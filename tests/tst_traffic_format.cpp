// The hex view's lines: hex text, decoded notes of frames, and the bounded history.
#include "protocol/Unit_CRC32.h"
#include "traffic/TrafficFormat.h"
#include "traffic/TrafficHistory.h"

#include <QTest>

using traffic::Direction;

namespace {
// QByteArray::fromHex skips characters that are not hex digits, so the space in "FF0300640046
// 9039" only groups the CRC, and the result is 8 bytes.
QByteArray hex(const char *text) {
    return QByteArray::fromHex(text);
}

// A function-3 reply carrying `regs` registers of value k, with a good CRC.
QByteArray reply(int regs, int extra = 0) {
    QByteArray r = hex("FF03");
    // The byte count is twice the register count. For example, reply(120) puts 240 (0xF0) here and
    // reply(70) puts 140, so reply(70) is 3 + 140 + 2 = 145 bytes long.
    r.append(char(regs * 2));
    for (int k = 0; k < regs; ++k)
        r.append(char(0)).append(char(k));
    const quint16 crc = crc16Modbus(r);
    // The CRC goes low byte first, then high byte, which is the Modbus RTU order that the decoder
    // checks.
    r.append(char(crc & 0xFF)).append(char(crc >> 8));
    // The extra 'x' bytes come after the CRC, so they lie outside the frame and the note has to
    // report them as a tail.
    return r + QByteArray(extra, 'x');
}

// The frame is taken by value, so the caller's array is left untouched, and the CRC is appended in
// the same low-then-high order as in reply().
QByteArray withCrc(QByteArray b) {
    const quint16 crc = crc16Modbus(b);
    return b.append(char(crc & 0xFF)).append(char(crc >> 8));
}
} // namespace

class TestTrafficFormat : public QObject {
    Q_OBJECT
  private slots:
    // hexBytes writes each byte as two uppercase hex digits, separated by single spaces, with no
    // space at either end. Empty input gives an empty string.
    void hexText_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QByteArray() << "";
        QTest::newRow("one") << hex("0a") << "0A";
        QTest::newRow("request") << hex("ff0300640046 9039") << "FF 03 00 64 00 46 90 39";
        // The explicit length of 3 keeps the leading zero byte, which the C-string constructor
        // alone would stop at.
        QTest::newRow("zero and high bytes") << QByteArray("\0\x80\xff", 3) << "00 80 FF";
    }
    void hexText() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(traffic::hexBytes(bytes), text);
    }

    void notes_data() {
        QTest::addColumn<int>("dir");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("lastFirst"); // -1: no read request before
        QTest::addColumn<int>("lastCount");
        QTest::addColumn<QString>("note");
        const int S = int(Direction::Sent), R = int(Direction::Received);
        // Start 0x0000 and count 0x0078 = 120 give the range 0..119: the last register is start +
        // count − 1.
        QTest::newRow("read system block")
            << S << hex("FF0300000078 5036") << -1 << 0 << "读 0..119（120 个寄存器）";
        // Start 0x64 = 100 and count 0x46 = 70 give 100..169.
        QTest::newRow("read sensor block")
            << S << hex("FF0300640046 9039") << -1 << 0 << "读 100..169（70 个寄存器）";
        // Function 6 writes register 0x0007 with the value 0x012C = 300.
        QTest::newRow("write 300 to 7")
            << S << hex("FF060007012C 2D98") << -1 << 0 << "写 寄存器 7 = 300";
        // 0xFFFF is shown unsigned, as 65535, not as −1.
        QTest::newRow("write -1 to 1")
            << S << hex("FF060001FFFF CC64") << -1 << 0 << "写 寄存器 1 = 65535";
        // Only the last CRC byte differs from the good request (0x39 → 0x38), so the frame is
        // complete and only the CRC is reported.
        QTest::newRow("request, CRC wrong")
            << S << hex("FF0300640046 9038") << -1 << 0 << "CRC 错误";
        // The two bytes after a frame with a good CRC are counted as a tail and are not read as
        // part of the frame.
        QTest::newRow("request with a tail")
            << S << hex("FF060007012C 2D98 2424") << -1 << 0 << "写 寄存器 7 = 300，其后 2 字节";
        QTest::newRow("text command") << S << QByteArray("$SAVE\r") << -1 << 0 << "";
        // With one CRC byte missing, the note stays empty instead of reporting a CRC error.
        QTest::newRow("request cut short") << S << hex("FF0300640046 90") << -1 << 0 << "";
        // The reply carries 70 registers, the same count as the last request, so it is named by
        // that request's range, 100..169.
        QTest::newRow("sensor reply after its request")
            << R << reply(70) << 100 << 70 << "读 100..169 → 70 个寄存器";
        QTest::newRow("reply, no request seen") << R << reply(70) << -1 << 0 << "读回 70 个寄存器";
        // The count of 3 does not match the last request's 70, so the note falls back to the form
        // that has no range.
        QTest::newRow("reply of another size") << R << reply(3) << 100 << 70 << "读回 3 个寄存器";
        // reply(2, 3) follows a request for 2 registers from 7, which gives 7..8, plus 3 trailing
        // 'x' bytes.
        QTest::newRow("reply with trailing bytes")
            << R << reply(2, 3) << 7 << 2 << "读 7..8 → 2 个寄存器，其后 3 字节";
        QByteArray bad = reply(70);
        // Byte 10 lies inside the register data, so flipping its low bit leaves the length right
        // but breaks the CRC.
        bad[10] = char(bad[10] ^ 1);
        QTest::newRow("reply, CRC wrong") << R << bad << 100 << 70 << "CRC 错误";
        // The first 100 of 145 bytes is less than the byte count promises, so no note is given.
        QTest::newRow("reply cut short") << R << reply(70).left(100) << 100 << 70 << "";
        // A received write frame is the device's echo of the request, so the same bytes get an
        // acknowledgement note.
        QTest::newRow("write echo")
            << R << hex("FF060007012C 2D98") << -1 << 0 << "写 寄存器 7 = 300 已确认";
        // 0x83 is function 3 with the high bit set, which marks an exception, and 0x02 is its
        // code.
        QTest::newRow("exception reply")
            << R << withCrc(hex("FF8302")) << -1 << 0 << "异常回复：功能 3，代码 2";
        // Unlike the request and the reply with a wrong CRC, an exception frame whose CRC fails
        // gets no note at all.
        QTest::newRow("exception, CRC wrong") << R << hex("FF830200 00") << -1 << 0 << "";
        QTest::newRow("text answer") << R << QByteArray("GPRS_APN:cmnet\r\n") << -1 << 0 << "";
        QTest::newRow("two bytes") << R << hex("FF03") << -1 << 0 << "";
    }
    void notes() {
        QFETCH(int, dir);
        QFETCH(QByteArray, bytes);
        QFETCH(int, lastFirst);
        QFETCH(int, lastCount);
        QFETCH(QString, note);
        // The braces build the last read request as a pair of start and count; a start of −1 means
        // no request has been seen.
        QCOMPARE(traffic::decodedNote(Direction(dir), bytes, {lastFirst, lastCount}), note);
    }

    void lines_data() {
        QTest::addColumn<int>("dir");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("line");
        QTest::newRow("sent, with note") << int(Direction::Sent) << hex("FF0300640046 9039") << "n"
                                         << "09:05:07.042 发 [8] FF 03 00 64 00 46 90 39 — n";
        QTest::newRow("received, no note") << int(Direction::Received) << QByteArray("OK") << ""
                                           << "09:05:07.042 收 [2] 4F 4B";
    }
    void lines() {
        QFETCH(int, dir);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, note);
        QFETCH(QString, line);
        // QTime(9, 5, 7, 42) prints as "09:05:07.042", with the milliseconds padded to three
        // digits. The " — note" part appears only when the note is not empty.
        QCOMPARE(traffic::formatLine(QTime(9, 5, 7, 42), Direction(dir), bytes, note), line);
    }

    // On screen the note comes right after the direction and length, before the bytes.
    void viewLeads_data() {
        QTest::addColumn<int>("dir");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("lead");
        QTest::newRow("long reply") << int(Direction::Received) << 145 << "读回 70 个寄存器"
                                    << "09:05:07.042 收 [145] 读回 70 个寄存器 — ";
        QTest::newRow("no note") << int(Direction::Sent) << 4 << ""
                                 << "09:05:07.042 发 [4] ";
    }
    void viewLeads() {
        QFETCH(int, dir);
        QFETCH(int, length);
        QFETCH(QString, note);
        QFETCH(QString, lead);
        // viewLead gets the length as a number and no bytes. It ends in " — " only when there is a
        // note, so that the hex can follow on screen.
        QCOMPARE(traffic::viewLead(QTime(9, 5, 7, 42), Direction(dir), length, note), lead);
    }

    // A reply is named by the read request that went out before it, not by a later one.
    void historyNamesRepliesByTheirRequest() {
        traffic::TrafficHistory h;
        h.append(1000, Direction::Sent, hex("FF0300640046 9039"));
        h.append(1100, Direction::Received, reply(70));
        h.append(2000, Direction::Sent, hex("FF0300000078 5036"));
        // The last request asked for 120 registers, so this 70-register reply matches nothing and
        // gets the note without a range.
        h.append(2100, Direction::Received, reply(70)); // late or wrong: 70 registers again
        // The 120-register reply matches the later request and is named 0..119.
        h.append(2200, Direction::Received, reply(120));
        QCOMPARE(h.size(), 5);
        QCOMPARE(h.at(1).note, QStringLiteral("读 100..169 → 70 个寄存器"));
        QCOMPARE(h.at(3).note, QStringLiteral("读回 70 个寄存器"));
        QCOMPARE(h.at(4).note, QStringLiteral("读 0..119 → 120 个寄存器"));
        // The stored line puts the bytes first and the note last, the reverse of the on-screen
        // lead.
        QVERIFY(h.line(0).endsWith(
            QStringLiteral("发 [8] FF 03 00 64 00 46 90 39 — 读 100..169（70 个寄存器）")));
    }

    void historyKeepsTheLastChunks_data() {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("appended");
        QTest::newRow("under") << 10000 << 9999;
        QTest::newRow("exactly full") << 10000 << 10000;
        QTest::newRow("one over") << 10000 << 10001;
        // 30 chunks into a capacity of 7 leaves chunks 23..29, with 23 dropped.
        QTest::newRow("wrapped more than once") << 7 << 30;
    }
    void historyKeepsTheLastChunks() {
        QFETCH(int, capacity);
        QFETCH(int, appended);
        traffic::TrafficHistory h(capacity);
        for (int i = 0; i < appended; ++i)
            h.append(i, i % 2 ? Direction::Sent : Direction::Received, QByteArray::number(i));
        const int kept = std::min(capacity, appended);
        QCOMPARE(h.size(), kept);
        QCOMPARE(h.dropped(), qint64(appended - kept));
        // Oldest first, the newest last, nothing skipped.
        for (int i = 0; i < kept; ++i) {
            // For example, 10001 appended into 10000 keeps chunks 1..10000, so at(0) is chunk 1.
            const int n = appended - kept + i;
            QCOMPARE(h.at(i).msSinceEpoch, qint64(n));
            QCOMPARE(h.at(i).bytes, QByteArray::number(n));
        }
    }

    // A flood of full chunks is held under the byte budget; the newest chunk always stays.
    void historyKeepsUnderItsByteBudget_data() {
        QTest::addColumn<int>("chunkSize");
        QTest::addColumn<int>("appended");
        QTest::addColumn<int>("kept");
        // 10000 × 145 = 1,450,000 bytes, so the count limit, not the byte budget, stops this row
        // at 10,000 chunks.
        QTest::newRow("polling replies: all 10,000 fit") << 145 << 12000 << 10000;
        // 2048 chunks × 2048 bytes = 4,194,304 bytes, exactly 4 MiB.
        QTest::newRow("full chunks: 4 MiB of them") << 2048 << 3000 << 2048;
        // A single 5 MiB chunk is larger than the budget on its own, yet the newest one is still
        // kept.
        QTest::newRow("one chunk over the budget") << 5 * 1024 * 1024 << 3 << 1;
    }
    void historyKeepsUnderItsByteBudget() {
        QFETCH(int, chunkSize);
        QFETCH(int, appended);
        QFETCH(int, kept);
        traffic::TrafficHistory h;
        for (int i = 0; i < appended; ++i)
            h.append(i, Direction::Received, QByteArray(chunkSize, char(i)));
        QCOMPARE(h.size(), kept);
        // bytes() is the total size of the chunks still held, so it shrinks as old chunks are
        // dropped.
        QCOMPARE(h.bytes(), qsizetype(kept) * chunkSize);
        QCOMPARE(h.at(kept - 1).msSinceEpoch, qint64(appended - 1));
        QCOMPARE(h.dropped(), qint64(appended - kept));
    }

    void historyWidestLineCoversTheLongestChunk() {
        traffic::TrafficHistory h;
        h.append(0, Direction::Received, QByteArray(2048, 'x'));
        h.append(0, Direction::Received, QByteArray("x"));
        const QString longest = h.line(0);
        // The newest chunk is short, so the width must still reflect the 2048-byte chunk, whose
        // hex alone is 2048 × 3 − 1 = 6143 characters.
        QVERIFY(h.widestLine() >= longest.size());
    }
};

QTEST_GUILESS_MAIN(TestTrafficFormat)
#include "tst_traffic_format.moc"
