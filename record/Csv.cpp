/*
 * Formats CSV text for sensor recordings: quoted fields, a header with units, ISO timestamps and
 * rows ended by CR LF. The sensor columns and their values are taken in the same parameter order,
 * so each value lands under its column. It also finds a file name not yet taken.
 */
#include "record/Csv.h"

#include "device/Format.h"
#include "device/Params.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace record {

namespace {
// A reading as the window's status bar shows it (two decimals, rounded as it rounds), without
// the status bar's padding to two integer digits: "3.30", not "03.30".
QString reading(double v) {
    QString text = quorvel::formatFixed2(v, u'.');
    // digits skips a leading minus: "03.30" has its point at 2, more than one integer digit and a
    // leading zero, so it becomes "3.30"; "-03.30" becomes "-3.30"; "0.50" keeps its zero.
    const qsizetype digits = text.startsWith(u'-') ? 1 : 0;
    if (text.indexOf(u'.') - digits > 1 && text[digits] == u'0')
        text.remove(digits, 1);
    return text;
}
} // namespace

QString csvField(const QString &text) {
    // A field a"b is written as "a""b", with quotes around it; an empty field stays empty.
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
    // The same instant, re-expressed at a fixed offset equal to its own, so the text carries that
    // offset.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QString csvRow(const QDateTime &time, const QStringList &values) {
    QStringList fields{isoTime(time)};
    for (const QString &v : values)
        fields << csvField(v);
    return fields.join(u',') + QStringLiteral("\r\n");
}

QList<Column> sensorColumns() {
    QList<Column> c;
    for (const params::Param *p : params::ofBlock(params::Block::Sensor))
        c.append({params::label(*p), p->unitText()});
    return c;
}

QStringList sensorValues(const TQuorvelPAR &par) {
    QStringList v;
    for (const params::Param *p : params::ofBlock(params::Block::Sensor)) {
        const QVariant value = p->get(par);
        // Whole numbers (counts, registers) are written as the logger gives them.
        v << (p->kind == params::Kind::Reading ? reading(value.toDouble())
                                               : QString::number(value.toLongLong()));
    }
    return v;
}

QString freeFileName(const QString &wanted, const std::function<bool(const QString &)> &exists) {
    if (!exists(wanted))
        return wanted;
    const QFileInfo info(wanted);
    const QString suffix = info.suffix();
    // QFileInfo takes only the last suffix: "log.csv" gives the stem "log" and tries "log-1.csv",
    // "log-2.csv" and on; "a.tar.gz" tries "a.tar-1.gz"; a name without a suffix tries "name-1".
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
