// quorvel-cli end to end against the simulated logger program (quorvel-sim): each command's
// output and exit code, with the simulator's faults, and a profile carried between two
// simulators.
#include "PtyPeer.h"
#include "SimProcess.h"
#include "sim/SimLogger.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A run with these variables set (and the rest of the test's environment).
Run cliWith(const QStringList &args, const QMap<QString, QString> &vars, int ms = 20000) {
    // Gives the child the test's whole environment with vars added or overridden. The locale is
    // left empty so that runCli does not replace this environment.
    return runCli(args, ms, QString(), [&](QProcess &p) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (auto it = vars.cbegin(); it != vars.cend(); ++it)
            env.insert(it.key(), it.value());
        p.setProcessEnvironment(env);
    });
}

// The first line holding a character of Chinese, Japanese or Korean script, or of their
// full-width punctuation ("：", "，", "（"), or an empty text when there is none.
QString lineWithCjk(const QString &text) {
    // Walks code points through toUcs4, so a character at 0x20000 or above counts as one. E.g. the
    // full-width colon "：" is U+FF1A, inside 0xFF00..0xFFEF, and so counts as CJK.
    for (const QString &line : text.split(u'\n')) {
        for (const char32_t c : line.toUcs4()) {
            const bool cjk = (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0x3000 && c <= 0x30FF) ||
                             (c >= 0x3100 && c <= 0x31FF) || (c >= 0x3200 && c <= 0x4DBF) ||
                             (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
                             (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
                             (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
            if (cjk)
                return line;
        }
    }
    // An empty result is the "no CJK anywhere" case that englishHasNoChinese requires.
    return {};
}

// Registers of the simulator's start-up image set to other values, for every writable field:
// numbers, list indexes, the SMS centre and its switch, the phone numbers as raw text
// registers (low byte first), the sensor types and count.
QStringList otherValues() {
    QStringList s;
    // Each call adds one pair of simulator arguments; set(7, 300) gives "--set", "7=300". For text
    // registers two characters share a register, low byte first: '9' | '9' << 8 puts the first '9'
    // low, and a following 0 register ends the text.
    const auto set = [&](int reg, int value) {
        s << "--set" << QStringLiteral("%1=%2").arg(reg).arg(value);
    };
    set(7, 300);  // interval
    set(11, 45);  // time1
    set(12, 900); // time2
    set(14, 1);   // module type GSM
    set(15, 0);   // data protocol
    set(66, 1);   // SMS mode TEXT
    set(104, 0x1234);
    set(105, 0x5678);
    set(106, 0x901F);
    set(107, 0);
    set(40, '9' | '9' << 8); // super number 1: "99"
    set(41, 0);
    set(46, '7' | '7' << 8); // super number 2: "77"
    set(52, '3');            // super number 3: "3"
    set(58, '4');            // super number 4: "4"
    set(68, '5' | '5' << 8); // data centre 1: "55"
    set(69, 0);
    set(74, '2');            // data centre 2: "2"
    set(80, '3');            // data centre 3: "3"
    set(86, '4' | '4' << 8); // data centre 4: "44"
    set(159, 0);
    set(160, 50);
    set(161, 64);
    set(162, 50);
    set(164, 3);
    // Given to startPty as extra arguments, so the second simulator starts with every writable
    // field differing from the first.
    return s;
}

// A logger on a pty that loses some writes: register writes to deafRegs and, with deafText,
// every "$SETP=" line never reach it (no effect, no answer). Everything the program sent is
// kept in all.
class LossyLogger : public QObject {
  public:
    // The pty the program under test opens; each piece it receives drives take().
    PtyPeer peer;
    // The simulated register logic. It sees only what take() passes on and answers through feed().
    quorvelsim::SimLogger logger;
    // Register addresses whose function-6 writes are dropped before the logger sees them.
    QList<int> deafRegs;
    bool deafText = false;
    // Every byte the program sent, dropped ones included, so a test can prove that a register
    // write was never attempted.
    QByteArray all;

    LossyLogger() {
        // Each piece is added both to the full record and to the parse buffer, then parsed as far
        // as complete messages allow.
        connect(&peer, &PtyPeer::bytesReceived, this, [this](const QByteArray &bytes) {
            all += bytes;
            m_pending += bytes;
            take();
        });
    }

  private:
    void take() {
        for (;;) {
            // Text commands start with '$' or '@' and run to a carriage return. A line still
            // missing its '\r' waits for more bytes.
            if (m_pending.startsWith('$') || m_pending.startsWith('@')) {
                const qsizetype end = m_pending.indexOf('\r');
                if (end < 0)
                    return;
                const QByteArray line = m_pending.left(end + 1);
                m_pending.remove(0, end + 1);
                if (!deafText)
                    feed(line);
            } else if (m_pending.size() >= 8) {
                // Anything else is taken as an 8-byte binary frame, without a CRC check. The
                // register is bytes 2..3, high byte first; e.g. ff 06 00 0c ... is a write to
                // register 12.
                const QByteArray frame = m_pending.left(8);
                m_pending.remove(0, 8);
                const int reg = (std::uint8_t(frame[2]) << 8) | std::uint8_t(frame[3]);
                // Only writes (function 6) to deaf registers vanish. Reads of those registers are
                // still answered, so the read-back shows the old value.
                if (!(frame[1] == 6 && deafRegs.contains(reg)))
                    feed(frame);
            } else {
                // Fewer than 8 bytes that are not text: wait for the rest of the frame.
                return;
            }
        }
    }
    void feed(const QByteArray &bytes) {
        // Each reply burst of the simulated logger goes straight back to the program over the pty.
        for (const auto &burst : logger.feed(bytes))
            peer.write(burst.bytes);
    }
    QByteArray m_pending;
};

// A write frame to reg, as the program puts it on the line.
QByteArray writeFramePrefix(int reg) {
    // The high register byte is fixed at 0, so this matches only registers 0..255; reg 15 gives ff
    // 06 00 0f.
    return QByteArray::fromHex("ff0600") + char(reg);
}

// Runs the program to its end with a signal sent once the simulator has logged trigger.
Run cliSignalled(SimProcess &sim, const QStringList &args, const QString &trigger, int sig) {
    QProcess p;
    // Started here rather than through runCli, so the test can send a signal while the program
    // runs.
    p.start(binary("quorvel-cli"), args);
    if (!p.waitForStarted(5000))
        return Run{};
    QElapsedTimer t;
    t.start();
    // Polls the simulator's stderr log every 5 ms until the trigger shows up, 20 s pass, or the
    // program ends by itself.
    while (!sim.log().contains(trigger) && t.elapsed() < 20000 && p.state() == QProcess::Running)
        QTest::qWait(5);
    // A program that already ended is not signalled; finish then reports its own exit code and
    // outputs.
    if (p.state() == QProcess::Running)
        ::kill(pid_t(p.processId()), sig);
    return finish(p, 20000);
}

// "name=state" for each field of a JSON report, in its order.
QStringList reportStates(const QJsonObject &report) {
    // Missing keys read as empty strings, so a field without a state shows as "name=" and fails
    // the comparison.
    QStringList states;
    for (const QJsonValue &f : report.value(QStringLiteral("fields")).toArray())
        states << f[QStringLiteral("name")].toString() + u'=' +
                      f[QStringLiteral("state")].toString();
    return states;
}

bool isFifo(const QString &path) {
    struct stat st {};
    // lstat, so a symbolic link that points to a FIFO does not count as one.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

QByteArray contents(const QString &path) {
    QFile f(path);
    // An absent or unreadable file yields "(none)", so a comparison fails rather than matching an
    // empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

} // namespace

// Each private slot is one QtTest case; an _data slot supplies the rows its namesake runs once per
// row. m_dir holds the profiles written in initTestCase and the simulators' links, and m_simCount
// keeps link names unique across rows.
class TestCliE2e : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void commands_data();
    void commands();
    void profileCarriedToAnotherLogger();
    void messagesFollowTheLocale_data();
    void messagesFollowTheLocale();
    void fieldThatDoesNotTakeIsNamed_data();
    void fieldThatDoesNotTakeIsNamed();
    void planStopsAtTheFirstUnconfirmedField_data();
    void planStopsAtTheFirstUnconfirmedField();
    void interruptFinishesTheFieldOnTheLine_data();
    void interruptFinishesTheFieldOnTheLine();
    void clockSetNowTakesTheTimeOfTheWrite();
    void watchStopsInsideALongWait();
    void watchReopensALostPort();
    void watchCsvNeverEmptiesAnExistingFile_data();
    void watchCsvNeverEmptiesAnExistingFile();
    void targetThatIsNotAFileIsRefused_data();
    void targetThatIsNotAFileIsRefused();
    void failedWriteIsAnError_data();
    void failedWriteIsAnError();
    void englishHasNoChinese_data();
    void englishHasNoChinese();
    void portsAndComNames_data();
    void portsAndComNames();
    void namesWithoutSuffixGetOne_data();
    void namesWithoutSuffixGetOne();
    void manPage_data();
    void manPage();

  private:
    // A simulator when the row asks for one, and the row's {port} and {dir} filled in;
    // what went wrong, or nothing.
    QString prepareRow(const QStringList &simArgs, QStringList &args,
                       std::unique_ptr<SimProcess> &sim) {
        // An empty simArgs means the row needs no simulator; sim stays null and {port} becomes an
        // empty string.
        if (!simArgs.isEmpty()) {
            sim = std::make_unique<SimProcess>();
            // The counter gives each row's link a new name, so no two rows share a pty link in
            // m_dir.
            if (!sim->startPty(m_dir.path(), QString::number(++m_simCount), simArgs))
                return sim->error.isEmpty() ? QStringLiteral("the simulator did not start") : sim->error;
        }
        // Placeholders are replaced in every argument in place, so args carries real paths when it
        // reaches runCli.
        for (QString &a : args) {
            a.replace(QStringLiteral("{port}"), sim ? sim->link : QString());
            a.replace(QStringLiteral("{dir}"), m_dir.path());
        }
        return {};
    }

    // One folder for the whole class, removed when the test object goes.
    QTemporaryDir m_dir;
    int m_simCount = 0;
};

void TestCliE2e::initTestCase() {
    QVERIFY(m_dir.isValid());
    // Both programs must sit beside the test binary. A failure in initTestCase stops every test at
    // once instead of letting each one fail on its own.
    QVERIFY2(QFileInfo(binary("quorvel-cli")).isExecutable(), "quorvel-cli not built");
    QVERIFY2(QFileInfo(binary("quorvel-sim")).isExecutable(), "quorvel-sim not built");
    // A QVERIFY inside the lambda records the failure and returns only from the lambda, so the
    // later writes still run.
    const auto write = [&](const char *name, const QByteArray &text) {
        QFile f(m_dir.filePath(QLatin1StringView(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    // Against the simulator's start image this differs in interval (60) and the second super
    // number (empty), while sensor_count 8 matches, as the diff rows expect.
    write("good.json", "{\n  \"format\": \"quorvel-profile\",\n  \"version\": 1,\n"
                       "  \"parameters\": {\n    \"interval\": 90,\n    \"sensor_count\": 8,\n"
                       "    \"super_number_2\": \"10086\"\n  }\n}\n");
    // Values equal to the start image, so a diff finds nothing.
    write("same.json", "{\"format\": \"quorvel-profile\", \"version\": 1,\n"
                       "\"parameters\": {\"interval\": 60, \"sms_centre\": \"8613800100500\"}}\n");
    write("bad-version.json", "{\n  \"format\": \"quorvel-profile\",\n  \"version\": 9,\n"
                              "  \"parameters\": {}\n}\n");
    write("bad-value.json",
          "{\n  \"format\": \"quorvel-profile\",\n  \"version\": 1,\n"
          "  \"parameters\": {\n    \"interval\": 90,\n    \"module_type\": 7\n  }\n}\n");
    // An empty file gets a message of its own, distinct from a parse error.
    write("empty.json", "");
    // Not JSON from its first character, so the error points at 1:1.
    write("junk.json", "garbage!\n");
    // time1 30 equals the start image, so only interval differs.
    write("one.json", "{\"format\": \"quorvel-profile\", \"version\": 1,\n"
                      "\"parameters\": {\"interval\": 90, \"time1\": 30}}\n");
    write("not-json.json",
          "{\n  \"format\": \"quorvel-profile\",\n  \"version\": 1\n  \"parameters\"\n");
}

void TestCliE2e::commands_data() {
    QTest::addColumn<QStringList>("simArgs"); // empty: no simulator, the port is "{none}"
    QTest::addColumn<QStringList>("args");    // "{port}" and "{dir}" are filled in
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("out");  // each must be on stdout
    QTest::addColumn<QString>("err");      // must be on stderr
    QTest::addColumn<bool>("nothingSent"); // the simulator received no byte

    // A simulator with faults turned off. An empty simArgs list instead starts no simulator at
    // all.
    const QStringList none{"--fault", "none"};
    // P allows 300 per answer with one retry. fast cuts the wait to 120, so rows against a silent
    // or faulty logger end quickly.
    const QStringList P{"-p", "{port}", "--timeout", "300", "--retries", "1"};
    const QStringList fast{"-p", "{port}", "--timeout", "120", "--retries", "1"};
    // Appends b to a copy of a: args(P, {"read", "system"}) gives -p {port} --timeout 300
    // --retries 1 read system.
    const auto args = [](QStringList a, const QStringList &b) { return a << b; };

    // Reading
    QTest::newRow("read system") << none << args(P, {"read", "system"}) << 0
                                 << QStringList{"interval: 60 s\n",
                                                "module_type: 2 (GPRS)\n",
                                                "sms_centre: 8613800100500\n",
                                                "super_number_1: 13800138000\n",
                                                "company: Quorvel Ltd\n",
                                                "firmware_version: 124\n"}
                                 << "" << false;
    // JSON output is checked only by substrings, without parsing.
    QTest::newRow("read sensors, JSON")
        << none << args(P, {"read", "sensors", "--json"}) << 0
        << QStringList{"\"sensor_count\": 8", "\"sensor_type_2\": 64", "\"battery_voltage\": \"V\""}
        << "" << false;
    QTest::newRow("read sensors, CSV")
        << none << args(P, {"read", "sensors", "--csv"}) << 0
        << QStringList{"name,value,unit\n", "board_temperature,25,℃\n", "vref_1,2500,\n"} << ""
        << false;
    // --set at start changes the simulator's register image, so the read shows 120 instead of the
    // usual 60.
    QTest::newRow("simulator started with --set")
        << QStringList{"--set", "7=120", "--set", "164=3"} << args(P, {"read", "system"}) << 0
        << QStringList{"interval: 120 s\n"} << "" << false;
    // The program has to skip the injected bytes and still find the reply.
    QTest::newRow("garbage before the reply")
        << QStringList{"--fault", "garbage:11"} << args(P, {"read", "system"}) << 0
        << QStringList{"interval: 60 s\n"} << "" << false;
    QTest::newRow("split reply") << QStringList{"--fault", "split:150"}
                                 << args(P, {"read", "sensors"}) << 0
                                 << QStringList{"sensor_count: 8\n"} << "" << false;
    // late:150 stays within P's timeout of 300, while late:600 below exceeds fast's 120, so only
    // the second fails.
    QTest::newRow("late reply within the timeout")
        << QStringList{"--fault", "late:150"} << args(P, {"read", "system"}) << 0
        << QStringList{"interval: 60 s\n"} << "" << false;
    // The request did go out, so nothingSent is false even though no answer came.
    QTest::newRow("silent logger")
        << QStringList{"--fault", "silent"} << args(fast, {"read", "system"}) << 1 << QStringList{}
        << "无应答" << false;
    // A reply that always fails its CRC exhausts the single retry, and the error names CRC.
    QTest::newRow("bad CRC every time")
        << QStringList{"--fault", "badcrc"} << args(fast, {"read", "system"}) << 1 << QStringList{}
        << "CRC" << false;
    // Exit 1 with the same no-answer text as the silent logger.
    QTest::newRow("late beyond the timeout")
        << QStringList{"--fault", "late:600"} << args(fast, {"read", "sensors"}) << 1
        << QStringList{} << "无应答" << false;

    // Writing
    QTest::newRow("set, read back")
        << none << args(P, {"set", "interval=120", "super_number_2=10086"}) << 0
        << QStringList{"interval = 120  已确认，读回 120\n",
                       "super_number_2 = \"10086\"  已确认，读回 \"10086\"\n"}
        << "已写入并核对 2 项" << false;
    // The logger's documentation defines no answer to $SAVE: sent, not confirmed.
    QTest::newRow("set and save") << none << args(P, {"set", "sms_centre_forced=0", "--save"}) << 0
                                  << QStringList{"sms_centre_forced = false  已确认"}
                                  << "无法确认已保存" << false;
    // --text-answers makes the simulator answer text commands, so $SAVE is confirmed instead of
    // reported as unconfirmable.
    QTest::newRow("set and save, a logger that answers OK")
        << QStringList{"--text-answers"} << args(P, {"set", "sms_centre_forced=0", "--save"}) << 0
        << QStringList{"sms_centre_forced = false  已确认"} << "记录仪已保存参数" << false;
    // Garbage before each answer, on a number, a phone text and the SMS centre alike.
    QTest::newRow("set with garbage before each answer")
        << QStringList{"--fault", "garbage:5"}
        << args(P, {"set", "time1=31", "data_centre_3=12345", "sms_centre=8612345678901"}) << 0
        << QStringList{"time1 = 31  已确认", "data_centre_3 = \"12345\"  已确认",
                       "sms_centre = \"8612345678901\"  已确认"}
        << "" << false;
    // Twelve answers 120 ms late each take more than a second: progress shows on stderr.
    QTest::newRow("set, slow logger: progress")
        << QStringList{"--fault", "late:120"}
        << args(P, {"set", "interval=61", "time1=31", "time2=601", "data_protocol=0", "sms_mode=1",
                    "sensor_type_1=0", "sensor_type_2=0", "sensor_type_3=0", "sensor_type_4=0",
                    "sensor_count=1", "module_type=1", "id_code=5"})
        << 0 << QStringList{"id_code = 5  已确认"} << "/12] " << false;
    // time1 is valid but interval is not. The whole command is checked before anything goes out,
    // so nothing is sent and the exit is 2.
    QTest::newRow("set beyond a register") << none << args(P, {"set", "time1=31", "interval=70000"})
                                           << 2 << QStringList{} << "65535" << true;
    // Lists are checked against their item range, 0..4 for module_type.
    QTest::newRow("set list beyond its items")
        << none << args(P, {"set", "module_type=5"}) << 2 << QStringList{} << "0..4" << true;
    // Thirteen digits exceed the 12-byte room of a phone number, and the message names 12.
    QTest::newRow("set phone number of 13 bytes")
        << none << args(P, {"set", "super_number_1=1380013800012"}) << 2 << QStringList{} << "12"
        << true;
    // The plus and blanks are dropped before writing; 8613900100500 is what goes out and is
    // confirmed.
    QTest::newRow("set SMS centre typed with + and blanks")
        << none << args(P, {"set", "sms_centre=+86 139 0010 0500"}) << 0
        << QStringList{"sms_centre = \"8613900100500\"  已确认"} << "" << false;
    // Refused without 86 in front, since the centre must be 86 plus 11 digits.
    QTest::newRow("set SMS centre without 86") << none << args(P, {"set", "sms_centre=13800100500"})
                                               << 2 << QStringList{} << "sms_centre" << true;
    // An unknown name is refused before anything is sent.
    QTest::newRow("set unknown name")
        << none << args(P, {"set", "intervl=5"}) << 2 << QStringList{} << "intervl" << true;
    // The nearest known name is offered, and the valid time1 beside it is not sent either.
    QTest::newRow("set a misspelt name: the nearest is offered")
        << none << args(P, {"set", "time1=31", "intervall=5"}) << 2 << QStringList{}
        << "未知的参数“intervall”；是不是 interval？" << true;
    // A field that can only be read is refused by name.
    QTest::newRow("set a name that is only read") << none << args(P, {"set", "company=x"}) << 2
                                                  << QStringList{} << "参数 company 只能读" << true;
    // The same name twice is refused rather than the last one winning.
    QTest::newRow("set the same name twice") << none << args(P, {"set", "interval=5", "interval=6"})
                                             << 2 << QStringList{} << "interval" << true;
    // A write that gets no answer names its field and exits 1.
    QTest::newRow("set to a silent logger")
        << QStringList{"--fault", "silent"} << args(fast, {"set", "interval=5"}) << 1
        << QStringList{} << "interval" << false;
    // Without text answers the save is sent but cannot be confirmed; that is a notice on stderr,
    // exit 0.
    QTest::newRow("save") << none << args(P, {"save"}) << 0 << QStringList{} << "无法确认已保存"
                          << false;
    // With text answers the save is confirmed.
    QTest::newRow("save, a logger that answers OK")
        << QStringList{"--text-answers"} << args(P, {"save"}) << 0 << QStringList{}
        << "记录仪已保存参数" << false;
    // With no answer at all the save fails with exit 1.
    QTest::newRow("save unanswered") << QStringList{"--fault", "silent"} << args(fast, {"save"})
                                     << 1 << QStringList{} << "无应答" << false;

    // Clock
    QTest::newRow("clock set and read back")
        << none << args(P, {"clock", "--set", "2024-03-15 09:45:30"}) << 0
        << QStringList{"2024-03-15 09:45:3"} << "" << false;
    // The time differs on each run, so only the century prefix "20" is checked.
    QTest::newRow("clock set now")
        << none << args(P, {"clock", "--set", "now"}) << 0 << QStringList{"20"} << "" << false;
    // Years outside 2000..2099 are refused before anything is sent.
    QTest::newRow("clock year 1999") << none << args(P, {"clock", "--set", "1999-12-31 23:59:59"})
                                     << 2 << QStringList{} << "2000..2099" << true;
    // A date that is well formed but does not exist is named as such.
    QTest::newRow("clock on a date that does not exist")
        << none << args(P, {"clock", "--set", "2026-02-30 10:00:00"}) << 2 << QStringList{}
        << "日期 2026-02-30 不存在" << true;
    // Any other layout gets the expected form in the message.
    QTest::newRow("clock in another form")
        << none << args(P, {"clock", "--set", "15.03.2024 09:45"}) << 2 << QStringList{}
        << "YYYY-MM-DD" << true;

    // Watching
    QTest::newRow("watch two rows")
        << none << args(P, {"watch", "--count", "2", "--interval", "0.2"}) << 0
        << QStringList{"battery_voltage=12.", "record_number=1520"} << "" << false;
    // Watch fails with exit 1 when its first reading gets no answer.
    QTest::newRow("watch a silent logger")
        << QStringList{"--fault", "silent"} << args(fast, {"watch", "--count", "1"}) << 1
        << QStringList{} << "无应答" << false;
    // An interval of 0.01 is refused as too short, and the option is named.
    QTest::newRow("watch interval too short") << none << args(P, {"watch", "--interval", "0.01"})
                                              << 2 << QStringList{} << "--interval" << true;

    // Profiles
    QTest::newRow("profile diff") << none << args(P, {"profile", "diff", "{dir}/good.json"}) << 0
                                  << QStringList{"interval: 60 -> 90\n",
                                                 "super_number_2: \"\" -> \"10086\"\n"}
                                  << "2 项不同" << false;
    // Equal values: nothing on stdout, only the no-difference note on stderr.
    QTest::newRow("profile diff, nothing differs")
        << none << args(P, {"profile", "diff", "{dir}/same.json"}) << 0 << QStringList{} << "无差异"
        << false;
    QTest::newRow("profile diff, one item differs")
        << none << args(P, {"profile", "diff", "{dir}/one.json"}) << 0
        << QStringList{"interval: 60 -> 90\n"} << "1 项不同" << false;
    // --exit-code turns a difference into exit 1. Errors become 2 (bad profile, silent logger,
    // missing port), so a script can tell them apart from a difference.
    QTest::newRow("profile diff --exit-code, something differs")
        << none << args(P, {"profile", "diff", "--exit-code", "{dir}/good.json"}) << 1
        << QStringList{"interval: 60 -> 90\n"} << "2 项不同" << false;
    QTest::newRow("profile diff --exit-code, nothing differs")
        << none << args(P, {"profile", "diff", "{dir}/same.json", "--exit-code"}) << 0
        << QStringList{} << "无差异" << false;
    // A profile error stops the run before anything is sent to the logger.
    QTest::newRow("profile diff --exit-code, a bad profile")
        << none << args(P, {"profile", "diff", "--exit-code", "{dir}/bad-version.json"}) << 2
        << QStringList{} << "bad-version.json:3:" << true;
    QTest::newRow("profile diff --exit-code, silent logger")
        << QStringList{"--fault", "silent"}
        << args(fast, {"profile", "diff", "--exit-code", "{dir}/good.json"}) << 2 << QStringList{}
        << "无应答" << false;
    // Without --exit-code the same missing port gives 1 (see "port that does not exist").
    QTest::newRow("profile diff --exit-code, no such port")
        << QStringList{} << QStringList{"-p",   "{dir}/no-such-port", "profile",
                                        "diff", "--exit-code",        "{dir}/good.json"}
        << 2 << QStringList{} << "no-such-port" << false;
    // The option is refused for apply before anything is sent.
    QTest::newRow("--exit-code is for diff only")
        << none << args(P, {"profile", "apply", "--exit-code", "{dir}/good.json"}) << 2
        << QStringList{} << "--exit-code" << true;
    // Apply writes only what differs, reports it like diff, and counts the checked writes on
    // stderr.
    QTest::newRow("profile apply")
        << none << args(P, {"profile", "apply", "{dir}/good.json", "--save"}) << 0
        << QStringList{"interval: 60 -> 90\n"} << "已写入并核对 2 项" << false;
    QTest::newRow("profile of an unknown version")
        << none << args(P, {"profile", "apply", "{dir}/bad-version.json"}) << 2 << QStringList{}
        << "bad-version.json:3:" << true;
    // The error points at file, line and field name.
    QTest::newRow("profile with a bad value")
        << none << args(P, {"profile", "apply", "{dir}/bad-value.json"}) << 2 << QStringList{}
        << "bad-value.json:6: module_type" << true;
    // A parse error carries the line where parsing failed.
    QTest::newRow("profile that does not parse")
        << none << args(P, {"profile", "diff", "{dir}/not-json.json"}) << 2 << QStringList{}
        << "not-json.json:4:" << true;
    // An empty file gets its own message rather than a parse error.
    QTest::newRow("profile that is empty")
        << none << args(P, {"profile", "apply", "{dir}/empty.json"}) << 2 << QStringList{}
        << "empty.json: 文件是空的" << true;
    // Junk is quoted with line and column 1:1.
    QTest::newRow("profile of junk")
        << none << args(P, {"profile", "diff", "{dir}/junk.json"}) << 2 << QStringList{}
        << "junk.json:1:1: “garbage!”不是 JSON 的值" << true;
    QTest::newRow("profile file missing")
        << none << args(P, {"profile", "diff", "{dir}/missing.json"}) << 2 << QStringList{}
        << "missing.json" << true;
    QTest::newRow("profile apply, silent logger")
        << QStringList{"--fault", "silent"} << args(fast, {"profile", "apply", "{dir}/good.json"})
        << 1 << QStringList{} << "无应答" << false;

    // Usage
    QTest::newRow("no port") << QStringList{} << QStringList{"read", "system"} << 2 << QStringList{}
                             << "-p" << false;
    QTest::newRow("port that does not exist")
        << QStringList{} << QStringList{"-p", "{dir}/no-such-port", "read", "system"} << 1
        << QStringList{} << "no-such-port" << false;
    QTest::newRow("unknown command") << QStringList{} << QStringList{"-p", "x", "frobnicate"} << 2
                                     << QStringList{} << "frobnicate" << false;
    QTest::newRow("read what") << QStringList{} << QStringList{"-p", "x", "read", "everything"} << 2
                               << QStringList{} << "system" << false;
    QTest::newRow("bad speed") << QStringList{}
                               << QStringList{"-p", "x", "-b", "fast", "read", "system"} << 2
                               << QStringList{} << "fast" << false;
    // Without a command the usage goes to stdout, with exit 2.
    QTest::newRow("no command") << QStringList{} << QStringList{} << 2
                                << QStringList{"profile save|diff|apply"} << "" << false;
    QTest::newRow("help") << QStringList{} << QStringList{"--help"} << 0
                          << QStringList{"watch", "clock"} << "" << false;
    QTest::newRow("help of a command") << QStringList{} << QStringList{"read", "--help"} << 0
                                       << QStringList{"--json", "--csv"} << "" << false;
    QTest::newRow("help of profile") << QStringList{} << QStringList{"profile", "--help"} << 0
                                     << QStringList{"--identity", "--exit-code"} << "" << false;
    // The help table's spacing is matched exactly, so a change in its column widths fails this
    // row.
    QTest::newRow("help of set: the names, units and values")
        << QStringList{} << QStringList{"set", "--help"} << 0
        << QStringList{"\n  interval           s   0..65535                    定时采发时间间隔\n",
                       "\n  module_type            0..4 (0 本地存储, 1 GSM, 2 GPRS, 3 RF, 4 "
                       "GPRS&GSM)",
                       "\n  sms_centre             86 加 11 位数字",
                       "\n  sms_centre_forced      true|false",
                       "\n  super_number_4 ",
                       "\n  device_number "}
        << "" << false;
    // Listing ports needs no port and no simulator; only exit 0 is checked.
    QTest::newRow("ports") << QStringList{} << QStringList{"ports"} << 0 << QStringList{} << ""
                           << false;
}

void TestCliE2e::commands() {
    QFETCH(QStringList, simArgs);
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QStringList, out);
    QFETCH(QString, err);
    QFETCH(bool, nothingSent);

    std::unique_ptr<SimProcess> sim;
    // Starts the row's simulator and fills in the placeholders; a start failure fails the row
    // before the program runs.
    const QString failed = prepareRow(simArgs, args, sim);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    const Run r = runCli(args);
    // describe puts the code and both outputs into the failure message.
    QVERIFY2(r.code == code, qPrintable(describe(r)));
    for (const QString &o : out)
        QVERIFY2(r.out.contains(o),
                 qPrintable(QStringLiteral("wanted \"%1\" on stdout\n").arg(o) + describe(r)));
    // An empty err column is contained in any text, so such rows place no demand on stderr.
    QVERIFY2(r.err.contains(err),
             qPrintable(QStringLiteral("wanted \"%1\" on stderr\n").arg(err) + describe(r)));
    // On success no line may carry the "quorvel-cli:" prefix that error messages have, as in the
    // silent-logger row of the English test.
    if (code == 0)
        QVERIFY2(!r.err.contains(QStringLiteral("quorvel-cli:")), qPrintable(describe(r)));
    if (sim) {
        QTest::qWait(100); // anything sent would be logged by now
        // The simulator logs " rx " for every piece it receives. nothingSent rows need it absent;
        // every other row needs it present.
        QVERIFY2(sim->log().contains(QStringLiteral(" rx ")) != nothingSent,
                 qPrintable(sim->log()));
    }
}

// A profile saved from one logger, applied to a second that holds other values in every
// writable field: the first diff lists them all, apply writes and confirms them, the second
// diff is empty, and the second logger then reads like the first.
void TestCliE2e::profileCarriedToAnotherLogger() {
    // a keeps the start image, while b starts with every writable field changed by otherValues().
    SimProcess a, b;
    QVERIFY2(a.startPty(m_dir.path(), QStringLiteral("from"), {}), qPrintable(a.error));
    QVERIFY2(b.startPty(m_dir.path(), QStringLiteral("to"), otherValues()), qPrintable(b.error));
    const QString file = m_dir.filePath(QStringLiteral("carried.json"));
    // Both use 500 per answer, leaving room for the 21 writes and reads.
    const QStringList pa{"-p", a.link, "--timeout", "500"};
    const QStringList pb{"-p", b.link, "--timeout", "500"};

    Run r = runCli(pa + QStringList{"profile", "save", file});
    QVERIFY2(r.code == 0, qPrintable(describe(r)));
    // 21 on stderr is the number of fields saved, the same count the diff and apply below expect.
    QVERIFY2(r.err.contains(QStringLiteral("21")), qPrintable(describe(r)));

    r = runCli(pb + QStringList{"profile", "diff", file});
    QVERIFY2(r.code == 0, qPrintable(describe(r)));
    // Each non-empty stdout line is one differing field.
    const QStringList differing = r.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(differing.size(), 21); // every field of the profile
    QVERIFY(r.out.contains(QStringLiteral("module_type: 1 -> 2\n")));
    QVERIFY(r.out.contains(QStringLiteral("sms_centre: \"8612345678901\" -> \"8613800100500\"\n")));
    QVERIFY(r.out.contains(QStringLiteral("super_number_1: \"99\" -> \"13800138000\"\n")));
    QVERIFY(r.out.contains(QStringLiteral("data_centre_2: \"2\" -> \"\"\n")));

    r = runCli(pb + QStringList{"profile", "apply", file, "--save"});
    QVERIFY2(r.code == 0, qPrintable(describe(r)));
    QVERIFY2(r.err.contains(QStringLiteral("已发送保存命令")), qPrintable(describe(r)));
    // Every field is written, confirmed and read back: one marker per field, 21 in all.
    QCOMPARE(r.out.count(QStringLiteral("  已确认，读回 ")), 21);

    r = runCli(pb + QStringList{"profile", "diff", file});
    QVERIFY2(r.code == 0, qPrintable(describe(r)));
    // After apply nothing differs: stdout is empty and only the no-difference note reaches stderr.
    QCOMPARE(r.out, QString());
    QVERIFY(r.err.contains(QStringLiteral("无差异")));

    // Apart from identity, clock and live values, both now read alike.
    const auto settings = [](const QString &text) {
        // Drops the unit's own identity, its clock and the values that change by themselves
        // (signal and network states), keeping all other lines in order.
        QStringList keep;
        for (const QString &line : text.split(u'\n'))
            if (!line.startsWith(u"clock") && !line.startsWith(u"device_number") &&
                !line.startsWith(u"id_code") && !line.startsWith(u"signal") &&
                !line.startsWith(u"network_status") && !line.startsWith(u"gprs_status"))
                keep << line;
        return keep;
    };
    const Run ra = runCli(pa + QStringList{"read", "system"});
    const Run rb = runCli(pb + QStringList{"read", "system"});
    QCOMPARE(ra.code, 0);
    QCOMPARE(rb.code, 0);
    // Same settings, line for line, on both loggers.
    QCOMPARE(settings(rb.out), settings(ra.out));

    // The write order on the line: the module type after the phone numbers and the SMS
    // centre, the switch after the number it forces.
    const QString log = b.log();
    // Positions in b's log give the order: the phone number goes as a $SETP text line, the SMS
    // centre's last register 106 and its switch 107 as register writes, and module type 14 last.
    // Since phone must be at least 0 and each later one larger, a missing entry (-1) fails the
    // check.
    const qsizetype phone = log.indexOf(QStringLiteral("text \"$SETP=40,13800138000.\""));
    const qsizetype centre = log.indexOf(QStringLiteral("write register 106 :="));
    const qsizetype forced = log.indexOf(QStringLiteral("write register 107 :="));
    const qsizetype module = log.indexOf(QStringLiteral("write register 14 :="));
    QVERIFY2(phone >= 0 && centre > phone && forced > centre && module > forced, qPrintable(log));
}

void TestCliE2e::fieldThatDoesNotTakeIsNamed_data() {
    QTest::addColumn<QStringList>("args"); // after -p PORT
    QTest::addColumn<QStringList>("named");
    // interval 90 is answered but the logger keeps 60; time1 is taken, so only interval is named.
    QTest::newRow("set") << QStringList{"set", "interval=90", "time1=31", "--save"}
                         << QStringList{"interval 未生效：记录仪为 60，应为 90"};
    // good.json: interval 90, sensor_count 8 (as it is), super_number_2 "10086".
    QTest::newRow("profile apply")
        << QStringList{"profile", "apply", "{dir}/good.json", "--save"}
        << QStringList{"interval 未生效：记录仪为 60，应为 90",
                       "super_number_2 未生效：记录仪为 \"\"，应为 \"10086\""};
}

// A logger that answers every write as if it took it, but keeps its interval and its second
// super number as they were: the read-back names exactly those fields, exit 1, no save.
void TestCliE2e::fieldThatDoesNotTakeIsNamed() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, named);
    // The test plays the logger in its own process, so it can undo writes right after answering
    // them.
    PtyPeer peer;
    QVERIFY(peer.isOpen());
    quorvelsim::SimLogger logger;
    QByteArray all;
    // Every piece goes to the simulated logger and its replies go back. Only after that are the
    // values reset, so each write is acknowledged as taken.
    connect(&peer, &PtyPeer::bytesReceived, this, [&](const QByteArray &bytes) {
        all += bytes;
        for (const auto &burst : logger.feed(bytes))
            peer.write(burst.bytes);
        // Register 7 back to 60 and registers 46..51, the second super number, cleared: the
        // read-back then shows the old values.
        logger.setReg(7, 60);
        for (int r = 46; r < 52; ++r)
            logger.setReg(r, 0);
    });
    for (QString &a : args)
        a.replace(QStringLiteral("{dir}"), m_dir.path());
    QProcess p;
    // No retries, so a read-back mismatch is reported after a single attempt.
    p.start(binary("quorvel-cli"),
            QStringList{"-p", peer.slavePath(), "--timeout", "300", "--retries", "0"} + args);
    QVERIFY(p.waitForStarted(5000));
    // QTRY polls while running the event loop, which the pty notifier needs in order to deliver
    // the program's bytes to the lambda.
    QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, 20000);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(p.exitCode() == 1, qPrintable(err));
    for (const QString &n : named)
        QVERIFY2(err.contains(n), qPrintable(err));
    // Exactly the named fields and no others: the marker count equals the list.
    QCOMPARE(err.count(QStringLiteral("未生效")), named.size());
    // The failed check must stop the run before $SAVE, although the arguments ask for --save.
    QVERIFY2(!all.contains("$SAVE"), all.constData());
    // Proves the write was sent: ff 06 00 07 00 5a writes 90 (0x5a) to register 7 for set; for the
    // profile it is the $SETP text line for register 46.
    QVERIFY(all.contains(args[0] == u"set" ? QByteArray::fromHex("ff060007005a")
                                           : QByteArray("$SETP=46,10086.\r")));
}

// The program speaks the language of the locale (no choice remembered in the test's settings).
void TestCliE2e::messagesFollowTheLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    // With the C locale the messages stay untranslated, and they are Chinese.
    QTest::newRow("C keeps the original") << "C" << QStringLiteral("无法打开端口");
    QTest::newRow("Chinese") << "zh_CN.UTF-8" << QStringLiteral("无法打开端口");
    QTest::newRow("English") << "en_US.UTF-8" << QStringLiteral("cannot open port");
}

void TestCliE2e::messagesFollowTheLocale() {
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    // A path that cannot exist makes the program fail when opening the port, exit 1, before any
    // logger is needed.
    const Run r = runCli({QStringLiteral("-p"), QStringLiteral("/nonexistent/quorvel"),
                          QStringLiteral("read"), QStringLiteral("system")},
                         20000, locale);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(expected), qPrintable(describe(r)));
}

void TestCliE2e::planStopsAtTheFirstUnconfirmedField_data() {
    QTest::addColumn<QStringList>("assignments");
    QTest::addColumn<QList<int>>("deafRegs");
    QTest::addColumn<bool>("deafText");
    QTest::addColumn<QStringList>("states"); // the JSON report's, in plan order
    QTest::addColumn<QString>("result");
    QTest::addColumn<QList<int>>("neverWritten");

    // Register 12 (time2) is deaf. interval and time1 before it are confirmed, time2 is
    // unconfirmed, and data_protocol (register 15) is never sent, so the result is partial.
    QTest::newRow("a register write lost")
        << QStringList{"interval=61", "time1=31", "time2=601", "data_protocol=0"} << QList<int>{12}
        << false
        << QStringList{"interval=confirmed", "time1=confirmed", "time2=unconfirmed",
                       "data_protocol=not sent"}
        << "partial" << QList<int>{15};
    // When the first write is lost nothing is confirmed, so the result is failed rather than
    // partial.
    QTest::newRow("the first write lost")
        << QStringList{"interval=61", "time1=31"} << QList<int>{7} << false
        << QStringList{"interval=unconfirmed", "time1=not sent"} << "failed" << QList<int>{11};
    // The switch that forces the SMS centre is never written after the number failed.
    QTest::newRow("SMS centre cut short")
        << QStringList{"sms_centre=8612345678901", "sms_centre_forced=0", "interval=61"}
        << QList<int>{105} << false
        << QStringList{"interval=confirmed", "sms_centre=unconfirmed", "sms_centre_forced=not sent"}
        << "partial" << QList<int>{106, 107};
    // deafText drops every $SETP line, so the phone number, written as text, never lands and the
    // switch 107 after it is never written. In the row above, the plan order differs from the
    // argument order: interval goes before the SMS centre, whose register 105 is deaf.
    QTest::newRow("phone number that does not land")
        << QStringList{"time1=31", "super_number_1=555", "sms_centre_forced=0"} << QList<int>{}
        << true
        << QStringList{"time1=confirmed", "super_number_1=unconfirmed",
                       "sms_centre_forced=not sent"}
        << "partial" << QList<int>{107};
}

// The report lists every field of the plan with its state and what the logger holds after;
// nothing is written after the first field without proof; exit 1.
void TestCliE2e::planStopsAtTheFirstUnconfirmedField() {
    QFETCH(QStringList, assignments);
    QFETCH(QList<int>, deafRegs);
    QFETCH(bool, deafText);
    QFETCH(QStringList, states);
    QFETCH(QString, result);
    QFETCH(QList<int>, neverWritten);
    // Every row runs twice, with --json and with text output, each time against a fresh logger.
    for (const bool json : {true, false}) {
        // A fresh object per pass, so all holds only this pass's bytes and the image starts
        // unchanged.
        LossyLogger lossy;
        QVERIFY(lossy.peer.isOpen());
        lossy.deafRegs = deafRegs;
        lossy.deafText = deafText;
        QProcess p;
        p.start(binary("quorvel-cli"), QStringList{"-p", lossy.peer.slavePath(), "--timeout", "300",
                                                   "--retries", "0", "set"} +
                                           assignments +
                                           (json ? QStringList{"--json"} : QStringList{}));
        QVERIFY(p.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, 20000);
        const QByteArray out = p.readAllStandardOutput();
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // NormalExit is checked first, because exitCode says nothing after a crash.
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 1,
                 qPrintable(out + err));
        // The first four bytes of a write frame are searched anywhere in the captured traffic.
        for (int reg : neverWritten)
            QVERIFY2(!lossy.all.contains(writeFramePrefix(reg)), qPrintable(QString::number(reg)));
        if (json) {
            QJsonParseError e;
            const QJsonDocument doc = QJsonDocument::fromJson(out, &e);
            QVERIFY2(doc.isObject(), qPrintable(e.errorString() + u'\n' + out));
            const QJsonObject report = doc.object();
            QCOMPARE(reportStates(report), states);
            QCOMPARE(report[QStringLiteral("result")].toString(), result);
            // The logger's device number in the report shows that the logger still answered after
            // the failure.
            QCOMPARE(report[QStringLiteral("logger")][QStringLiteral("device_number")].toInt(), 1);
            // The logger still answers: every field is read back, the lost ones as they were.
            for (const QJsonValue &f : report[QStringLiteral("fields")].toArray()) {
                QVERIFY2(!f[QStringLiteral("read_back")].isNull(), out.constData());
                // Unconfirmed and unsent fields read back their start values, which differ from
                // the requested ones; confirmed fields read back exactly what was asked.
                if (f[QStringLiteral("state")].toString() != u"confirmed")
                    QVERIFY2(f[QStringLiteral("read_back")] != f[QStringLiteral("value")],
                             out.constData());
                else
                    QCOMPARE(f[QStringLiteral("read_back")], f[QStringLiteral("value")]);
            }
        } else {
            const QString text = QString::fromUtf8(out);
            for (const QString &s : states) {
                // "time2=not sent" splits into time2 and "not sent"; section(u'=', 1) keeps
                // everything after the first '='.
                const QString name = s.section(u'=', 0, 0);
                const QString state = s.section(u'=', 1);
                // Maps each JSON state to the marker the text output prints for it.
                const QString shown = state == u"confirmed"     ? QStringLiteral("已确认")
                                      : state == u"unconfirmed" ? QStringLiteral("未确认")
                                                                : QStringLiteral("未发送");
                // Each field must start a line: its name, " = ", the value, two spaces, the
                // marker, a full-width comma and the read-back label.
                QVERIFY2(QRegularExpression(
                             QStringLiteral("(^|\n)%1 = [^\n]*  %2，读回 ").arg(name, shown))
                             .match(text)
                             .hasMatch(),
                         qPrintable(text));
            }
        }
    }
}

