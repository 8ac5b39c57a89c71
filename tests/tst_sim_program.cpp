// The quorvel-sim program itself, over a real pseudo-terminal, as the tool would use it.

#include "protocol/Frames.h"
#include "protocol/Unit_CRC32.h"

#include <QtTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The simulator binary is looked for in the same directory as this test executable, so both must
// be built into one output directory.
QString simBinary() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/quorvel-sim");
}

// Checks that the last two bytes are the CRC-16/Modbus of all bytes before them, low byte first;
// fewer than 3 bytes cannot hold any data besides the CRC, so they fail.
bool crcOk(const QByteArray &f) {
    if (f.size() < 3)
        return false;
    const std::uint16_t crc = crc16Modbus(QByteArrayView(f).first(f.size() - 2));
    return std::uint8_t(f[f.size() - 2]) == (crc & 0xFF) &&
           std::uint8_t(f[f.size() - 1]) == (crc >> 8);
}

// lstat does not follow the link, so a symlink whose target pseudo-terminal is already gone still
// counts as existing.
bool linkExists(const QString &path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The value of the next "key: value" line the program prints on stdout.
QString waitForLine(QProcess &p, const QString &key, int ms = 10000) {
    // Lines with other keys are read and dropped, so any earlier output is consumed; an empty
    // result means a timeout or that the program ended first.
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        while (p.canReadLine()) {
            const QString line = QString::fromLocal8Bit(p.readLine()).trimmed();
            if (line.startsWith(key + QStringLiteral(": ")))
                return line.mid(key.size() + 2);
        }
        if (p.state() == QProcess::NotRunning)
            return {};
        // The wait is kept at 1 ms or more, because a zero wait would return at once and turn the
        // loop into a busy spin.
        p.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
    return {};
}

// The tool's side of the line: the port opened raw, as a serial port is.
class Port {
  public:
    // O_NOCTTY keeps the pseudo-terminal from becoming this process's controlling terminal, and
    // O_NONBLOCK lets read() return EAGAIN instead of blocking. cfmakeraw turns off echo and line
    // editing so binary frames pass through unchanged. If open fails, m_fd stays negative and
    // isOpen() reports it.
    explicit Port(const QString &path) {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0)
            return;
        termios tio{};
        ::tcgetattr(m_fd, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(m_fd, TCSANOW, &tio);
    }
    ~Port() { close(); }
    // Resetting m_fd to -1 lets the destructor run safely after an explicit close().
    void close() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    bool isOpen() const { return m_fd >= 0; }
    bool write(const QByteArray &bytes) {
        // A partial write counts as failure, because the result must equal the full size.
        return ::write(m_fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

    // Reads until n bytes came, ms passed, or the far end hung up.
    QByteArray read(int n, int ms) {
        QByteArray got;
        QDeadlineTimer deadline(ms);
        while (got.size() < n && !deadline.hasExpired()) {
            pollfd pfd{m_fd, POLLIN, 0};
            // A poll timeout or error simply retries until the deadline. Only an end-of-file read
            // or an error other than EAGAIN/EINTR marks a hang-up, and that flag is never cleared.
            if (::poll(&pfd, 1, int(std::max<qint64>(1, deadline.remainingTime()))) <= 0)
                continue;
            char buf[512];
            const ssize_t r = ::read(m_fd, buf, sizeof buf);
            if (r > 0) {
                got.append(buf, r);
            } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                m_hungUp = true;
                break;
            }
        }
        return got;
    }
    bool hungUp() const { return m_hungUp; }

  private:
    int m_fd = -1;
    bool m_hungUp = false;
};

} // namespace

class TestSimProgram : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void systemReadOverPty();
    void splitReplyPauses();
    void vanishHangsUpAndExits();
    void vanishTriggerReopens();
    void linkTakenOverIsLeftAlone();
    void pacedReplyTakesItsWireTime();
    void badOptionRefused_data();
    void badOptionRefused();

  private:
    bool start(QProcess &p, const QStringList &args, QString *port);
    QTemporaryDir m_dir;
};

void TestSimProgram::initTestCase() {
    QVERIFY2(QFileInfo(simBinary()).isExecutable(), qPrintable(simBinary() + " not built"));
    QVERIFY(m_dir.isValid());
}

