// quorvel-cli with many loggers at once: the port list and the per-logger table (pure), then
// end to end against several quorvel-sim programs, each with its own link in the test's
// temporary folder.
#include "SimProcess.h"
#include "cli/Fleet.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Several loggers one after another: a longer wait than for one.
constexpr int kFleetWait = 30000;

// Whether a register write (function 6) or a "$SETP=" text ever came.
bool gotWrite(SimProcess &sim) {
    const QString l = sim.log();
    return l.contains(QStringLiteral("rx ff 06")) || l.contains(QStringLiteral("SETP"));
}

QByteArray contents(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

bool write(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Short waits: a silent logger costs one timeout per request.
const QStringList kFast{"--timeout", "150", "--retries", "0"};

const QByteArray kProfile = "{\"format\": \"quorvel-profile\", \"version\": 1, \"parameters\": "
                            "{\"interval\": 90, \"time1\": 31, \"super_number_2\": \"10086\"}}\n";

// "name=state" of each field of a logger of the JSON report.
QStringList states(const QJsonObject &logger) {
    QStringList s;
    for (const QJsonValue &f : logger.value(QStringLiteral("fields")).toArray())
        s << f[QStringLiteral("name")].toString() + u'=' + f[QStringLiteral("state")].toString();
    return s;
}

} // namespace

// Each end-to-end slot starts its own simulators through startSims and destroys them when its
// local vector goes out of scope. Only the temporary folder, the profile path and the running
// count are shared across slots.
class TestCliFleet : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    // pure
    void portList_data();
    void portList();
    void perLoggerTable_data();
    void perLoggerTable();
    void perLoggerTableRefused_data();
    void perLoggerTableRefused();
    void overridesKeepTheWriteOrder();
    // end to end
    void eightLoggersOneSilentOneRefusing();
    void checkWritesNothing_data();
    void checkWritesNothing();
    void perLoggerValuesAndCsvReport();
    void refusedBeforeAnyByte_data();
    void refusedBeforeAnyByte();
    void interruptStopsEveryWorker();
    void readOfSeveralWithASilentOne();
    void otherCommandsTakeOnePort_data();
    void otherCommandsTakeOnePort();

  private:
    // Holds the profile, the port lists, the reports and every simulator's link for the whole run.
    // The per-row folders of the refusal tests are separate from it.
    QTemporaryDir m_dir;
    QString m_profile;
    // Only grows and is never reset, so the second argument of startPty differs for every
    // simulator started in the run. A later slot therefore never reuses a link left in m_dir by an
    // earlier one.
    int m_count = 0;

    // n simulators, the k-th with extra[k] when given.
    bool startSims(std::vector<std::unique_ptr<SimProcess>> &sims, int n,
                   const QMap<int, QStringList> &extra = {}) {
        // Appends to sims, so the caller's vector owns every simulator, including one whose start
        // failed. On the first failure it returns false, and the ones already started are cleaned
        // up with the vector. For an index missing from extra, the simulator gets "--fault none".
        // For example, with {{2, silent}} and n = 8, only index 2 is silent.
        for (int k = 0; k < n; ++k) {
            sims.push_back(std::make_unique<SimProcess>());
            if (!sims.back()->startPty(m_dir.path(), QString::number(++m_count),
                                       extra.value(k, {"--fault", "none"}))) {
                qWarning("%s", qPrintable(sims.back()->error));
                return false;
            }
        }
        return true;
    }
    // Builds one "-p link" pair per simulator, in vector order. The reports are checked against
    // that same order, so index k in a report is sims[k].
    static QStringList portArgs(const std::vector<std::unique_ptr<SimProcess>> &sims) {
        QStringList a;
        for (const auto &s : sims)
            a << "-p" << s->link;
        return a;
    }
};

// Stops the whole run early when either program is not built. The shared profile is written here
// once and is then used by every slot.
void TestCliFleet::initTestCase() {
    QVERIFY(m_dir.isValid());
    QVERIFY2(QFileInfo(binary("quorvel-cli")).isExecutable(), "quorvel-cli not built");
    QVERIFY2(QFileInfo(binary("quorvel-sim")).isExecutable(), "quorvel-sim not built");
    m_profile = m_dir.filePath(QStringLiteral("three.json"));
    QVERIFY(write(m_profile, kProfile));
}

