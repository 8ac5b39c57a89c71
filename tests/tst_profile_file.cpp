// Parameter profiles: the file, validation, differences and the order of the writes.
#include "device/Format.h"
#include "link/Gbk.h"
#include "profile/Profile.h"

#include <QTest>
#include <QTimeZone>

using profile::Kind;

namespace {

// What the simulated logger starts with, as a decoded record.
TQuorvelPAR sampleRecord() {
    // The values are picked so the other tests can compare against them. SEVPH1 is the current
    // value diffFieldByField shows for data_centre_1. RM 2 is a valid module_type index. UseSMSC
    // true differs from a file's sms_centre_forced false. DsCount 8 differs from a sensor_count of
    // 9.
    TQuorvelPAR p;
    p.EquAddr = 1;
    p.EquId = 2024;
    p.Inte = 60;
    p.Time1 = 30;
    p.Time2 = 600;
    p.RM = 2;
    p.DataPro = 1;
    p.SmsType = 0;
    p.Company = "Quorvel Ltd";
    p.HWVer = 12;
    p.SFVer = 124;
    p.SETPH1 = "13800138000";
    p.SEVPH1 = "13912345678";
    // Thirteen decimal digits beginning with 86: the only shape of SMS centre the parser accepts.
    p.SMSC = "8613800100500";
    p.UseSMSC = true;
    p.DsType = {50, 64, 0, 0};
    p.DsCount = 8;
    return p;
}

QByteArray wrap(const QByteArray &parameters) {
    return "{\n  \"format\": \"quorvel-profile\",\n  \"version\": 1,\n  \"parameters\": {\n" +
           parameters + "\n  }\n}\n";
}

// Keeps each difference's parameter name in the order diff returned it, so a comparison of lists
// checks the order as well as the set.
QStringList names(const QList<profile::Difference> &d) {
    QStringList out;
    for (const auto &x : d)
        out << QString::fromLatin1(x.def->name);
    return out;
}

} // namespace

// The slots are declared here and defined below. QTest feeds each *_data slot's rows to the slot
// of the same name without the suffix, one run per row.
class TestProfileFile : public QObject {
    Q_OBJECT
  private slots:
    void goodFiles_data();
    void goodFiles();
    void badFiles_data();
    void badFiles();
    void roundTrip_data();
    void roundTrip();
    void unwritableValuesAreLeftOut();
    void diffFieldByField();
    void planOrderAndPacking();
    void writeStatesOfAStoppedRun_data();
    void writeStatesOfAStoppedRun();
    void assignments_data();
    void assignments();
};

// Columns: the document, how many parameters it must yield, one parameter to look up, and the text
// displayValue must give for it. An empty name skips the lookup.
void TestProfileFile::goodFiles_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");

    // The shortest valid file: format, version and an empty parameters object give zero
    // parameters.
    QTest::newRow("no parameters") << wrap("") << 0 << QString() << QString();
    QTest::newRow("one number") << wrap("    \"interval\": 120") << 1 << "interval"
                                << "120";
    // 65535 is the largest value taken for a register; badFiles_data refuses 65536.
    QTest::newRow("register maximum") << wrap("\"time2\": 65535") << 1 << "time2"
                                      << "65535";
    // A whole number written with a fraction part of zero is accepted and shown as the integer 60.
    QTest::newRow("number written as 60.0") << wrap("\"interval\": 60.0") << 1 << "interval"
                                            << "60";
    // 4 is the last index of the 0..4 list; 5 is refused.
    QTest::newRow("last list item") << wrap("\"module_type\": 4") << 1 << "module_type"
                                    << "4";
    QTest::newRow("switch") << wrap("\"sms_centre_forced\": false") << 1 << "sms_centre_forced"
                            << "false";
    QTest::newRow("empty phone number") << wrap("\"super_number_2\": \"\"") << 1 << "super_number_2"
                                        << "";
    // Twelve ASCII characters fill the 12-byte field exactly; a plus sign counts as a byte.
    QTest::newRow("12-byte phone number")
        << wrap("\"data_centre_4\": \"+86139123456\"") << 1 << "data_centre_4"
        << "+86139123456";
    // Each of the six characters takes two bytes in GBK, reaching the same 12-byte limit that
    // seven characters (14 bytes) exceed.
    QTest::newRow("Chinese in GBK: 6 characters, 12 bytes")
        << wrap("\"data_centre_1\": \"值班室一号机\"") << 1 << "data_centre_1"
        << "值班室一号机";
    QTest::newRow("SMS centre") << wrap("\"sms_centre\": \"8613800100500\"") << 1 << "sms_centre"
                                << "8613800100500";
    // The plus sign and blanks are removed, so the stored value is the same 13 digits as the plain
    // row above.
    QTest::newRow("SMS centre typed with + and blanks")
        << wrap("\"sms_centre\": \"+86 138 0010 0500\"") << 1 << "sms_centre"
        << "8613800100500";
    // Identity fields are taken when they appear under parameters, and two keys on one line count
    // as two.
    QTest::newRow("identity when asked")
        << wrap("\"device_number\": 3, \"id_code\": 7") << 2 << "device_number"
        << "3";
    // device_number under "logger" is not a parameter: only the one under "parameters" counts, and
    // its value 3 is the one shown.
    QTest::newRow("one key in two objects")
        << QByteArray("{\"format\": \"quorvel-profile\", \"version\": 1, \"logger\": "
                      "{\"device_number\": 1}, \"parameters\": {\"device_number\": 3}}")
        << 1 << "device_number"
        << "3";
    // comment, taken and logger are accepted at the top level without adding parameters; only
    // sensor_count is counted.
    QTest::newRow("origin, time and comment")
        << QByteArray("{\"format\":\"quorvel-profile\",\"version\":1,\"comment\":\"site A\","
                      "\"taken\":\"2024-03-15T09:45:30Z\",\"logger\":{\"device_number\":1,"
                      "\"id_code\":2024,\"company\":\"Quorvel Ltd\",\"hardware_version\":12,"
                      "\"firmware_version\":124},\"parameters\":{\"sensor_count\":8}}")
        << 1 << "sensor_count"
        << "8";
}

