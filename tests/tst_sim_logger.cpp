/*
 * Tests SimLogger, a simulated logger at address 255. It answers register read and write frames
 * that carry a Modbus CRC, handles the $SETP, $SAVE and @STTN text commands and the module's AT
 * commands in pass-through, and applies faults parsed by SimFault. Each test builds a logger whose
 * clock starts at kStart, passes it bytes through feed, and checks the returned list of SimBurst,
 * each a run of bytes with the delay in ms at which it is due. The live register image is read
 * back through reg and the saved copy through savedReg, and the clock and counters move when tick
 * is given a later moment. The helpers at the top build requests and check CRCs and 32-bit
 * register pairs.
 */
#include "device/Quorvel.h"
#include "dialogs/AnswerLine.h"
#include "protocol/Frames.h"
#include "protocol/Unit_CRC32.h"
#include "sim/SimLogger.h"

#include <QtTest>

using namespace quorvelsim;

namespace {

// 15 March 2024, 09:45:30: the clock registers read 0x2403, 0x1509, 0x4530.
const QDateTime kStart(QDate(2024, 3, 15), QTime(9, 45, 30));

// Registers 0 to 119; the reply has 5 framing bytes plus two per register, 245 in all.
QByteArray systemRead() {
    return frames::readRequest(255, 0, 120);
}
// Registers 100 to 169, the end of the map; the two blocks overlap from 100 to 119, and the reply
// is 145 bytes.
QByteArray sensorRead() {
    return frames::readRequest(255, 100, 70);
}

// The bursts' bytes in order without their delays, for checks on content alone.
QByteArray joined(const QList<SimBurst> &bursts) {
    QByteArray all;
    for (const SimBurst &b : bursts)
        all += b.bytes;
    return all;
}

// One size for each burst, so a test checks both how many replies came and how long each was.
QList<int> sizes(const QList<SimBurst> &bursts) {
    QList<int> s;
    for (const SimBurst &b : bursts)
        s.append(int(b.bytes.size()));
    return s;
}

// The CRC is computed over all but the last two bytes and compared low byte first, as the frame
// carries it; fewer than three bytes always fail.
bool crcOk(const QByteArray &f) {
    if (f.size() < 3)
        return false;
    const std::uint16_t crc = crc16Modbus(QByteArrayView(f).first(f.size() - 2));
    return std::uint8_t(f[f.size() - 2]) == (crc & 0xFF) &&
           std::uint8_t(f[f.size() - 1]) == (crc >> 8);
}

// The register at highReg holds the upper 16 bits and the next one the lower, as for the record
// number at 117 and 118 and the pulse count at 119 and 120.
std::uint32_t pairOf(const SimLogger &sim, int highReg) {
    return (std::uint32_t(sim.reg(highReg)) << 16) | sim.reg(highReg + 1);
}

// A single-register write is answered by an echo of the request itself. QCOMPARE here returns only
// from this helper, so a test goes on after a bad echo but is still marked failed.
void writeReg(SimLogger &sim, int reg, int value) {
    QCOMPARE(joined(sim.feed(frames::writeRequest(255, reg, value))),
             frames::writeRequest(255, reg, value));
}

// A frame with a good CRC for any function code.
QByteArray frameWithCrc(QByteArray six) {
    // Appends the Modbus CRC low byte first, so the frame passes the CRC check and only its
    // function code decides how it is handled.
    const std::uint16_t crc = crc16Modbus(six);
    six.append(char(crc & 0xFF));
    six.append(char(crc >> 8));
    return six;
}

} // namespace

class TestSimLogger : public QObject {
    Q_OBJECT

  private slots:
    void readReply_data();
    void readReply();
    void blocksDecodeToPlausibleValues();
    void ignoredFrames_data();
    void ignoredFrames();
    void writeEchoesAndChangesImage_data();
    void writeEchoesAndChangesImage();
    void framesInPieces_data();
    void framesInPieces();
    void inputBufferStaysBounded();
    void setpText_data();
    void setpText();
    void textCommandsIgnored_data();
    void textCommandsIgnored();
    void saveCopiesImage();
    void textAnswersOnlyWhenAsked_data();
    void textAnswersOnlyWhenAsked();
    void passThroughSwallowsLoggerTraffic_data();
    void passThroughSwallowsLoggerTraffic();
    void moduleQueries_data();
    void moduleQueries();
    void moduleSetAndSave();
    void faultParsing_data();
    void faultParsing();
    void faultEffects_data();
    void faultEffects();
    void faultsOnOtherAnswers();
    void refusedWrites_data();
    void refusedWrites();
    void pacedAnswers_data();
    void pacedAnswers();
    void randomBytesNeverStartLikeAReply();
    void clock_data();
    void clock();
    void countersGrow_data();
    void countersGrow();
    void liveValuesDriftWithinBounds();
};

void TestSimLogger::readReply_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("length");
    // Reply length is 5 + 2 * count: 120 gives 245, 70 gives 145, 1 gives 7 and 125 gives 255; 125
    // registers is the most whose byte count, 250, fits the one-byte count field.
    QTest::newRow("system block") << 0 << 120 << 245;
    QTest::newRow("sensor block") << 100 << 70 << 145;
    QTest::newRow("last register") << 169 << 1 << 7;
    QTest::newRow("largest read") << 45 << 125 << 255;
}

