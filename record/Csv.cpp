#include "record/Csv.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace record {

namespace {
QString num(double v) {
    return QString::number(v, 'g', 10);
}
} // namespace

QString csvField(const QString &text) {
    const bool quote = text.contains(u',') || text.contains(u'"') || text.contains(u'\n') ||
                       text.contains(u'\r') ||
                       (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    if (!quote)
        return text;
    QString q = text;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

QString csvHeader(const QList<Column> &columns) {
    QStringList fields{csvField(QCoreApplication::translate("Record", "时间"))};
    for (const Column &c : columns)
        fields << csvField(c.unit.isEmpty() ? c.name
                                            : QStringLiteral("%1 (%2)").arg(c.name, c.unit));
    return fields.join(u',') + QStringLiteral("\r\n");
}

QString isoTime(const QDateTime &time) {
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QString csvRow(const QDateTime &time, const QStringList &values) {
    QStringList fields{isoTime(time)};
    for (const QString &v : values)
        fields << csvField(v);
    return fields.join(u',') + QStringLiteral("\r\n");
}

QList<Column> sensorColumns() {
    QList<Column> c = {
        {QCoreApplication::translate("Record", "蓄电池电压"), QStringLiteral("V")},
        {QCoreApplication::translate("Record", "太阳能电压"), QStringLiteral("V")},
        {QCoreApplication::translate("Record", "实时功耗"), QStringLiteral("mA")},
        {QCoreApplication::translate("Record", "充电电流"), QStringLiteral("mA")},
        {QCoreApplication::translate("Record", "主板温度"), QStringLiteral("℃")},
        {QCoreApplication::translate("Record", "记录号"), QString()},
        {QCoreApplication::translate("Record", "脉冲"), QString()},
    };
    for (int k = 1; k <= 3; ++k)
        c.append({QCoreApplication::translate("Record", "参考电压%1").arg(k), QString()});
    for (int k = 1; k <= 16; ++k)
        c.append({QCoreApplication::translate("Record", "通道%1").arg(k, 2, 10, QLatin1Char('0')), QString()});
    for (int k = 1; k <= 16; ++k)
        c.append({QCoreApplication::translate("Record", "%1#传感器").arg(k, 2, 10, QLatin1Char('0')), QString()});
    for (int k = 0; k < 4; ++k)
        c.append({QCoreApplication::translate("Record", "传感器类型(%1~%2)").arg(4 * k + 1).arg(4 * k + 4), QString()});
    c.append({QCoreApplication::translate("Record", "数字传感器数量"), QString()});
    return c;
}

QStringList sensorValues(const TQuorvelPAR &par) {
    // The record holds millivolts; the columns are in volts, as the status bar shows them.
    QStringList v = {
        num(par.BatVolt / 1000),   num(par.SolarVolt / 1000),      num(par.PowerCur),
        num(par.ChargeCur),        QString::number(par.BoardTemp), QString::number(par.RcdNum),
        QString::number(par.Puls), QString::number(par.VRef1),     QString::number(par.VRef2),
        QString::number(par.VRef3)};
    for (int a : par.ADC)
        v << QString::number(a);
    for (int d : par.DS)
        v << QString::number(d);
    for (int t : par.DsType)
        v << QString::number(t);
    v << QString::number(par.DsCount);
    return v;
}

QString freeFileName(const QString &wanted, const std::function<bool(const QString &)> &exists) {
    if (!exists(wanted))
        return wanted;
    const QFileInfo info(wanted);
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty() ? wanted : wanted.chopped(suffix.size() + 1);
    for (int n = 1;; ++n) {
        const QString candidate = suffix.isEmpty()
                                      ? QStringLiteral("%1-%2").arg(stem).arg(n)
                                      : QStringLiteral("%1-%2.%3").arg(stem).arg(n).arg(suffix);
        if (!exists(candidate))
            return candidate;
    }
}

} // namespace record
