#pragma once

#include "device/Quorvel.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace record {

struct Column {
    QString name;
    QString unit; // empty: none
};

// One CSV field: quoted, with inner quotes doubled, when it holds a comma, a quote, a line
// break or leading/trailing blanks; as it is otherwise.
QString csvField(const QString &text);
// "时间,蓄电池电压 (V),...": the time column first, then each column with its unit.
QString csvHeader(const QList<Column> &columns);
// ISO 8601 with milliseconds and the offset from UTC ("Z" for UTC).
QString isoTime(const QDateTime &time);
// One row, ended by CR LF as CSV wants.
QString csvRow(const QDateTime &time, const QStringList &values);

// The columns of a sensor reading and their values from the sensor fields of the record: a
// reading with the two decimals the window shows, a whole number as the logger gives it.
QList<Column> sensorColumns();
QStringList sensorValues(const TQuorvelPAR &par);

// wanted if it does not exist, else "name-1.ext", "name-2.ext", ...: never an existing file.
QString freeFileName(const QString &wanted, const std::function<bool(const QString &)> &exists);

} // namespace record
