/*
 * Builds, once, the table that describes each logger parameter: its key, label, unit, block, kind,
 * first register and register count, and a getter from TQuorvelPAR, plus a write order, command,
 * list items and trend slot where they apply. makeTable() fills Row builders and moves their Param
 * out. all() keeps the result in a function-local static, so the pointers that find(), ofBlock(),
 * inWriteOrder() and trendSeries() return point into that table and remain valid for the program's
 * life. ofBlock() keeps the table's own order; the two sorted lists reorder it by write order or
 * trend slot.
 */
#include "device/Params.h"

#include "device/Format.h"

#include <QCoreApplication>
#include <algorithm>

namespace params {

namespace {

using Get = std::function<QVariant(const TQuorvelPAR &)>;

// One row of the table; the fields a row rarely needs are set by the helpers below.
struct Row {
    Param p;
    // A row starts with no label arguments, no items, no command, write order 0 and trend slot -1,
    // which trendSeries() skips.
    Row(const char *key, const char *label, const char *unit, Block block, Kind kind, int reg,
        int regCount, Get get)
        : p{key,     label, {}, unit,  block, kind,  reg,           regCount,
            nullptr, {},    0,  false, -1,    false, std::move(get)} {}
    // Each helper returns the row itself, so a table entry can chain them.
    Row &args(QStringList a) {
        p.labelArgs = std::move(a);
        return *this;
    }
    Row &items(QStringList i) {
        p.items = std::move(i);
        return *this;
    }
    // The command is set only for the phone rows ("$SETP="); every other row keeps nullptr.
    Row &written(int order, const char *command = nullptr) {
        p.writeOrder = order;
        p.command = command;
        return *this;
    }
    Row &identity() {
        p.identity = true;
        return *this;
    }
    // The slot fixes where the series sits in trendSeries().
    Row &trend(int slot, bool shown) {
        p.trendSlot = slot;
        p.trendShown = shown;
        return *this;
    }
};

// Pads to two digits: 7 gives "07".
QString twoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QList<Param> makeTable() {
    constexpr auto S = Block::System;
    constexpr auto D = Block::Sensor;
    // Trend slots: 0..4 for the readings, 5..20 for the sixteen channels (5 + k), 21..36 for the
    // digital sensors (21 + k) and 37 for the pulse count.
    constexpr int kTrendFirstAdc = 5;
    constexpr int kTrendFirstDs = 21;
    constexpr int kTrendPulse = 37;
    // Kept in the window's order of the items (the write sends the index).
    const QStringList moduleTypes = {QStringLiteral("本地存储"), QStringLiteral("GSM"),
                                     QStringLiteral("GPRS"), QStringLiteral("RF"),
                                     QStringLiteral("GPRS&GSM")};
    const QStringList dataProtocols = {QStringLiteral("0.0(旧)"), QStringLiteral("1.0(新)")};
    const QStringList smsModes = {QStringLiteral("PDU"), QStringLiteral("TEXT")};
    // Widening to qint64 gives every numeric getter the same QVariant type.
    const auto n = [](qint64 v) { return QVariant(v); };

    QList<Row> rows = {
        Row("device_number", QT_TRANSLATE_NOOP("Params", "设备号"), "", S, Kind::Number, 0, 1,
            [=](const TQuorvelPAR &p) { return n(p.EquAddr); })
            .written(23)
            .identity(),
        Row("id_code", QT_TRANSLATE_NOOP("Params", "识别码"), "", S, Kind::Number, 1, 1,
            [=](const TQuorvelPAR &p) { return n(p.EquId); })
            .written(22)
            .identity(),
        Row("interval", QT_TRANSLATE_NOOP("Params", "定时采发时间间隔"), "s", S, Kind::Number, 7, 1,
            [=](const TQuorvelPAR &p) { return n(p.Inte); })
            .written(1),
        Row("clock", QT_TRANSLATE_NOOP("Params", "设备时间"), "", S, Kind::Clock, 8, 3,
            [](const TQuorvelPAR &p) {
                // The clock spans registers 8..10 and is read as text, not as a number.
                return QVariant(quorvel::dateText(p.ClockYearMonth, p.ClockDayHour, p.ClockMinSec));
            }),
        Row("time1", QT_TRANSLATE_NOOP("Params", "TIME1"), "s", S, Kind::Number, 11, 1,
            [=](const TQuorvelPAR &p) { return n(p.Time1); })
            .written(2),
        Row("time2", QT_TRANSLATE_NOOP("Params", "TIME2"), "s", S, Kind::Number, 12, 1,
            [=](const TQuorvelPAR &p) { return n(p.Time2); })
            .written(3),
        Row("module_type", QT_TRANSLATE_NOOP("Params", "无线模块类型"), "", S, Kind::ListIndex, 14,
            1, [=](const TQuorvelPAR &p) { return n(p.RM); })
            .items(moduleTypes)
            .written(21),
        Row("data_protocol", QT_TRANSLATE_NOOP("Params", "发送数据协议类型"), "", S,
            Kind::ListIndex, 15, 1, [=](const TQuorvelPAR &p) { return n(p.DataPro); })
            .items(dataProtocols)
            .written(4),
        Row("company", QT_TRANSLATE_NOOP("Params", "生产厂商"), "", S, Kind::Text,
            quorvel::kRegCompany, quorvel::kCompanyRegs,
            [](const TQuorvelPAR &p) { return QVariant(p.Company); }),
        Row("hardware_version", QT_TRANSLATE_NOOP("Params", "硬件版本"), "", S, Kind::Number, 27, 1,
            [=](const TQuorvelPAR &p) { return n(p.HWVer); }),
        Row("firmware_version", QT_TRANSLATE_NOOP("Params", "固件程序"), "", S, Kind::Number, 28, 1,
            [=](const TQuorvelPAR &p) { return n(p.SFVer); }),
    };
    // Each lambda captures its own member pointer by value, so row k reads field k.
    const QByteArray TQuorvelPAR::*const setph[4] = {&TQuorvelPAR::SETPH1, &TQuorvelPAR::SETPH2,
                                                     &TQuorvelPAR::SETPH3, &TQuorvelPAR::SETPH4};
    const QByteArray TQuorvelPAR::*const sevph[4] = {&TQuorvelPAR::SEVPH1, &TQuorvelPAR::SEVPH2,
                                                     &TQuorvelPAR::SEVPH3, &TQuorvelPAR::SEVPH4};
    // The super numbers get write orders 10..13 and the data centres 6..9, so the data centres go
    // out first even though they come later in the table.
    for (int k = 0; k < 4; ++k)
        rows.append(Row(QByteArray("super_number_") + QByteArray::number(k + 1),
                        QT_TRANSLATE_NOOP("Params", "远程超级号码%1"), "", S, Kind::Phone,
                        quorvel::kRegSETPH[k], quorvel::kPhoneRegs,
                        [f = setph[k]](const TQuorvelPAR &p) { return QVariant(p.*f); })
                        .args({QString::number(k + 1)})
                        .written(10 + k, "$SETP="));
    rows.append(Row("sms_mode", QT_TRANSLATE_NOOP("Params", "短信发送方式"), "", S, Kind::ListIndex,
                    66, 1, [=](const TQuorvelPAR &p) { return n(p.SmsType); })
                    .items(smsModes)
                    .written(5));
    for (int k = 0; k < 4; ++k)
        rows.append(Row(QByteArray("data_centre_") + QByteArray::number(k + 1),
                        QT_TRANSLATE_NOOP("Params", "GSM数据中心%1"), "", S, Kind::Phone,
                        quorvel::kRegSEVPH[k], quorvel::kPhoneRegs,
                        [f = sevph[k]](const TQuorvelPAR &p) { return QVariant(p.*f); })
                        .args({QString::number(k + 1)})
                        .written(6 + k, "$SETP="));
    rows += QList<Row>{
        Row("network_status", QT_TRANSLATE_NOOP("Params", "网络注册状态"), "", S, Kind::Number, 96,
            1, [=](const TQuorvelPAR &p) { return n(p.NetStat); }),
        Row("gprs_status", QT_TRANSLATE_NOOP("Params", "GPRS注册状态"), "", S, Kind::Number, 97, 1,
            [=](const TQuorvelPAR &p) { return n(p.GprsStat); }),
        Row("signal", QT_TRANSLATE_NOOP("Params", "信号强度"), "", S, Kind::Number, 98, 1,
            [=](const TQuorvelPAR &p) { return n(p.Signal); }),
        Row("sms_centre", QT_TRANSLATE_NOOP("Params", "短信中心"), "", S, Kind::SmsCentre, 104, 3,
            [](const TQuorvelPAR &p) { return QVariant(p.SMSC); })
            .written(14),
        Row("sms_centre_forced", QT_TRANSLATE_NOOP("Params", "强制短信中心"), "", S, Kind::Switch,
            107, 1, [](const TQuorvelPAR &p) { return QVariant(p.UseSMSC); })
            .written(15),

        // The record holds millivolts; the voltages are in volts, as the status bar shows them.
        Row("battery_voltage", QT_TRANSLATE_NOOP("Params", "蓄电池电压"), "V", D, Kind::Reading,
            108, 1, [](const TQuorvelPAR &p) { return QVariant(p.BatVolt / 1000); })
            .trend(0, true),
        Row("solar_voltage", QT_TRANSLATE_NOOP("Params", "太阳能电压"), "V", D, Kind::Reading, 109,
            1, [](const TQuorvelPAR &p) { return QVariant(p.SolarVolt / 1000); })
            .trend(1, true),
        Row("power_current", QT_TRANSLATE_NOOP("Params", "实时功耗"), "mA", D, Kind::Reading, 110,
            1, [](const TQuorvelPAR &p) { return QVariant(p.PowerCur); })
            .trend(2, true),
        Row("charge_current", QT_TRANSLATE_NOOP("Params", "充电电流"), "mA", D, Kind::Reading, 111,
            1, [](const TQuorvelPAR &p) { return QVariant(p.ChargeCur); })
            .trend(3, true),
        Row("board_temperature", QT_TRANSLATE_NOOP("Params", "主板温度"), "℃", D, Kind::Number, 112,
            1, [=](const TQuorvelPAR &p) { return n(p.BoardTemp); })
            .trend(4, true),
        Row("record_number", QT_TRANSLATE_NOOP("Params", "记录号"), "", D, Kind::Number, 117, 2,
            [=](const TQuorvelPAR &p) { return n(p.RcdNum); }),
        Row("pulse_count", QT_TRANSLATE_NOOP("Params", "脉冲"), "", D, Kind::Number, 119, 2,
            [=](const TQuorvelPAR &p) { return n(p.Puls); })
            .trend(kTrendPulse, false),
    };
    const std::int32_t TQuorvelPAR::*const vref[3] = {&TQuorvelPAR::VRef1, &TQuorvelPAR::VRef2,
                                                      &TQuorvelPAR::VRef3};
    // The qint64 cast gives the same variant type as n().
    for (int k = 0; k < 3; ++k)
        rows.append(Row(QByteArray("vref_") + QByteArray::number(k + 1),
                        QT_TRANSLATE_NOOP("Params", "参考电压%1"), "", D, Kind::Number, 121 + k, 1,
                        [f = vref[k]](const TQuorvelPAR &p) { return QVariant(qint64(p.*f)); })
                        .args({QString::number(k + 1)}));
    // Channel k sits in register 127 + k (127..142) and trend slot 5 + k, labelled "01".."16".
    for (int k = 0; k < 16; ++k)
        rows.append(Row(QByteArray("adc_") + QByteArray::number(k + 1),
                        QT_TRANSLATE_NOOP("Params", "通道%1"), "", D, Kind::Number, 127 + k, 1,
                        [k](const TQuorvelPAR &p) { return QVariant(qint64(p.ADC[k])); })
                        .args({twoDigits(k + 1)})
                        .trend(kTrendFirstAdc + k, false));
    // Digital sensor k sits in register 143 + k (143..158) and trend slot 21 + k.
    for (int k = 0; k < 16; ++k)
        rows.append(Row(QByteArray("ds_") + QByteArray::number(k + 1),
                        QT_TRANSLATE_NOOP("Params", "%1#传感器"), "", D, Kind::Number, 143 + k, 1,
                        [k](const TQuorvelPAR &p) { return QVariant(qint64(p.DS[k])); })
                        .args({twoDigits(k + 1)})
                        .trend(kTrendFirstDs + k, false));
    // Each type register describes four digital sensors.
    for (int k = 0; k < 4; ++k)
        rows.append(Row(QByteArray("sensor_type_") + QByteArray::number(k + 1),
                        QT_TRANSLATE_NOOP("Params", "传感器类型(%1~%2)"), "", D, Kind::Number,
                        159 + k, 1,
                        [k](const TQuorvelPAR &p) { return QVariant(qint64(p.DsType[k])); })
                        .args({QString::number(4 * k + 1), QString::number(4 * k + 4)})
                        .written(16 + k));
    // Written last among the sensor rows, with order 20.
    rows.append(Row("sensor_count", QT_TRANSLATE_NOOP("Params", "数字传感器数量"), "", D,
                    Kind::Number, 164, 1, [=](const TQuorvelPAR &p) { return n(p.DsCount); })
                    .written(20));

    QList<Param> table;
    // The builders are emptied by the move; only the Params are kept.
    for (Row &r : rows)
        table.append(std::move(r.p));
    return table;
}

} // namespace

const QList<Param> &all() {
    // Built on the first call only; later calls return the same table.
    static const QList<Param> table = makeTable();
    return table;
}

// A linear search on the Latin-1 key; an unknown key gives nullptr.
const Param *find(QStringView key) {
    for (const Param &p : all())
        if (key == QLatin1StringView(p.key))
            return &p;
    return nullptr;
}

QList<const Param *> ofBlock(Block block) {
    QList<const Param *> out;
    for (const Param &p : all())
        if (p.block == block)
            out.append(&p);
    return out;
}

// Rows sorted by write order: among the ordered rows, interval (1) goes first and device_number
// (23) last.
QList<const Param *> inWriteOrder() {
    QList<const Param *> out;
    for (const Param &p : all())
        if (p.writable())
            out.append(&p);
    std::sort(out.begin(), out.end(),
              [](const Param *a, const Param *b) { return a->writeOrder < b->writeOrder; });
    return out;
}

// Sorted by slot: battery voltage (0) first, pulse count (37) last.
QList<const Param *> trendSeries() {
    QList<const Param *> out;
    for (const Param &p : all())
        if (p.trendSlot >= 0)
            out.append(&p);
    std::sort(out.begin(), out.end(),
              [](const Param *a, const Param *b) { return a->trendSlot < b->trendSlot; });
    return out;
}

QString label(const Param &param) {
    QString text = QCoreApplication::translate(kLabelContext, param.label);
    // Each argument fills the next placeholder: "通道%1" with "03" gives "通道03", and the sensor-type
    // label takes "5" then "8".
    for (const QString &a : param.labelArgs)
        text = text.arg(a);
    return text;
}

QString itemText(const Param &param, qint64 index) {
    // An index outside the list is shown as the number itself: index 7 for a five-item list gives
    // "7".
    if (index < 0 || index >= param.items.size())
        return QString::number(index);
    // The items are the window's own list items, translated with its layout.
    return QCoreApplication::translate("TForm_Main", param.items[index].toUtf8().constData());
}

} // namespace params