void TestCliE2e::interruptFinishesTheFieldOnTheLine_data() {
    QTest::addColumn<int>("sig");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("trigger"); // the simulator's log line the signal waits for
    QTest::addColumn<int>("code");
    QTest::addColumn<QList<int>>("written");
    QTest::addColumn<QList<int>>("notWritten");
    QTest::addColumn<QStringList>("states");

    // SIGINT lands while the write to register 7 waits for its answer. The program finishes it,
    // skips 11 and 12, and exits 130 = 128 + 2.
    QTest::newRow("SIGINT during a register write")
        << int(SIGINT) << QStringList{"set", "interval=61", "time1=31", "time2=601"}
        << "write register 7 :=" << 130 << QList<int>{7} << QList<int>{11, 12}
        << QStringList{"interval = 61  已确认", "time1 = 31  未发送", "time2 = 601  未发送"};
    // SIGTERM during the first of the SMS centre's registers 104..106: all three are finished, 107
    // is never written, and the exit is 143 = 128 + 15.
    QTest::newRow("SIGTERM inside the SMS centre's three registers")
        << int(SIGTERM) << QStringList{"set", "sms_centre=8612345678901", "sms_centre_forced=0"}
        << "write register 104 :=" << 143 << QList<int>{104, 105, 106} << QList<int>{107}
        << QStringList{"sms_centre = \"8612345678901\"  已确认",
                       "sms_centre_forced = false  未发送"};
    // interval goes out as a register write; the second super number, a $SETP text line, and the
    // save never follow.
    QTest::newRow("SIGINT during profile apply")
        << int(SIGINT) << QStringList{"profile", "apply", "{dir}/good.json", "--save"}
        << "write register 7 :=" << 130 << QList<int>{7} << QList<int>{}
        << QStringList{"interval = 90  已确认", "super_number_2 = \"10086\"  未发送"};
}

