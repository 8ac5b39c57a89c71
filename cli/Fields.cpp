#include "cli/Fields.h"

#include "device/Format.h"
#include "link/Gbk.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace cli {

namespace {

// The window's list items, by index.
const QStringList kModuleTypes = {QStringLiteral("本地存储"), QStringLiteral("GSM"),
                                  QStringLiteral("GPRS"), QStringLiteral("RF"),
                                  QStringLiteral("GPRS&GSM")};
const QStringList kDataProtocols = {QStringLiteral("0.0(旧)"), QStringLiteral("1.0(新)")};
const QStringList kSmsModes = {QStringLiteral("PDU"), QStringLiteral("TEXT")};

Field num(const char *name, qint64 v, const char *unit = "") {
    return {QString::fromLatin1(name), v, QString::fromUtf8(unit), {}};
}
Field item(const char *name, qint64 v, const QStringList &items) {
    return {QString::fromLatin1(name), v, {}, v >= 0 && v < items.size() ? items[v] : QString()};
}
Field text(const char *name, const QString &v) {
    return {QString::fromLatin1(name), v, {}, {}};
}
Field real(const char *name, double v, const char *unit) {
    return {QString::fromLatin1(name), v, QString::fromUtf8(unit), {}};
}

} // namespace

QList<Field> systemFields(const TQuorvelPAR &p) {
    QList<Field> f = {
        num("device_number", p.EquAddr),
        num("id_code", p.EquId),
        num("interval", p.Inte, "s"),
        text("clock", quorvel::dateText(p.ClockYearMonth, p.ClockDayHour, p.ClockMinSec)),
        num("time1", p.Time1, "s"),
        num("time2", p.Time2, "s"),
        item("module_type", p.RM, kModuleTypes),
        item("data_protocol", p.DataPro, kDataProtocols),
        item("sms_mode", p.SmsType, kSmsModes),
        text("company", fromGbk(p.Company)),
        num("hardware_version", p.HWVer),
        num("firmware_version", p.SFVer),
    };
    const QByteArray *const setph[4] = {&p.SETPH1, &p.SETPH2, &p.SETPH3, &p.SETPH4};
    const QByteArray *const sevph[4] = {&p.SEVPH1, &p.SEVPH2, &p.SEVPH3, &p.SEVPH4};
    for (int k = 0; k < 4; ++k)
        f.append({QStringLiteral("super_number_%1").arg(k + 1), fromGbk(*setph[k]), {}, {}});
    for (int k = 0; k < 4; ++k)
        f.append({QStringLiteral("data_centre_%1").arg(k + 1), fromGbk(*sevph[k]), {}, {}});
    f.append(text("sms_centre", QString::fromLatin1(p.SMSC)));
    f.append({QStringLiteral("sms_centre_forced"), p.UseSMSC, {}, {}});
    f.append(num("network_status", p.NetStat));
    f.append(num("gprs_status", p.GprsStat));
    f.append(num("signal", p.Signal));
    return f;
}

QList<Field> sensorFields(const TQuorvelPAR &p) {
    QList<Field> f = {
        real("battery_voltage", p.BatVolt / 1000, "V"),
        real("solar_voltage", p.SolarVolt / 1000, "V"),
        real("power_current", p.PowerCur, "mA"),
        real("charge_current", p.ChargeCur, "mA"),
        num("board_temperature", p.BoardTemp, "℃"),
        num("record_number", p.RcdNum),
        num("pulse_count", p.Puls),
        num("vref_1", p.VRef1),
        num("vref_2", p.VRef2),
        num("vref_3", p.VRef3),
    };
    for (int k = 0; k < 16; ++k)
        f.append({QStringLiteral("adc_%1").arg(k + 1), qint64(p.ADC[k]), {}, {}});
    for (int k = 0; k < 16; ++k)
        f.append({QStringLiteral("ds_%1").arg(k + 1), qint64(p.DS[k]), {}, {}});
    for (int k = 0; k < 4; ++k)
        f.append({QStringLiteral("sensor_type_%1").arg(k + 1), qint64(p.DsType[k]), {}, {}});
    f.append(num("sensor_count", p.DsCount));
    return f;
}

QString fieldText(const Field &f) {
    switch (f.value.typeId()) {
    case QMetaType::Double:
        return quorvel::formatFixed2(f.value.toDouble(), u'.');
    case QMetaType::Bool:
        return f.value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QString:
        return plainText(f.value.toString());
    default:
        return QString::number(f.value.toLongLong());
    }
}

QString plainText(const QString &text) {
    QString out;
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            out += QStringLiteral("\\x") +
                   QString::number(c.unicode(), 16).rightJustified(2, u'0').toUpper();
        else
            out += c;
    }
    return out;
}

QByteArray asText(const QList<Field> &fields) {
    QByteArray out;
    for (const Field &f : fields) {
        QString line = f.name + QStringLiteral(": ") + fieldText(f);
        if (!f.unit.isEmpty())
            line += u' ' + f.unit;
        if (!f.note.isEmpty())
            line += QStringLiteral(" (") + f.note + u')';
        out += line.toUtf8() + '\n';
    }
    return out;
}

QByteArray asJson(const QList<Field> &fields) {
    QJsonObject values, units;
    for (const Field &f : fields) {
        switch (f.value.typeId()) {
        case QMetaType::Double:
            values.insert(f.name, fieldText(f).toDouble());
            break;
        case QMetaType::Bool:
            values.insert(f.name, f.value.toBool());
            break;
        case QMetaType::QString:
            values.insert(f.name, f.value.toString());
            break;
        default:
            values.insert(f.name, f.value.toLongLong());
        }
        if (!f.unit.isEmpty())
            units.insert(f.name, f.unit);
    }
    QJsonObject root = values;
    root.insert(QStringLiteral("units"), units);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QByteArray csvCell(const QString &text) {
    QByteArray cell = text.toUtf8();
    if (cell.contains(',') || cell.contains('"') || cell.contains('\n') || cell.contains('\r')) {
        cell.replace("\"", "\"\"");
        cell = '"' + cell + '"';
    }
    return cell;
}

QByteArray asCsv(const QList<Field> &fields) {
    QByteArray out = "name,value,unit\n";
    for (const Field &f : fields)
        out += csvCell(f.name) + ',' + csvCell(fieldText(f)) + ',' + csvCell(f.unit) + '\n';
    return out;
}

} // namespace cli