void TestSimLogger::readReply() {
    QFETCH(int, first);
    QFETCH(int, count);
    QFETCH(int, length);
    SimLogger sim(kStart);
    const QList<SimBurst> out = sim.feed(frames::readRequest(255, first, count));
    // A reply with no fault comes as one burst, due at once.
    QCOMPARE(out.size(), 1);
    QCOMPARE(out[0].delayMs, 0);
    const QByteArray reply = out[0].bytes;
    QCOMPARE(reply.size(), length);
    QCOMPARE(std::uint8_t(reply[0]), 255);
    QCOMPARE(std::uint8_t(reply[1]), 3);
    // The third byte is the byte count, twice the register count.
    QCOMPARE(std::uint8_t(reply[2]), 2 * count);
    QVERIFY(crcOk(reply));
    // Every register in the reply matches the image the simulator reports through reg.
    for (int k = 0; k < count; ++k)
        QCOMPARE(frames::regAt(reply, first, first + k), int(sim.reg(first + k)));
}

// The tool's own decoders accept the blocks and find believable values in them.
void TestSimLogger::blocksDecodeToPlausibleValues() {
    SimLogger sim(kStart);
    TQuorvelPAR par;
    QVERIFY(quorvel::decodeSystemBlock(joined(sim.feed(systemRead())), par));
    QCOMPARE(par.Company, QByteArray("Quorvel Ltd"));
    QVERIFY(par.HWVer > 0 && par.SFVer > 0);
    QVERIFY(par.Inte > 0 && par.Time1 > 0 && par.Time2 > 0);
    QVERIFY(par.RM >= 0 && par.RM <= 4);
    QVERIFY(par.DataPro >= 0 && par.DataPro <= 1);
    QVERIFY(par.SmsType >= 0 && par.SmsType <= 1);
    QCOMPARE(par.ClockYearMonth, 0x2403);
    QCOMPARE(par.ClockDayHour, 0x1509);
    QCOMPARE(par.ClockMinSec, 0x4530);
    // The SMS centre is thirteen decimal digits starting with 86.
    QCOMPARE(par.SMSC.size(), 13);
    QVERIFY(par.SMSC.startsWith("86"));
    for (char c : par.SMSC)
        QVERIFY2(c >= '0' && c <= '9', par.SMSC.constData());
    QCOMPARE(sim.reg(106) & 0xF, 0xF); // filler nibble
    QCOMPARE(par.SETPH1, QByteArray("13800138000"));
    QVERIFY(par.NetStat == 1 || par.NetStat == 5);
    QVERIFY(par.Signal >= 0 && par.Signal <= 31);

    QVERIFY(quorvel::decodeSensorBlock(joined(sim.feed(sensorRead())), par));
    QVERIFY(par.BatVolt > 11000 && par.BatVolt < 14500);
    QVERIFY(par.SolarVolt > par.BatVolt); // charging
    QVERIFY(par.BoardTemp >= 15 && par.BoardTemp <= 40);
    QVERIFY(par.RcdNum > 0 && par.Puls > 0);
    QVERIFY(par.VRef1 > 0 && par.VRef2 > 0 && par.VRef3 > 0);
    for (int t : par.DsType)
        QVERIFY(t == 0 || t == 50 || t == 64);
    QVERIFY(par.DsCount > 0 && par.DsCount <= 16);
    // Each of the DsCount digital sensors reports a non-zero value.
    for (int k = 0; k < par.DsCount; ++k)
        QVERIFY(par.DS[k] != 0);
}

void TestSimLogger::ignoredFrames_data() {
    QTest::addColumn<QByteArray>("frame");
    QByteArray badCrc = systemRead();
    // Flips the lowest bit of the last byte of the eight-byte request, its CRC's high byte, so the
    // body stays intact and only the check fails.
    badCrc[7] = char(badCrc[7] ^ 0x01);
    // 100 + 71 runs one register past 169, the last in the map.
    QTest::newRow("read past the map") << frames::readRequest(255, 100, 71);
    QTest::newRow("read starting past the map") << frames::readRequest(255, 170, 1);
    QTest::newRow("read of no registers") << frames::readRequest(255, 0, 0);
    // 126 registers would need 252 data bytes, one register more than the largest read accepted
    // above.
    QTest::newRow("read too long for one reply") << frames::readRequest(255, 0, 126);
    QTest::newRow("write past the map") << frames::writeRequest(255, 170, 1);
    QTest::newRow("wrong CRC") << badCrc;
    QTest::newRow("other address, read") << frames::readRequest(1, 0, 120);
    QTest::newRow("other address, write") << frames::writeRequest(254, 7, 5);
    // Six bytes in read layout with a good CRC, but a function code other than read or write.
    QTest::newRow("other function") << frameWithCrc(QByteArray::fromHex("FF0400000078"));
}

// Nothing comes back, the image is unchanged, and the next good frame is still answered.
void TestSimLogger::ignoredFrames() {
    QFETCH(QByteArray, frame);
    SimLogger sim(kStart);
    // readReply builds the reply for a range without going through feed, so it shows the image
    // without touching the input parser.
    const QByteArray before = sim.readReply(0, 120);
    QVERIFY(sim.feed(frame).isEmpty());
    QCOMPARE(sim.readReply(0, 120), before);
    // No part of the ignored frame is left to spoil the next one: the sensor read is answered at
    // once with its full 145 bytes.
    QCOMPARE(sizes(sim.feed(sensorRead())), QList<int>{145});
}

void TestSimLogger::writeEchoesAndChangesImage_data() {
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("value");
    QTest::newRow("interval") << 7 << 300;
    // 0xFFFF shows that all 16 bits are stored.
    QTest::newRow("all bits") << 1 << 0xFFFF;
    QTest::newRow("sensor type") << 159 << 64;
    QTest::newRow("record number low half reset") << 118 << 0;
    QTest::newRow("last register") << 169 << 7;
}