// The field on the line is finished (with its answer), nothing more is written, the report
// shows every field, and the exit code tells the signal.
void TestCliE2e::interruptFinishesTheFieldOnTheLine() {
    QFETCH(int, sig);
    QFETCH(QStringList, args);
    QFETCH(QString, trigger);
    QFETCH(int, code);
    QFETCH(QList<int>, written);
    QFETCH(QList<int>, notWritten);
    QFETCH(QStringList, states);
    SimProcess sim;
    // late:400 holds each answer back, so the signal arrives while a write still awaits its
    // answer.
    QVERIFY2(sim.startPty(m_dir.path(), QStringLiteral("sig%1").arg(++m_simCount),
                          {"--fault", "late:400"}),
             qPrintable(sim.error));
    for (QString &a : args)
        a.replace(QStringLiteral("{dir}"), m_dir.path());
    // A timeout of 1500 leaves the late answer time to count, so the field on the line can be
    // finished.
    const Run r =
        cliSignalled(sim, QStringList{"-p", sim.link, "--timeout", "1500", "--retries", "0"} + args,
                     trigger, sig);
    QVERIFY2(r.code == code, qPrintable(describe(r)));
    for (const QString &s : states)
        QVERIFY2(r.out.contains(s), qPrintable(s + u'\n' + describe(r)));
    // Half a second more, so any write sent after the signal would reach the log before it is
    // checked.
    QTest::qWait(500);
    const QString log = sim.log();
    for (int reg : written)
        QVERIFY2(log.contains(QStringLiteral("write register %1 :=").arg(reg)), qPrintable(log));
    for (int reg : notWritten)
        QVERIFY2(!log.contains(QStringLiteral("write register %1 :=").arg(reg)), qPrintable(log));
    // No text command and no save may follow, which covers the profile row's second field and its
    // --save.
    QVERIFY2(!log.contains(QStringLiteral("$SETP")) && !log.contains(QStringLiteral("$SAVE")),
             qPrintable(log));
}

