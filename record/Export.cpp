/*
 * Turns the system parameters of a record into export files: each system parameter is read in
 * register order and its texts are decoded, then all are written as UTF-8 CSV rows or as one JSON
 * object keyed by the profile keys.
 */
#include "record/Export.h"

#include "files/SafeFile.h"

#include "device/Params.h"
#include "link/Gbk.h"
#include "record/Csv.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

namespace record {

namespace {

struct Exported {
    const params::Param *param;
    QVariant value; // texts decoded; a switch as 0 or 1
};

// The system block, in register order, under the keys a profile uses.
QList<Exported> parameters(const TQuorvelPAR &par) {
    QList<Exported> out;
    for (const params::Param *p : params::ofBlock(params::Block::System)) {
        QVariant v = p->get(par);
        // Phone numbers and texts are held as GBK bytes and the SMS centre as Latin-1 bytes; every
        // other kind keeps the value get() returns.
        switch (p->kind) {
        case params::Kind::Phone:
        case params::Kind::Text:
            v = fromGbk(v.toByteArray());
            break;
        case params::Kind::SmsCentre:
            v = QString::fromLatin1(v.toByteArray());
            break;
        case params::Kind::Number:
        case params::Kind::ListIndex:
        case params::Kind::Switch:
        case params::Kind::Clock:
        case params::Kind::Reading:
            break;
        }
        out.append({p, v});
    }
    return out;
}
} // namespace

QByteArray systemParametersCsv(const TQuorvelPAR &par) {
    // The byte-order mark, encoded as UTF-8 with the rest, marks the file as UTF-8 for spreadsheet
    // programs.
    QString out = QStringLiteral("\uFEFF") + QCoreApplication::translate("Record", "参数") + u',' +
                  QCoreApplication::translate("Record", "名称") + u',' +
                  QCoreApplication::translate("Record", "值") + u',' +
                  QCoreApplication::translate("Record", "单位") + QStringLiteral("\r\n");
    for (const Exported &p : parameters(par)) {
        // A switch would turn into "true" or "false" through toString, so it is written as 1 or 0.
        const QString value = p.value.typeId() == QMetaType::Bool
                                  ? QString::number(p.value.toBool() ? 1 : 0)
                                  : p.value.toString();
        out += p.param->keyText() + u',' + csvField(params::label(*p.param)) + u',' +
               csvField(value) + u',' + csvField(p.param->unitText()) + QStringLiteral("\r\n");
    }
    return out.toUtf8();
}

QByteArray systemParametersJson(const TQuorvelPAR &par) {
    QJsonObject o;
    // QJsonObject keeps its keys sorted, so the JSON is in key order, not register order; a
    // repeated key keeps its last value.
    for (const Exported &p : parameters(par))
        o.insert(p.param->keyText(), QJsonValue::fromVariant(p.value));
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

QString writeWholeFile(const QString &path, const QByteArray &bytes) {
    return files::saveWhole(path, bytes);
}

} // namespace record