// The rows cover trimmed blanks, CR LF endings, lines that are blank or only spaces, '#' lines
// dropped even when they hold a port, and a last line with no newline. A text of nothing but
// comments gives an empty list.
void TestCliFleet::portList_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("ports");
    QTest::newRow("one a line") << QByteArray("/dev/ttyUSB0\n/dev/ttyUSB1\n")
                                << QStringList{"/dev/ttyUSB0", "/dev/ttyUSB1"};
    QTest::newRow("blanks, comments, CR LF, no last newline")
        << QByteArray("# hub A\r\n\r\n  /dev/ttyUSB0  \r\n   \n#/dev/ttyUSB9\ntcp://10.0.0.5:4001")
        << QStringList{"/dev/ttyUSB0", "tcp://10.0.0.5:4001"};
    QTest::newRow("nothing but comments") << QByteArray("# none yet\n\n") << QStringList{};
}

void TestCliFleet::portList() {
    QFETCH(QByteArray, text);
    QFETCH(QStringList, ports);
    // The whole list is compared, so order and the absence of extra entries both matter.
    QCOMPARE(cli::parsePortList(text), ports);
}

void TestCliFleet::perLoggerTable_data() {
    QTest::addColumn<QByteArray>("csv");
    // Each wanted row lists a logger's entries in write order, not column order. That is why
    // id_code comes before device_number even though the header has them the other way round.
    QTest::addColumn<QStringList>("wanted"); // "port: name=value ..." for each row, by port
    const QByteArray head = "port,device_number,id_code\n";
    QTest::newRow("both values") << head + "A,11,500\nB,12,501\n"
                                 << QStringList{"A: id_code=500 device_number=11",
                                                "B: id_code=501 device_number=12"};
    // An empty cell leaves that key out for that port, rather than giving it an empty value.
    QTest::newRow("an empty cell is not given")
        << head + "A,11,\nB,,501\n"
        << QStringList{"A: device_number=11", "B: id_code=501"};
    QTest::newRow("fewer cells than columns") << head + "A,11\n"
                                              << QStringList{"A: device_number=11"};
    // Quotes are stripped and the blanks around a quoted cell are dropped. The comma inside the
    // quoted "10,086" stays part of the value instead of splitting the cell.
    QTest::newRow("quoted cells, CR LF, blank lines, blanks around")
        << QByteArray(
               "\"port\",\"super_number_1\"\r\n\r\n\"A\", \"13800138000\" \r\nB,\"10,086\"\r\n")
        << QStringList{"A: super_number_1=13800138000", "B: super_number_1=10,086"};
    // Port A has no row, and no line is produced for it. Ports without a row are left out of the
    // table entirely.
    QTest::newRow("a port without a row gets none")
        << head + "B,12,501\n"
        << QStringList{"B: id_code=501 device_number=12"};
    QTest::newRow("columns in any order come in write order")
        << QByteArray("port,device_number,interval\nA,11,90\n")
        << QStringList{"A: interval=90 device_number=11"};
}

void TestCliFleet::perLoggerTable() {
    QFETCH(QByteArray, csv);
    QFETCH(QStringList, wanted);
    cli::TableError e;
    // The ports A, B and C are the given ones. Table rows may name only these.
    const auto table = cli::parsePerLogger(csv, {"A", "B", "C"}, &e);
    // On failure, the message shows the table's line and reason, so a bad row is easy to locate.
    QVERIFY2(table, qPrintable(QStringLiteral("line %1: %2").arg(e.line).arg(e.reason)));
    QStringList got;
    // Walks the result in its own iteration order; the wanted lists expect that order to be by
    // port. Each value is formatted with displayValue, so a quoted text value comes out without
    // its quotes.
    for (auto it = table->cbegin(); it != table->cend(); ++it) {
        QString line = it.key() + u':';
        for (const auto &entry : it.value())
            line += u' ' + QLatin1StringView(entry.def->name) + u'=' +
                    profile::displayValue(*entry.def, entry.value);
        got << line;
    }
    QCOMPARE(got, wanted);
}