// With answers 1 s late, the seconds register goes out 2 s after the first: it must carry the
// time at which it goes out, not the time the command began.
void TestCliE2e::clockSetNowTakesTheTimeOfTheWrite() {
    SimProcess sim;
    QVERIFY2(sim.startPty(m_dir.path(), QStringLiteral("clock"), {"--fault", "late:1000"}),
             qPrintable(sim.error));
    // A 2500 timeout lets answers that are 1000 late still succeed.
    const Run r =
        runCli({"-p", sim.link, "--timeout", "2500", "--retries", "0", "clock", "--set", "now"});
    QVERIFY2(r.code == 0, qPrintable(describe(r)));
    // The simulator stamps each log line with its receive time. Captures 1 and 2 are its minutes
    // and seconds; capture 3 is the decimal value written to register 10.
    const auto m =
        QRegularExpression(
            QStringLiteral("\\d\\d:(\\d\\d):(\\d\\d)\\.\\d+ write register 10 := (\\d+)"))
            .match(sim.log());
    QVERIFY2(m.hasMatch(), qPrintable(sim.log()));
    const int value = m.captured(3).toInt();
    // Register 10 holds minutes in the high byte and seconds in the low byte, both BCD. E.g.
    // 0x4530 = 17712 gives 45 min 30 s, 2730 s into the hour.
    const auto bcd = [](int b) { return (b >> 4) * 10 + (b & 15); };
    const int written = bcd(value >> 8) * 60 + bcd(value & 0xFF);
    const int received = m.captured(1).toInt() * 60 + m.captured(2).toInt();
    // Adding 3600 before the modulo handles the wrap of the hour. Written 59:59 (3599 s) and
    // received 00:00 (0 s) give (0 - 3599 + 3600) % 3600 = 1.
    const int behind = (received - written + 3600) % 3600;
    // At most one second behind; a time taken when the command began would be about two seconds
    // behind.
    QVERIFY2(behind <= 1, qPrintable(QStringLiteral("behind by %1 s\n").arg(behind) + sim.log()));
}