// On a failed parse the message shows the reported line and reason, so a broken row points at its
// cause.
void TestProfileFile::goodFiles() {
    QFETCH(QByteArray, json);
    QFETCH(int, count);
    QFETCH(QString, name);
    QFETCH(QString, shown);
    profile::ParseError err;
    const auto p = profile::parseProfile(json, &err);
    QVERIFY2(p, qPrintable(QStringLiteral("line %1: %2").arg(err.line).arg(err.reason)));
    QCOMPARE(p->params.size(), count);
    // Rows with an empty name check only the count.
    if (!name.isEmpty()) {
        const profile::Entry *e = p->find(name);
        QVERIFY(e);
        QCOMPARE(profile::displayValue(*e->def, e->value), shown);
    }
}

// line is the exact line the error must report. reason is a substring of it, and an empty
// substring only requires some reason.
void TestProfileFile::badFiles_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("reason"); // a part of the reason

    QTest::newRow("empty file") << QByteArray() << 1 << "";
    QTest::newRow("not JSON") << QByteArray("interval = 60\n") << 1 << "";
    QTest::newRow("missing comma on line 5")
        << wrap("    \"interval\": 60\n    \"time1\": 30") << 6 << "";
    QTest::newRow("cut short") << wrap("    \"interval\": 60").left(60) << 4 << "";
    QTest::newRow("an array") << QByteArray("[1, 2]") << 1 << "JSON";
    QTest::newRow("no format") << QByteArray("{\"version\": 1, \"parameters\": {}}") << 1
                               << "format";
    QTest::newRow("another format")
        << QByteArray("{\n\"format\": \"other\",\n\"version\": 1,\n\"parameters\": {}}") << 2
        << "format";
    QTest::newRow("version 2")
        << QByteArray("{\n\"format\": \"quorvel-profile\",\n\n\"version\": 2,\n\"parameters\": {}}")
        << 4 << "2";
    // A version given as a string is refused, and the reason quotes it with its quotation marks.
    QTest::newRow("version as text")
        << QByteArray("{\"format\": \"quorvel-profile\",\n\"version\": \"1\",\"parameters\": {}}")
        << 2 << "\"1\"";
    QTest::newRow("no version") << QByteArray(
                                       "{\"format\": \"quorvel-profile\", \"parameters\": {}}")
                                << 1 << "";
    // An unknown top-level key is named in the reason rather than silently ignored.
    QTest::newRow("unknown key at the top")
        << QByteArray("{\"format\": \"quorvel-profile\", \"version\": 1,\n\"paramters\": {}}") << 2
        << "paramters";
    QTest::newRow("no parameters")
        << QByteArray("{\"format\": \"quorvel-profile\", \"version\": 1}") << 1 << "parameters";
    QTest::newRow("misspelt parameter")
        << wrap("    \"interval\": 60,\n    \"intervall\": 60") << 6 << "intervall";
    QTest::newRow("number as text") << wrap("    \"interval\": \"60\"") << 5 << "interval";
    QTest::newRow("fraction") << wrap("    \"time1\": 2.5") << 5 << "time1";
    // Out of range on either side, the reason states the 65535 limit; -1 below gets the same
    // reason.
    QTest::newRow("beyond a register") << wrap("    \"time2\": 65536") << 5 << "65535";
    QTest::newRow("negative") << wrap("    \"interval\": -1") << 5 << "65535";
    QTest::newRow("list index beyond the list") << wrap("    \"module_type\": 5") << 5 << "0..4";
    QTest::newRow("protocol index 2") << wrap("\n    \"data_protocol\": 2") << 6 << "0..1";
    // In a file a switch must be a JSON boolean; the assignment form below accepts 1 instead.
    QTest::newRow("switch as a number") << wrap("    \"sms_centre_forced\": 1") << 5 << "true";
    QTest::newRow("phone number as a number")
        << wrap("    \"super_number_1\": 13800138000") << 5 << "super_number_1";
    // Thirteen bytes, one over the 12-byte field.
    QTest::newRow("13-byte phone number")
        << wrap("    \"super_number_1\": \"1380013800012\"") << 5 << "12";
    QTest::newRow("7 Chinese characters: 14 bytes")
        << wrap("    \"data_centre_1\": \"值班室一号机房\"") << 5 << "12";
    // A carriage return inside a phone number is refused and the field is named.
    QTest::newRow("CR in a phone number")
        << wrap("    \"super_number_3\": \"138\\r00\"") << 5 << "super_number_3";
    // The reason names GBK when a character has no GBK encoding.
    QTest::newRow("not in GBK") << wrap("    \"super_number_3\": \"☃\"") << 5 << "GBK";
    // The SMS centre needs exactly 13 decimal digits beginning with 86; these rows break each rule
    // in turn.
    QTest::newRow("SMS centre of 12 digits")
        << wrap("    \"sms_centre\": \"861380010050\"") << 5 << "sms_centre";
    QTest::newRow("SMS centre with a hex digit")
        << wrap("    \"sms_centre\": \"861380010050A\"") << 5 << "sms_centre";
    QTest::newRow("SMS centre without 86")
        << wrap("    \"sms_centre\": \"0013800100500\"") << 5 << "sms_centre";
    QTest::newRow("bad time stamp")
        << QByteArray("{\"format\": \"quorvel-profile\", \"version\": 1,\n\"taken\": "
                      "\"yesterday\", \"parameters\": {}}")
        << 2 << "taken";
    QTest::newRow("logger not an object")
        << QByteArray("{\"format\": \"quorvel-profile\", \"version\": 1,\n\"logger\": 3, "
                      "\"parameters\": {}}")
        << 2 << "logger";
    QTest::newRow("unknown logger key")
        << QByteArray("{\"format\": \"quorvel-profile\", \"version\": 1,\n\"logger\": "
                      "{\n\"serial\": 3}, \"parameters\": {}}")
        << 3 << "serial";
    // The key is found after "parameters", not at its first mention in "logger".
    // The reader would keep one of the two silently; the second one's line is named.
    QTest::newRow("a parameter twice, the later one good")
        << wrap("    \"interval\": \"x\",\n    \"interval\": 60") << 6 << "interval";
    QTest::newRow("a parameter twice, the later one bad")
        << wrap("    \"interval\": 60,\n    \"interval\": \"x\"") << 6 << "interval";
    QTest::newRow("a parameter twice, the second spelt with an escape")
        << wrap("    \"interval\": 60,\n\n    \"\\u0069nterval\": 90") << 7 << "第 5 行";
    QTest::newRow("a top-level key twice")
        << QByteArray("{\n\"format\": \"quorvel-profile\",\n\"version\": 1,\n\"parameters\": "
                      "{},\n\"version\": 1}")
        << 5 << "version";
    QTest::newRow("a logger key twice")
        << QByteArray("{\"format\": \"quorvel-profile\", \"version\": 1,\n\"logger\": "
                      "{\"id_code\": 1,\n\"id_code\": 1}, \"parameters\": {}}")
        << 3 << "id_code";
    QTest::newRow("line of the parameter, not of the logger's key")
        << QByteArray("{\"format\": \"quorvel-profile\", \"version\": 1,\n\"logger\": "
                      "{\"device_number\": 1},\n\"parameters\": {\n\"device_number\": 70000}}")
        << 4 << "device_number";
}