void TestCliFleet::perLoggerTableRefused_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<int>("line");
    // The reason is matched as a substring. An empty string matches any reason, and that is used
    // where only the line number is pinned.
    QTest::addColumn<QString>("reason"); // part of it
    QTest::newRow("a port that is not given")
        << QByteArray("port,device_number\nA,1\nD,2\n") << 3 << "D";
    QTest::newRow("a port twice") << QByteArray("port,device_number\nA,1\nB,2\nA,3\n") << 4 << "A";
    QTest::newRow("no profile key") << QByteArray("port,device_nr\nA,1\n") << 1 << "device_nr";
    QTest::newRow("a key only read") << QByteArray("port,company\nA,x\n") << 1 << "company";
    QTest::newRow("a column twice")
        << QByteArray("port,id_code,id_code\nA,1,2\n") << 1 << "id_code";
    QTest::newRow("beyond a register")
        << QByteArray("port,device_number\nA,70000\n") << 2 << "65535";
    QTest::newRow("a list beyond its items")
        << QByteArray("port,module_type\n\nA,9\n") << 3 << "module_type";
    QTest::newRow("not a number") << QByteArray("port,interval\nA,soon\n") << 2 << "interval";
    // Three cells against two columns. The reason is expected to mention the count 3.
    QTest::newRow("more cells than columns") << QByteArray("port,interval\nA,90,5\n") << 2 << "3";
    QTest::newRow("a quote left open") << QByteArray("port,super_number_1\nA,\"138\n") << 2 << "";
    QTest::newRow("empty") << QByteArray("\n\n") << 0 << "";
}

// A refusal must give a null table, the exact line, and a non-empty reason that contains the
// expected part.
void TestCliFleet::perLoggerTableRefused() {
    QFETCH(QByteArray, csv);
    QFETCH(int, line);
    QFETCH(QString, reason);
    cli::TableError e;
    QVERIFY(!cli::parsePerLogger(csv, {"A", "B", "C"}, &e));
    QCOMPARE(e.line, line);
    QVERIFY(!e.reason.isEmpty());
    QVERIFY2(e.reason.contains(reason), qPrintable(e.reason));
}

// A logger's own value replaces the profile's, and one the profile lacks joins it in the
// order apply writes: the device number (the address) stays last.
void TestCliFleet::overridesKeepTheWriteOrder() {
    profile::ParseError pe;
    // The base profile holds interval, time1 and super_number_2.
    const auto base = profile::parseProfile(kProfile, &pe);
    QVERIFY(base);
    QString why;
    const auto number = profile::parseAssignment(QStringLiteral("device_number=7"), &why);
    const auto interval = profile::parseAssignment(QStringLiteral("interval=120"), &why);
    QVERIFY(number && interval);
    // device_number is new and interval replaces the profile's 90, so the result has 3 + 1 = 4
    // entries, not 5.
    const profile::Profile p = cli::withEntries(
        *base, {{number->first, number->second}, {interval->first, interval->second}});
    QStringList names;
    for (const auto &e : p.params)
        names << QLatin1StringView(e.def->name);
    // Builds the expected order by filtering paramDefs down to the names present. Equality
    // therefore means p.params follows paramDefs order, whatever order the overrides were given
    // in.
    QStringList order;
    for (const auto &d : profile::paramDefs())
        if (names.contains(QLatin1StringView(d.name)))
            order << QLatin1StringView(d.name);
    QCOMPARE(names, order);
    QCOMPARE(names.size(), 4);
    QCOMPARE(p.find(u"interval")->value.number, 120);
    QCOMPARE(p.find(u"device_number")->value.number, 7);
    // The base still holds 90, so withEntries returns a changed profile and leaves its argument
    // alone.
    QCOMPARE(base->find(u"interval")->value.number, 90);
}