void TestSimLogger::writeEchoesAndChangesImage() {
    QFETCH(int, reg);
    QFETCH(int, value);
    SimLogger sim(kStart);
    const QByteArray frame = frames::writeRequest(255, reg, value);
    const QList<SimBurst> out = sim.feed(frame);
    QCOMPARE(out.size(), 1);
    QCOMPARE(out[0].bytes, frame);
    QCOMPARE(int(sim.reg(reg)), value);
    // A read of the same register returns the written value, so the echo and the image agree.
    const QByteArray reply = joined(sim.feed(frames::readRequest(255, reg, 1)));
    QCOMPARE(frames::regAt(reply, reg, reg), value);
}

void TestSimLogger::framesInPieces_data() {
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<QList<int>>("replies");
    const QByteArray sys = systemRead();
    QByteArrayList bytes;
    // One byte per piece, so the parser has to keep a partial frame between calls.
    for (char c : sys)
        bytes.append(QByteArray(1, c));
    QTest::newRow("one byte at a time") << bytes << QList<int>{245};
    // Cut at 3, leaving 5, so a read request is eight bytes long.
    QTest::newRow("three and five") << QByteArrayList{sys.left(3), sys.mid(3)} << QList<int>{245};
    QTest::newRow("garbage before")
        << QByteArrayList{QByteArray::fromHex("001234") + sys} << QList<int>{245};
    // A lone 0xFF looks like the start of a frame; the real frame one byte later must still be
    // found and answered.
    QTest::newRow("stray address byte")
        << QByteArrayList{QByteArray::fromHex("FF") + sys} << QList<int>{245};
    QTest::newRow("address and function twice")
        << QByteArrayList{QByteArray::fromHex("FF03") + sys} << QList<int>{245};
    // A text command begun but never ended must not swallow the binary frame after it.
    QTest::newRow("broken text before") << QByteArrayList{"$SA" + sys} << QList<int>{245};
    QTest::newRow("garbage in its own piece")
        << QByteArrayList{"\n", "\x07", sys} << QList<int>{245};
    QTest::newRow("two frames at once")
        << QByteArrayList{sys + sensorRead()} << QList<int>{245, 145};
    // A text answer is OK with CRLF, 4 bytes; a command may end with CR alone.
    QTest::newRow("frame then text") << QByteArrayList{sys + "$SAVE\r"} << QList<int>{245, 4};
    QTest::newRow("text then frame") << QByteArrayList{"$SAVE\r\n" + sys} << QList<int>{4, 245};
    QTest::newRow("text in pieces")
        << QByteArrayList{"$SETP=", "40", ",", "123.\r"} << QList<int>{4};
    // The LF arriving in a later piece after its CR is dropped and does not hold up the frame
    // behind it.
    QTest::newRow("CR and LF apart")
        << QByteArrayList{"@STTN=0\r", "\n", sys} << QList<int>{4, 245};
    QTest::newRow("CR LF ending") << QByteArrayList{"$SAVE\r\n"} << QList<int>{4};
    // A stray byte before the $ does not hide the command.
    QTest::newRow("garbage before a short command") << QByteArrayList{"x$SAVE\r"} << QList<int>{4};
}

void TestSimLogger::framesInPieces() {
    QFETCH(QByteArrayList, pieces);
    QFETCH(QList<int>, replies);
    SimLogger sim(kStart);
    sim.setTextAnswers(true); // a text command shows it was cut right by its "OK"
    QList<SimBurst> out;
    for (const QByteArray &p : pieces)
        out += sim.feed(p);
    QCOMPARE(sizes(out), replies);
    // Only frame replies are longer than 4 bytes, and only they carry a CRC.
    for (const SimBurst &b : out)
        if (b.bytes.size() > 4)
            QVERIFY(crcOk(b.bytes));
    // Nothing is left buffered after the last piece.
    QCOMPARE(sim.pendingInput(), 0);
}

void TestSimLogger::inputBufferStaysBounded() {
    SimLogger sim(kStart);
    // Long runs of the text start byte, of plain letters, an unended command and frame-like 0xFF
    // bytes; each piece must give no reply and leave at most kMaxLine bytes buffered.
    const QByteArrayList garbage = {QByteArray(100000, '$'), QByteArray(100000, 'Z'),
                                    "$" + QByteArray(1000, 'x'), QByteArray(5000, '\xFF')};
    for (const QByteArray &g : garbage) {
        QVERIFY(sim.feed(g).isEmpty());
        QVERIFY2(sim.pendingInput() <= SimLogger::kMaxLine, QByteArray::number(sim.pendingInput()));
    }
    // After all of it a good request is still answered, so the parser kept working rather than
    // staying stuck on the junk.
    QCOMPARE(sizes(sim.feed(systemRead())), QList<int>{245});
    QCOMPARE(sim.pendingInput(), 0);
}

void TestSimLogger::setpText_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("first");
    QTest::addColumn<QList<int>>("regs");
    // Two characters per register, low byte first: 1 (0x31) low and 2 (0x32) high give 0x3231;
    // eleven digits fill five registers and the low byte of the sixth.
    QTest::newRow("eleven digits") << QByteArray("$SETP=40,12345678901.\r") << 40
                                   << QList<int>{0x3231, 0x3433, 0x3635, 0x3837, 0x3039, 0x0031};
    // An empty text zeroes all six registers of the field.
    QTest::newRow("empty text clears the field")
        << QByteArray("$SETP=40,.\r") << 40 << QList<int>{0, 0, 0, 0, 0, 0};
    // A shorter text over a longer one zeroes the rest of the field.
    QTest::newRow("short over long")
        << QByteArray("$SETP=68,123.\r") << 68 << QList<int>{0x3231, 0x0033, 0, 0, 0, 0};
    QTest::newRow("twelve fill the field")
        << QByteArray("$SETP=86,123456789012.\r\n") << 86
        << QList<int>{0x3231, 0x3433, 0x3635, 0x3837, 0x3039, 0x3231};
    // Fourteen characters are cut to the twelve that six registers hold.
    QTest::newRow("longer text is cut")
        << QByteArray("$SETP=58,12345678901234.\r") << 58
        << QList<int>{0x3231, 0x3433, 0x3635, 0x3837, 0x3039, 0x3231};
    // Seventeen characters into an eight-register field: only the first sixteen are kept.
    QTest::newRow("manufacturer, eight registers")
        << QByteArray("$SETP=19,ACME Data Loggers.\r") << 19
        << QList<int>{0x4341, 0x454D, 0x4420, 0x7461, 0x2061, 0x6F4C, 0x6767, 0x7265};
}