// The parse must fail, report exactly the expected line, and give a non-empty reason containing
// the expected part.
void TestProfileFile::badFiles() {
    QFETCH(QByteArray, json);
    QFETCH(int, line);
    QFETCH(QString, reason);
    profile::ParseError err;
    QVERIFY(!profile::parseProfile(json, &err));
    QCOMPARE(err.line, line);
    QVERIFY(!err.reason.isEmpty());
    QVERIFY2(err.reason.contains(reason), qPrintable(err.reason));
}

// The count of parameters a device record yields: sensors add 5 (21 against 16) and identity adds
// 2 (23 against 21).
void TestProfileFile::roundTrip_data() {
    QTest::addColumn<bool>("identity");
    QTest::addColumn<bool>("sensors");
    QTest::addColumn<int>("count");
    QTest::newRow("system and sensors") << false << true << 21;
    QTest::newRow("system only") << false << false << 16;
    QTest::newRow("with identity") << true << true << 23;
}

// Record to profile to text and back. Every entry must return with the same definition, value and
// order, and the parsed profile must show no difference from the record.
void TestProfileFile::roundTrip() {
    QFETCH(bool, identity);
    QFETCH(bool, sensors);
    QFETCH(int, count);
    TQuorvelPAR par = sampleRecord();
    // SEVPH2 holds GBK bytes; the written file must carry them as readable text, not as escapes or
    // bytes.
    par.SEVPH2 = toGbk(QStringLiteral("值班室")); // GBK text survives as text
    const QDateTime taken(QDate(2024, 3, 15), QTime(9, 45, 30), Qt::UTC);
    const profile::Profile p = profile::profileFromDevice(par, identity, sensors, taken);
    QCOMPARE(p.params.size(), count);
    QCOMPARE(bool(p.find(u"id_code")), identity);
    QCOMPARE(bool(p.find(u"sensor_count")), sensors);
    const QByteArray text = profile::writeProfile(p);
    QVERIFY(text.contains("\"data_centre_2\": \"值班室\""));
    profile::ParseError err;
    const auto back = profile::parseProfile(text, &err);
    QVERIFY2(back, qPrintable(err.reason));
    // taken and the logger details are read back from the written file's top level, not from the
    // parameters.
    QCOMPARE(back->taken, taken);
    QCOMPARE(back->source.company, QStringLiteral("Quorvel Ltd"));
    QCOMPARE(back->source.firmware, std::optional<qint64>(124));
    QCOMPARE(back->params.size(), p.params.size());
    for (int k = 0; k < p.params.size(); ++k) {
        // Definitions compare by pointer, so both profiles must refer to the same definition
        // entries.
        QCOMPARE(back->params[k].def, p.params[k].def);
        QCOMPARE(back->params[k].value, p.params[k].value);
    }
    QVERIFY(profile::diff(*back, par, true).isEmpty());
}