// A read waiting on a silent logger with a 20 s timeout still ends soon after Ctrl-C.
void TestCliE2e::watchStopsInsideALongWait() {
    SimProcess sim;
    QVERIFY2(sim.startPty(m_dir.path(), QStringLiteral("longwait"), {"--fault", "silent"}),
             qPrintable(sim.error));
    QElapsedTimer t;
    t.start();
    // The signal goes out as soon as the first request reaches the silent simulator, so the
    // program is inside its 20 s wait.
    const Run r = cliSignalled(
        sim, {"-p", sim.link, "--timeout", "20000", "--retries", "0", "watch"}, " rx ", SIGINT);
    // Ending under 10 s, half the timeout, shows the wait was cut short.
    QVERIFY2(t.elapsed() < 10000, qPrintable(describe(r)));
    // A watch stopped by Ctrl-C is a normal end with exit 0, unlike set's 130.
    QVERIFY2(r.code == 0, qPrintable(describe(r)));
}

// The port vanishes during a watch and comes back a second later: said once, reopened, and
// the readings go on.
void TestCliE2e::watchReopensALostPort() {
    SimProcess sim;
    // --reopen lets the simulator bring its port back after it vanishes.
    QVERIFY2(sim.startPty(m_dir.path(), QStringLiteral("lost"), {"--reopen"}),
             qPrintable(sim.error));
    QProcess p;
    // 15 rows 0.2 apart keep the watch running across the outage.
    p.start(binary("quorvel-cli"), {"-p", sim.link, "--timeout", "300", "--retries", "0", "watch",
                                    "--interval", "0.2", "--count", "15"});
    QVERIFY(p.waitForStarted(5000));
    QByteArray out;
    // Collects stdout until the first reading line has arrived. The SIGUSR1 that follows makes the
    // simulator's port vanish in the middle of the watch.
    QTRY_VERIFY_WITH_TIMEOUT((out += p.readAllStandardOutput()).contains('\n'), 10000);
    ::kill(pid_t(sim.process.processId()), SIGUSR1);
    QVERIFY(p.waitForFinished(30000));
    out += p.readAllStandardOutput();
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitCode(), 1); // a reading was lost
    // The loss is reported once, not once per failed attempt.
    QVERIFY2(err.count(QStringLiteral("已断开")) == 1, qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("已重新打开")), qPrintable(err));
    // At least 10 of the 15 rows still arrive after the reopen.
    QVERIFY2(out.count('\n') >= 10, out.constData());
}