// Low byte first, zero-filled to the field's end, never past it.
void TestSimLogger::setpText() {
    QFETCH(QByteArray, command);
    QFETCH(int, first);
    QFETCH(QList<int>, regs);
    SimLogger sim(kStart);
    const int after = first + int(regs.size());
    // The register just past the field, checked afterwards to show the text never spills beyond
    // it.
    const std::uint16_t next = sim.reg(after);
    // A text command gives no answer unless text answers are turned on.
    QVERIFY(sim.feed(command).isEmpty());
    for (int k = 0; k < regs.size(); ++k)
        QCOMPARE(int(sim.reg(first + k)), regs[k]);
    QCOMPARE(sim.reg(after), next);
}

void TestSimLogger::textCommandsIgnored_data() {
    QTest::addColumn<QByteArray>("command");
    // 41 lies inside the field that starts at 40, so the command is refused.
    QTest::newRow("not a field's first register") << QByteArray("$SETP=41,123.\r");
    QTest::newRow("no final dot") << QByteArray("$SETP=40,123\r");
    QTest::newRow("no register") << QByteArray("$SETP=,123.\r");
    QTest::newRow("register not a number") << QByteArray("$SETP=4x,123.\r");
    QTest::newRow("unknown command") << QByteArray("$RESET\r");
    // AT commands reach the module only in pass-through mode 1.
    QTest::newRow("module command without pass-through") << QByteArray("AT+SETP=125,x\r\n");
    // Only modes 0, 1 and 2 are taken.
    QTest::newRow("unknown pass-through mode") << QByteArray("@STTN=3\r");
}

void TestSimLogger::textCommandsIgnored() {
    QFETCH(QByteArray, command);
    SimLogger sim(kStart);
    const QByteArray before = sim.readReply(0, 120);
    QVERIFY(sim.feed(command).isEmpty());
    QCOMPARE(sim.readReply(0, 120), before);
    // The module's APN keeps its default CMNET, so the AT command had no effect.
    QCOMPARE(sim.moduleParam(125), QByteArray("CMNET"));
    QCOMPARE(sim.passThrough(), SimLogger::PassThrough::Off);
}

void TestSimLogger::saveCopiesImage() {
    SimLogger sim(kStart);
    const std::uint16_t original = sim.reg(7);
    writeReg(sim, 7, original + 40);
    sim.feed("$SETP=46,555.\r");
    QCOMPARE(sim.savedReg(7), original);
    // $SETP, like the register write above, changes only the live image; savedReg still shows the
    // old values until $SAVE copies the image.
    QCOMPARE(sim.savedReg(46), 0);
    QVERIFY(sim.feed("$SAVE\r").isEmpty());
    QCOMPARE(sim.savedReg(7), original + 40);
    // 555 starts with two 5 bytes, 0x3535 in register 46, which was 0 in the saved copy before.
    QCOMPARE(sim.savedReg(46), 0x3535);
    // A write after the save changes the image only; the saved copy keeps the earlier value.
    writeReg(sim, 7, 5);
    QCOMPARE(sim.savedReg(7), original + 40);
}

void TestSimLogger::textAnswersOnlyWhenAsked_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<bool>("answers");
    QTest::newRow("$SETP= as documented") << QByteArray("$SETP=40,7.\r") << false;
    QTest::newRow("$SETP= with answers") << QByteArray("$SETP=40,7.\r") << true;
    QTest::newRow("$SAVE as documented") << QByteArray("$SAVE\r") << false;
    QTest::newRow("$SAVE with answers") << QByteArray("$SAVE\r") << true;
    QTest::newRow("@STTN= as documented") << QByteArray("@STTN=0\r") << false;
    QTest::newRow("@STTN= with answers") << QByteArray("@STTN=0\r") << true;
}

// Silent or not, the command acts the same; only the "OK" depends on the option.
void TestSimLogger::textAnswersOnlyWhenAsked() {
    QFETCH(QByteArray, command);
    QFETCH(bool, answers);
    SimLogger sim(kStart);
    // Text answers are off on a new logger.
    QVERIFY(!sim.textAnswers());
    sim.setTextAnswers(answers);
    QCOMPARE(joined(sim.feed(command)), answers ? QByteArray("OK\r\n") : QByteArray());
    if (command.startsWith("$SETP"))
        QCOMPARE(int(sim.reg(40)), int('7'));
    if (command.startsWith("$SAVE"))
        QCOMPARE(sim.savedReg(40), sim.reg(40));
}

void TestSimLogger::passThroughSwallowsLoggerTraffic_data() {
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<int>("expected");
    QTest::newRow("wireless module") << QByteArray("@STTN=1\r") << 1;
    QTest::newRow("RS485") << QByteArray("@STTN=2\r\n") << 2;
}

