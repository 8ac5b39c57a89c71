#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// What the command line is given, checked before anything goes to the logger: names, times,
// profile files and port names, with messages that say what is wrong and where.
namespace cli {

// Edits (insert, delete, replace, swap two neighbours) that turn a into b.
int editDistance(QStringView a, QStringView b);

// The names nearest to a misspelt one, when near enough to be a slip of the keyboard (at most
// a third of its letters, at least one edit allowed); ties all come, in the order given.
QStringList nearestNames(const QString &typed, const QStringList &names);

// A time typed as "YYYY-MM-DD HH:MM:SS": the local time, or why it is none.
struct ClockText {
    QDateTime time;
    QString error;
};
ClockText parseClockText(const QString &text);

// Why a profile's bytes are no JSON at all: the place (1-based line and column, 0 when none
// applies) and the reason. Nothing when they parse.
struct JsonProblem {
    int line = 0;
    int column = 0;
    QString reason;
};
std::optional<JsonProblem> jsonProblem(const QByteArray &text);

// COM1, com12: a port name of Windows.
bool isComName(const QString &name);

// The lines of set --help that list what can be written: name, unit, values, label.
QString parameterHelp();

} // namespace cli