void TestCliE2e::watchCsvNeverEmptiesAnExistingFile_data() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("newRows"); // rows in the new file beside it; -1: no new file
    // A silent logger yields no reading, so no file may be created at all.
    QTest::newRow("silent logger: no file made") << QStringList{"--fault", "silent"} << 1 << -1;
    QTest::newRow("readings go to a new name") << QStringList{} << 0 << 2;
}

void TestCliE2e::watchCsvNeverEmptiesAnExistingFile() {
    QFETCH(QStringList, simArgs);
    QFETCH(int, code);
    QFETCH(int, newRows);
    QTemporaryDir dir;
    // A new folder per row, so log-1.csv cannot be left over from another row.
    const QString old = dir.filePath(QStringLiteral("log.csv"));
    {
        QFile f(old);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("time,earlier\n1,2\n");
    }
    SimProcess sim;
    QVERIFY2(sim.startPty(m_dir.path(), QStringLiteral("csv%1").arg(++m_simCount), simArgs),
             qPrintable(sim.error));
    // --csv names the existing file, so the program must write beside it.
    const Run r = runCli({"-p", sim.link, "--timeout", "200", "--retries", "0", "watch",
                          "--interval", "0.2", "--count", "2", "--csv", old});
    QVERIFY2(r.code == code, qPrintable(describe(r)));
    // The earlier file stays byte for byte as it was.
    QCOMPARE(contents(old), QByteArray("time,earlier\n1,2\n"));
    // The new name adds -1 before the suffix: log.csv becomes log-1.csv.
    const QString fresh = dir.filePath(QStringLiteral("log-1.csv"));
    QCOMPARE(QFileInfo::exists(fresh), newRows >= 0);
    if (newRows >= 0) {
        const QByteArray text = contents(fresh);
        QVERIFY2(text.startsWith("time,"), text.constData());
        // A header line plus one line per reading: 1 + 2 = 3 newlines for two readings.
        QCOMPARE(text.count('\n'), 1 + newRows);
        // stderr tells where the readings actually went.
        QVERIFY2(r.err.contains(fresh), qPrintable(describe(r)));
    }
}

void TestCliE2e::targetThatIsNotAFileIsRefused_data() {
    QTest::addColumn<QStringList>("args"); // {target} is a FIFO or a folder
    QTest::addColumn<bool>("fifo");
    QTest::newRow("profile save onto a FIFO") << QStringList{"profile", "save", "{target}"} << true;
    QTest::newRow("profile save onto a folder")
        << QStringList{"profile", "save", "{target}"} << false;
    QTest::newRow("watch --csv onto a FIFO")
        << QStringList{"watch", "--count", "1", "--csv", "{target}"} << true;
}

// Refused before anything is sent, and left as it was.
void TestCliE2e::targetThatIsNotAFileIsRefused() {
    QFETCH(QStringList, args);
    QFETCH(bool, fifo);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target.json")); // a suffix: named as is
    // mkfifo or mkdir put the non-file at the target name before the run.
    if (fifo)
        QVERIFY(::mkfifo(QFile::encodeName(target).constData(), 0600) == 0);
    else
        QVERIFY(QDir().mkdir(target));
    SimProcess sim;
    QVERIFY2(sim.startPty(m_dir.path(), QStringLiteral("refuse%1").arg(++m_simCount), {}),
             qPrintable(sim.error));
    for (QString &a : args)
        a.replace(QStringLiteral("{target}"), target);
    // The 10 s limit is enough, since the refusal comes before any exchange.
    const Run r = runCli(QStringList{"-p", sim.link, "--timeout", "300"} + args, 10000);
    QVERIFY2(r.code == 2, qPrintable(describe(r)));
    QVERIFY2(r.err.contains(target), qPrintable(describe(r)));
    // The target keeps its kind: still a FIFO, or still a folder.
    QVERIFY(fifo ? isFifo(target) : QFileInfo(target).isDir());
    // QDir::System is needed to list a FIFO. The target must be the only entry, so no temporary or
    // renamed file is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList{"target.json"});
    QTest::qWait(100);
    // The refusal comes before any byte reaches the simulator.
    QVERIFY2(!sim.log().contains(QStringLiteral(" rx ")), qPrintable(sim.log()));
}

void TestCliE2e::failedWriteIsAnError_data() {
    QTest::addColumn<QStringList>("args"); // {file} is the file written
    QTest::addColumn<bool>("toStdout");    // stdout goes to {file}
    QTest::addColumn<QString>("err");
    QTest::newRow("profile save") << QStringList{"profile", "save", "{file}"} << false
                                  << "无法写入";
    QTest::newRow("watch --csv") << QStringList{"watch", "--count", "2",     "--interval",
                                                "0.2",   "--csv",   "{file}"}
                                 << false << "无法写入";
    // stdout is redirected into the file, so the failure is in writing standard output, and the
    // message names it.
    QTest::newRow("read system --json to stdout")
        << QStringList{"read", "system", "--json"} << true << "标准输出";
}