void TestSimLogger::passThroughSwallowsLoggerTraffic() {
    QFETCH(QByteArray, mode);
    QFETCH(int, expected);
    SimLogger sim(kStart);
    sim.setTextAnswers(true);
    QCOMPARE(joined(sim.feed(mode)), QByteArray("OK\r\n"));
    QCOMPARE(int(sim.passThrough()), expected);
    const std::uint16_t interval = sim.reg(7);
    // In pass-through, frames for the logger get no answer and do not change it; text answers are
    // on only to see the mode switch reply.
    QVERIFY(sim.feed(systemRead()).isEmpty());
    QVERIFY(sim.feed(frames::writeRequest(255, 7, interval + 1)).isEmpty());
    QCOMPARE(sim.reg(7), interval); // the frame went to the other device
    // Both logger text commands are swallowed too: had $SETP run, register 40 would hold 0x0039.
    sim.feed("$SETP=40,9.\r$SAVE\r");
    QCOMPARE(sim.reg(40), sim.savedReg(40));
    QVERIFY(sim.reg(40) != 0x0039);
    // @STTN=0 is still heard in pass-through and gives the logger back its traffic.
    QCOMPARE(joined(sim.feed("@STTN=0\r")), QByteArray("OK\r\n"));
    QCOMPARE(sizes(sim.feed(systemRead())), QList<int>{245});
}

void TestSimLogger::moduleQueries_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("key");
    QTest::newRow("APN") << QByteArray("AT+GETP=125\r\n") << QByteArray("GPRS_APN=CMNET\r\n")
                         << int(quorvel::AnswerKey::Apn);
    QTest::newRow("server address")
        << QByteArray("AT+GETP=158\r\n") << QByteArray("GPRS_SEV1ADDR=203.0.113.10\r\n")
        << int(quorvel::AnswerKey::Host);
    QTest::newRow("server port") << QByteArray("AT+GETP=174\r\n")
                                 << QByteArray("GPRS_SEV1PORT=5001\r\n")
                                 << int(quorvel::AnswerKey::Port);
    // An unknown parameter number is answered with ERROR and maps to no key.
    QTest::newRow("unknown number")
        << QByteArray("AT+GETP=99\r\n") << QByteArray("ERROR\r\n") << int(quorvel::AnswerKey::None);
}

// Each answer is one line the tool's answer-line reader cuts to the module's value.
void TestSimLogger::moduleQueries() {
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, answer);
    QFETCH(int, key);
    SimLogger sim(kStart);
    // Mode 1 sends the AT commands on to the module.
    sim.feed("@STTN=1\r");
    const QByteArray got = joined(sim.feed(command));
    QCOMPARE(got, answer);
    const quorvel::AnswerLine line = quorvel::readAnswerLine(got);
    QCOMPARE(int(line.key), key);
    if (line.key != quorvel::AnswerKey::None)
        QCOMPARE(line.value, sim.moduleParam(command.mid(8, 3).toInt()));
}

void TestSimLogger::moduleSetAndSave() {
    SimLogger sim(kStart);
    sim.feed("@STTN=1\r");
    // Setting changes the live value only; savedModuleParam keeps the old one until AT+SAVE.
    QCOMPARE(joined(sim.feed("AT+SETP=125,internet\r\n")), QByteArray("OK\r\n"));
    // An empty value is accepted and read back as an empty field.
    QCOMPARE(joined(sim.feed("AT+SETP=174,\r\n")), QByteArray("OK\r\n"));
    QCOMPARE(joined(sim.feed("AT+GETP=125\r\n")), QByteArray("GPRS_APN=internet\r\n"));
    QCOMPARE(joined(sim.feed("AT+GETP=174\r\n")), QByteArray("GPRS_SEV1PORT=\r\n"));
    QCOMPARE(sim.savedModuleParam(125), QByteArray("CMNET"));
    QCOMPARE(joined(sim.feed("AT+SAVE\r\n")), QByteArray("OK\r\n"));
    QCOMPARE(sim.savedModuleParam(125), QByteArray("internet"));
    QCOMPARE(sim.savedModuleParam(174), QByteArray());
    // A parameter never set keeps its default through the save.
    QCOMPARE(sim.savedModuleParam(158), QByteArray("203.0.113.10"));

    // The module is reached only in mode 1.
    sim.feed("@STTN=2\r");
    // In mode 2 and in mode 0 the AT query gets no answer.
    QVERIFY(sim.feed("AT+GETP=125\r\n").isEmpty());
    sim.feed("@STTN=0\r");
    QVERIFY(sim.feed("AT+GETP=125\r\n").isEmpty());
}

void TestSimLogger::faultParsing_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("canonical"); // empty when refused
    QTest::newRow("none") << "none"
                          << "none";
    QTest::newRow("silent") << "silent"
                            << "silent";
    QTest::newRow("late") << "late:1500"
                          << "late:1500";
    // Defaults are filled into the canonical text: split pauses 250 ms, garbage adds 7 bytes; the
    // name itself is case-insensitive.
    QTest::newRow("split default pause") << "split"
                                         << "split:250";
    QTest::newRow("split, upper case") << "SPLIT:300"
                                       << "split:300";
    QTest::newRow("badcrc") << "badcrc"
                            << "badcrc";
    QTest::newRow("garbage default") << "garbage"
                                     << "garbage:7";
    QTest::newRow("noise with count") << "noise:20"
                                      << "noise:20";
    QTest::newRow("vanish") << "vanish:5"
                            << "vanish:5";
    QTest::newRow("refuse every write") << "refuse-write"
                                        << "refuse-write";
    QTest::newRow("refuse writes to one register") << "refuse-write:11"
                                                   << "refuse-write:11";
    // A register past 169, the last in the map, is refused.
    QTest::newRow("refuse writes past the map") << "refuse-write:170"
                                                << "";
    QTest::newRow("late without time") << "late"
                                       << "";
    QTest::newRow("late not a number") << "late:soon"
                                       << "";
    // A negative time is refused, as are a zero garbage count and an argument on a fault that
    // takes none.
    QTest::newRow("negative time") << "late:-5"
                                   << "";
    QTest::newRow("vanish without time") << "vanish"
                                         << "";
    QTest::newRow("no garbage bytes") << "garbage:0"
                                      << "";
    QTest::newRow("argument where none is taken") << "silent:3"
                                                  << "";
    QTest::newRow("unknown") << "bogus"
                             << "";
}

