/*
 * Turns a decoded parameter block into named fields and prints them as text lines, JSON or CSV.
 * fieldsOf walks the block's parameters, turns raw device bytes into strings and finds list item
 * text. fieldText is the one value formatter behind asText and asCsv, and asJson uses it for
 * doubles so they keep the same two decimals.
 */
#include "cli/Fields.h"

#include "device/Format.h"
#include "device/Params.h"
#include "link/Gbk.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace cli {

namespace {

// Builds one Field per parameter of the block, in params::ofBlock order; the note stays empty
// unless a list index names an item.
QList<Field> fieldsOf(params::Block block, const TQuorvelPAR &par) {
    QList<Field> out;
    for (const params::Param *p : params::ofBlock(block)) {
        const QVariant v = p->get(par);
        Field f{p->keyText(), v, p->unitText(), {}};
        switch (p->kind) {
        case params::Kind::Phone:
        case params::Kind::Text:
            // Phone numbers and free text come as GBK bytes; the SMS centre is read as Latin-1
            // instead.
            f.value = fromGbk(v.toByteArray());
            break;
        case params::Kind::SmsCentre:
            f.value = QString::fromLatin1(v.toByteArray());
            break;
        case params::Kind::ListIndex: {
            const qint64 i = v.toLongLong();
            // An out-of-range index, such as -1 or one past the last item, keeps its number but
            // gets no note.
            if (i >= 0 && i < p->items.size())
                f.note = listItemText(p->items[i]);
            break;
        }
        case params::Kind::Number:
        case params::Kind::Switch:
        case params::Kind::Clock:
        case params::Kind::Reading:
            break;
        }
        out.append(f);
    }
    return out;
}

} // namespace

QList<Field> systemFields(const TQuorvelPAR &p) {
    return fieldsOf(params::Block::System, p);
}

QList<Field> sensorFields(const TQuorvelPAR &p) {
    return fieldsOf(params::Block::Sensor, p);
}

QString listItemText(const QString &item) {
    // The window's layout holds the items, so their English is found in its context.
    return QCoreApplication::translate("TForm_Main", item.toUtf8().constData());
}

QString fieldText(const Field &f) {
    switch (f.value.typeId()) {
    case QMetaType::Double:
        return quorvel::formatFixed2(f.value.toDouble(), u'.');
    // Booleans print as the words true and false here, while asJson stores them as JSON booleans.
    case QMetaType::Bool:
        return f.value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QString:
        return plainText(f.value.toString());
    default:
        // Any other type prints as a signed decimal integer.
        return QString::number(f.value.toLongLong());
    }
}

QString plainText(const QString &text) {
    QString out;
    for (QChar c : text) {
        // Tab becomes \x09 and DEL becomes \x7F; characters from 0x80 up pass through unchanged.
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
            // Going through fieldText stores 3.14159 as 3.14, the same value the text and CSV
            // output show.
            values.insert(f.name, fieldText(f).toDouble());
            break;
        case QMetaType::Bool:
            values.insert(f.name, f.value.toBool());
            break;
        case QMetaType::QString:
            // Strings go in unescaped, because the JSON writer escapes control characters itself.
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
    // A quote inside a quoted cell is doubled, so a"b becomes "a""b".
    if (cell.contains(',') || cell.contains('"') || cell.contains('\n') || cell.contains('\r')) {
        cell.replace("\"", "\"\"");
        cell = '"' + cell + '"';
    }
    return cell;
}

QByteArray asCsv(const QList<Field> &fields) {
    // Notes are left out of the CSV; only name, value and unit are written.
    QByteArray out = "name,value,unit\n";
    for (const Field &f : fields)
        out += csvCell(f.name) + ',' + csvCell(fieldText(f)) + ',' + csvCell(f.unit) + '\n';
    return out;
}

} // namespace cli