// No file of the program may grow past 256 bytes (room for the port's lock file), as on a full
// disk: the write fails, it says so and exits 1; an earlier file is left as it was.
void TestCliE2e::failedWriteIsAnError() {
    QFETCH(QStringList, args);
    QFETCH(bool, toStdout);
    QFETCH(QString, err);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("written.txt")); // a suffix: named as is
    // Earlier content is made only for profile save. watch --csv writes beside an existing file
    // instead, and in the stdout row QProcess creates the file itself.
    const QByteArray earlier = toStdout ? QByteArray() : QByteArray("earlier\n");
    if (!toStdout && !args.contains(QStringLiteral("--csv"))) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(earlier);
    }
    SimProcess sim;
    QVERIFY2(sim.startPty(m_dir.path(), QStringLiteral("full%1").arg(++m_simCount), {}),
             qPrintable(sim.error));
    for (QString &a : args)
        a.replace(QStringLiteral("{file}"), file);
    // setChildProcessModifier runs in the child between fork and exec, so the limit binds the
    // program while the test keeps writing freely.
    const Run r = runCli(QStringList{"-p", sim.link, "--timeout", "300"} + args, 20000, QString(),
                         [&](QProcess &p) {
                             if (toStdout)
                                 p.setStandardOutputFile(file);
                             // SIGXFSZ is ignored, so a write past the limit fails with EFBIG
                             // instead of ending the program.
                             p.setChildProcessModifier([] {
                                 ::signal(SIGXFSZ, SIG_IGN);
                                 // 256 bytes as both the soft and the hard limit, so the child
                                 // cannot raise it again.
                                 const rlimit limit{256, 256};
                                 ::setrlimit(RLIMIT_FSIZE, &limit);
                             });
                         });
    QVERIFY2(r.code == 1, qPrintable(describe(r)));
    QVERIFY2(r.err.contains(err), qPrintable(describe(r)));
    // A failed save leaves the earlier file exactly as it was.
    if (!toStdout && !args.contains(QStringLiteral("--csv")))
        QCOMPARE(contents(file), earlier);
}

// The common paths in English: no Chinese character and no full-width punctuation on either
// output, and the texts that say what went wrong. The logger's own texts are ASCII in the
// simulator, so anything Chinese comes from the program.
void TestCliE2e::englishHasNoChinese_data() {
    QTest::addColumn<QStringList>("simArgs"); // empty: no simulator, "{port}" is none
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("wanted");   // on stdout or stderr
    QTest::addColumn<QStringList>("unwanted"); // on neither

    const QStringList none{"--fault", "none"};
    const QStringList silent{"--fault", "silent"};
    const QStringList P{"-p", "{port}", "--timeout", "300", "--retries", "1"};
    // Here fast has no retries, so silent-logger rows end after one timeout.
    const QStringList fast{"-p", "{port}", "--timeout", "120", "--retries", "0"};
    const auto args = [](QStringList a, const QStringList &b) { return a << b; };

    QTest::newRow("help") << QStringList{} << QStringList{"--help"} << 0 << QStringList{"Usage"}
                          << QStringList{};
    // One row per command, named "help of read" and so on; only exit 0 and the absence of CJK are
    // checked.
    for (const char *command : {"ports", "read", "watch", "set", "save", "clock", "profile"})
        QTest::addRow("help of %s", command)
            << QStringList{} << QStringList{QLatin1StringView(command), "--help"} << 0
            << QStringList{} << QStringList{};
    QTest::newRow("help of set lists the list items in English")
        << QStringList{} << QStringList{"set", "--help"} << 0
        << QStringList{"0..4 (0 Local storage, 1 GSM", "text, at most 12 GBK bytes"}
        << QStringList{};
    QTest::newRow("ports") << QStringList{} << QStringList{"ports"} << 0 << QStringList{}
                           << QStringList{};
    QTest::newRow("read system") << none << args(P, {"read", "system"}) << 0
                                 << QStringList{"module_type: 2 (GPRS)\n",
                                                "data_protocol: 1 (1.0 (new))\n"}
                                 << QStringList{};
    QTest::newRow("read sensors, CSV")
        << none << args(P, {"read", "sensors", "--csv"}) << 0 << QStringList{} << QStringList{};
    QTest::newRow("read, silent logger")
        << silent << args(fast, {"read", "system"}) << 1
        << QStringList{"quorvel-cli: Reading the system parameters failed: "} << QStringList{};
    QTest::newRow("watch") << none << args(P, {"watch", "--count", "1"}) << 0 << QStringList{}
                           << QStringList{};
    QTest::newRow("set") << none << args(P, {"set", "interval=120", "time1=31"}) << 0
                         << QStringList{"interval = 120  confirmed, read back 120\n",
                                        "Wrote and checked 2 items"}
                         << QStringList{};
    // One item takes the singular: "1 item".
    QTest::newRow("set one field") << none << args(P, {"set", "time2=601"}) << 0
                                   << QStringList{"Wrote and checked 1 item\n"} << QStringList{};
    // Singular and plural: "1 field", never "1 fields".
    QTest::newRow("set, silent logger") << silent << args(fast, {"set", "interval=120"}) << 1
                                        << QStringList{"1 field"} << QStringList{"1 fields"};
    QTest::newRow("set a misspelt name")
        << QStringList{} << QStringList{"-p", "x", "set", "intervall=5"} << 2
        << QStringList{"intervall", "interval?"} << QStringList{};
    QTest::newRow("set a bad value")
        << QStringList{} << QStringList{"-p", "x", "set", "module_type=9"} << 2
        << QStringList{"0..4"} << QStringList{};
    QTest::newRow("save") << none << args(P, {"save"}) << 0 << QStringList{} << QStringList{};
    QTest::newRow("clock") << none << args(P, {"clock"}) << 0 << QStringList{} << QStringList{};
    // A date that does not exist is named without the layout hint, which belongs to a wrong
    // layout.
    QTest::newRow("clock on a date that does not exist")
        << QStringList{} << QStringList{"-p", "x", "clock", "--set", "2026-02-30 10:00:00"} << 2
        << QStringList{"2026-02-30", "not exist"} << QStringList{"YYYY-MM-DD"};
    // Writes english.json into the shared folder; stdout or stderr must report all 21 items.
    QTest::newRow("profile save") << none << args(P, {"profile", "save", "{dir}/english.json"}) << 0
                                  << QStringList{"Saved 21 items to"} << QStringList{};
    // The singular verb must be used for one item.
    QTest::newRow("profile diff, one item")
        << none << args(P, {"profile", "diff", "{dir}/one.json"}) << 0
        << QStringList{"1 item differs"} << QStringList{"items differ"};
    QTest::newRow("profile diff, two items")
        << none << args(P, {"profile", "diff", "{dir}/good.json"}) << 0
        << QStringList{"2 items differ"} << QStringList{};
    QTest::newRow("profile apply") << none << args(P, {"profile", "apply", "{dir}/good.json"}) << 0
                                   << QStringList{} << QStringList{};
    // The empty file's own message, not the JSON parser's generic text.
    QTest::newRow("profile that is empty")
        << QStringList{} << QStringList{"-p", "x", "profile", "diff", "{dir}/empty.json"} << 2
        << QStringList{"empty.json: ", "empty"} << QStringList{"illegal value"};
    QTest::newRow("profile of junk")
        << QStringList{} << QStringList{"-p", "x", "profile", "diff", "{dir}/junk.json"} << 2
        << QStringList{"junk.json:1:1: ", "garbage!"} << QStringList{"illegal value"};
    QTest::newRow("profile with a bad value")
        << QStringList{} << QStringList{"-p", "x", "profile", "diff", "{dir}/bad-value.json"} << 2
        << QStringList{"bad-value.json:6: module_type"} << QStringList{};
    // A missing file is not a usage error, so no --help hint is given.
    QTest::newRow("profile missing: no usage hint")
        << QStringList{} << QStringList{"-p", "x", "profile", "diff", "{dir}/missing.json"} << 2
        << QStringList{"missing.json"} << QStringList{"--help"};
    QTest::newRow("no port") << QStringList{} << QStringList{"read", "system"} << 2
                             << QStringList{"-p"} << QStringList{};
    // A COM name on this platform is refused with exit 2 and named.
    QTest::newRow("COM name") << QStringList{} << QStringList{"-p", "COM1", "read", "system"} << 2
                              << QStringList{"COM1"} << QStringList{};
    QTest::newRow("port that does not exist")
        << QStringList{} << QStringList{"-p", "{dir}/no-such-port", "read", "system"} << 1
        << QStringList{"no-such-port"} << QStringList{};
    QTest::newRow("unknown command") << QStringList{} << QStringList{"-p", "x", "frobnicate"} << 2
                                     << QStringList{"frobnicate"} << QStringList{};
}

void TestCliE2e::englishHasNoChinese() {
    QFETCH(QStringList, simArgs);
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QStringList, wanted);
    QFETCH(QStringList, unwanted);
    std::unique_ptr<SimProcess> sim;
    const QString failed = prepareRow(simArgs, args, sim);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    // LC_ALL en_US.UTF-8 selects the English messages.
    const Run r = runCli(args, 20000, QStringLiteral("en_US.UTF-8"));
    QVERIFY2(r.code == code, qPrintable(describe(r)));
    const QString both = r.out + r.err;
    // The first line with CJK text is shown in the failure message, so the offending text can be
    // found.
    const QString chinese = lineWithCjk(both);
    QVERIFY2(chinese.isEmpty(),
             qPrintable(QStringLiteral("Chinese in \"%1\"\n").arg(chinese) + describe(r)));
    for (const QString &w : wanted)
        QVERIFY2(both.contains(w),
                 qPrintable(QStringLiteral("wanted \"%1\"\n").arg(w) + describe(r)));
    for (const QString &u : unwanted)
        QVERIFY2(!both.contains(u),
                 qPrintable(QStringLiteral("unwanted \"%1\"\n").arg(u) + describe(r)));
}

