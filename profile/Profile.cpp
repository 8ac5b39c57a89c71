/*
 * Describes the logger's writable parameters as ParamDef entries, taken once from the params table
 * in write order. Profiles move between three forms: JSON text, a TQuorvelPAR parameter block, and
 * a list of write steps. parseProfile checks a file key by key and reports the line of the first
 * problem. writeProfile writes the layout it reads, and profileFromDevice fills a profile from a
 * block. diff compares a profile with a block, applyPlan turns the differences into register or
 * text steps, and writeStates maps progress counts back onto each difference. validate holds the
 * range rules that parsing, typed assignments and device reads share.
 */
#include "profile/Profile.h"

#include "app/StrToInt.h"
#include "device/Format.h"
#include "link/Gbk.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>

#include <cmath>

namespace profile {

namespace {

// Registers are 16-bit, and Number values are checked against this bound.
constexpr int kRegisterMax = 0xFFFF;
constexpr int kPhoneBytes = 2 * quorvel::kPhoneRegs;

// Text, Clock and Reading have no kind of their own here and are handled as Number.
Kind kindOf(params::Kind k) {
    switch (k) {
    case params::Kind::ListIndex:
        return Kind::ListIndex;
    case params::Kind::Switch:
        return Kind::Switch;
    case params::Kind::Phone:
        return Kind::Phone;
    case params::Kind::SmsCentre:
        return Kind::SmsCentre;
    case params::Kind::Number:
    case params::Kind::Text:
    case params::Kind::Clock:
    case params::Kind::Reading:
        break;
    }
    return Kind::Number;
}

// Built in write order. Profiles built by walking defs(), and the diffs and plans made from them,
// keep that order.
QList<ParamDef> makeDefs() {
    QList<ParamDef> defs;
    for (const params::Param *p : params::inWriteOrder())
        defs.append({p->key.constData(), kindOf(p->kind), p->reg, int(p->items.size()), p->block,
                     p->identity, p->unit, p});
    return defs;
}

// Built on the first call and kept for the whole run, so pointers to its ParamDefs held in
// entries, differences and steps stay valid.
const QList<ParamDef> &defs() {
    static const QList<ParamDef> d = makeDefs();
    return d;
}

// The SMS centre as the window shows it: "86" and eleven digits.
bool smsCentreGood(const QByteArray &digits) {
    // Exactly 86 followed by eleven digits, thirteen characters in all; a + or spaces make it
    // fail.
    static const QRegularExpression re(QStringLiteral("^86[0-9]{11}$"));
    return re.match(QString::fromLatin1(digits)).hasMatch();
}

// Serializes a one-element array and strips the brackets, leaving the text as a quoted, escaped
// JSON string.
QByteArray jsonString(const QString &text) {
    QByteArray a = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return a.mid(1, a.size() - 2);
}

// Line of the first `"key"` followed by a colon at or after from; the parser gives no
// positions for a value it accepted, so a refused value is found by its key.
qsizetype keyOffset(const QByteArray &json, const QString &key, qsizetype from) {
    // The key is regex-escaped and must appear as a whole quoted name before a colon.
    const QRegularExpression re(QStringLiteral("\"%1\"\\s*:").arg(QRegularExpression::escape(key)));
    const auto m = re.match(QString::fromUtf8(json), from);
    return m.hasMatch() ? m.capturedStart() : -1;
}

int lineAt(const QByteArray &json, qsizetype offset) {
    if (offset < 0)
        return 0;
    const QString text = QString::fromUtf8(json);
    return int(text.left(offset).count(u'\n')) + 1;
}

// For QJsonParseError offsets, which count bytes of the raw text rather than characters.
int byteOffsetLine(const QByteArray &json, qsizetype byteOffset) {
    return int(json.left(byteOffset).count('\n')) + 1;
}

struct DuplicateKey {
    QString key;
    int line;      // of the second occurrence
    int firstLine; // of the first
};

// The JSON reader keeps one of two equal keys in an object and says nothing, so the text
// itself is walked: json is known to parse, so only strings, braces and colons matter.
std::optional<DuplicateKey> findDuplicateKey(const QByteArray &json) {
    struct Object {
        QHash<QString, int> keys; // key -> line
    };
    // The top of this stack decides whether a string followed by a colon is a key; inside an array
    // it never is.
    QList<std::optional<Object>> open; // one per open brace or bracket; nullopt: an array
    int line = 1;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '\n') {
            ++line;
        } else if (c == '{') {
            open.append(Object{});
        } else if (c == '[') {
            open.append(std::nullopt);
        } else if (c == '}' || c == ']') {
            // The text is already known to parse, so this only keeps the stack from underflowing.
            if (!open.isEmpty())
                open.removeLast();
        } else if (c == '"') {
            const qsizetype start = i;
            // Skips to the closing quote, and a backslash skips the byte after it, so an escaped
            // quote does not end the string. Braces inside strings are passed over here and never
            // counted.
            for (++i; i < json.size() && json[i] != '"'; ++i)
                if (json[i] == '\\')
                    ++i;
            // Skips the whitespace JSON allows between a key and its colon.
            qsizetype next = i + 1;
            while (next < json.size() && QByteArrayView(" \t\r\n").contains(json[next]))
                ++next;
            const bool isKey = next < json.size() && json[next] == ':' && !open.isEmpty() &&
                               open.last().has_value();
            if (!isKey)
                continue;
            // Decoded as the reader decodes it: "\u0069nterval" is "interval".
            const QByteArray token = '[' + json.mid(start, i + 1 - start) + ']';
            const QString key = QJsonDocument::fromJson(token).array().at(0).toString();
            // Each object has its own key table, so the same key in sibling or nested objects is
            // not a duplicate.
            auto &keys = open.last()->keys;
            if (const auto seen = keys.constFind(key); seen != keys.constEnd())
                return DuplicateKey{key, line, *seen};
            keys.insert(key, line);
        }
    }
    return std::nullopt;
}

} // namespace