// Eight loggers and a port that is not there, from a file: six end confirmed, the silent one,
// the one that refuses time1 and the missing port are named with why, and the run says 1.
// The six then hold the profile; the others do not stop them.
void TestCliFleet::eightLoggersOneSilentOneRefusing() {
    std::vector<std::unique_ptr<SimProcess>> sims;
    // Index 2 never answers and index 5 refuses one write. The other six are healthy.
    QVERIFY(startSims(sims, 8, {{2, {"--fault", "silent"}}, {5, {"--fault", "refuse-write:11"}}}));
    const QString missing = m_dir.filePath(QStringLiteral("no-such-port"));
    const QString list = m_dir.filePath(QStringLiteral("ports.txt"));
    // The list file holds a comment line, a blank line, the eight links, a line of only spaces and
    // a path that does not exist. That makes nine ports in all, in that order.
    QByteArray text = "# the hub\n\n";
    for (const auto &s : sims)
        text += QFile::encodeName(s->link) + '\n';
    QVERIFY(write(list, text + "   \n" + QFile::encodeName(missing) + '\n'));
    const QString report = m_dir.filePath(QStringLiteral("eight.json"));

    QElapsedTimer took;
    took.start();
    const Run r = runCli(kFast + QStringList{"profile", "apply", m_profile, "--ports-from", list,
                                             "--report", report},
                         kFleetWait);
    // Exit 1, because at least one logger did not end confirmed. A refused command line would give
    // 2 instead, as the refusal tests show.
    QVERIFY2(r.code == 1, qPrintable(describe(r)));
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    // One stdout line per port, nine in total. Of these, six carry the "confirmed 3/3" marker, one
    // for each healthy logger.
    QCOMPARE(lines.size(), 9);
    QCOMPARE(r.out.count(QStringLiteral("  已确认  3/3  ")), 6);
    // The summary on stderr counts 6 confirmed, 0 unchanged, 1 not confirmed and 2 unreadable,
    // which adds up to 9.
    QVERIFY2(
        r.err.contains(QStringLiteral("9 台记录仪：已确认 6，无需更改 0，未确认 1，无法读取 2")),
        qPrintable(r.err));

    const QJsonObject doc = QJsonDocument::fromJson(contents(report)).object();
    const QJsonArray loggers = doc.value(QStringLiteral("loggers")).toArray();
    QCOMPARE(loggers.size(), 9);
    for (int k = 0; k < 9; ++k) {
        const QJsonObject l = loggers[k].toObject();
        const QString port = k < 8 ? sims[k]->link : missing;
        QCOMPARE(l.value(QStringLiteral("port")).toString(), port); // the order given
        const QString result = l.value(QStringLiteral("result")).toString();
        const QString why = l.value(QStringLiteral("why")).toString();
        // The silent simulator and the missing path are both unreadable: they have no "before"
        // values, no fields, and a reason that tells no answer apart from failing to open.
        if (k == 2 || k == 8) {
            QCOMPARE(result, QStringLiteral("unreadable"));
            QVERIFY(l.value(QStringLiteral("before")).isNull());
            QVERIFY2(why.contains(k == 2 ? QStringLiteral("无应答") : QStringLiteral("无法打开")),
                     qPrintable(why));
            QVERIFY(states(l).isEmpty());
        } else if (k == 5) {
            QCOMPARE(result, QStringLiteral("not confirmed"));
            QVERIFY2(why.contains(QStringLiteral("time1")), qPrintable(why));
            QCOMPARE(states(l), (QStringList{"interval=confirmed", "time1=unconfirmed",
                                             "super_number_2=not sent"}));
            QCOMPARE(l.value(QStringLiteral("verdict")).toString(), QStringLiteral("differs"));
        } else {
            QCOMPARE(result, QStringLiteral("confirmed"));
            QCOMPARE(l.value(QStringLiteral("verdict")).toString(), QStringLiteral("agrees"));
            QCOMPARE(states(l), (QStringList{"interval=confirmed", "time1=confirmed",
                                             "super_number_2=confirmed"}));
            // Each fresh simulator starts with device number 1, as the "before" values show.
            QCOMPARE(l.value(QStringLiteral("before"))[QStringLiteral("device_number")].toInt(), 1);
            QVERIFY(l.value(QStringLiteral("ms")).toInt() >= 0);
            QVERIFY(why.isEmpty());
        }
    }
    QCOMPARE(doc.value(QStringLiteral("summary"))[QStringLiteral("ok")].toInt(), 6);

    // Each of the six holds the profile now: every section of a diff of them all is empty.
    QStringList six;
    // The six healthy indices, which leave out 2 (silent) and 5 (refusing).
    for (int k : {0, 1, 3, 4, 6, 7})
        six << "-p" << sims[k]->link;
    // With --exit-code, diff ends 0 only when no logger differs. Each logger prints exactly one
    // "no difference" section line and nothing else, so stdout holds six newlines.
    const Run d =
        runCli(kFast + QStringList{"profile", "diff", m_profile} + six + QStringList{"--exit-code"},
               kFleetWait);
    QVERIFY2(d.code == 0, qPrintable(describe(d)));
    QCOMPARE(d.out.count(QStringLiteral("] 无差异\n")), 6);
    QCOMPARE(d.out.count(u'\n'), 6);
    // The refusing logger kept what it had: time1 still differs.
    const Run d5 =
        runCli(kFast + QStringList{"-p", sims[5]->link, "profile", "diff", m_profile}, kFleetWait);
    QVERIFY2(d5.out == QStringLiteral("time1: 30 -> 31\nsuper_number_2: \"\" -> \"10086\"\n"),
             qPrintable(describe(d5)));
}

