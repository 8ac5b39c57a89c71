#pragma once

#include "device/Quorvel.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace cli {

// One decoded field as the command line shows it: a name, its value and its unit.
struct Field {
    QString name;
    QVariant value; // qint64, double (two decimals), bool or QString
    QString unit;
    QString note; // the list item's text, beside an index
};

QList<Field> systemFields(const TQuorvelPAR &par);
QList<Field> sensorFields(const TQuorvelPAR &par);

// An item of a list parameter as the window's list shows it, in the language shown now.
QString listItemText(const QString &item);

// Value as text: numbers in decimal, doubles with two decimals and a point.
QString fieldText(const Field &f);
// Device text is shown, never interpreted: control characters become \xNN.
QString plainText(const QString &text);

QByteArray asText(const QList<Field> &fields);
QByteArray asJson(const QList<Field> &fields);
QByteArray asCsv(const QList<Field> &fields); // name,value,unit rows under a header
QByteArray csvCell(const QString &text);

} // namespace cli