const QList<ParamDef> &paramDefs() {
    return defs();
}

// Exact, case-sensitive, linear match, with no trimming.
const ParamDef *findParam(QStringView name) {
    for (const ParamDef &d : defs())
        if (name == QLatin1StringView(d.name))
            return &d;
    return nullptr;
}

// Phone text is decoded from GBK bytes. SMS centre bytes are digits, read as Latin-1 because
// parsing stores them that way.
QString displayValue(const ParamDef &def, const Value &value) {
    switch (def.kind) {
    case Kind::Number:
    case Kind::ListIndex:
        return QString::number(value.number);
    case Kind::Switch:
        return value.number ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Phone:
        return fromGbk(value.text);
    case Kind::SmsCentre:
        return QString::fromLatin1(value.text);
    }
    return {};
}

// Returns the reason a value is refused, or nullopt when it is acceptable. The function is used by
// file parsing, typed assignments and values read from a device.
std::optional<QString> validate(const ParamDef &def, const Value &value) {
    switch (def.kind) {
    case Kind::Number:
        // Example: 70000 fails, 65535 passes, and any negative value fails.
        if (value.number < 0 || value.number > kRegisterMax)
            return QCoreApplication::translate("Profile", "%1 超出寄存器范围 0..65535")
                .arg(value.number);
        return std::nullopt;
    case Kind::ListIndex:
        // With limit 4, values 0..3 pass, and the message names 3 as the last item.
        if (value.number < 0 || value.number >= def.limit)
            return QCoreApplication::translate("Profile", "%1 不是列表中的一项（0..%2）")
                .arg(value.number)
                .arg(def.limit - 1);
        return std::nullopt;
    case Kind::Switch:
        if (value.number != 0 && value.number != 1)
            return QCoreApplication::translate("Profile", "开关只能是 0 或 1");
        return std::nullopt;
    case Kind::Phone: {
        // The logger's field holds 6 registers; a longer text would spill into the next field.
        if (value.text.size() > kPhoneBytes)
            return QCoreApplication::translate("Profile", "号码超过 %1 字节").arg(kPhoneBytes);
        // A CR would end the "$SETP=" command early; a zero byte would end the field.
        for (char c : value.text)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                return QCoreApplication::translate("Profile", "号码含有控制字符");
        // Kept as text in the file, so the bytes must survive the trip through GBK.
        if (toGbk(fromGbk(value.text)) != value.text)
            return QCoreApplication::translate("Profile", "号码不是有效的 GBK 文本");
        return std::nullopt;
    }
    case Kind::SmsCentre:
        if (!smsCentreGood(value.text))
            return QCoreApplication::translate("Profile", "短信中心号码应为 86 加 11 位数字");
        return std::nullopt;
    }
    return std::nullopt;
}