// --check reads and compares, sends no write, and says 3 while something would change, 0 once
// nothing would, 1 when a logger cannot be read; with one port or several.
void TestCliFleet::checkWritesNothing_data() {
    // The same body runs with one port and with two, so single-port and multi-port --check give
    // the same exit codes.
    QTest::addColumn<int>("loggers");
    QTest::newRow("one port") << 1;
    QTest::newRow("two ports") << 2;
}

void TestCliFleet::checkWritesNothing() {
    QFETCH(int, loggers);
    std::vector<std::unique_ptr<SimProcess>> sims;
    QVERIFY(startSims(sims, loggers));
    const QStringList ports = portArgs(sims);

    // Exit 3 means something would change. Each fresh simulator reports interval 60 -> 90 once,
    // and every log shows a register read ("rx ff 03") but no write.
    Run r =
        runCli(kFast + QStringList{"profile", "apply", "--check", m_profile} + ports, kFleetWait);
    QVERIFY2(r.code == 3, qPrintable(describe(r)));
    QCOMPARE(r.out.count(QStringLiteral("interval: 60 -> 90\n")), loggers);
    for (const auto &s : sims) {
        QVERIFY2(s->log().contains(QStringLiteral("rx ff 03")), qPrintable(s->log()));
        QVERIFY2(!gotWrite(*s), qPrintable(s->log()));
    }
    // The same with a report: every field "not sent", each logger "would change".
    const QString report = m_dir.filePath(QStringLiteral("check-%1.json").arg(loggers));
    r = runCli(kFast + QStringList{"profile", "apply", "--check", m_profile, "--report", report} +
                   ports,
               kFleetWait);
    QVERIFY2(r.code == 3, qPrintable(describe(r)));
    const QJsonArray checked = QJsonDocument::fromJson(contents(report))
                                   .object()
                                   .value(QStringLiteral("loggers"))
                                   .toArray();
    QCOMPARE(checked.size(), loggers);
    for (const QJsonValue &l : checked) {
        QCOMPARE(l[QStringLiteral("result")].toString(), QStringLiteral("would change"));
        QCOMPARE(states(l.toObject()),
                 (QStringList{"interval=not sent", "time1=not sent", "super_number_2=not sent"}));
    }
    for (const auto &s : sims)
        QVERIFY2(!gotWrite(*s), qPrintable(s->log()));
    // A real apply then writes every logger and ends 0.
    r = runCli(kFast + QStringList{"profile", "apply", m_profile} + ports, kFleetWait);
    QVERIFY2(r.code == 0, qPrintable(describe(r)));
    for (const auto &s : sims)
        QVERIFY(gotWrite(*s));

    // After the apply, --check finds nothing to change: it exits 0 and prints no "old -> new"
    // line.
    r = runCli(kFast + QStringList{"profile", "apply", m_profile, "--check"} + ports, kFleetWait);
    QVERIFY2(r.code == 0, qPrintable(describe(r)));
    QVERIFY2(!r.out.contains(QStringLiteral("->")), qPrintable(describe(r)));

    // A logger that does not answer: 1, whatever the others would do.
    std::vector<std::unique_ptr<SimProcess>> silent;
    QVERIFY(startSims(silent, 1, {{0, {"--fault", "silent"}}}));
    // With one logger, only the silent port is passed. With two, the others now agree, yet the
    // silent one still makes the exit 1.
    r = runCli(kFast + QStringList{"profile", "apply", m_profile, "--check"} +
                   (loggers == 1 ? QStringList{} : ports) + portArgs(silent),
               kFleetWait);
    QVERIFY2(r.code == 1, qPrintable(describe(r)));
}

