// The parameter table against every place that lists parameters: profiles, quorvel-cli's
// fields, the export, the recording columns and the trend's series.
#include "cli/Fields.h"
#include "device/Params.h"
#include "profile/Profile.h"
#include "record/Csv.h"
#include "record/Export.h"
#include "trend/TrendSeries.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

namespace {

// A function-3 reply of a whole block whose register r holds valueOf(r).
template <typename F> QByteArray blockReply(int first, int count, F valueOf) {
    QByteArray f;
    f.append(char(1)).append(char(3)).append(char(2 * count));
    for (int r = first; r < first + count; ++r) {
        const int v = valueOf(r);
        f.append(char(v >> 8)).append(char(v & 0xFF));
    }
    return f.append(2, '\0');
}

// Distinct, small enough for every field: a register's value names the register.
int regValue(int r) {
    return 1000 + r;
}

TQuorvelPAR decodedPar() {
    TQuorvelPAR par;
    const bool sys = quorvel::decodeSystemBlock(
        blockReply(quorvel::kSystemFirst, quorvel::kSystemCount, regValue), par);
    const bool sen = quorvel::decodeSensorBlock(
        blockReply(quorvel::kSensorFirst, quorvel::kSensorCount, regValue), par);
    Q_ASSERT(sys && sen);
    return par;
}

// The CSV export's rows (key -> label and unit).
QHash<QString, QStringList> exportRows() {
    QHash<QString, QStringList> rows;
    const QString csv = QString::fromUtf8(record::systemParametersCsv(TQuorvelPAR{}));
    const QStringList lines = csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (const QString &line : lines.mid(1)) {
        const QStringList cells = line.split(u',');
        rows.insert(cells.first(), {cells.value(1), cells.value(3)});
    }
    return rows;
}

} // namespace

class TestParams : public QObject {
    Q_OBJECT
  private slots:
    void keysAndOrders() {
        QSet<QByteArray> keys;
        for (const params::Param &p : params::all()) {
            QVERIFY2(!keys.contains(p.key), p.key.constData());
            keys.insert(p.key);
        }
        // The write order is a sequence without holes or ties: a profile relies on it.
        const auto written = params::inWriteOrder();
        for (int i = 0; i < written.size(); ++i)
            QCOMPARE(written[i]->writeOrder, i + 1);
        const auto series = params::trendSeries();
        QCOMPARE(int(series.size()), trend::kSeriesCount);
        for (int i = 0; i < series.size(); ++i)
            QCOMPARE(series[i]->trendSlot, i);
    }

    // The register a row names is the one its value comes from.
    void registersMatchTheDecoder() {
        const TQuorvelPAR par = decodedPar();
        for (const params::Param &p : params::all()) {
            const QVariant v = p.get(par);
            if (p.kind == params::Kind::Number || p.kind == params::Kind::ListIndex) {
                const qint64 want = p.regCount == 2
                                        ? (qint64(regValue(p.reg)) << 16) | regValue(p.reg + 1)
                                        : regValue(p.reg);
                QVERIFY2(v.toLongLong() == want, p.key.constData());
            } else if (p.kind == params::Kind::Phone || p.kind == params::Kind::Text) {
                const QByteArray want =
                    quorvel::textField(blockReply(0, 120, regValue), 0, p.reg, p.regCount);
                QVERIFY2(v.toByteArray() == want, p.key.constData());
            }
        }
    }