// Reads through the parameter's params::Param and fills only the field its kind uses. A switch is
// normalized to 0 or 1, so it compares with a parsed true or false.
Value deviceValue(const ParamDef &def, const TQuorvelPAR &p) {
    const QVariant v = def.param->get(p);
    Value out;
    switch (def.kind) {
    case Kind::Phone:
    case Kind::SmsCentre:
        out.text = v.toByteArray();
        break;
    case Kind::Switch:
        out.number = v.toBool() ? 1 : 0;
        break;
    case Kind::Number:
    case Kind::ListIndex:
        out.number = v.toLongLong();
        break;
    }
    return out;
}

// Splits at the first =, so a value may itself contain =. On failure it returns nullopt and, when
// reason is non-null, stores the message there.
std::optional<std::pair<const ParamDef *, Value>> parseAssignment(const QString &text,
                                                                  QString *reason) {
    const qsizetype eq = text.indexOf(u'=');
    const QString name = eq < 0 ? text : text.left(eq);
    const ParamDef *def = findParam(name);
    const auto refuse = [&](const QString &why) {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    if (eq < 0)
        return refuse(QCoreApplication::translate("Profile", "“%1”应写成 名称=值").arg(text));
    if (!def)
        return refuse(QCoreApplication::translate("Profile", "未知的参数“%1”").arg(name));
    const QString raw = text.mid(eq + 1);
    Value v;
    switch (def->kind) {
    case Kind::Number:
    case Kind::ListIndex:
        try {
            // A failed conversion arrives as EConvertError, and its text becomes the reason.
            v.number = StrToInt(raw);
        } catch (const EConvertError &e) {
            return refuse(QStringLiteral("%1: %2").arg(name, e.text()));
        }
        break;
    case Kind::Switch:
        // Only these six spellings are accepted, in exact case.
        if (raw == u"1" || raw == u"true" || raw == u"on")
            v.number = 1;
        else if (raw == u"0" || raw == u"false" || raw == u"off")
            v.number = 0;
        else
            return refuse(
                QCoreApplication::translate("Profile", "%1: 开关只能是 0 或 1").arg(name));
        break;
    case Kind::Phone:
        // Text GBK cannot encode does not survive the round trip, so it is refused.
        v.text = toGbk(raw);
        if (fromGbk(v.text) != raw)
            return refuse(
                QCoreApplication::translate("Profile", "%1: 号码不能用 GBK 表示").arg(name));
        break;
    case Kind::SmsCentre: {
        QString why;
        // normalizeSmsCentre reports failure by returning empty text and filling why.
        v.text = quorvel::normalizeSmsCentre(raw, &why).toLatin1();
        if (v.text.isEmpty())
            return refuse(QStringLiteral("%1: %2").arg(name, why));
        break;
    }
    }
    // The conversions above only check the form. Ranges and lengths are checked here by the same
    // rules used for files.
    if (const auto why = validate(*def, v))
        return refuse(QStringLiteral("%1: %2").arg(name, *why));
    return std::make_pair(def, v);
}

const Entry *Profile::find(QStringView name) const {
    for (const Entry &e : params)
        if (name == QLatin1StringView(e.def->name))
            return &e;
    return nullptr;
}

// Checks run in a fixed order and the first failure wins: JSON syntax, root object, duplicate
// keys, format, version, unknown top-level keys, comment, taken, logger, then parameters. error
// receives the line, 1 when no key locates it, together with the message.
std::optional<Profile> parseProfile(const QByteArray &json, ParseError *error) {
    const auto refuse = [&](int line, const QString &reason) {
        if (error)
            *error = {line, reason};
        return std::nullopt;
    };
    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &perr);
    // perr.offset counts bytes, hence byteOffsetLine.
    if (perr.error != QJsonParseError::NoError)
        return refuse(byteOffsetLine(json, perr.offset), perr.errorString());
    if (!doc.isObject())
        return refuse(1, QCoreApplication::translate("Profile", "文件不是 JSON 对象"));
    // Must follow the syntax check, because findDuplicateKey assumes well-formed text.
    if (const auto dup = findDuplicateKey(json))
        return refuse(dup->line,
                      QCoreApplication::translate("Profile", "键“%1”重复（第 %2 行已有）")
                          .arg(dup->key)
                          .arg(dup->firstLine));
    const QJsonObject root = doc.object();
    // from starts the search after a parent key's name, so keys inside logger or parameters are
    // looked for within that section rather than earlier in the text.
    const auto lineOf = [&](const QString &key, qsizetype from = 0) {
        const int line = lineAt(json, keyOffset(json, key, from));
        return line ? line : 1;
    };

    if (root.value(QStringLiteral("format")).toString() != QLatin1StringView(kFormatName))
        return refuse(
            root.contains(QStringLiteral("format")) ? lineOf(QStringLiteral("format")) : 1,
            QCoreApplication::translate("Profile", "不是参数配置文件（缺少 \"format\": \"%1\"）")
                .arg(kFormatName));
    const QJsonValue version = root.value(QStringLiteral("version"));
    // The version must be a JSON number equal to kFormatVersion. Any other value, a string for
    // example, is refused and shown in its JSON form through the one-element array with its
    // brackets cut off.
    if (!version.isDouble() || version.toDouble() != kFormatVersion)
        return refuse(
            root.contains(QStringLiteral("version")) ? lineOf(QStringLiteral("version")) : 1,
            QCoreApplication::translate("Profile", "不支持的版本 %1（本程序读取版本 %2）")
                .arg(version.isUndefined()
                         ? QCoreApplication::translate("Profile", "（无）")
                         : QString::fromUtf8(
                               QJsonDocument(QJsonArray{version}).toJson(QJsonDocument::Compact))
                               .mid(1)
                               .chopped(1))
                .arg(kFormatVersion));

    static const QStringList topKeys = {QStringLiteral("format"),     QStringLiteral("version"),
                                        QStringLiteral("taken"),      QStringLiteral("logger"),
                                        QStringLiteral("parameters"), QStringLiteral("comment")};
    // Any top-level key outside this set is refused rather than ignored.
    for (auto it = root.begin(); it != root.end(); ++it)
        if (!topKeys.contains(it.key()))
            return refuse(lineOf(it.key()),
                          QCoreApplication::translate("Profile", "未知的键“%1”").arg(it.key()));

    Profile p;
    if (root.contains(QStringLiteral("comment"))) {
        if (!root.value(QStringLiteral("comment")).isString())
            return refuse(lineOf(QStringLiteral("comment")),
                          QCoreApplication::translate("Profile", "\"comment\" 应为文本"));
        p.comment = root.value(QStringLiteral("comment")).toString();
    }
    if (root.contains(QStringLiteral("taken"))) {
        // A non-string value converts to empty text, which never parses, so it is refused as an
        // invalid date.
        p.taken =
            QDateTime::fromString(root.value(QStringLiteral("taken")).toString(), Qt::ISODate);
        if (!p.taken.isValid())
            return refuse(
                lineOf(QStringLiteral("taken")),
                QCoreApplication::translate(
                    "Profile", "\"taken\" 应为 ISO 8601 日期时间，例如 2024-03-15T09:45:30Z"));
    }
    if (root.contains(QStringLiteral("logger"))) {
        // Offset of the logger key; the fields inside are searched from here.
        const qsizetype from = keyOffset(json, QStringLiteral("logger"), 0);
        const QJsonValue lv = root.value(QStringLiteral("logger"));
        if (!lv.isObject())
            return refuse(lineOf(QStringLiteral("logger")),
                          QCoreApplication::translate("Profile", "\"logger\" 应为对象"));
        const QJsonObject lo = lv.toObject();
        for (auto it = lo.begin(); it != lo.end(); ++it) {
            const QString k = it.key();
            const QJsonValue v = it.value();
            // The four numeric fields share one check through a pointer to the optional each one
            // fills.
            std::optional<qint64> *num = k == u"device_number"      ? &p.source.deviceNumber
                                         : k == u"id_code"          ? &p.source.idCode
                                         : k == u"hardware_version" ? &p.source.hardware
                                         : k == u"firmware_version" ? &p.source.firmware
                                                                    : nullptr;
            if (num) {
                // Fractions fail the floor test, and magnitudes above 1e15 are refused, which
                // keeps the conversion to qint64 exact.
                if (!v.isDouble() || std::floor(v.toDouble()) != v.toDouble() ||
                    std::fabs(v.toDouble()) > 1e15)
                    return refuse(lineOf(k, from),
                                  QCoreApplication::translate("Profile", "“%1”应为整数").arg(k));
                *num = qint64(v.toDouble());
            } else if (k == u"company") {
                if (!v.isString())
                    return refuse(lineOf(k, from),
                                  QCoreApplication::translate("Profile", "“%1”应为文本").arg(k));
                p.source.company = v.toString();
            } else {
                return refuse(lineOf(k, from),
                              QCoreApplication::translate("Profile", "未知的键“%1”").arg(k));
            }
        }
    }

    // parameters is the one required section. An empty object passes and yields a profile with no
    // entries.
    const QJsonValue pv = root.value(QStringLiteral("parameters"));
    if (!pv.isObject())
        return refuse(
            root.contains(QStringLiteral("parameters")) ? lineOf(QStringLiteral("parameters")) : 1,
            QCoreApplication::translate("Profile", "缺少参数表 \"parameters\""));
    const QJsonObject params = pv.toObject();
    const qsizetype from = keyOffset(json, QStringLiteral("parameters"), 0);
    // All names are checked before any value, so an unknown name is reported even when a known one
    // is also wrong.
    for (auto it = params.begin(); it != params.end(); ++it)
        if (!findParam(it.key()))
            return refuse(lineOf(it.key(), from),
                          QCoreApplication::translate("Profile", "未知的参数“%1”").arg(it.key()));
    // Walking defs() rather than the object stores entries in write order. A value error is
    // therefore reported for the first bad parameter in write order, not in file order.
    for (const ParamDef &def : defs()) {
        const QString name = QString::fromLatin1(def.name);
        if (!params.contains(name))
            continue;
        const QJsonValue v = params.value(name);
        const int line = lineOf(name, from);
        Value value;
        switch (def.kind) {
        case Kind::Number:
        case Kind::ListIndex: {
            const double d = v.toDouble();
            if (!v.isDouble() || std::floor(d) != d || std::fabs(d) > 1e15)
                return refuse(line,
                              QCoreApplication::translate("Profile", "%1: 应为整数").arg(name));
            value.number = qint64(d);
            break;
        }
        case Kind::Switch:
            // Must be a JSON boolean here, unlike parseAssignment, which also takes 1/0 and
            // on/off.
            if (!v.isBool())
                return refuse(
                    line,
                    QCoreApplication::translate("Profile", "%1: 应为 true 或 false").arg(name));
            value.number = v.toBool() ? 1 : 0;
            break;
        case Kind::Phone: {
            if (!v.isString())
                return refuse(
                    line, QCoreApplication::translate("Profile", "%1: 号码应写成文本").arg(name));
            const QString text = v.toString();
            // Kept as GBK bytes; a round trip that changes the text means a character GBK cannot
            // hold.
            value.text = toGbk(text);
            if (fromGbk(value.text) != text)
                return refuse(
                    line,
                    QCoreApplication::translate("Profile", "%1: 号码不能用 GBK 表示").arg(name));
            break;
        }
        case Kind::SmsCentre: {
            if (!v.isString())
                return refuse(
                    line,
                    QCoreApplication::translate("Profile", "%1: 短信中心号码应写成文本").arg(name));
            QString why;
            value.text = quorvel::normalizeSmsCentre(v.toString(), &why).toLatin1();
            if (value.text.isEmpty())
                return refuse(line, QStringLiteral("%1: %2").arg(name, why));
            break;
        }
        }
        // After the type checks, validate applies the shared range rules, and the refusal carries
        // this parameter's line.
        if (const auto why = validate(def, value))
            return refuse(line, QStringLiteral("%1: %2").arg(name, *why));
        p.params.append({&def, value});
    }
    return p;
}

