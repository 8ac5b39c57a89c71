// The client's reply matcher: which bytes of a receive buffer are the reply to a request.
#include "client/ReplyMatch.h"
#include "protocol/Frames.h"
#include "protocol/Unit_CRC32.h"

#include <QTest>

using client::MatchStatus;

namespace {

// Appends the Modbus CRC-16 of body, low byte first, turning a body built here into a frame the
// matcher can verify.
QByteArray withCrc(QByteArray body) {
    const std::uint16_t crc = crc16Modbus(body);
    body.append(char(crc & 0xFF));
    body.append(char(crc >> 8));
    return body;
}

// A function-3 reply of n registers holding 0, 1, 2, ...
QByteArray readReply(int n, std::uint8_t address = 255) {
    // A reply is address, function 3, byte count 2n, each register big-endian, then the CRC. So n
    // = 120 gives 3 + 240 + 2 = 245 bytes, and n = 70 gives 145.
    QByteArray body;
    body.append(char(address));
    body.append(char(3));
    body.append(char(2 * n));
    for (int k = 0; k < n; ++k) {
        body.append(char(k >> 8));
        body.append(char(k & 0xFF));
    }
    return withCrc(body);
}

// XOR with 0x5A changes only the CRC's high byte, so the frame keeps its size and head but fails
// the CRC check.
QByteArray badCrc(QByteArray frame) {
    frame[frame.size() - 1] = char(frame.at(frame.size() - 1) ^ 0x5A);
    return frame;
}

// The rows answer three requests: 120 registers read from 0, 70 read from 100, and a single write
// of 300 to register 7, whose reply is its own echo.
const QByteArray kSystem = frames::readRequest(255, 0, 120);
const QByteArray kSensor = frames::readRequest(255, 100, 70);
const QByteArray kWrite = frames::writeRequest(255, 7, 300);

} // namespace

class TestClientMatch : public QObject {
    Q_OBJECT
  private slots:
    void expectedSize_data();
    void expectedSize();
    void match_data();
    void match();
    void everySplitPointWaits();
};

// A read of n registers expects 5 + 2n bytes: 120 gives 245 and 127 gives 259. 0 means the request
// cannot be answered: no registers, a byte count past 255 (128 registers need 256), a request cut
// short, or function 16.
void TestClientMatch::expectedSize_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<qsizetype>("size");
    QTest::newRow("system block") << kSystem << qsizetype(245);
    QTest::newRow("sensor block") << kSensor << qsizetype(145);
    QTest::newRow("write: the echo") << kWrite << qsizetype(8);
    QTest::newRow("read of 0 registers") << frames::readRequest(255, 0, 0) << qsizetype(0);
    QTest::newRow("read of 127: largest byte count")
        << frames::readRequest(255, 0, 127) << qsizetype(259);
    QTest::newRow("read of 128: byte count overflows")
        << frames::readRequest(255, 0, 128) << qsizetype(0);
    QTest::newRow("seven bytes") << kSystem.left(7) << qsizetype(0);
    QTest::newRow("function 16") << withCrc(QByteArray::fromHex("FF1000000001")) << qsizetype(0);
}

void TestClientMatch::expectedSize() {
    QFETCH(QByteArray, request);
    QFETCH(qsizetype, size);
    QCOMPARE(client::expectedReplySize(request), size);
}