// Three record values that no profile could hold are left out and reported, while representable
// ones such as interval stay.
void TestProfileFile::unwritableValuesAreLeftOut() {
    TQuorvelPAR par = sampleRecord();
    par.RM = 7;                 // beyond the five items
    par.SMSC = "861380010050A"; // a nibble that is not a digit
    par.SETPH4 = "\xB5";        // a lone GBK lead byte
    QStringList skipped;
    // When a list is passed, one reason per omitted value is appended, each beginning with the
    // parameter's name. The order here is super_number_4, sms_centre, module_type.
    const auto p = profile::profileFromDevice(par, false, true, QDateTime(), &skipped);
    QVERIFY(!p.find(u"module_type"));
    QVERIFY(!p.find(u"sms_centre"));
    QVERIFY(!p.find(u"super_number_4"));
    QVERIFY(p.find(u"interval"));
    QCOMPARE(skipped.size(), 3);
    QVERIFY(skipped[0].startsWith(u"super_number_4"));
    QVERIFY(skipped[1].startsWith(u"sms_centre"));
    QVERIFY(skipped[2].startsWith(u"module_type"));
}

// interval 60, super_number_1, sms_centre and module_type 2 equal the sample record, so only the
// four differing fields are listed, in the order shown.
void TestProfileFile::diffFieldByField() {
    const TQuorvelPAR par = sampleRecord();
    profile::ParseError err;
    const auto p = profile::parseProfile(
        wrap("\"interval\": 60, \"time1\": 31, \"super_number_1\": \"13800138000\","
             "\"data_centre_1\": \"10086\", \"sms_centre_forced\": false,"
             "\"sms_centre\": \"8613800100500\", \"sensor_count\": 9, \"module_type\": 2"),
        &err);
    QVERIFY2(p, qPrintable(err.reason));
    const auto d = profile::diff(*p, par, true);
    QCOMPARE(names(d),
             QStringList({"time1", "data_centre_1", "sms_centre_forced", "sensor_count"}));
    // current is the device's value and wanted the file's, each shown through the same definition.
    QCOMPARE(profile::displayValue(*d[1].def, d[1].current), QStringLiteral("13912345678"));
    QCOMPARE(profile::displayValue(*d[1].def, d[1].wanted), QStringLiteral("10086"));
    QCOMPARE(profile::displayValue(*d[2].def, d[2].current), QStringLiteral("true"));
    // Without a sensor read the sensor fields cannot be compared.
    QCOMPARE(names(profile::diff(*p, par, false)),
             QStringList({"time1", "data_centre_1", "sms_centre_forced"}));
}