// Writes a fixed layout with a two-space indent. format and version are always written; comment,
// taken and logger only when set; then the parameters in the profile's order.
QByteArray writeProfile(const Profile &p) {
    QByteArray out;
    out += "{\n";
    out += "  \"format\": \"" + QByteArray(kFormatName) + "\",\n";
    // p.version is written as stored, while parseProfile accepts only kFormatVersion.
    out += "  \"version\": " + QByteArray::number(p.version) + ",\n";
    if (!p.comment.isEmpty())
        out += "  \"comment\": " + jsonString(p.comment) + ",\n";
    if (p.taken.isValid())
        out += "  \"taken\": " + jsonString(p.taken.toString(Qt::ISODate)) + ",\n";
    QList<QByteArray> logger;
    // Each set field becomes one line. Joining the lines with commas leaves none after the last,
    // as JSON requires.
    const auto num = [&](const char *key, const std::optional<qint64> &v) {
        if (v)
            logger.append("    \"" + QByteArray(key) + "\": " + QByteArray::number(*v));
    };
    num("device_number", p.source.deviceNumber);
    num("id_code", p.source.idCode);
    if (!p.source.company.isEmpty())
        logger.append("    \"company\": " + jsonString(p.source.company));
    num("hardware_version", p.source.hardware);
    num("firmware_version", p.source.firmware);
    if (!logger.isEmpty())
        out += "  \"logger\": {\n" + logger.join(",\n") + "\n  },\n";
    out += "  \"parameters\": {";
    QList<QByteArray> lines;
    for (const Entry &e : p.params) {
        QByteArray value;
        switch (e.def->kind) {
        case Kind::Number:
        case Kind::ListIndex:
            value = QByteArray::number(e.value.number);
            break;
        case Kind::Switch:
            value = e.value.number ? "true" : "false";
            break;
        case Kind::Phone:
        case Kind::SmsCentre:
            // Phone and SMS centre values are written as decoded text, which parseProfile turns
            // back into GBK or Latin-1 bytes.
            value = jsonString(displayValue(*e.def, e.value));
            break;
        }
        lines.append("    \"" + QByteArray(e.def->name) + "\": " + value);
    }
    // An empty table is written as {} on one line.
    if (!lines.isEmpty())
        out += "\n" + lines.join(",\n") + "\n  ";
    out += "}\n}\n";
    return out;
}

