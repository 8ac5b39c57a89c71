#include "record/Export.h"

#include "files/SafeFile.h"

#include "device/Format.h"
#include "link/Gbk.h"
#include "record/Csv.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

namespace record {

namespace {

struct Param {
    const char *key;
    QString label;
    QVariant value;
};

QList<Param> parameters(const TQuorvelPAR &p) {
    const auto text = [](const QByteArray &b) { return QVariant(fromGbk(b)); };
    return {
        {"EquAddr", QCoreApplication::translate("Record", "设备号"), p.EquAddr},
        {"EquId", QCoreApplication::translate("Record", "识别码"), p.EquId},
        {"Inte", QCoreApplication::translate("Record", "定时采发时间间隔（秒）"), p.Inte},
        {"DateTime", QCoreApplication::translate("Record", "设备时间"),
         quorvel::dateText(p.ClockYearMonth, p.ClockDayHour, p.ClockMinSec)},
        {"Time1", QCoreApplication::translate("Record", "TIME1（秒）"), p.Time1},
        {"Time2", QCoreApplication::translate("Record", "TIME2（秒）"), p.Time2},
        {"RM", QCoreApplication::translate("Record", "无线模块类型"), p.RM},
        {"DataPro", QCoreApplication::translate("Record", "发送数据协议类型"), p.DataPro},
        {"Company", QCoreApplication::translate("Record", "生产厂商"), text(p.Company)},
        {"HWVer", QCoreApplication::translate("Record", "硬件版本"), p.HWVer},
        {"SFVer", QCoreApplication::translate("Record", "固件程序"), p.SFVer},
        {"SETPH1", QCoreApplication::translate("Record", "远程超级号码1"), text(p.SETPH1)},
        {"SETPH2", QCoreApplication::translate("Record", "远程超级号码2"), text(p.SETPH2)},
        {"SETPH3", QCoreApplication::translate("Record", "远程超级号码3"), text(p.SETPH3)},
        {"SETPH4", QCoreApplication::translate("Record", "远程超级号码4"), text(p.SETPH4)},
        {"SmsType", QCoreApplication::translate("Record", "短信发送方式"), p.SmsType},
        {"SEVPH1", QCoreApplication::translate("Record", "GSM数据中心1"), text(p.SEVPH1)},
        {"SEVPH2", QCoreApplication::translate("Record", "GSM数据中心2"), text(p.SEVPH2)},
        {"SEVPH3", QCoreApplication::translate("Record", "GSM数据中心3"), text(p.SEVPH3)},
        {"SEVPH4", QCoreApplication::translate("Record", "GSM数据中心4"), text(p.SEVPH4)},
        {"NetStat", QCoreApplication::translate("Record", "网络注册状态"), p.NetStat},
        {"GprsStat", QCoreApplication::translate("Record", "GPRS注册状态"), p.GprsStat},
        {"Signal", QCoreApplication::translate("Record", "信号强度"), p.Signal},
        {"SMSC", QCoreApplication::translate("Record", "短信中心"), text(p.SMSC)},
        {"UseSMSC", QCoreApplication::translate("Record", "强制短信中心"), p.UseSMSC},
    };
}
} // namespace

QByteArray systemParametersCsv(const TQuorvelPAR &par) {
    QString out = QStringLiteral("\uFEFF") + QCoreApplication::translate("Record", "参数") + u',' + QCoreApplication::translate("Record", "名称") + u',' + QCoreApplication::translate("Record", "值") +
                  QStringLiteral("\r\n");
    for (const Param &p : parameters(par)) {
        const QString value = p.value.typeId() == QMetaType::Bool
                                  ? QString::number(p.value.toBool() ? 1 : 0)
                                  : p.value.toString();
        out += QString::fromLatin1(p.key) + u',' + csvField(p.label) + u',' + csvField(value) +
               QStringLiteral("\r\n");
    }
    return out.toUtf8();
}

QByteArray systemParametersJson(const TQuorvelPAR &par) {
    QJsonObject o;
    for (const Param &p : parameters(par))
        o.insert(QLatin1String(p.key), QJsonValue::fromVariant(p.value));
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

QString writeWholeFile(const QString &path, const QByteArray &bytes) {
    return files::saveWhole(path, bytes);
}

} // namespace record