void TestSimLogger::faultParsing() {
    QFETCH(QString, text);
    QFETCH(QString, canonical);
    const auto fault = SimFault::parse(text);
    // parse gives an empty optional when it refuses the text; when it accepts, toString gives the
    // canonical form back.
    QCOMPARE(fault.has_value(), !canonical.isEmpty());
    if (fault)
        QCOMPARE(fault->toString(), canonical);
}

// How the reply to a system read must look under a fault: the good reply, the same with a broken
// CRC, with bytes before it, replaced by other bytes of the same length, or absent.
enum Shape { Whole, BadCrc, Prefixed, Replaced, Nothing };

void TestSimLogger::faultEffects_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QList<int>>("delays");
    QTest::addColumn<int>("shape");
    // One delay per burst: split gives the reply in two bursts, the second 250 ms after the start,
    // and late gives one burst at 1500 ms.
    QTest::newRow("none") << "none" << QList<int>{0} << int(Whole);
    QTest::newRow("silent") << "silent" << QList<int>{} << int(Nothing);
    QTest::newRow("late") << "late:1500" << QList<int>{1500} << int(Whole);
    QTest::newRow("split") << "split:250" << QList<int>{0, 250} << int(Whole);
    QTest::newRow("bad CRC") << "badcrc" << QList<int>{0} << int(BadCrc);
    // garbage:5 puts five bytes before the reply.
    QTest::newRow("garbage before") << "garbage:5" << QList<int>{0} << int(Prefixed);
    QTest::newRow("noise instead") << "noise" << QList<int>{0} << int(Replaced);
    QTest::newRow("vanish leaves replies alone") << "vanish:3" << QList<int>{0} << int(Whole);
}

void TestSimLogger::faultEffects() {
    QFETCH(QString, fault);
    QFETCH(QList<int>, delays);
    QFETCH(int, shape);
    SimLogger sim(kStart);
    sim.setFault(*SimFault::parse(fault));
    // The good reply comes from readReply, which the fault does not change, as the Whole rows
    // show.
    const QByteArray good = sim.readReply(0, 120);
    const QList<SimBurst> out = sim.feed(systemRead());
    QList<int> gotDelays;
    for (const SimBurst &b : out) {
        gotDelays.append(b.delayMs);
        // A burst never comes empty; silence is an empty list.
        QVERIFY(!b.bytes.isEmpty());
    }
    QCOMPARE(gotDelays, delays);
    const QByteArray all = joined(out);
    switch (shape) {
    case Whole:
        QCOMPARE(all, good);
        break;
    case BadCrc:
        QCOMPARE(all.size(), good.size());
        // All but the two CRC bytes match.
        QCOMPARE(all.left(all.size() - 2), good.left(good.size() - 2));
        QVERIFY(!crcOk(all));
        break;
    case Prefixed:
        QCOMPARE(all.size(), good.size() + 5);
        QVERIFY(all.endsWith(good));
        QVERIFY(!frames::isRegisterReply(all, 255)); // the tool must not take it
        break;
    case Replaced:
        QCOMPARE(all.size(), good.size());
        QVERIFY(all != good);
        QVERIFY(!frames::isRegisterReply(all, 255));
        break;
    case Nothing:
        QVERIFY(all.isEmpty());
        break;
    }
}

// A silent logger still acts on a write; a bad CRC touches frames only.
void TestSimLogger::faultsOnOtherAnswers() {
    SimLogger sim(kStart);
    sim.setFault(*SimFault::parse("silent"));
    // Under silent the write gets no echo but still lands in the image.
    QVERIFY(sim.feed(frames::writeRequest(255, 7, 5)).isEmpty());
    QCOMPARE(sim.reg(7), 5);

    sim.setFault(*SimFault::parse("badcrc"));
    const QByteArray echo = joined(sim.feed(frames::writeRequest(255, 7, 6)));
    // A bad CRC keeps the eight-byte echo and breaks only its check; the text and module answers
    // carry no CRC and come through unchanged.
    QCOMPARE(echo.size(), 8);
    QVERIFY(!crcOk(echo));
    sim.setTextAnswers(true);
    QCOMPARE(joined(sim.feed("$SAVE\r")), QByteArray("OK\r\n"));
    sim.feed("@STTN=1\r");
    QCOMPARE(joined(sim.feed("AT+GETP=125\r\n")), QByteArray("GPRS_APN=CMNET\r\n"));

    // late delays a module answer too, as one burst at 700 ms.
    sim.setFault(*SimFault::parse("late:700"));
    const QList<SimBurst> late = sim.feed("AT+GETP=174\r\n");
    QCOMPARE(late.size(), 1);
    QCOMPARE(late[0].delayMs, 700);
}

// Whatever the seed, garbage and noise never begin with the logger's address.
void TestSimLogger::randomBytesNeverStartLikeAReply() {
    for (const char *fault : {"garbage:1", "noise:2"}) {
        // Each seed gives other random bytes; random output starting with 255 would look like the
        // start of a reply from this logger.
        for (quint32 seed = 0; seed < 2000; ++seed) {
            SimLogger sim(kStart, seed);
            sim.setFault(*SimFault::parse(fault));
            const QByteArray out = joined(sim.feed(systemRead()));
            QVERIFY(!out.isEmpty());
            QVERIFY2(std::uint8_t(out[0]) != 255,
                     qPrintable(QStringLiteral("%1, seed %2").arg(fault).arg(seed)));
        }
    }
}