// Copies the block's identity details into source, then takes each parameter's current value.
// Identity parameters and the sensor block are left out unless asked for. A value that fails
// validate is skipped and, when skipped is non-null, listed with its reason instead of ending the
// profile.
Profile profileFromDevice(const TQuorvelPAR &par, bool withIdentity, bool withSensors,
                          const QDateTime &taken, QStringList *skipped) {
    Profile p;
    p.taken = taken;
    p.source.deviceNumber = par.EquAddr;
    p.source.idCode = par.EquId;
    p.source.company = fromGbk(par.Company);
    p.source.hardware = par.HWVer;
    p.source.firmware = par.SFVer;
    for (const ParamDef &def : defs()) {
        if ((def.identity && !withIdentity) || (def.block == Block::Sensor && !withSensors))
            continue;
        const Value v = deviceValue(def, par);
        if (const auto why = validate(def, v)) {
            if (skipped)
                skipped->append(QStringLiteral("%1: %2").arg(QLatin1StringView(def.name), *why));
            continue;
        }
        p.params.append({&def, v});
    }
    return p;
}

// Lists each profile entry whose value differs from the block, with the current value before the
// wanted one. Sensor entries are passed over unless withSensors, even when the profile holds them.
QList<Difference> diff(const Profile &profile, const TQuorvelPAR &par, bool withSensors) {
    QList<Difference> out;
    for (const Entry &e : profile.params) {
        if (e.def->block == Block::Sensor && !withSensors)
            continue;
        const Value current = deviceValue(*e.def, par);
        if (!(current == e.value))
            out.append({e.def, current, e.value});
    }
    return out;
}

