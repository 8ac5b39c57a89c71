// quorvel-cli's checks of what it is given: the nearest name to a misspelt one, the clock's
// typed time, where and why a profile is no JSON, Windows port names.
#include "cli/Input.h"

#include <QTest>

// Each data-driven pair works the same way: the *_data slot declares columns and adds named rows,
// then QtTest runs the matching slot once per row and reads that row's values with QFETCH.
class TestCliInput : public QObject {
    Q_OBJECT
  private slots:
    void editDistance_data();
    void editDistance();
    void nearestNames_data();
    void nearestNames();
    void clockText_data();
    void clockText();
    void jsonProblem_data();
    void jsonProblem();
    void comNames_data();
    void comNames();
};

void TestCliInput::editDistance_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("distance");
    QTest::newRow("same") << "interval"
                          << "interval" << 0;
    QTest::newRow("one letter more") << "intervall"
                                     << "interval" << 1;
    QTest::newRow("one letter less") << "intrval"
                                     << "interval" << 1;
    QTest::newRow("one letter other") << "intarval"
                                      << "interval" << 1;
    // "center" and "centre" differ only by the swap of "er" and "re", and the row expects 1, so
    // editDistance must count an adjacent transposition as a single edit, where plain
    // insert/delete/replace would need 2.
    QTest::newRow("two neighbours swapped") << "sms_center"
                                            << "sms_centre" << 1;
    QTest::newRow("swapped at the start") << "itnerval"
                                          << "interval" << 1;
    // Against an empty string the distance is the other string's length: "time1" has five
    // characters, so five insertions or deletions.
    QTest::newRow("from nothing") << ""
                                  << "time1" << 5;
    QTest::newRow("to nothing") << "time1"
                                << "" << 5;
    QTest::newRow("nothing alike") << "abc"
                                   << "xyz" << 3;
}

void TestCliInput::editDistance() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, distance);
    QCOMPARE(cli::editDistance(a, b), distance);
    // Calling it both ways round checks, for every row, that the distance does not depend on
    // argument order.
    QCOMPARE(cli::editDistance(b, a), distance);
}

void TestCliInput::nearestNames_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("nearest");
    QTest::newRow("one letter more") << "intervall" << QStringList{"interval"};
    // "INTERVAL" must still find "interval", so the names are compared without regard to letter
    // case.
    QTest::newRow("capitals") << "INTERVAL" << QStringList{"interval"};
    QTest::newRow("underscore left out") << "super_number1" << QStringList{"super_number_1"};
    QTest::newRow("swapped") << "sms_center" << QStringList{"sms_centre"};
    // "time" is one insertion away from both "time1" and "time2"; both come back, in the order the
    // names list gives them.
    QTest::newRow("a tie: both come") << "time" << QStringList{"time1", "time2"};
    // "time1x" is one edit from "time1" and two from "time2", so only names at the smallest
    // distance are kept.
    QTest::newRow("the closest wins over a farther one") << "time1x" << QStringList{"time1"};
    // Empty expected lists require that nothing is suggested when the typed word is far from every
    // name, short input included.
    QTest::newRow("too far to be a slip") << "zzzzzz" << QStringList{};
    QTest::newRow("short and wrong") << "ab" << QStringList{};
}

void TestCliInput::nearestNames() {
    QFETCH(QString, typed);
    QFETCH(QStringList, nearest);
    // QCOMPARE on QStringList checks order too, so tie results must follow this list's order.
    const QStringList names{"interval",       "time1",       "time2",    "super_number_1",
                            "super_number_2", "sms_centre",  "sms_mode", "sensor_type_1",
                            "sensor_type_2",  "sensor_count"};
    QCOMPARE(cli::nearestNames(typed, names), nearest);
}

void TestCliInput::clockText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("time");  // ISO, empty when refused
    QTest::addColumn<QString>("error"); // in the message, when refused
    QTest::newRow("good") << "2024-03-15 09:45:30"
                          << "2024-03-15T09:45:30"
                          << "";
    QTest::newRow("29 February of a leap year") << "2024-02-29 00:00:00"
                                                << "2024-02-29T00:00:00"
                                                << "";
    QTest::newRow("last second of a day") << "2026-12-31 23:59:59"
                                          << "2026-12-31T23:59:59"
                                          << "";
    // The error column is a fragment the refusal message must contain: a bad date quotes the date
    // part, while a bad hour or minute quotes the time part instead.
    QTest::newRow("30 February") << "2026-02-30 10:00:00"
                                 << ""
                                 << "2026-02-30 不存在";
    QTest::newRow("29 February of another year") << "2026-02-29 10:00:00"
                                                 << ""
                                                 << "2026-02-29 不存在";
    QTest::newRow("month 13") << "2026-13-01 10:00:00"
                              << ""
                              << "2026-13-01 不存在";
    QTest::newRow("hour 24") << "2026-02-28 24:00:00"
                             << ""
                             << "24:00:00 不存在";
    QTest::newRow("minute 60") << "2026-02-28 10:60:00"
                               << ""
                               << "10:60:00 不存在";
    // Text that does not match the exact layout, such as missing seconds or a one-digit month,
    // gets the format hint rather than a "does not exist" message.
    QTest::newRow("another form") << "15.03.2024 09:45"
                                  << ""
                                  << "YYYY-MM-DD HH:MM:SS";
    QTest::newRow("without seconds") << "2024-03-15 09:45"
                                     << ""
                                     << "YYYY-MM-DD HH:MM:SS";
    QTest::newRow("one-digit month") << "2024-3-15 09:45:30"
                                     << ""
                                     << "YYYY-MM-DD HH:MM:SS";
}