// Each logger gets its own device number (and one its own ID code) from the table; a port
// without a row gets the profile alone. read system --json of them all is one document that
// shows it; the CSV report has a row per field with its state.
void TestCliFleet::perLoggerValuesAndCsvReport() {
    std::vector<std::unique_ptr<SimProcess>> sims;
    QVERIFY(startSims(sims, 3));
    const QString table = m_dir.filePath(QStringLiteral("own.csv"));
    // sims[0] gets device_number 11 and no id_code (its cell is empty). sims[1] gets 12 and 500.
    // sims[2] has no row, so it gets only the profile.
    QVERIFY(write(table, "port,device_number,id_code\n" + QFile::encodeName(sims[0]->link) +
                             ",11,\n" + QFile::encodeName(sims[1]->link) + ",12,500\n"));
    const QString report = m_dir.filePath(QStringLiteral("own-report.csv"));
    Run r = runCli(
        kFast +
            QStringList{"profile", "apply", m_profile, "--per-logger", table, "--report", report} +
            portArgs(sims),
        kFleetWait);
    QVERIFY2(r.code == 0, qPrintable(describe(r)));

    // A read of all three ports with --json must be a single JSON document holding a "loggers"
    // array, not one document per port.
    r = runCli(kFast + portArgs(sims) + QStringList{"read", "system", "--json"}, kFleetWait);
    QVERIFY2(r.code == 0, qPrintable(describe(r)));
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &pe);
    QVERIFY2(pe.error == QJsonParseError::NoError, qPrintable(r.out));
    const QJsonArray loggers = doc.object().value(QStringLiteral("loggers")).toArray();
    QCOMPARE(loggers.size(), 3);
    // The expected values are per logger. Device numbers 11 and 12 come from the table, and the
    // default 1 stays on the third logger. ID codes keep the default 2024 except for 500 on
    // sims[1]. Interval is 90 on all three, from the profile.
    const int numbers[] = {11, 12, 1};
    const int ids[] = {2024, 500, 2024};
    for (int k = 0; k < 3; ++k) {
        const QJsonObject l = loggers[k].toObject();
        QCOMPARE(l.value(QStringLiteral("port")).toString(), sims[k]->link);
        const QJsonObject v = l.value(QStringLiteral("values")).toObject();
        QCOMPARE(v.value(QStringLiteral("device_number")).toInt(), numbers[k]);
        QCOMPARE(v.value(QStringLiteral("id_code")).toInt(), ids[k]);
        QCOMPARE(v.value(QStringLiteral("interval")).toInt(), 90);
    }

    const QStringList rows = QString::fromUtf8(contents(report)).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(rows.value(0), QStringLiteral("port,device_number,id_code,result,verdict,ms,why,field,"
                                           "before,value,state,read_back"));
    // The row count is 13: one header, then 4 rows for sims[0] (three profile fields plus
    // device_number), 5 for sims[1] (plus id_code and device_number), and 3 for sims[2].
    QCOMPARE(rows.size(), 1 + 4 + 5 + 3); // a row per field of each logger
    // Finds a row by its port prefix and by the field in column index 7. It returns an empty
    // string when no such row exists. Splitting on commas works here because no earlier cell in
    // these rows holds a comma.
    const auto rowOf = [&](int k, const QString &field) {
        for (const QString &row : rows)
            if (row.startsWith(sims[k]->link + u',') && row.section(u',', 7, 7) == field)
                return row;
        return QString();
    };
    const QString own = rowOf(1, QStringLiteral("device_number"));
    // The two columns after the port hold the logger's before values, 1 and 2024. They are
    // followed by result, verdict, ms and why.
    QVERIFY2(own.startsWith(sims[1]->link + QStringLiteral(",1,2024,confirmed,agrees,")),
             qPrintable(own));
    // The last columns trace field, before, value, state and read_back as device_number, 1, 12,
    // confirmed, 12.
    QVERIFY2(own.endsWith(QStringLiteral(",device_number,1,12,confirmed,12")), qPrintable(own));
    // No device_number row exists for the logger without a table row, and no id_code row for
    // sims[0], whose id_code cell was empty.
    QVERIFY(rowOf(2, QStringLiteral("device_number")).isEmpty());
    QVERIFY(rowOf(0, QStringLiteral("id_code")).isEmpty());
}

// Refused, exit 2, before a byte reaches any logger, and no report is written.
void TestCliFleet::refusedBeforeAnyByte_data() {
    // In the table and in extra, "{0}" and "{1}" become the two links and "{dir}" becomes the
    // row's own folder.
    QTest::addColumn<QByteArray>("table"); // {0}, {1}: the ports; empty: no --per-logger
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("err");
    const QByteArray head = "port,device_number\n";
    QTest::newRow("a port not among the ports") << head + "{0},11\n/dev/elsewhere,12\n"
                                                << QStringList{} << "own.csv:3: ";
    QTest::newRow("a column that is no key")
        << QByteArray("port,device_nr\n{0},11\n") << QStringList{} << "device_nr";
    QTest::newRow("a value out of range") << head + "{0},11\n{1},65536\n"
                                          << QStringList{} << "own.csv:3: ";
    QTest::newRow("a port twice") << head + "{0},11\n{0},12\n" << QStringList{} << "own.csv:3: ";
    QTest::newRow("a report without .csv or .json")
        << QByteArray() << QStringList{"--report", "{dir}/report"} << ".csv";
    QTest::newRow("a report onto a folder")
        << QByteArray() << QStringList{"--report", "{dir}/folder.csv"} << "folder.csv";
    // Passing "-p {0}" again repeats the first port, and the error names the duplication.
    QTest::newRow("the same port twice") << QByteArray() << QStringList{"-p", "{0}"} << "给了两次";
    QTest::newRow("--json with several ports") << QByteArray() << QStringList{"--json"} << "--json";
    QTest::newRow("--check with --save")
        << QByteArray() << QStringList{"--check", "--save"} << "--check";
}