// The file lists its fields in one order, and the plan must produce the register order in want.
void TestProfileFile::planOrderAndPacking() {
    TQuorvelPAR par = sampleRecord();
    profile::ParseError err;
    // Written in the file in an unsafe order; the plan puts it right.
    const auto p = profile::parseProfile(
        wrap("\"device_number\": 5, \"module_type\": 1, \"sms_centre_forced\": false,"
             "\"sms_centre\": \"8612345678901\", \"sensor_type_1\": 0, \"sensor_count\": 0,"
             "\"super_number_2\": \"110\", \"interval\": 300"),
        &err);
    QVERIFY2(p, qPrintable(err.reason));
    const auto steps = profile::applyPlan(profile::diff(*p, par, true));
    QList<std::pair<int, int>> regs;
    for (const auto &s : steps)
        regs.append({s.reg, s.kind == profile::Step::Kind::Text ? -1 : s.value});
    // interval goes to register 7 and super_number_2 to 46 as text. The SMS centre drops its 86:
    // 12345678901 is packed four digits per register as 1234, 5678, 901 padded with F. Then comes
    // 107 for the switch, the two sensor registers, module_type 1 at 14, and device_number 5 last
    // at register 0.
    const QList<std::pair<int, int>> want = {{7, 300},      {46, -1}, {104, 0x1234}, {105, 0x5678},
                                             {106, 0x901F}, {107, 0}, {159, 0},      {164, 0},
                                             {14, 1},       {0, 5}};
    QCOMPARE(regs, want);
    QCOMPARE(steps[1].text, QByteArray("110"));
    // Only a changed part goes out: an equal SMS centre sends no register.
    par.SMSC = "8612345678901";
    par.UseSMSC = false;
    QCOMPARE(profile::applyPlan(profile::diff(*p, par, true)).size(), 6);
}

// sent and confirmed count steps from the start of the plan. A field is C when all its steps are
// confirmed, N when at least one was sent but not all are confirmed, and - when none was sent.
void TestProfileFile::writeStatesOfAStoppedRun_data() {
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("confirmed");
    QTest::addColumn<QString>("states"); // per field: C confirmed, N not confirmed, - not sent

    // Steps: interval (1), sms_centre (104, 105, 106), sms_centre_forced (107).
    QTest::newRow("all proven") << 5 << 5 << "CCC";
    QTest::newRow("nothing sent") << 0 << 0 << "---";
    QTest::newRow("first write unproven") << 1 << 0 << "N--";
    QTest::newRow("SMS centre's second register unproven") << 3 << 2 << "CN-";
    // Two steps sent and one confirmed: interval is proven, but register 104 is sent and
    // unconfirmed, so the SMS centre is N.
    QTest::newRow("SMS centre's first register unproven") << 2 << 1 << "CN-";
    QTest::newRow("port closed before the switch") << 4 << 4 << "CC-";
    QTest::newRow("the switch unproven") << 5 << 4 << "CCN";
}