// Each row gives the request, the received buffer, and what matchReply must report: the status,
// the reply's start and length when found, whether a candidate failed its CRC, and where the kept
// bytes begin when more are needed.
void TestClientMatch::match_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<MatchStatus>("status");
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<bool>("sawBadCrc");
    QTest::addColumn<qsizetype>("keepFrom"); // -1: the buffer's size

    const QByteArray sys = readReply(120);
    const QByteArray sen = readReply(70);
    const QByteArray echo = kWrite;
    const auto C = MatchStatus::Complete;
    const auto N = MatchStatus::NeedMore;

    QTest::newRow("system reply alone")
        << kSystem << sys << C << qsizetype(0) << qsizetype(245) << false << qsizetype(-1);
    QTest::newRow("complete by count, trailing bytes left")
        << kSystem << sys + "xyz" << C << qsizetype(0) << qsizetype(245) << false << qsizetype(-1);
    QTest::newRow("garbage before the reply")
        << kSystem << QByteArray::fromHex("0011FE7A03") + sys << C << qsizetype(5) << qsizetype(245)
        << false << qsizetype(-1);
    // FF 03 F0 reads as address 255, function 3, byte count 240, like a system reply head. The 245
    // bytes from there fail the CRC, so sawBadCrc is set and the real reply is found at offset 3.
    QTest::newRow("garbage that looks like a reply head")
        << kSystem << QByteArray::fromHex("FF03F0") + sys << C << qsizetype(3) << qsizetype(245)
        << true << qsizetype(-1);
    QTest::newRow("text answer before the echo")
        << kWrite << QByteArray("OK\r\n") + echo << C << qsizetype(4) << qsizetype(8) << false
        << qsizetype(-1);
    // An earlier read's reply still in the buffer is passed over; only an exact echo of the write
    // matches.
    QTest::newRow("stale system reply before the echo")
        << kWrite << sys + echo << C << qsizetype(245) << qsizetype(8) << false << qsizetype(-1);
    // keepFrom 0 keeps a partial reply whole, while keepFrom 2 drops only the two bytes before its
    // head.
    QTest::newRow("first half: wait")
        << kSystem << sys.left(122) << N << qsizetype(-1) << qsizetype(0) << false << qsizetype(0);
    QTest::newRow("all but the last byte: wait")
        << kSystem << sys.left(244) << N << qsizetype(-1) << qsizetype(0) << false << qsizetype(0);
    QTest::newRow("garbage then half: keep from the head")
        << kSystem << QByteArray("ab") + sys.left(100) << N << qsizetype(-1) << qsizetype(0)
        << false << qsizetype(2);
    // A trailing 0xFF may be the address of a reply still arriving, so it is kept and only the two
    // bytes before it are dropped.
    QTest::newRow("lone address byte at the end")
        << kSystem << QByteArray::fromHex("0102FF") << N << qsizetype(-1) << qsizetype(0) << false
        << qsizetype(2);
    // With no byte able to start a reply, keepFrom is the buffer's size and everything is dropped.
    QTest::newRow("nothing that can start a reply")
        << kSystem << QByteArray::fromHex("00010203") << N << qsizetype(-1) << qsizetype(0) << false
        << qsizetype(-1);
    QTest::newRow("empty buffer") << kSystem << QByteArray() << N << qsizetype(-1) << qsizetype(0)
                                  << false << qsizetype(-1);
    // A complete reply with a bad CRC is not waited on: it is dropped whole and reported through
    // sawBadCrc.
    QTest::newRow("wrong CRC") << kSystem << badCrc(sys) << N << qsizetype(-1) << qsizetype(0)
                               << true << qsizetype(-1);
    // The bad copy is skipped, and the good one after it is found at offset 245.
    QTest::newRow("wrong CRC, then a good copy")
        << kSystem << badCrc(sys) + sys << C << qsizetype(245) << qsizetype(245) << true
        << qsizetype(-1);
    // A wrong address, or a byte count that fits another request (140 instead of 240), rules the
    // frame out before any CRC check, so sawBadCrc stays false.
    QTest::newRow("other address") << kSystem << readReply(120, 1) << N << qsizetype(-1)
                                   << qsizetype(0) << false << qsizetype(-1);
    QTest::newRow("sensor reply to a system read")
        << kSystem << sen << N << qsizetype(-1) << qsizetype(0) << false << qsizetype(-1);
    QTest::newRow("sensor reply to a sensor read")
        << kSensor << sen << C << qsizetype(0) << qsizetype(145) << false << qsizetype(-1);
    QTest::newRow("echo of another value")
        << kWrite << frames::writeRequest(255, 7, 301) << N << qsizetype(-1) << qsizetype(0)
        << false << qsizetype(-1);
    QTest::newRow("echo of another register")
        << kWrite << frames::writeRequest(255, 8, 300) << N << qsizetype(-1) << qsizetype(0)
        << false << qsizetype(-1);
    QTest::newRow("echo with a wrong CRC")
        << kWrite << badCrc(echo) << N << qsizetype(-1) << qsizetype(0) << true << qsizetype(-1);
    QTest::newRow("half an echo") << kWrite << echo.left(5) << N << qsizetype(-1) << qsizetype(0)
                                  << false << qsizetype(0);
    // An echo must equal the request byte for byte, so a differing seventh byte rules it out
    // before the eighth arrives. All seven bytes are dropped, and no bad CRC is reported.
    QTest::newRow("seven bytes of an echo, the CRC byte wrong")
        << kWrite << echo.left(6) + QByteArray(1, char(echo.at(6) ^ 1)) << N << qsizetype(-1)
        << qsizetype(0) << false << qsizetype(-1);
    QTest::newRow("read reply to a write")
        << kWrite << sys << N << qsizetype(-1) << qsizetype(0) << false << qsizetype(-1);
    QTest::newRow("exception reply")
        << kSystem << withCrc(QByteArray::fromHex("FF8302")) << MatchStatus::Exception
        << qsizetype(0) << qsizetype(5) << false << qsizetype(-1);
    // Unlike a corrupted normal reply, a corrupted exception reply is expected to be dropped
    // without setting sawBadCrc.
    QTest::newRow("exception reply with a wrong CRC")
        << kSystem << badCrc(withCrc(QByteArray::fromHex("FF8302"))) << N << qsizetype(-1)
        << qsizetype(0) << false << qsizetype(-1);
    // An exception for function 3 does not answer the write request.
    QTest::newRow("exception to another function")
        << kWrite << withCrc(QByteArray::fromHex("FF8302")) << N << qsizetype(-1) << qsizetype(0)
        << false << qsizetype(-1);
    // With an expected size of 0, even a well-formed system reply never matches.
    QTest::newRow("request that cannot be answered")
        << frames::readRequest(255, 0, 0) << sys << N << qsizetype(-1) << qsizetype(0) << false
        << qsizetype(-1);
}