void TestSimLogger::clock_data() {
    QTest::addColumn<QList<int>>("writes"); // register, value, register, value, ...
    QTest::addColumn<int>("secondsLater");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("runs with the PC clock")
        << QList<int>{} << 61 << QList<int>{0x2403, 0x1509, 0x4631};
    // 2025-12-31 23:59:58 is written year-month, day-hour, then minute-second; three seconds later
    // it is 2026-01-01 00:00:01.
    QTest::newRow("set by three writes, runs into the new year")
        << QList<int>{8, 0x2512, 9, 0x3123, 10, 0x5958} << 3 << QList<int>{0x2601, 0x0100, 0x0001};
    // 0x6A00 has a digit above 9, so it does not set the clock, which runs on from kStart to
    // 09:45:31.
    QTest::newRow("invalid BCD leaves the clock")
        << QList<int>{10, 0x6A00} << 1 << QList<int>{0x2403, 0x1509, 0x4531};
    // Each write is checked with the other two registers: the first gives 15 February 2024, which
    // is valid, while the second would give 30 February and is dropped.
    QTest::newRow("impossible date keeps the last valid one")
        << QList<int>{8, 0x2402, 9, 0x3009} << 1 << QList<int>{0x2402, 0x1509, 0x4531};
}

void TestSimLogger::clock() {
    QFETCH(QList<int>, writes);
    QFETCH(int, secondsLater);
    QFETCH(QList<int>, expected);
    SimLogger sim(kStart);
    QCOMPARE(QList<int>({sim.reg(8), sim.reg(9), sim.reg(10)}),
             QList<int>({0x2403, 0x1509, 0x4530}));
    // Register and value pairs; an odd last entry would be skipped.
    for (int i = 0; i + 1 < writes.size(); i += 2)
        writeReg(sim, writes[i], writes[i + 1]);
    // Elapsed time runs from kStart, the last tick moment, not from the clock's new value: after
    // the writes above, three seconds still move 23:59:58 to 00:00:01.
    sim.tick(kStart.addSecs(secondsLater));
    const QList<int> got{sim.reg(8), sim.reg(9), sim.reg(10)};
    QCOMPARE(got, expected);
    // The registers read over a frame agree with reg.
    const QByteArray reply = joined(sim.feed(frames::readRequest(255, 8, 3)));
    QCOMPARE(QList<int>({frames::regAt(reply, 8, 8), frames::regAt(reply, 8, 9),
                         frames::regAt(reply, 8, 10)}),
             expected);
}

void TestSimLogger::countersGrow_data() {
    QTest::addColumn<int>("interval");
    QTest::addColumn<uint>("records");
    QTest::addColumn<uint>("pulses");
    QTest::addColumn<uint>("newRecords");
    // A 60 s interval over the 120 s gives two records; a 30 s interval gives four.
    QTest::newRow("record a minute") << 60 << 1520u << 48213u << 2u;
    // 0xFFFF + 2 = 0x10001 carries into the high register 117.
    QTest::newRow("carry into the high registers") << 60 << 0xFFFFu << 0xFFFFu << 2u;
    // 0xFFFFFFFF + 4 wraps to 3 in 32 bits, and the compare uses uint32 arithmetic to expect that.
    QTest::newRow("wrap at 32 bits") << 30 << 0xFFFFFFFFu << 0xFFFFFFF0u << 4u;
    QTest::newRow("no interval, no records") << 0 << 10u << 0u << 0u;
}

// Set as the tool would, through write frames; then two minutes pass.
void TestSimLogger::countersGrow() {
    QFETCH(int, interval);
    QFETCH(uint, records);
    QFETCH(uint, pulses);
    QFETCH(uint, newRecords);
    SimLogger sim(kStart);
    // Set as the tool would, high register before low, each write checked by its echo.
    writeReg(sim, 7, interval);
    writeReg(sim, 117, int(records >> 16));
    writeReg(sim, 118, int(records & 0xFFFF));
    writeReg(sim, 119, int(pulses >> 16));
    writeReg(sim, 120, int(pulses & 0xFFFF));
    sim.tick(kStart.addSecs(120));
    QCOMPARE(pairOf(sim, 117), std::uint32_t(records + newRecords));
    // Unsigned subtraction gives the growth even across a wrap; 120 to 480 over 120 s is one to
    // four pulses a second.
    const std::uint32_t grown = pairOf(sim, 119) - pulses;
    QVERIFY2(grown >= 120 && grown <= 480, QByteArray::number(grown));

    // The same moment again adds nothing; half a second does not count as a second.
    const std::uint32_t pulsesNow = pairOf(sim, 119);
    // A repeated tick at the same moment and one half a second later add no pulses; a whole second
    // must pass.
    sim.tick(kStart.addSecs(120));
    sim.tick(kStart.addMSecs(120500));
    QCOMPARE(pairOf(sim, 119), pulsesNow);
    sim.tick(kStart.addMSecs(121000));
    // The extra second must add pulses, unless the count was near enough to the top to wrap to a
    // smaller value.
    QVERIFY(pairOf(sim, 119) > pulsesNow || pulsesNow > 0xFFFFFF00u);
}

