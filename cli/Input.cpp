/*
 * Checks what the command line is given before anything goes to a logger. A mistyped name is
 * matched against known names by edit distance, and the closest ones come back as suggestions. A
 * clock text is checked for shape first and then for being a real date and time. A profile that
 * fails to parse as JSON is placed by line and column at the word where the parser stopped, with a
 * reason per parser error. The help text lists each writable parameter in columns built from the
 * profile definitions.
 */
#include "cli/Input.h"

#include "cli/Fields.h"
#include "device/Params.h"
#include "profile/Profile.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QList>
#include <QRegularExpression>

#include <algorithm>

namespace cli {

namespace {

// The bytes that end a word in JSON text: whitespace and the structural signs, so a quoted
// string's quote stays part of its word.
bool delimiter(char c) {
    return QByteArrayView(" \t\r\n,:[]{}").contains(c);
}

// The word of the text around offset: what a person sees where the reader stopped.
std::pair<qsizetype, QByteArray> wordAt(const QByteArray &text, qsizetype offset) {
    // Starts one byte before the parser's offset, and moves to the offset itself when that byte is
    // a delimiter; when neither is inside a word, the result is the clamped offset with an empty
    // word.
    qsizetype at = std::clamp<qsizetype>(offset - 1, 0, text.size());
    if (at < text.size() && delimiter(text[at]))
        at = std::min(offset, text.size());
    if (at >= text.size() || delimiter(text[at]))
        return {std::min(offset, text.size()), {}};
    qsizetype from = at;
    while (from > 0 && !delimiter(text[from - 1]))
        --from;
    qsizetype to = at;
    // Stops after 24 bytes, so a long run of text does not flood the message.
    while (to < text.size() && !delimiter(text[to]) && to - from < 24)
        ++to;
    return {from, text.mid(from, to - from)};
}

// The accepted values of one writable kind, for the help table; a list shows each index with its
// item text, up to limit - 1.
QString valuesText(const profile::ParamDef &def) {
    switch (def.kind) {
    case profile::Kind::Number:
        return QStringLiteral("0..65535");
    case profile::Kind::ListIndex: {
        QStringList items;
        for (qsizetype i = 0; i < def.param->items.size(); ++i)
            items << QString::number(i) + u' ' + listItemText(def.param->items[i]);
        return QStringLiteral("0..%1 (%2)")
            .arg(def.limit - 1)
            .arg(items.join(QStringLiteral(", ")));
    }
    case profile::Kind::Switch:
        return QStringLiteral("true|false");
    case profile::Kind::Phone:
        // Two bytes per register: a phone field of 8 registers takes 16 bytes.
        return QCoreApplication::translate("quorvel-cli", "文本，最多 %1 个 GBK 字节")
            .arg(2 * def.param->regCount);
    case profile::Kind::SmsCentre:
        return QCoreApplication::translate("quorvel-cli", "86 加 11 位数字");
    }
    return {};
}

// Pads to width columns of a terminal, where a Chinese character or full-width sign takes two.
QString padded(const QString &text, int width) {
    // Counts the listed CJK and full-width ranges as two columns: a two-character Chinese label
    // takes 4 columns, so padding to 26 adds 22 spaces; text already wider gets none.
    int columns = 0;
    for (const char32_t c : text.toUcs4())
        columns += (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xF900 && c <= 0xFAFF) ||
                           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6)
                       ? 2
                       : 1;
    return text + QString(std::max(0, width - columns), u' ');
}

} // namespace

// Works on a lower-cased copy of the typed text against each name as given, so names are matched
// only in the case they have.
int editDistance(QStringView a, QStringView b) {
    // Optimal string alignment: three rows of the table are enough.
    QList<int> before(b.size() + 1), previous(b.size() + 1), row(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + cost});
            // The swap case reads row i-2 kept in before: "ab" against "ba" costs 1, not the 2
            // that two replacements would.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        // Rotates the three rows without copying; after the last pass previous holds the final
        // row, and when a is empty it is still the first row, giving b.size().
        std::swap(before, previous);
        std::swap(previous, row);
    }
    return previous[b.size()];
}

QStringList nearestNames(const QString &typed, const QStringList &names) {
    const QString lower = typed.toLower();
    // A third of the typed length, at least one: "tmep" (4 letters) allows 1 edit, so "temp" at
    // distance 1 is offered. best starts one above, so anything farther is never returned.
    const int allowed = std::max<int>(1, int(lower.size()) / 3);
    int best = allowed + 1;
    QStringList out;
    for (const QString &n : names) {
        const int d = editDistance(lower, n);
        if (d < best) {
            best = d;
            out = {n};
        } else if (d == best) {
            out << n;
        }
    }
    return out;
}