// Each difference becomes steps in the same order. Numbers, list indexes and switches become one
// register write, and a phone becomes one text write. The SMS centre becomes three register writes
// at reg, reg+1 and reg+2, as packSmsCentre lays them out. Several steps can share one def, which
// writeStates relies on.
QList<Step> applyPlan(const QList<Difference> &differences) {
    QList<Step> steps;
    for (const Difference &d : differences) {
        switch (d.def->kind) {
        case Kind::Number:
        case Kind::ListIndex:
        case Kind::Switch:
            steps.append({Step::Kind::Register, d.def->reg, int(d.wanted.number), {}, d.def});
            break;
        case Kind::Phone:
            steps.append({Step::Kind::Text, d.def->reg, 0, d.wanted.text, d.def});
            break;
        case Kind::SmsCentre: {
            const auto regs = quorvel::packSmsCentre(QString::fromLatin1(d.wanted.text));
            for (int k = 0; k < 3; ++k)
                steps.append({Step::Kind::Register, d.def->reg + k, regs[k], {}, d.def});
            break;
        }
        }
    }
    return steps;
}

// sent and confirmed count steps from the front. Example: an SMS centre at steps 2..4 with sent 3
// and confirmed 2 is NotConfirmed. With confirmed 5 it is Confirmed, and with sent 2 it is
// NotSent.
QList<WriteState> writeStates(const QList<Difference> &differences, const QList<Step> &steps,
                              int sent, int confirmed) {
    QList<WriteState> states;
    for (const Difference &d : differences) {
        bool any = false;
        // Starts true, so a difference that has no steps counts as Confirmed.
        bool proven = true;
        for (int k = 0; k < steps.size(); ++k) {
            if (steps[k].def != d.def)
                continue;
            any = any || k < sent;
            proven = proven && k < confirmed;
        }
        states.append(proven ? WriteState::Confirmed
                      : any  ? WriteState::NotConfirmed
                             : WriteState::NotSent);
    }
    return states;
}

} // namespace profile