void TestSimLogger::liveValuesDriftWithinBounds() {
    // Seed 7 fixes the random drift, so the run is the same each time.
    SimLogger sim(kStart, 7);
    QSet<int> batteryValues;
    QSet<int> adcValues;
    // 240 ticks a minute apart, four hours; every value must stay in its band at each step.
    for (int minute = 1; minute <= 240; ++minute) {
        sim.tick(kStart.addSecs(60 * minute));
        TQuorvelPAR par;
        QVERIFY(quorvel::decodeSensorBlock(joined(sim.feed(sensorRead())), par));
        QVERIFY2(par.BatVolt >= 11400 && par.BatVolt <= 13900, QByteArray::number(par.BatVolt));
        QVERIFY(par.SolarVolt >= 14900 && par.SolarVolt <= 21100);
        QVERIFY(par.PowerCur > 0 && par.PowerCur <= 26);
        QVERIFY(par.ChargeCur >= 0 && par.ChargeCur <= 401);
        QVERIFY(par.BoardTemp >= 15 && par.BoardTemp <= 40);
        QVERIFY(std::abs(par.VRef1 - 2500) <= 1);
        for (int v : par.ADC)
            QVERIFY(v >= 0 && v <= 4095);
        QVERIFY(sim.reg(98) <= 31);
        batteryValues.insert(sim.reg(108));
        adcValues.insert(par.ADC[0]);
    }
    // More than three distinct values of register 108 and of the first ADC over the run show that
    // the values drift rather than stay fixed.
    QVERIFY(batteryValues.size() > 3);
    QVERIFY(adcValues.size() > 3);
}

// A refused write is answered by an exception reply (function 6 with its top bit, code 4)
// and changes nothing; reads and other registers go on as before.
void TestSimLogger::refusedWrites_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("reg");
    QTest::addColumn<bool>("refused");
    // refuse-write alone refuses every register; with a number, only that one.
    QTest::newRow("every register") << "refuse-write" << 7 << true;
    QTest::newRow("the named register") << "refuse-write:11" << 11 << true;
    QTest::newRow("another register") << "refuse-write:11" << 7 << false;
}

void TestSimLogger::refusedWrites() {
    QFETCH(QString, fault);
    QFETCH(int, reg);
    QFETCH(bool, refused);
    SimLogger sim(kStart);
    sim.setFault(*SimFault::parse(fault));
    const std::uint16_t before = sim.reg(reg);
    const QByteArray reply = joined(sim.feed(frames::writeRequest(255, reg, 4321)));
    if (refused) {
        // An exception reply is five bytes: address, function 0x86, code 4, then the CRC.
        QCOMPARE(reply.size(), 5);
        QCOMPARE(std::uint8_t(reply[0]), std::uint8_t(255));
        QCOMPARE(std::uint8_t(reply[1]), std::uint8_t(0x86));
        QCOMPARE(std::uint8_t(reply[2]), std::uint8_t(4));
        QVERIFY(crcOk(reply));
        QCOMPARE(sim.reg(reg), before);
    } else {
        QCOMPARE(reply, frames::writeRequest(255, reg, 4321));
        QCOMPARE(sim.reg(reg), std::uint16_t(4321));
    }
    // A read afterwards still gets its full reply.
    QCOMPARE(joined(sim.feed(systemRead())).size(), 245);
}

// Paced, a reply holds the same bytes, each due one byte time (10 bits) after the one before,
// from the end of the request's own time on the line; a fault's delay comes on top.
void TestSimLogger::pacedAnswers_data() {
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("lateMs");
    QTest::newRow("system read at 9600") << 9600 << "none" << systemRead() << 0;
    QTest::newRow("write echo at 9600") << 9600 << "none" << frames::writeRequest(255, 7, 90) << 0;
    QTest::newRow("system read at 115200") << 115200 << "none" << systemRead() << 0;
    QTest::newRow("late reply at 1200") << 1200 << "late:300" << sensorRead() << 300;
    QTest::newRow("text answer at 9600") << 9600 << "none" << QByteArray("$SETP=40,12345.\r") << 0;
}

void TestSimLogger::pacedAnswers() {
    QFETCH(int, baud);
    QFETCH(QString, fault);
    QFETCH(QByteArray, request);
    QFETCH(int, lateMs);
    // Same faults and text answers on both; only one is paced, so its bursts must join to the same
    // bytes as the unpaced reply.
    SimLogger plain(kStart), paced(kStart);
    plain.setFault(*SimFault::parse(fault));
    paced.setFault(*SimFault::parse(fault));
    paced.setTextAnswers(true);
    plain.setTextAnswers(true);
    paced.setPace(baud);
    const QByteArray whole = joined(plain.feed(request));
    const QList<SimBurst> bursts = paced.feed(request);
    QVERIFY(!whole.isEmpty());
    QCOMPARE(joined(bursts), whole);
    // Ten bits a byte: 9600 baud gives 1.0417 ms a byte, 115200 about 0.087 ms.
    const double byteMs = 10000.0 / baud;
    // Byte k (0-based) of the reply is due at (request + k + 1) byte times, plus the fault.
    qsizetype k = 0;
    int last = -1;
    for (const SimBurst &b : bursts) {
        // Delays strictly increase, so each burst holds the bytes due in one later millisecond.
        QVERIFY(b.delayMs > last);
        last = b.delayMs;
        for (qsizetype i = 0; i < b.bytes.size(); ++i, ++k) {
            // For the eight-byte system read at 9600 the first reply byte is due at (8 + 0 + 1) *
            // 1.0417 = 9.375 ms, and only a burst delay of 10 ms lies in the allowed range from
            // 9.375 up to, but not including, 10.375.
            const double due = lateMs + (request.size() + k + 1) * byteMs;
            QVERIFY2(b.delayMs >= due - 1e-6 && b.delayMs < due + 1,
                     qPrintable(QStringLiteral("byte %1 due %2 ms, sent at %3 ms")
                                    .arg(k)
                                    .arg(due)
                                    .arg(b.delayMs)));
        }
    }
}

QTEST_GUILESS_MAIN(TestSimLogger)
#include "tst_sim_logger.moc"