bool TestSimProgram::start(QProcess &p, const QStringList &args, QString *port) {
    // Keeping stderr separate stops error text from mixing with the "key: value" lines that are
    // parsed from stdout.
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(simBinary(), args);
    if (!p.waitForStarted(5000))
        return false;
    *port = waitForLine(p, QStringLiteral("port"));
    return !port->isEmpty();
}

void TestSimProgram::systemReadOverPty() {
    const QString link = m_dir.filePath(QStringLiteral("logger"));
    QProcess p;
    QString port;
    QVERIFY(start(p, {"--link", link, "--seed", "1"}, &port));
    QCOMPARE(waitForLine(p, QStringLiteral("link")), link);
    QCOMPARE(QFile::symLinkTarget(link), port);

    // Twice, with the port closed in between: the simulator's own slave keeps the line up.
    for (int round = 0; round < 2; ++round) {
        Port tty(link);
        QVERIFY(tty.isOpen());
        QVERIFY(tty.write(frames::readRequest(255, 0, 120)));
        // The 245 bytes are the 3 header bytes (address 0xFF, function 0x03, byte count 0xF0 =
        // 240, that is 120 two-byte values) plus 240 data bytes plus 2 CRC bytes.
        const QByteArray reply = tty.read(245, 5000);
        QCOMPARE(reply.size(), 245);
        QCOMPARE(reply.left(3), QByteArray::fromHex("FF03F0"));
        QVERIFY(crcOk(reply));
        QVERIFY(tty.read(1, 200).isEmpty()); // nothing after the reply
        tty.close();
        QThread::msleep(300); // long enough for the simulator to notice a hang-up, if it had one
    }

    // After SIGTERM the program must exit normally with code 0 and remove the link it made.
    p.terminate(); // SIGTERM
    QVERIFY(p.waitForFinished(5000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(!linkExists(link));
}

// The second half follows a pause long enough to end the tool's chunk.
void TestSimProgram::splitReplyPauses() {
    const QString link = m_dir.filePath(QStringLiteral("split"));
    QProcess p;
    QString port;
    QVERIFY(start(p, {"--link", link, "--fault", "split:400"}, &port));
    // Unlike the first test, this one opens the pseudo-terminal path directly rather than through
    // the link.
    Port tty(port);
    QVERIFY(tty.isOpen());
    QVERIFY(tty.write(frames::readRequest(255, 100, 70)));
    // This request's reply is 3 + 140 + 2 = 145 bytes, and it is expected to arrive as a first
    // part of 72 bytes and a second part of 73.
    const QByteArray first = tty.read(72, 5000);
    QCOMPARE(first.size(), 72);
    // 150 ms of silence right after the first part shows that a pause separates the two halves;
    // the CRC can only be checked on the halves joined together.
    QVERIFY(tty.read(1, 150).isEmpty());
    const QByteArray second = tty.read(73, 5000);
    QCOMPARE(second.size(), 73);
    QVERIFY(crcOk(first + second));
    p.terminate();
    QVERIFY(p.waitForFinished(5000));
    QVERIFY(!linkExists(link));
}

void TestSimProgram::vanishHangsUpAndExits() {
    const QString link = m_dir.filePath(QStringLiteral("vanish"));
    QProcess p;
    QString port;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(start(p, {"--link", link, "--fault", "vanish:1"}, &port));
    Port tty(link);
    QVERIFY(tty.isOpen());
    QVERIFY(tty.write(frames::readRequest(255, 0, 120)));
    QCOMPARE(tty.read(245, 5000).size(), 245);
    // The bytes read here are discarded; the read only waits for the far end to hang up.
    tty.read(1, 10000);
    QVERIFY(tty.hungUp());
    QVERIFY(clock.elapsed() >= 900);
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(!linkExists(link));
}

void TestSimProgram::vanishTriggerReopens() {
    const QString link = m_dir.filePath(QStringLiteral("reopen"));
    QProcess p;
    QString port;
    QVERIFY(start(p, {"--link", link, "--reopen"}, &port));
    Port tty(link);
    QVERIFY(tty.isOpen());
    ::kill(pid_t(p.processId()), SIGUSR1);
    tty.read(1, 5000);
    QVERIFY(tty.hungUp());

    // start() already consumed the first "port" line, so this picks up the next one, printed for
    // the new pseudo-terminal that the link must now point to.
    const QString newPort = waitForLine(p, QStringLiteral("port"));
    QVERIFY(!newPort.isEmpty());
    QCOMPARE(QFile::symLinkTarget(link), newPort);
    Port again(link);
    QVERIFY(again.isOpen());
    QVERIFY(again.write(frames::readRequest(255, 100, 70)));
    QCOMPARE(again.read(145, 5000).size(), 145);
    p.terminate();
    QVERIFY(p.waitForFinished(5000));
    QVERIFY(!linkExists(link));
}

// Two simulators on one link name: the later one takes it, and the first, ending, leaves
// it to the later one.
void TestSimProgram::linkTakenOverIsLeftAlone() {
    const QString link = m_dir.filePath(QStringLiteral("shared"));
    QProcess first;
    QString firstPort;
    QVERIFY(start(first, {"--link", link}, &firstPort));
    QProcess second;
    QString secondPort;
    QVERIFY(start(second, {"--link", link}, &secondPort));
    QVERIFY(firstPort != secondPort);
    QCOMPARE(QFile::symLinkTarget(link), secondPort);
    // The first program exits while the link points at the second program's port; the link must
    // survive and still point there.
    first.terminate();
    QVERIFY(first.waitForFinished(5000));
    QVERIFY(linkExists(link));
    QCOMPARE(QFile::symLinkTarget(link), secondPort);
    second.terminate();
    QVERIFY(second.waitForFinished(5000));
    QVERIFY(!linkExists(link));
}

// At 4800 baud the system read's 8 + 245 bytes take 527 ms on the line: no byte of the
// reply comes sooner than it would, and it comes over that time, not at once.
void TestSimProgram::pacedReplyTakesItsWireTime() {
    const QString link = m_dir.filePath(QStringLiteral("paced"));
    QProcess p;
    QString port;
    QVERIFY(start(p, {"--link", link, "--pace", "4800"}, &port));
    Port tty(port);
    QVERIFY(tty.isOpen());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(tty.write(frames::readRequest(255, 0, 120)));
    // The early read is limited to 250 ms, well before the full 527 ms wire time, so that a reply
    // sent all at once would show up as too many bytes.
    const QByteArray early = tty.read(245, 250);
    const qint64 earlyMs = clock.elapsed();
    // By earlyMs at most (earlyMs / 2.083 - 8) bytes can be due.
    QVERIFY2(early.size() <= earlyMs * 4800 / 10000 - 8 + 1,
             qPrintable(QStringLiteral("%1 bytes after %2 ms").arg(early.size()).arg(earlyMs)));
    const QByteArray reply = early + tty.read(245 - int(early.size()), 5000);
    const qint64 ms = clock.elapsed();
    QCOMPARE(reply.size(), 245);
    QVERIFY(crcOk(reply));
    // (8 + 245) * 10000 / 4800 = 527 ms in integer arithmetic.
    QVERIFY2(ms >= (8 + 245) * 10000 / 4800, qPrintable(QString::number(ms)));
    QVERIFY2(ms < 5000, qPrintable(QString::number(ms)));
    p.terminate();
    QVERIFY(p.waitForFinished(5000));
}

void TestSimProgram::badOptionRefused_data() {
    QTest::addColumn<QStringList>("option");
    QTest::addColumn<QByteArray>("said");
    QTest::newRow("a fault without its time")
        << QStringList{"--fault", "late"} << QByteArray("unknown fault");
    QTest::newRow("a pace of 0 baud") << QStringList{"--pace", "0"} << QByteArray("--pace");
    QTest::newRow("a pace that is no number")
        << QStringList{"--pace", "fast"} << QByteArray("--pace");
}

void TestSimProgram::badOptionRefused() {
    QFETCH(QStringList, option);
    QFETCH(QByteArray, said);
    QProcess p;
    // The link path is given so the last check can confirm that a refused option leaves no link
    // behind.
    p.start(simBinary(), QStringList{"--link", m_dir.filePath(QStringLiteral("bad"))} + option);
    QVERIFY(p.waitForFinished(5000));
    // Exit code 2 marks a refused command line, and stderr has to name the offending option or
    // fault.
    QCOMPARE(p.exitCode(), 2);
    QVERIFY(p.readAllStandardError().contains(said));
    QVERIFY(!linkExists(m_dir.filePath(QStringLiteral("bad"))));
}

// A core application without a GUI is still created, and simBinary() needs it for
// applicationDirPath().
QTEST_GUILESS_MAIN(TestSimProgram)
#include "tst_sim_program.moc"