    void everyPlace_data() {
        QTest::addColumn<QString>("key");
        for (const params::Param &p : params::all())
            QTest::newRow(p.key.constData()) << p.keyText();
    }
    void everyPlace() {
        QFETCH(QString, key);
        const params::Param &p = *params::find(key);
        const QString label = params::label(p);
        const QString unit = p.unitText();

        // quorvel-cli read: name and unit.
        const TQuorvelPAR par;
        const QList<cli::Field> fields =
            p.block == params::Block::System ? cli::systemFields(par) : cli::sensorFields(par);
        int inCli = 0;
        for (const cli::Field &f : fields)
            if (f.name == key) {
                ++inCli;
                QCOMPARE(f.unit, unit);
            }
        QCOMPARE(inCli, 1);

        // Profiles and quorvel-cli set: every writable parameter, under its key.
        const profile::ParamDef *def = profile::findParam(key);
        QCOMPARE(def != nullptr, p.writable());
        if (def)
            QCOMPARE(QString::fromUtf8(def->unit), unit);

        if (p.block == params::Block::System) {
            // Export: the CSV's key, label and unit; the JSON's key.
            const auto rows = exportRows();
            QVERIFY(rows.contains(key));
            QCOMPARE(rows.value(key), QStringList({label, unit}));
            const QJsonObject json =
                QJsonDocument::fromJson(record::systemParametersJson(par)).object();
            QVERIFY(json.contains(key));
        } else {
            // Recording: one column of the sensor block with the label and unit.
            int columns = 0;
            for (const record::Column &c : record::sensorColumns())
                if (c.name == label) {
                    ++columns;
                    QCOMPARE(c.unit, unit);
                }
            QCOMPARE(columns, 1);
        }

        // Trend: the series it is drawn as, with the same label and unit.
        const auto infos = trend::seriesInfos();
        const auto it = std::find_if(infos.begin(), infos.end(),
                                     [&](const trend::SeriesInfo &s) { return s.key == key; });
        QCOMPARE(it != infos.end(), p.trendSlot >= 0);
        if (it != infos.end()) {
            QCOMPARE(int(it - infos.begin()), p.trendSlot);
            QCOMPARE(it->name, label);
            QCOMPARE(it->unit, unit);
        }
    }

    // The places agree on values too: what the recording writes in a column is what
    // quorvel-cli shows under the key, and the trend draws what quorvel-cli reads.
    void valuesAgree() {
        const TQuorvelPAR par = decodedPar();
        const QList<cli::Field> fields = cli::sensorFields(par);
        const QStringList recorded = record::sensorValues(par);
        const std::vector<float> sample = trend::sampleOf(par);
        const auto sensor = params::ofBlock(params::Block::Sensor);
        QCOMPARE(recorded.size(), sensor.size());
        QCOMPARE(fields.size(), sensor.size());
        for (int i = 0; i < sensor.size(); ++i) {
            QCOMPARE(fields[i].name, sensor[i]->keyText());
            // The recording writes what quorvel-cli shows, less its padding ("03.30").
            QCOMPARE(recorded[i].toDouble(), cli::fieldText(fields[i]).toDouble());
            if (sensor[i]->trendSlot >= 0)
                QCOMPARE(sample[sensor[i]->trendSlot], fields[i].value.toFloat());
        }
    }

    // A profile written by an earlier version, with every key it knew, still loads.
    void earlierProfileLoads() {
        const QByteArray json = R"({
  "format": "quorvel-profile",
  "version": 1,
  "parameters": {
    "interval": 60, "time1": 30, "time2": 600, "data_protocol": 1, "sms_mode": 0,
    "data_centre_1": "1", "data_centre_2": "2", "data_centre_3": "3", "data_centre_4": "4",
    "super_number_1": "5", "super_number_2": "6", "super_number_3": "7", "super_number_4": "8",
    "sms_centre": "8613800138000", "sms_centre_forced": true,
    "sensor_type_1": 1, "sensor_type_2": 2, "sensor_type_3": 3, "sensor_type_4": 4,
    "sensor_count": 8, "module_type": 2, "id_code": 7, "device_number": 9
  }
})";
        profile::ParseError error;
        const auto p = profile::parseProfile(json, &error);
        QVERIFY2(p, qPrintable(error.reason));
        QCOMPARE(p->params.size(), profile::paramDefs().size());
        QCOMPARE(p->find(u"interval")->value.number, 60);
        QCOMPARE(p->find(u"device_number")->value.number, 9);
    }
};

QTEST_GUILESS_MAIN(TestParams)
#include "tst_profile_params.moc"