void TestCliE2e::portsAndComNames_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("simThere"); // a simulator at the link the run is told of
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("toStdout"); // the list goes to stdout, else to stderr
    QTest::addColumn<QString>("said");
    QTest::newRow("ports lists the simulator's link")
        << QStringList{"ports"} << true << 0 << true << "";
    QTest::newRow("ports without the simulator")
        << QStringList{"ports"} << false << 0 << true << "";
    // The COM name is refused, and the ports that do exist go to stderr instead of stdout.
    QTest::newRow("COM1 on Linux: the ports there are")
        << QStringList{"-p", "COM1", "read", "system"} << true << 2 << false << "COM1";
    QTest::newRow("com3 in lower case")
        << QStringList{"-p", "com3", "clock"} << true << 2 << false << "com3";
}

// The simulator's link is looked for where QUORVEL_SIM_LINK says: here a path of the test's
// own, never the machine's /tmp/quorvel-sim.
void TestCliE2e::portsAndComNames() {
#ifdef Q_OS_WIN
    QSKIP("COM names are the ports of Windows");
#endif
    QFETCH(QStringList, args);
    QFETCH(bool, simThere);
    QFETCH(int, code);
    QFETCH(bool, toStdout);
    QFETCH(QString, said);
    SimProcess sim;
    // Without a simulator the variable points at a path where nothing was created.
    QString link = m_dir.filePath(QStringLiteral("nothing-here"));
    if (simThere) {
        QVERIFY2(sim.startPty(m_dir.path(), QStringLiteral("ports%1").arg(++m_simCount), {}),
                 qPrintable(sim.error));
        link = sim.link;
    }
    // QUORVEL_SIM_LINK is set for the child only.
    const Run r = cliWith(args, {{QStringLiteral("QUORVEL_SIM_LINK"), link}});
    QVERIFY2(r.code == code, qPrintable(describe(r)));
    const QString list = toStdout ? r.out : r.err;
    // A listed simulator line: optional leading blanks, the link, a tab, the /dev/pts device
    // behind it, and a tab. escape keeps the characters of the temporary path literal.
    const QRegularExpression simLine(
        QStringLiteral("(^|\n) *%1\t/dev/pts/[0-9]+\t").arg(QRegularExpression::escape(link)));
    // The line must be present exactly when a simulator runs.
    QVERIFY2(list.contains(simLine) == simThere, qPrintable(describe(r)));
    QVERIFY2(r.err.contains(said), qPrintable(describe(r)));
    if (!toStdout) {
        QVERIFY2(r.err.contains(QStringLiteral("只在 Windows 上有")), qPrintable(describe(r)));
        QVERIFY2(!r.err.contains(QStringLiteral("No such file")), qPrintable(describe(r)));
    }
    // Every stdout line has exactly two tabs, that is, three columns.
    for (const QString &line : r.out.split(u'\n', Qt::SkipEmptyParts))
        QVERIFY2(line.count(u'\t') == 2, qPrintable(describe(r)));
}

void TestCliE2e::namesWithoutSuffixGetOne_data() {
    QTest::addColumn<QStringList>("args"); // {dir} is a new folder
    QTest::addColumn<QString>("written");
    QTest::newRow("profile save") << QStringList{"profile", "save", "{dir}/site-a"}
                                  << "site-a.json";
    QTest::newRow("profile save, a suffix of its own")
        << QStringList{"profile", "save", "{dir}/site-a.txt"} << "site-a.txt";
    // The dot in v1.2 belongs to the folder, so site-a still has no suffix and gets .json.
    QTest::newRow("profile save, a dot in the folder only")
        << QStringList{"profile", "save", "{dir}/v1.2/site-a"} << "v1.2/site-a.json";
    QTest::newRow("watch --csv") << QStringList{"watch", "--count", "1", "--csv", "{dir}/readings"}
                                 << "readings.csv";
}

// The name gets the suffix its format needs, so that a file dialog's filter shows it; a
// profile named as typed then reads the file saved under it.
void TestCliE2e::namesWithoutSuffixGetOne() {
    QFETCH(QStringList, args);
    QFETCH(QString, written);
    QTemporaryDir dir;
    // The v1.2 folder for the third row is created in every row's folder, since rows do not share
    // it.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("v1.2")));
    SimProcess sim;
    QVERIFY2(sim.startPty(m_dir.path(), QStringLiteral("suffix%1").arg(++m_simCount), {}),
             qPrintable(sim.error));
    const QStringList P{"-p", sim.link, "--timeout", "300"};
    for (QString &a : args)
        a.replace(QStringLiteral("{dir}"), dir.path());
    Run r = runCli(P + args);
    QVERIFY2(r.code == 0, qPrintable(describe(r)));
    QVERIFY2(QFileInfo(dir.filePath(written)).isFile(), qPrintable(describe(r)));
    // The name as typed must not exist unless it already had its suffix, so the file is never
    // saved under two names.
    QVERIFY2(!QFileInfo::exists(args.last()) || args.last() == dir.filePath(written),
             qPrintable(describe(r)));
    if (args[0] == u"profile") {
        QVERIFY2(r.err.contains(dir.filePath(written)), qPrintable(describe(r)));
        // diff with the name as typed finds the .json file, and the same logger then shows no
        // difference.
        r = runCli(P + QStringList{"profile", "diff", args.last()});
        QVERIFY2(r.code == 0 && r.err.contains(QStringLiteral("无差异")), qPrintable(describe(r)));
    } else {
        // A CSV without a suffix still starts with its header.
        QVERIFY(contents(dir.filePath(written)).startsWith("time,"));
    }
}

void TestCliE2e::manPage_data() {
    QTest::addColumn<QString>("tag");       // the entry's first line, as rendered
    QTest::addColumn<QString>("describes"); // how its description begins
    QTest::newRow("ports") << "ports"
                           << "List the ports that -p takes";
    QTest::newRow("read") << "read system|sensors [--json|--csv]"
                          << "Read one register block";
    QTest::newRow("watch") << "watch [--interval S] [--csv FILE] [--count N]"
                           << "Read the sensor block every S seconds";
    QTest::newRow("set") << "set NAME=VALUE... [--save] [--json]"
                         << "Write parameters by";
    QTest::newRow("save") << "save"
                          << "Send $SAVE and wait";
    QTest::newRow("clock") << "clock [--set now|'YYYY-MM-DD HH:MM:SS']"
                           << "Print the logger's clock";
    QTest::newRow("profile save") << "profile save FILE [--identity]"
                                  << "Read both blocks";
    QTest::newRow("profile diff") << "profile diff FILE [--exit-code]"
                                  << "Print, field by field";
    QTest::newRow("profile apply")
        << "profile apply FILE [--save] [--json] [--check] [--per-logger CSV] [--report FILE]"
        << "Write only the fields that differ";
}

// The man page as groff renders it: no warning, and each command's entry a tag on a line of
// its own (or beside the description when short), then its description.
void TestCliE2e::manPage() {
    QFETCH(QString, tag);
    QFETCH(QString, describes);
    QProcess groff;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // C.UTF-8, so the rendering does not depend on the user's locale.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    groff.setProcessEnvironment(env);
    // -ww: every warning; -P-cbou: plain text, no bold or underline; no hyphenation.
    groff.start(QStringLiteral("groff"), {"-ww", "-b", "-man", "-Tutf8", "-P-cbou", "-rHY=0",
                                          "-rLL=100n", QStringLiteral(QUORVEL_MAN_PAGE)});
    // The test fails here when groff cannot be started.
    QVERIFY2(groff.waitForStarted(5000), "groff is missing (Debian package groff-base)");
    QVERIFY(groff.waitForFinished(20000));
    const QString err = QString::fromUtf8(groff.readAllStandardError());
    const QString page = QString::fromUtf8(groff.readAllStandardOutput());
    // With -ww every warning is on, so any text on stderr fails the page.
    QVERIFY2(groff.exitCode() == 0 && err.isEmpty(), qPrintable(err));
    const QStringList lines = page.split(u'\n');
    const auto plain = [](const QString &line) { return line.simplified(); };
    // indexOf needs an exact match, so the heading line must be just "COMMANDS".
    const qsizetype commands = lines.indexOf(QStringLiteral("COMMANDS"));
    QVERIFY2(commands >= 0, qPrintable(page));
    // Tags start at column 7. A line is an entry when its first seven columns are blank and column
    // 7 holds text.
    constexpr int kTagIndent = 7;
    // The key is the first word, or the first two for profile: "profile apply FILE ..." gives
    // "profile apply", so the three profile entries stay apart.
    const QString key = tag.section(u' ', 0, tag.startsWith(u"profile") ? 1 : 0);
    for (qsizetype i = commands + 1; i < lines.size() && !lines[i].startsWith(u'O'); ++i) {
        const QString &line = lines[i];
        const bool entry = line.size() > kTagIndent && line[kTagIndent] != u' ' &&
                           line.left(kTagIndent).trimmed().isEmpty();
        const QString text = plain(line);
        if (!entry || (text != key && !text.startsWith(key + u' ')))
            continue;
        // A tag alone on its line puts the description on the next line. A short tag shares the
        // line, e.g. "save Send $SAVE and wait" after simplified().
        if (text == tag)
            QVERIFY2(plain(lines.value(i + 1)).startsWith(describes),
                     qPrintable(line + u'\n' + lines.value(i + 1)));
        else
            QVERIFY2(text.startsWith(tag + u' ' + describes),
                     qPrintable(line + u'\n' + lines.value(i + 1)));
        // The first entry with the key decides the row.
        return;
    }
    QFAIL(qPrintable(QStringLiteral("no entry for %1 under COMMANDS\n").arg(tag) + page));
}

// A QCoreApplication without GUI runs the tests. The .moc include is needed because the Q_OBJECT
// class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestCliE2e)
#include "tst_cli_e2e.moc"