void TestCliInput::clockText() {
    QFETCH(QString, text);
    QFETCH(QString, time);
    QFETCH(QString, error);
    const cli::ClockText got = cli::parseClockText(text);
    // An empty expected time selects the refusal branch; QVERIFY2 prints the actual message if the
    // check fails.
    if (time.isEmpty()) {
        QVERIFY(!got.time.isValid());
        QVERIFY2(got.error.contains(error), qPrintable(got.error));
    } else {
        QVERIFY2(got.error.isEmpty(), qPrintable(got.error));
        QCOMPARE(got.time.toString(Qt::ISODate), time);
    }
}

void TestCliInput::jsonProblem_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("line"); // -1: no problem
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("reason"); // in the reason
    // A line of -1 means the profile must parse with no problem reported, and the column and
    // reason are then ignored.
    QTest::newRow("a profile") << QByteArray("{\"format\": \"quorvel-profile\"}\n") << -1 << 0
                               << "";
    QTest::newRow("empty") << QByteArray() << 0 << 0 << "空";
    QTest::newRow("blank lines") << QByteArray("\n  \n") << 0 << 0 << "空";
    QTest::newRow("junk") << QByteArray("garbage!\n") << 1 << 1 << "“garbage!”";
    QTest::newRow("a word for a value")
        << QByteArray("{\n  \"interval\": 60,\n  \"time1\": hello\n}\n") << 3 << 12 << "“hello”";
    QTest::newRow("comma missing")
        << QByteArray("{\n  \"version\": 1\n  \"parameters\": {}\n}\n") << 3 << 3 << "“,”";
    QTest::newRow("colon missing") << QByteArray("{\"version\" 1}") << 1 << 12 << "“:”";
    // The text is 16 bytes long, so column 17 points just past its end, where the closing quote
    // was still awaited.
    QTest::newRow("text not closed") << QByteArray("{\"comment\": \"abc") << 1 << 17 << "引号";
    QTest::newRow("more after the end") << QByteArray("{}\nx\n") << 2 << 1 << "“x”";
    QTest::newRow("cut short after a number")
        << QByteArray("{\"version\": [1, 2") << 1 << 17 << "数字";
    QTest::newRow("array not closed") << QByteArray("{\"version\": [1, 2}") << 1 << 19 << "“]”";
}

void TestCliInput::jsonProblem() {
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, reason);
    const auto p = cli::jsonProblem(text);
    if (line < 0) {
        // The reason is only formatted when a problem was returned, so an unexpected problem shows
        // its text.
        QVERIFY2(!p, p ? qPrintable(p->reason) : "");
        return;
    }
    // p must be checked before its fields are read.
    QVERIFY(p);
    QVERIFY2(p->reason.contains(reason), qPrintable(p->reason));
    QCOMPARE(p->line, line);
    QCOMPARE(p->column, column);
}

void TestCliInput::comNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("com");
    QTest::newRow("COM1") << "COM1" << true;
    // Lower case and multi-digit numbers are accepted, but the whole name must be COM followed by
    // digits: no prefix, no trailing text, no bare COM.
    QTest::newRow("lower case") << "com12" << true;
    QTest::newRow("COM256") << "COM256" << true;
    QTest::newRow("no number") << "COM" << false;
    QTest::newRow("a path") << "/dev/COM1" << false;
    QTest::newRow("a Linux name") << "ttyS0" << false;
    QTest::newRow("more after it") << "COM1x" << false;
}

void TestCliInput::comNames() {
    QFETCH(QString, name);
    QFETCH(bool, com);
    QCOMPARE(cli::isComName(name), com);
}

// This builds main on QCoreApplication with no GUI; the moc include is needed because the Q_OBJECT
// class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestCliInput)
#include "tst_cli_input.moc"