ClockText parseClockText(const QString &text) {
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2})$"));
    const auto m = form.match(text);
    // The regex checks only the shape; the QDate and QTime checks below catch a day past the
    // month's end or an hour of 24.
    if (!m.hasMatch())
        return {{},
                QCoreApplication::translate("quorvel-cli", "时间“%1”应写成 YYYY-MM-DD HH:MM:SS")
                    .arg(text)};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return {{},
                QCoreApplication::translate("quorvel-cli", "日期 %1 不存在").arg(text.left(10))};
    // mid(11) skips the ten date characters and the space, so the message shows only the time
    // part.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!time.isValid())
        return {{},
                QCoreApplication::translate("quorvel-cli",
                                            "时刻 %1 不存在（一天从 00:00:00 到 23:59:59）")
                    .arg(text.mid(11))};
    return {QDateTime(date, time), {}};
}

std::optional<JsonProblem> jsonProblem(const QByteArray &text) {
    // An empty or blank file has no place to point at, so line and column stay 0.
    if (text.trimmed().isEmpty())
        return JsonProblem{0, 0,
                           QCoreApplication::translate(
                               "quorvel-cli", "文件是空的，应为参数配置文件（JSON 对象）")};
    QJsonParseError e;
    QJsonDocument::fromJson(text, &e);
    if (e.error == QJsonParseError::NoError)
        return std::nullopt;
    // The place is the start of the word the parser stopped in, not the raw offset, so it points
    // where a person sees the fault.
    const auto [at, word] = wordAt(text, e.offset);
    const qsizetype lineStart = text.lastIndexOf('\n', at - 1) + 1;
    JsonProblem p;
    p.line = int(text.left(at).count('\n')) + 1;
    // Columns count decoded characters, not bytes, so a Chinese character in the line counts once.
    p.column = int(QString::fromUtf8(text.mid(lineStart, at - lineStart)).size()) + 1;
    switch (e.error) {
    case QJsonParseError::IllegalValue:
    case QJsonParseError::IllegalNumber:
        p.reason =
            word.isEmpty()
                ? QCoreApplication::translate("quorvel-cli", "此处缺少一个值")
                : QCoreApplication::translate(
                      "quorvel-cli",
                      "“%1”不是 JSON 的值（应为数字、带引号的文本、true、false、对象或数组）")
                      .arg(QString::fromUtf8(word));
        break;
    case QJsonParseError::UnterminatedObject:
        p.reason = QCoreApplication::translate("quorvel-cli", "对象缺少两项之间的“,”或结尾的“}”");
        break;
    case QJsonParseError::UnterminatedArray:
        p.reason = QCoreApplication::translate("quorvel-cli", "数组缺少两项之间的“,”或结尾的“]”");
        break;
    case QJsonParseError::MissingNameSeparator:
        p.reason = QCoreApplication::translate("quorvel-cli", "键的后面缺少“:”");
        break;
    case QJsonParseError::MissingValueSeparator:
        p.reason = QCoreApplication::translate("quorvel-cli", "两项之间缺少“,”");
        break;
    case QJsonParseError::MissingObject:
        p.reason = QCoreApplication::translate("quorvel-cli", "“,”后面缺少一项");
        break;
    case QJsonParseError::UnterminatedString:
        p.reason = QCoreApplication::translate("quorvel-cli", "文本缺少结尾的引号");
        break;
    case QJsonParseError::TerminationByNumber:
        p.reason = QCoreApplication::translate("quorvel-cli", "文件在一个数字之后就结束了");
        break;
    case QJsonParseError::GarbageAtEnd:
        p.reason = QCoreApplication::translate("quorvel-cli", "JSON 结束之后还有内容“%1”")
                       .arg(QString::fromUtf8(word));
        break;
    case QJsonParseError::IllegalUTF8String:
        p.reason = QCoreApplication::translate("quorvel-cli", "文本不是有效的 UTF-8");
        break;
    default:
        p.reason = QCoreApplication::translate("quorvel-cli", "不是有效的 JSON（%1）")
                       .arg(e.errorString());
    }
    return p;
}

// One to three digits, any case: "com12" matches, "COM1234" and "COM" do not.
bool isComName(const QString &name) {
    static const QRegularExpression com(QStringLiteral("^COM[0-9]{1,3}$"),
                                        QRegularExpression::CaseInsensitiveOption);
    return com.match(name).hasMatch();
}

QString parameterHelp() {
    QString out =
        QCoreApplication::translate("quorvel-cli", "参数（名称、单位、可写的值、说明）:") + u'\n';
    for (const params::Param &p : params::all()) {
        // Parameters with no profile definition cannot be written and are left out.
        const profile::ParamDef *def = profile::findParam(p.keyText());
        if (!def)
            continue; // read only
        // Columns for the short values; a list's items run on past them.
        out += QStringLiteral("  %1 %2 %3  %4\n")
                   .arg(p.keyText(), -18)
                   .arg(p.unitText(), -3)
                   .arg(padded(valuesText(*def), 26))
                   .arg(params::label(p));
    }
    return out;
}

} // namespace cli