// Each row gets two fresh simulators and its own temporary folder. In that folder, folder.csv is
// created as a directory so that a report aimed at it must be refused.
void TestCliFleet::refusedBeforeAnyByte() {
    QFETCH(QByteArray, table);
    QFETCH(QStringList, extra);
    QFETCH(QString, err);
    std::vector<std::unique_ptr<SimProcess>> sims;
    QVERIFY(startSims(sims, 2));
    QTemporaryDir dir;
    QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("folder.csv"))));
    const auto fill = [&](QString text) {
        return text.replace(QStringLiteral("{0}"), sims[0]->link)
            .replace(QStringLiteral("{1}"), sims[1]->link)
            .replace(QStringLiteral("{dir}"), dir.path());
    };
    QStringList args = kFast + QStringList{"profile", "apply", m_profile} + portArgs(sims);
    for (const QString &a : extra)
        args << fill(a);
    if (!table.isEmpty()) {
        const QString path = dir.filePath(QStringLiteral("own.csv"));
        QVERIFY(write(path, fill(QString::fromUtf8(table)).toUtf8()));
        args << "--per-logger" << path;
    }
    // Exit 2 with the expected text on stderr and nothing on stdout. The folder must still be a
    // directory, and the extension-less report must not exist.
    const Run r = runCli(args, kFleetWait);
    QVERIFY2(r.code == 2, qPrintable(describe(r)));
    QVERIFY2(r.err.contains(err), qPrintable(describe(r)));
    QVERIFY(r.out.isEmpty());
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("folder.csv"))).isDir());
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("report"))));
    // After the short wait, no " rx " entry may appear in any simulator's log: the refusal
    // happened before the port was used.
    QTest::qWait(100); // anything sent would be logged by now
    for (const auto &s : sims)
        QVERIFY2(!s->log().contains(QStringLiteral(" rx ")), qPrintable(s->log()));
}

// Ctrl-C while two slow loggers are being written: each worker finishes the field on the
// line and sends no more; the run ends as a signal ends it.
void TestCliFleet::interruptStopsEveryWorker() {
    std::vector<std::unique_ptr<SimProcess>> sims;
    // Both simulators run with the "late:120" fault. The seven-parameter profile gives each worker
    // several writes, so the interrupt lands while writes are still owed.
    QVERIFY(startSims(sims, 2, {{0, {"--fault", "late:120"}}, {1, {"--fault", "late:120"}}}));
    const QString many = m_dir.filePath(QStringLiteral("many.json"));
    QVERIFY(write(many, "{\"format\": \"quorvel-profile\", \"version\": 1, \"parameters\": "
                        "{\"interval\": 90, \"time1\": 31, \"time2\": 601, \"data_protocol\": 0, "
                        "\"sms_mode\": 1, \"sensor_type_1\": 0, \"sensor_type_2\": 0}}\n"));
    QProcess p;
    // This uses a longer timeout than kFast with the default retries, and starts the program
    // directly rather than through runCli, so the test knows its process id and can signal it.
    p.start(binary("quorvel-cli"),
            QStringList{"--timeout", "400", "profile", "apply", many} + portArgs(sims));
    QVERIFY(p.waitForStarted(5000));
    QElapsedTimer t;
    t.start();
    // Polls every 5 ms until the first simulator logs a register write. It gives up after 20 s or
    // when the program has already ended, and the next check then fails.
    while (!sims[0]->log().contains(QStringLiteral("write register")) && t.elapsed() < 20000 &&
           p.state() == QProcess::Running)
        QTest::qWait(5);
    QVERIFY(p.state() == QProcess::Running);
    ::kill(pid_t(p.processId()), SIGINT);
    const Run r = finish(p, 20000);
    // 128 + SIGINT is the shell convention for a run ended by that signal.
    QVERIFY2(r.code == 128 + SIGINT, qPrintable(describe(r)));
    QTest::qWait(300); // a write still owed would have come by now
    for (const auto &s : sims) {
        const int writes = int(s->log().count(QStringLiteral("write register")));
        // Fewer than seven writes on each logger means neither worker went on through all seven
        // parameters after the interrupt.
        QVERIFY2(writes < 7, qPrintable(s->log()));
    }
    // Each of the two loggers is reported as not confirmed once.
    QCOMPARE(r.out.count(QStringLiteral("未确认")), 2);
}

