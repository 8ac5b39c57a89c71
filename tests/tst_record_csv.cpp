// The CSV writer and recorder, and the export of the system parameters.
#include "FailingDisk.h"
#include "SaveTargets.h"
#include "device/Params.h"
#include "record/Csv.h"
#include "record/Export.h"
#include "record/Recorder.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <functional>

using savetargets::Target;

namespace {
// Returns a marker text instead of an empty array when the file cannot be opened, so a file that
// is not there never compares equal to an expected empty content.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// A file that takes only part of a write and then reports the disk full, as a write that
// runs out of room half-way does.
class HalfFullFile : public QFile {
  public:
    using QFile::QFile;
    // Counted down on each writeData call: while it is above zero the call passes through whole,
    // and once it reaches zero every later call writes half its bytes and fails. With 1, the first
    // write lands whole and the second writes half and returns -1.
    int refuseAfter = 0; // whole writes accepted before the half one

  protected:
    qint64 writeData(const char *data, qint64 len) override {
        if (refuseAfter-- > 0)
            return QFile::writeData(data, len);
        // Half of the bytes really reach the file before the failure is reported, so the caller
        // sees a failed write that has still grown the file.
        QFile::writeData(data, len / 2);
        setErrorString(QStringLiteral("No space left on device"));
        return -1;
    }
};

// Two columns, one with a unit and one without, shared by the header, recorder and start tests;
// the unit is expected in parentheses after the name.
const QList<record::Column> kColumns = {{QStringLiteral("蓄电池电压"), QStringLiteral("V")},
                                        {QStringLiteral("记录号"), QString()}};
// A fixed moment at UTC+8 with milliseconds, so a written time must carry both the .123 fraction
// and the +08:00 offset.
const QDateTime kTime(QDate(2026, 12, 15), QTime(10, 48, 16, 123), Qt::OffsetFromUTC, 8 * 3600);
} // namespace