void TestClientMatch::match() {
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, buffer);
    QFETCH(MatchStatus, status);
    QFETCH(qsizetype, start);
    QFETCH(qsizetype, length);
    QFETCH(bool, sawBadCrc);
    QFETCH(qsizetype, keepFrom);
    // keepFrom is checked only for NeedMore, and start and length only otherwise. The single
    // Exception row carries code 02.
    const client::ReplyMatch m = client::matchReply(request, buffer);
    QCOMPARE(m.status, status);
    QCOMPARE(m.sawBadCrc, sawBadCrc);
    if (status == MatchStatus::NeedMore) {
        QCOMPARE(m.keepFrom, keepFrom < 0 ? buffer.size() : keepFrom);
    } else {
        QCOMPARE(m.start, start);
        QCOMPARE(m.length, length);
    }
    if (status == MatchStatus::Exception)
        QCOMPARE(m.exceptionCode, 2);
}

// A reply arriving in any two pieces behind garbage: never complete before its last byte,
// complete at it, and the bytes dropped by keepFrom never include its head.
void TestClientMatch::everySplitPointWaits() {
    // FF 03 12 looks like a head with byte count 18, not the 140 a sensor reply needs, and the
    // last FF could be an address. The garbage tempts the matcher to hold or drop the wrong bytes.
    const QByteArray garbage = QByteArray::fromHex("FF0312FF");
    const QByteArray all = garbage + readReply(70);
    // Cuts run from 1 to one before the end, so the first piece never holds the whole reply and
    // must be NeedMore.
    for (qsizetype cut = 1; cut < all.size(); ++cut) {
        QByteArray buffer = all.left(cut);
        const client::ReplyMatch first = client::matchReply(kSensor, buffer);
        QCOMPARE(first.status, MatchStatus::NeedMore);
        // Once the cut falls inside the reply, keepFrom may drop at most the four garbage bytes;
        // any more would lose the reply's head at offset 4.
        if (cut > garbage.size())
            QVERIFY2(first.keepFrom <= garbage.size(),
                     qPrintable(QStringLiteral("cut %1 drops the head").arg(cut)));
        // Trims as a caller would, then appends the rest; the second call must find exactly
        // readReply(70).
        buffer.remove(0, first.keepFrom);
        buffer += all.mid(cut);
        const client::ReplyMatch second = client::matchReply(kSensor, buffer);
        QCOMPARE(second.status, MatchStatus::Complete);
        QCOMPARE(buffer.mid(second.start, second.length), readReply(70));
    }
}

QTEST_GUILESS_MAIN(TestClientMatch)
#include "tst_client_match.moc"