void TestProfileFile::writeStatesOfAStoppedRun() {
    QFETCH(int, sent);
    QFETCH(int, confirmed);
    QFETCH(QString, states);
    profile::ParseError err;
    const auto p = profile::parseProfile(
        wrap("\"interval\": 90, \"sms_centre\": \"8613900000000\", \"sms_centre_forced\": false"),
        &err);
    QVERIFY2(p, qPrintable(err.reason));
    // Without sensors only interval (90 against 60), sms_centre and sms_centre_forced (false
    // against true) differ.
    const auto differences = profile::diff(*p, sampleRecord(), false);
    const auto steps = profile::applyPlan(differences);
    // One step for interval, three registers for the SMS centre and one for the switch make 5.
    QCOMPARE(steps.size(), 5);
    QString got;
    for (const profile::WriteState w : profile::writeStates(differences, steps, sent, confirmed))
        got += w == profile::WriteState::Confirmed      ? u'C'
               : w == profile::WriteState::NotConfirmed ? u'N'
                                                        : u'-';
    QCOMPARE(got, states);
}

// name=value lines, parsed one at a time. name is empty when the line must be refused, and shown
// is then a part of the reason.
void TestProfileFile::assignments_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");  // empty: refused
    QTest::addColumn<QString>("shown"); // the value, or a part of the reason

    QTest::newRow("number") << "interval=120"
                            << "interval"
                            << "120";
    QTest::newRow("register maximum") << "time1=65535"
                                      << "time1"
                                      << "65535";
    QTest::newRow("list index") << "module_type=4"
                                << "module_type"
                                << "4";
    // Unlike a file, an assignment accepts 1 for a switch, as well as the words true and false.
    QTest::newRow("switch on") << "sms_centre_forced=1"
                               << "sms_centre_forced"
                               << "true";
    QTest::newRow("switch off by word") << "sms_centre_forced=false"
                                        << "sms_centre_forced"
                                        << "false";
    // The line splits at the first "=", so the phone number keeps "a=b".
    QTest::newRow("phone number with =") << "super_number_1=a=b"
                                         << "super_number_1"
                                         << "a=b";
    QTest::newRow("empty phone number") << "super_number_1="
                                        << "super_number_1"
                                        << "";
    // Any value within the field's range is taken, even one the list does not offer.
    QTest::newRow("sensor type not offered but in range") << "sensor_type_1=7"
                                                          << "sensor_type_1"
                                                          << "7";
    QTest::newRow("no =") << "interval"
                          << ""
                          << "=";
    QTest::newRow("unknown name") << "intervl=5"
                                  << ""
                                  << "intervl";
    QTest::newRow("beyond a register") << "interval=65536"
                                       << ""
                                       << "65535";
    QTest::newRow("negative") << "time2=-5"
                              << ""
                              << "65535";
    QTest::newRow("not a number") << "interval=1e3"
                                  << ""
                                  << "1e3";
    // A trailing blank makes the number invalid rather than being trimmed.
    QTest::newRow("blank after the number") << "interval=60 "
                                            << ""
                                            << "interval";
    QTest::newRow("list beyond its items") << "sms_mode=2"
                                           << ""
                                           << "0..1";
    QTest::newRow("switch of 2") << "sms_centre_forced=2"
                                 << ""
                                 << "sms_centre_forced";
    QTest::newRow("13-byte phone number") << "data_centre_1=1234567890123"
                                          << ""
                                          << "12";
    QTest::newRow("SMS centre of 11 digits") << "sms_centre=13800100500"
                                             << ""
                                             << "sms_centre";
    QTest::newRow("SMS centre with + and blanks") << "sms_centre=+86 138 0010 0500"
                                                  << "sms_centre"
                                                  << "8613800100500";
    // A centre outside the 86 prefix is refused, with a reason mentioning +86.
    QTest::newRow("SMS centre of another country") << "sms_centre=+4413800100500"
                                                   << ""
                                                   << "+86";
}

// On success the result pairs the parameter's definition with its value, and displayValue renders
// that value as in a file.
void TestProfileFile::assignments() {
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QString reason;
    const auto a = profile::parseAssignment(text, &reason);
    if (name.isEmpty()) {
        QVERIFY(!a);
        QVERIFY2(reason.contains(shown), qPrintable(reason));
        return;
    }
    QVERIFY2(a, qPrintable(reason));
    QCOMPARE(QString::fromLatin1(a->first->name), name);
    QCOMPARE(profile::displayValue(*a->first, a->second), shown);
}

QTEST_GUILESS_MAIN(TestProfileFile)
#include "tst_profile_file.moc"