class TestRecordCsv : public QObject {
    Q_OBJECT
  private slots:
    // Each row pairs a text with the field csvField must give: a comma, a quote, a line break or a
    // leading blank makes it quoted, and an inner quote is doubled; other text, empty and
    // non-ASCII text included, is kept as it is.
    void fields_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << "12.57"
                               << "12.57";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("chinese") << "蓄电池电压 (V)"
                                 << "蓄电池电压 (V)";
        QTest::newRow("comma") << "a,b"
                               << "\"a,b\"";
        QTest::newRow("quote") << "say \"hi\""
                               << "\"say \"\"hi\"\"\"";
        QTest::newRow("line break") << "a\r\nb"
                                    << "\"a\r\nb\"";
        QTest::newRow("leading blank") << " 1"
                                       << "\" 1\"";
    }
    void fields() {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QCOMPARE(record::csvField(text), field);
    }

    // Offsets are written as +hh:mm or -hh:mm and UTC as Z, and the milliseconds always take three
    // digits, even .000 or .006.
    void times_data() {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("iso");
        QTest::newRow("UTC+8") << kTime << "2026-12-15T10:48:16.123+08:00";
        QTest::newRow("UTC") << QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC)
                             << "2026-01-02T03:04:05.000Z";
        QTest::newRow("UTC-3:30") << QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6),
                                               Qt::OffsetFromUTC, -12600)
                                  << "2026-01-02T03:04:05.006-03:30";
    }
    void times() {
        QFETCH(QDateTime, time);
        QFETCH(QString, iso);
        QCOMPARE(record::isoTime(time), iso);
    }

    void headerAndRow() {
        // The header puts a time column ahead of the given columns and ends with CRLF; csvRow
        // quotes only the field that needs it, here a,b.
        QCOMPARE(record::csvHeader(kColumns), QStringLiteral("时间,蓄电池电压 (V),记录号\r\n"));
        QCOMPARE(record::csvRow(kTime, {"12.568335", "a,b"}),
                 QStringLiteral("2026-12-15T10:48:16.123+08:00,12.568335,\"a,b\"\r\n"));
    }

    // Raw record values: 650 counts of 19.3359 give 12568.335 mV, written 12.57 with unit V; 10
    // times 3.5156 gives 35.156, written 35.16; 1000 times 0.5859 gives 585.9, written 585.90.
    void sensorColumnsMatchValues() {
        TQuorvelPAR par;
        par.BatVolt = 650 * 19.3359;
        par.PowerCur = 10 * 3.5156;
        par.ChargeCur = 1000 * 0.5859;
        par.BoardTemp = 25;
        // Written as a subtraction because 2147483648 does not fit an int literal; the most
        // negative 32-bit value must come out with its sign and all its digits.
        par.RcdNum = -2147483647 - 1;
        // The last ADC entry, index 15, is expected under the column named with 16, and DsType[3]
        // under the column whose name carries 13~16.
        par.ADC[15] = 65535;
        par.DsType[3] = 64;
        par.DsCount = 16;
        const QList<record::Column> cols = record::sensorColumns();
        const QStringList values = record::sensorValues(par);
        // One value for each column, in the same order; valueOf below relies on that order to pair
        // a value with its unit.
        QCOMPARE(values.size(), cols.size());
        // Every column has its own name.
        QSet<QString> names;
        for (const auto &c : cols)
            names.insert(c.name);
        QCOMPARE(names.size(), cols.size());
        const auto valueOf = [&](const QString &name) {
            for (int i = 0; i < cols.size(); ++i)
                if (cols[i].name == name)
                    return values[i] + u'|' + cols[i].unit;
            return QStringLiteral("<none>");
        };
        QCOMPARE(valueOf("蓄电池电压"), QStringLiteral("12.57|V"));
        QCOMPARE(valueOf("实时功耗"), QStringLiteral("35.16|mA"));
        QCOMPARE(valueOf("充电电流"), QStringLiteral("585.90|mA"));
        QCOMPARE(valueOf("主板温度"), QStringLiteral("25|℃"));
        QCOMPARE(valueOf("记录号"), QStringLiteral("-2147483648|"));
        QCOMPARE(valueOf("通道16"), QStringLiteral("65535|"));
        QCOMPARE(valueOf("传感器类型(13~16)"), QStringLiteral("64|"));
        QCOMPARE(valueOf("数字传感器数量"), QStringLiteral("16|"));
    }

    // Readings with the two decimals the status bar shows, rounded as it rounds, without its
    // padding to two integer digits; whole numbers from the logger exactly as it gives them.
    void sensorValuesAsShown_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("field"); // in the record: mV, mA, or the register's value
        QTest::addColumn<QString>("text");
        using quorvel::kChargeCurPerCount;
        using quorvel::kPowerCurPerCount;
        using quorvel::kVoltPerCount;
        // 650 counts give the same 12.57 as above; 170 counts fall below 10 V and are written
        // 3.29, with no padding to two integer digits.
        QTest::newRow("battery") << "battery_voltage" << 650 * kVoltPerCount << "12.57";
        QTest::newRow("battery below 10 V") << "battery_voltage" << 170 * kVoltPerCount << "3.29";
        QTest::newRow("solar, none") << "solar_voltage" << 0.0 << "0.00";
        QTest::newRow("solar, full scale") << "solar_voltage" << 65535 * kVoltPerCount << "1267.18";
        QTest::newRow("power") << "power_current" << 5 * kPowerCurPerCount << "17.58";
        // 2.675 is stored as a double slightly below 2.675, so rounding the double as it is would
        // give 2.67; the expected 2.68 needs the half to round up.
        QTest::newRow("power, half rounds up") << "power_current" << 2.675 << "2.68";
        QTest::newRow("power, below a cent") << "power_current" << 0.004 << "0.00";
        QTest::newRow("charge, whole") << "charge_current" << 1000 * kChargeCurPerCount << "585.90";
        QTest::newRow("charge, negative") << "charge_current" << -3.3 << "-3.30";
        // Integer registers are written without decimals, negatives with their sign.
        QTest::newRow("board temperature") << "board_temperature" << 25.0 << "25";
        QTest::newRow("board temperature below 0") << "board_temperature" << -7.0 << "-7";
        QTest::newRow("record number") << "record_number" << 2147483647.0 << "2147483647";
        QTest::newRow("pulses") << "pulse_count" << 123456789.0 << "123456789";
        QTest::newRow("channel") << "adc_16" << 65535.0 << "65535";
        QTest::newRow("reference") << "vref_2" << 2500.0 << "2500";
    }
    void sensorValuesAsShown() {
        QFETCH(QString, key);
        QFETCH(double, field);
        QFETCH(QString, text);
        TQuorvelPAR par;
        // Maps each parameter key to a setter for the matching record field; the int32 casts
        // truncate the double column for the integer fields.
        const QHash<QString, std::function<void()>> set = {
            {"battery_voltage", [&] { par.BatVolt = field; }},
            {"solar_voltage", [&] { par.SolarVolt = field; }},
            {"power_current", [&] { par.PowerCur = field; }},
            {"charge_current", [&] { par.ChargeCur = field; }},
            {"board_temperature", [&] { par.BoardTemp = std::int32_t(field); }},
            {"record_number", [&] { par.RcdNum = std::int32_t(field); }},
            {"pulse_count", [&] { par.Puls = std::int32_t(field); }},
            {"adc_16", [&] { par.ADC[15] = std::int32_t(field); }},
            {"vref_2", [&] { par.VRef2 = std::int32_t(field); }},
        };
        // Each data row's key must be in this table: a key not in it yields an empty
        // std::function, and calling that throws.
        set.value(key)();
        // The value is found by position: a parameter's index in the sensor block must be its
        // index in sensorValues, so this also checks that both lists keep one order.
        const QList<const params::Param *> sensor = params::ofBlock(params::Block::Sensor);
        const auto at = std::find_if(sensor.begin(), sensor.end(),
                                     [&](const params::Param *p) { return p->keyText() == key; });
        QVERIFY(at != sensor.end());
        QCOMPARE(record::sensorValues(par).at(at - sensor.begin()), text);
    }

    // The -n suffix goes before the last dot of the file name only; a name with no dot gets it at
    // the end, and a dot in a folder name is not taken for a suffix. Numbers count up from 1 until
    // the callback reports a free name.
    void freeNames_data() {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("free") << QStringList{} << "/d/a.csv"
                              << "/d/a.csv";
        QTest::newRow("taken") << QStringList{"/d/a.csv"} << "/d/a.csv"
                               << "/d/a-1.csv";
        QTest::newRow("taken twice") << QStringList{"/d/a.csv", "/d/a-1.csv"} << "/d/a.csv"
                                     << "/d/a-2.csv";
        QTest::newRow("no suffix") << QStringList{"/d/log"} << "/d/log"
                                   << "/d/log-1";
        QTest::newRow("dot in folder") << QStringList{"/d.x/log"} << "/d.x/log"
                                       << "/d.x/log-1";
    }
    void freeNames() {
        QFETCH(QStringList, existing);
        QFETCH(QString, wanted);
        QFETCH(QString, chosen);
        // The lambda plays the file system: a path counts as taken exactly when it is in the
        // existing list.
        QCOMPARE(
            record::freeFileName(wanted, [&](const QString &p) { return existing.contains(p); }),
            chosen);
    }

    // Each row is in the file as soon as it is appended; an existing file is left alone.
    void recordsToANewFile() {
        QTemporaryDir dir;
        const QString wanted = dir.filePath("run.csv");
        // A file already at the wanted name: the recorder must choose run-1.csv and leave this one
        // holding keep me.
        QFile old(wanted);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("keep me");
        old.close();

        record::CsvRecorder r;
        QVERIFY2(r.start(wanted, kColumns), qPrintable(r.errorString()));
        QCOMPARE(r.fileName(), dir.filePath("run-1.csv"));
        QVERIFY(r.append(kTime, {"12.5", "7"}));
        // The file opens with the UTF-8 byte order mark and then the header, both written by start
        // before any row.
        const QByteArray bom = "\xEF\xBB\xBF";
        const QByteArray header = bom + "时间,蓄电池电压 (V),记录号\r\n";
        const QByteArray row1 = "2026-12-15T10:48:16.123+08:00,12.5,7\r\n";
        // Read back after each append while the recorder is still open, so a row must be in the
        // file at once rather than held until stop.
        QCOMPARE(readAll(r.fileName()), header + row1);
        QVERIFY(r.append(kTime.addSecs(1), {"12.6", "8"}));
        QCOMPARE(readAll(r.fileName()), header + row1 + "2026-12-15T10:48:17.123+08:00,12.6,8\r\n");
        QCOMPARE(r.rows(), 2);
        r.stop();
        QVERIFY(!r.isRecording());
        // After stop a row is refused rather than written to a reopened file.
        QVERIFY(!r.append(kTime, {"1", "2"}));
        QCOMPARE(readAll(wanted), QByteArray("keep me"));
    }

    // A name that cannot be recorded to is refused with a reason, and nothing is made
    // beside it: a device, a FIFO or a socket is not recorded to under another name either.
    void startFailsClearly_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Target>("present");
        QTest::newRow("no such folder") << "no/such/run.csv" << Target::None;
        QTest::newRow("a folder") << "run.csv" << Target::Folder;
        QTest::newRow("a FIFO") << "run.csv" << Target::Fifo;
        QTest::newRow("a socket") << "run.csv" << Target::Socket;
        QTest::newRow("a link to nowhere") << "run.csv" << Target::DanglingLink;
    }
    void startFailsClearly() {
        QFETCH(QString, name);
        QFETCH(Target, present);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        // makeTarget creates the kind of entry the row names; None creates nothing, so the folder
        // in the path does not exist.
        QVERIFY(savetargets::makeTarget(present, path));
        // QDir::System adds FIFOs, sockets and broken links to the listing, so any entry start
        // leaves beside the target shows up in the later compare.
        const QStringList before =
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        record::CsvRecorder r;
        QVERIFY(!r.start(path, kColumns));
        QVERIFY(!r.isRecording());
        QVERIFY(!r.errorString().isEmpty());
        // The entry at the path is still of the same kind, so start neither replaced nor removed
        // it.
        QCOMPARE(savetargets::targetAt(path), present);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                 before);
    }

    // A file that may not grow (as a full disk): a row that does not fit, whole or in part,
    // fails with the system's reason and leaves the file as it was.
    void fullDiskRefusesTheRow_data() {
        QTest::addColumn<int>("room");
        QTest::newRow("no room") << 0;
        QTest::newRow("room for part of the row") << 10;
    }
    void fullDiskRefusesTheRow() {
        QFETCH(int, room);
        QTemporaryDir dir;
        QFile file(dir.filePath("full.csv"));
        // Unbuffered, so each write goes straight to the file and meets the size limit at the
        // write itself, not at a later flush.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        record::CsvSink sink(&file);
        const QString row = record::csvRow(kTime, {"1", "2"});
        // The first row is written before any limit, giving the file a known size to set the limit
        // from.
        QVERIFY(sink.writeRow(row));
        {
            // The limit is the current size plus room: 0 allows no further byte, 10 allows part of
            // the next row, so the final check also covers a row that landed only in part.
            FileSizeLimit limit(rlim_t(file.size() + room));
            QVERIFY(limit.active());
            QVERIFY(!sink.writeRow(row));
        }
        // The reason must contain the system's text for EFBIG, the error a write past the file
        // size limit gets.
        QVERIFY2(sink.errorString().contains(QString::fromLocal8Bit(std::strerror(EFBIG))),
                 qPrintable(sink.errorString()));
        file.close();
        // Exactly one row remains: no part of the refused row stays in the file.
        QCOMPARE(readAll(dir.filePath("full.csv")), row.toUtf8());
    }

    // The file removed or renamed while recording: the next row is refused, recording stops,
    // and whatever now has the name is left alone.
    void lostFileStopsAtTheNextRow_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("removed") << "removed";
        QTest::newRow("renamed") << "renamed";
        QTest::newRow("renamed, another file at the name") << "replaced";
    }
    void lostFileStopsAtTheNextRow() {
        QFETCH(QString, how);
        QTemporaryDir dir;
        const QString path = dir.filePath("run.csv");
        record::CsvRecorder r;
        QVERIFY2(r.start(path, kColumns), qPrintable(r.errorString()));
        QVERIFY(r.append(kTime, {"1", "2"}));
        // The content after one row, to show later that the moved file was not written to by the
        // refused append.
        const QByteArray written = readAll(path);
        if (how == "removed") {
            QVERIFY(QFile::remove(path));
        } else {
            QVERIFY(QFile::rename(path, dir.filePath("moved.csv")));
            if (how == "replaced") {
                QFile other(path);
                // A new file takes the old name; the recorder must not write to it even though the
                // path is the same.
                QVERIFY(other.open(QIODevice::WriteOnly) && other.write("other") == 5);
            }
        }
        QVERIFY(!r.append(kTime.addSecs(1), {"3", "4"}));
        QVERIFY(r.fileLost());
        QVERIFY(!r.isRecording());
        QVERIFY(!r.errorString().isEmpty());
        // The refused row is not counted.
        QCOMPARE(r.rows(), 1);
        if (how != "removed")
            QCOMPARE(readAll(dir.filePath("moved.csv")), written);
        if (how == "replaced")
            QCOMPARE(readAll(path), QByteArray("other"));
        // After losing its file the recorder does not open a new one under a free name.
        QVERIFY(!QFile::exists(dir.filePath("run-1.csv")));
    }

    // Rows reach the disk once kSyncMs have passed since the last sync, at the first row
    // or check after that, and at the stop; a sync that fails stops the recording.
    void syncsEveryTenSecondsAndAtStop() {
        QTemporaryDir dir;
        // The clock starts at 5000 and the loop adds rows 3000 ms apart, at 8000 through 32000;
        // syncs at 17000 and 29000, none at 38999 and one at 39000 hold only when kSyncMs is 10000
        // ms counted from the start.
        qint64 now = 5000;
        QList<qint64> syncs;
        QList<QByteArray> onDisk; // what the file held at each sync
        record::CsvRecorder r;
        r.setClock([&] { return now; });
        // Records when each sync happens and what the file held at that moment, and reports
        // success with an empty reason.
        r.setSyncer([&](QFileDevice &file) {
            syncs << now;
            onDisk << readAll(file.fileName());
            return QString();
        });
        QVERIFY(r.start(dir.filePath("run.csv"), kColumns));
        // Right after start no sync has happened, so a full period is left.
        QCOMPARE(r.msUntilSyncDue(), record::CsvRecorder::kSyncMs);
        for (int i = 1; i <= 9; ++i) {
            now = 5000 + i * 3000;
            QVERIFY(r.append(kTime.addSecs(i), {"1", "2"}));
        }
        // 17000 is the first row at least 10000 ms after the start at 5000, and 29000 the first at
        // least 10000 ms after 17000; the rows between wait.
        QCOMPARE(syncs, (QList<qint64>{17000, 29000}));
        // The sync follows the write of its own row: at the second sync the file already ends with
        // the row of i = 8, added at 29000.
        QVERIFY(onDisk[1].endsWith(record::csvRow(kTime.addSecs(8), {"1", "2"}).toUtf8()));
        // The row at 32000 waits for a sync at 39000 however long no row comes.
        QCOMPARE(r.msUntilSyncDue(), 29000 + record::CsvRecorder::kSyncMs - now);
        now = 38999;
        // syncIfDue returns true when nothing failed, whether or not it synced; at 38999 it does
        // not sync.
        QVERIFY(r.syncIfDue());
        QCOMPARE(syncs.size(), 2);
        now = 39000;
        QVERIFY(r.syncIfDue());
        QCOMPARE(syncs.size(), 3);
        // -1 once every row is on disk, so no timer is needed until the next row.
        QCOMPARE(r.msUntilSyncDue(), -1); // nothing left to sync
        now = 40000;
        // This row comes only 1000 ms after the last sync, so only stop syncs it, at 40000.
        QVERIFY(r.append(kTime.addSecs(10), {"1", "2"}));
        QVERIFY(r.stop());
        QCOMPARE(syncs, (QList<qint64>{17000, 29000, 39000, 40000}));
        QCOMPARE(onDisk.last(), readAll(dir.filePath("run.csv")));
    }

    void failedSyncStopsRecording() {
        QTemporaryDir dir;
        qint64 now = 0;
        QString failure;
        record::CsvRecorder r;
        r.setClock([&] { return now; });
        // The syncer returns whatever failure holds; empty means the sync succeeded.
        r.setSyncer([&](QFileDevice &) { return failure; });
        QVERIFY(r.start(dir.filePath("run.csv"), kColumns));
        failure = QStringLiteral("Input/output error");
        // A full period after start, so this append brings a sync due, and it fails.
        now = record::CsvRecorder::kSyncMs;
        QVERIFY(!r.append(kTime, {"1", "2"}));
        QVERIFY(!r.isRecording());
        // A failed sync does not count as a lost file, and the reason is the syncer's text as it
        // is.
        QVERIFY(!r.fileLost());
        QCOMPARE(r.errorString(), failure);
        // At the stop too.
        failure.clear();
        QVERIFY(r.start(dir.filePath("again.csv"), kColumns));
        failure = QStringLiteral("Input/output error");
        QVERIFY(!r.stop());
        QVERIFY(!r.isRecording());
        QCOMPARE(r.errorString(), failure);
    }

    // A row that runs out of room half-way is cut off again: the file ends with the last
    // whole row, and the sink says why.
    void halfWrittenRowIsCutOff() {
        QTemporaryDir dir;
        HalfFullFile file(dir.filePath("half.csv"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        // One whole write, then the half one: the first row lands whole, the second lands in part
        // and fails.
        file.refuseAfter = 1;
        record::CsvSink sink(&file);
        const QString row = record::csvRow(kTime, {"1", "2"});
        QVERIFY(sink.writeRow(row));
        QVERIFY(!sink.writeRow(row));
        // The sink passes on the file's own error string.
        QCOMPARE(sink.errorString(), QStringLiteral("No space left on device"));
        file.close();
        // The half row has been taken off again, leaving exactly one row.
        QCOMPARE(readAll(dir.filePath("half.csv")), row.toUtf8());
    }

    void exportJson() {
        TQuorvelPAR par;
        par.EquAddr = 12;
        // Raw bytes from the device in the company field; the export must turn them into the
        // Unicode text compared below.
        par.Company = QByteArray("\xD6\xD0\xCE\xC4");
        // The clock registers hold BCD pairs: 0x1311 is year 13 and month 11, 0x1513 day 15 and
        // hour 13, 0x1500 minute 15 and second 00, exported as 2013-11-15 13:15:00.
        par.ClockYearMonth = 0x1311;
        par.ClockDayHour = 0x1513;
        par.ClockMinSec = 0x1500;
        par.UseSMSC = true;
        par.SMSC = "8612345678901";
        const QJsonObject o = QJsonDocument::fromJson(record::systemParametersJson(par)).object();
        QCOMPARE(o.value("device_number").toInt(), 12);
        QCOMPARE(o.value("company").toString(), QStringLiteral("中文"));
        QCOMPARE(o.value("clock").toString(), QStringLiteral("2013-11-15 13:15:00"));
        QCOMPARE(o.value("sms_centre_forced").toBool(), true);
        QCOMPARE(o.value("sms_centre").toString(), QStringLiteral("8612345678901"));
    }

    void exportCsv() {
        TQuorvelPAR par;
        par.EquId = 4660;
        par.SETPH1 = "13800,138000"; // a comma in a device text stays inside its field
        const QString csv = QString::fromUtf8(record::systemParametersCsv(par));
        // Raw bytes: the export opens with the UTF-8 byte order mark and a four-column header
        // line.
        QVERIFY(record::systemParametersCsv(par).startsWith("\xEF\xBB\xBF" +
                                                            QByteArray("参数,名称,值,单位\r\n")));
        // Each parameter row is key, name, value and unit; an empty unit still leaves the trailing
        // comma, and fields left at their defaults, as interval and sms_centre_forced, are
        // exported as 0.
        QVERIFY(csv.contains(QStringLiteral("\r\nid_code,识别码,4660,\r\n")));
        QVERIFY(csv.contains(QStringLiteral("\r\ninterval,定时采发时间间隔,0,s\r\n")));
        QVERIFY(csv.contains(QStringLiteral("\r\nsuper_number_1,远程超级号码1,\"13800,138000\",\r\n")));
        QVERIFY(csv.contains(QStringLiteral("\r\nsms_centre_forced,强制短信中心,0,\r\n")));
    }

    void wholeFileOrNothing() {
        QTemporaryDir dir;
        const QString path = dir.filePath("pars.json");
        // Success is an empty string, failure a non-empty reason.
        QCOMPARE(record::writeWholeFile(path, "{}"), QString());
        QCOMPARE(readAll(path), QByteArray("{}"));
        QVERIFY(!record::writeWholeFile(dir.filePath("no/such/folder.json"), "{}").isEmpty());
        // A disk that takes no more: a reason, and the file before is as it was.
        {
            // A one-byte limit: the new content cannot be written, and the two-byte file already
            // there must still read {} afterwards.
            FileSizeLimit limit(1);
            QVERIFY(limit.active());
            QVERIFY(!record::writeWholeFile(path, "{\"a\": 1}").isEmpty());
        }
        QCOMPARE(readAll(path), QByteArray("{}"));
    }

    // Never written into nor renamed over what is not a regular file.
    void exportRefusesOtherThanFiles_data() {
        QTest::addColumn<Target>("present");
        QTest::newRow("a folder") << Target::Folder;
        QTest::newRow("a FIFO") << Target::Fifo;
        QTest::newRow("a socket") << Target::Socket;
        QTest::newRow("a link to nowhere") << Target::DanglingLink;
    }
    void exportRefusesOtherThanFiles() {
        QFETCH(Target, present);
        QTemporaryDir dir;
        const QString path = dir.filePath("pars.csv");
        QVERIFY(savetargets::makeTarget(present, path));
        // Each kind is refused with a reason and is still of the same kind afterwards; a link to
        // nowhere still dangles, so no file was made at its target.
        QVERIFY(!record::writeWholeFile(path, "x").isEmpty());
        QCOMPARE(savetargets::targetAt(path), present);
    }
};

QTEST_GUILESS_MAIN(TestRecordCsv)
#include "tst_record_csv.moc"