// One document still, the silent logger's entry saying why; the text form a section per
// logger that answered. Exit 1.
void TestCliFleet::readOfSeveralWithASilentOne() {
    std::vector<std::unique_ptr<SimProcess>> sims;
    // Only the second simulator is silent.
    QVERIFY(startSims(sims, 2, {{1, {"--fault", "silent"}}}));
    Run r = runCli(kFast + portArgs(sims) + QStringList{"read", "system", "--json"}, kFleetWait);
    QVERIFY2(r.code == 1, qPrintable(describe(r)));
    const QJsonArray loggers =
        QJsonDocument::fromJson(r.out.toUtf8()).object().value(QStringLiteral("loggers")).toArray();
    QCOMPARE(loggers.size(), 2);
    // The answering logger shows its starting interval, 60. The silent one has no "values" key,
    // only an "error" that mentions the missing answer.
    QCOMPARE(loggers[0][QStringLiteral("values")][QStringLiteral("interval")].toInt(), 60);
    QVERIFY(loggers[1][QStringLiteral("values")].isUndefined());
    QVERIFY2(loggers[1][QStringLiteral("error")].toString().contains(QStringLiteral("无应答")),
             qPrintable(r.out));
    // stderr names the silent port, even though the JSON on stdout is still a single document.
    QVERIFY2(r.err.contains(sims[1]->link), qPrintable(describe(r)));

    // The text form begins with a "[port]" header for the first logger. The silent port appears
    // nowhere on stdout: it gets no section.
    r = runCli(kFast + QStringList{"read", "sensors"} + portArgs(sims), kFleetWait);
    QVERIFY2(r.code == 1, qPrintable(describe(r)));
    QVERIFY2(r.out.startsWith(QStringLiteral("[%1]\n").arg(sims[0]->link)), qPrintable(r.out));
    QCOMPARE(r.out.count(QStringLiteral("sensor_count: 8\n")), 1);
    QVERIFY(!r.out.contains(sims[1]->link));
}

// Commands whose outcome is one logger's refuse a second port rather than take the last.
void TestCliFleet::otherCommandsTakeOnePort_data() {
    // Each command acts on exactly one logger, so giving two ports must be refused.
    QTest::addColumn<QStringList>("command");
    QTest::newRow("set") << QStringList{"set", "interval=90"};
    QTest::newRow("save") << QStringList{"save"};
    QTest::newRow("clock") << QStringList{"clock", "--set", "now"};
    QTest::newRow("watch") << QStringList{"watch", "--count", "1"};
    QTest::newRow("profile save") << QStringList{"profile", "save", "{dir}/saved.json"};
    QTest::newRow("read --csv") << QStringList{"read", "system", "--csv"};
}

void TestCliFleet::otherCommandsTakeOnePort() {
    QFETCH(QStringList, command);
    std::vector<std::unique_ptr<SimProcess>> sims;
    QVERIFY(startSims(sims, 2));
    QTemporaryDir dir;
    // The "{dir}" placeholder in the profile save path becomes this row's own folder, so a file
    // written despite the refusal would be found.
    for (QString &a : command)
        a.replace(QStringLiteral("{dir}"), dir.path());
    // Exit 2 with the one-port message. No saved profile is written and, after the wait, no
    // simulator has received a frame.
    const Run r = runCli(kFast + portArgs(sims) + command, kFleetWait);
    QVERIFY2(r.code == 2, qPrintable(describe(r)));
    QVERIFY2(r.err.contains(QStringLiteral("只能用于一个端口")), qPrintable(describe(r)));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("saved.json"))));
    QTest::qWait(100);
    for (const auto &s : sims)
        QVERIFY2(!s->log().contains(QStringLiteral(" rx ")), qPrintable(s->log()));
}

// Runs the slots in declaration order with a QCoreApplication and no GUI. initTestCase runs first,
// so the profile exists before any other slot.
QTEST_GUILESS_MAIN(TestCliFleet)
#include "tst_cli_fleet.moc"
