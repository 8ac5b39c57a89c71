/*
 * Runs one profile against many loggers at once, each on its own serial port and thread, and
 * reports the results. runFleet hands each port to runOne through inParallel. runOne merges that
 * port's overrides from parsePerLogger into the profile, reads the device and diffs it. Unless
 * checking, it then writes the plan, reads it back and may save, filling a LoggerResult. The
 * result's outcome drives every report: resultLine for people, fleetSummary for totals, and the
 * CSV and JSON reports that list each planned field; readBlocks reuses inParallel for plain reads.
 */
#include "cli/Fleet.h"

#include "cli/Fields.h"
#include "cli/Line.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace cli {

namespace {

struct CsvRow {
    // Used in error messages; a quoted cell that spans lines keeps its row's first line.
    int line; // where the row begins
    QStringList cells;
};

// RFC 4180 cells: quoted cells may hold commas, doubled quotes and line breaks; CR is dropped
// outside quotes. Blank rows are left out.
std::optional<QList<CsvRow>> csvRows(const QString &text, TableError *error) {
    QList<CsvRow> rows;
    CsvRow row{1, {}};
    QString cell;
    // any records that the row opened a quoted cell, so a row holding just "" is kept even though
    // it is blank.
    bool quoted = false, any = false;
    int line = 1;
    // Closes the last cell and keeps the row only if it had a quote, two or more cells, or
    // non-blank text. A line of spaces is dropped, but a lone comma gives two empty cells and is
    // kept. The next row starts on line, which the caller has already moved past the newline.
    const auto endRow = [&] {
        row.cells << cell;
        if (any || row.cells.size() > 1 || !cell.trimmed().isEmpty())
            rows << row;
        row = CsvRow{line, {}};
        cell.clear();
        any = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one quote. A single quote ends quoting and
            // later text joins the same cell, so "a"b reads as ab.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                cell += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                // A line break inside quotes stays in the cell and is counted but does not end the
                // row; CR is kept here too.
                if (c == u'\n')
                    ++line;
                cell += c;
            }
        } else if (c == u'"') {
            // A quote outside quoting opens it, even in the middle of a cell.
            quoted = any = true;
        } else if (c == u',') {
            row.cells << cell;
            cell.clear();
        } else if (c == u'\n') {
            ++line;
            endRow();
        } else if (c != u'\r') {
            cell += c;
        }
    }
    // Text that ends inside quotes is an error, reported at the line where that row started.
    if (quoted) {
        *error = {row.line, QCoreApplication::translate("quorvel-cli", "引号没有结束")};
        return std::nullopt;
    }
    // Closes a final row that has no trailing newline; after a trailing newline this row is empty
    // and is dropped.
    endRow();
    return rows;
}

// Runs the read, compare, write, read-back and save steps on one port and always returns a result.
// A failure to open or read leaves read false, which outcome reports as unreadable.
LoggerResult runOne(const FleetJob &job, const QString &port) {
    QElapsedTimer clock;
    clock.start();
    LoggerResult r;
    r.port = port;
    r.check = job.check;
    // value gives an empty list for a port without overrides, so the shared profile is used
    // unchanged.
    const profile::Profile p = withEntries(job.profile, job.overrides.value(port));
    // The sensor block is read only when needsSensors says the profile needs it.
    const bool sensors = needsSensors(p.params);
    // Every return goes through done, so ms covers the attempt however it ends.
    const auto done = [&] {
        r.ms = clock.elapsed();
        return r;
    };
    Line line;
    if (!line.open(port, job.client.baudRate)) {
        r.error =
            QCoreApplication::translate("quorvel-cli", "无法打开端口：%1").arg(line.errorString());
        return done();
    }
    client::QuorvelClient c(line, job.client);
    if (job.traffic)
        c.traffic = [&](bool sent, const QByteArray &bytes) { job.traffic(port, sent, bytes); };
    const bool systemRead = c.readSystem(r.before);
    // Sensors are tried only after the system read succeeds, so the message names whichever read
    // failed first.
    if (!systemRead || (sensors && !c.readSensors(r.before))) {
        r.error =
            QCoreApplication::translate("quorvel-cli", "%1：%2")
                .arg(systemRead ? QCoreApplication::translate("quorvel-cli", "读取传感器失败")
                                : QCoreApplication::translate("quorvel-cli", "读取系统参数失败"),
                     c.errorText());
        return done();
    }
    r.read = true;
    r.differences = profile::diff(p, r.before, sensors);
    // r.run is set before the check-mode return, so a check still carries the planned fields into
    // the reports.
    r.run = planFields(r.differences);
    // Check mode stops here: nothing is written or saved.
    if (job.check)
        return done();
    if (!r.differences.isEmpty()) {
        ApplyHooks hooks;
        hooks.stopRequested = job.stopRequested;
        // The stop request is passed on so the plan can end early; readBack then records what the
        // device holds for each field.
        runPlan(c, line, profile::applyPlan(r.differences), r.run, hooks);
        readBack(c, r.run);
    }
    // Saving happens only when the result is confirmed or unchanged and no stop was asked. A
    // failed save sets error, which turns the outcome into not confirmed.
    if (job.save && r.ok() && !(job.stopRequested && job.stopRequested()) && !c.save())
        r.error =
            QCoreApplication::translate("quorvel-cli", "%1：%2")
                .arg(QCoreApplication::translate("quorvel-cli", "保存参数失败"), c.errorText());
    return done();
}

} // namespace

QStringList parsePortList(const QByteArray &text) {
    QStringList ports;
    // Trimming also removes the CR of CRLF lines; blank lines and lines starting with # are
    // skipped.
    for (const QString &raw : QString::fromUtf8(text).split(u'\n')) {
        const QString line = raw.trimmed();
        if (!line.isEmpty() && !line.startsWith(u'#'))
            ports << line;
    }
    return ports;
}

std::optional<Overrides> parsePerLogger(const QByteArray &csv, const QStringList &ports,
                                        TableError *error) {
    // error may be null; a local then takes the reports.
    TableError none;
    if (!error)
        error = &none;
    const auto rows = csvRows(QString::fromUtf8(csv), error);
    if (!rows)
        return std::nullopt;
    if (rows->isEmpty()) {
        *error = {0, QCoreApplication::translate("quorvel-cli",
                                                 "没有表头：第一列为端口，其余列为参数名")};
        return std::nullopt;
    }
    const CsvRow &head = rows->first();
    QList<const profile::ParamDef *> columns;
    // Column 0 holds the port and its header text is not checked. Each other column must name a
    // known parameter once, so columns[k - 1] is the definition for cell k.
    for (qsizetype k = 1; k < head.cells.size(); ++k) {
        const QString name = head.cells[k].trimmed();
        const profile::ParamDef *def = profile::findParam(name);
        if (!def) {
            *error = {head.line,
                      QCoreApplication::translate("quorvel-cli", "列“%1”不是参数配置文件的参数名")
                          .arg(name)};
            return std::nullopt;
        }
        if (columns.contains(def)) {
            *error = {head.line,
                      QCoreApplication::translate("quorvel-cli", "列“%1”出现了两次").arg(name)};
            return std::nullopt;
        }
        columns << def;
    }
    Overrides out;
    for (qsizetype r = 1; r < rows->size(); ++r) {
        const CsvRow &row = rows->at(r);
        // A row with fewer cells than the header is allowed and its missing trailing cells count
        // as not given; only extra cells are an error.
        if (row.cells.size() > head.cells.size()) {
            *error = {row.line,
                      QCoreApplication::translate("quorvel-cli", "有 %1 个值，表头只有 %2 列")
                          .arg(row.cells.size())
                          .arg(head.cells.size())};
            return std::nullopt;
        }
        const QString port = row.cells[0].trimmed();
        // Ports are compared after trimming; each must be among the ports to process and appear at
        // most once.
        if (!ports.contains(port)) {
            *error = {
                row.line,
                QCoreApplication::translate("quorvel-cli", "端口“%1”不在要处理的端口中").arg(port)};
            return std::nullopt;
        }
        if (out.contains(port)) {
            *error = {row.line,
                      QCoreApplication::translate("quorvel-cli", "端口“%1”出现了两次").arg(port)};
            return std::nullopt;
        }
        QList<profile::Entry> entries;
        for (qsizetype k = 1; k < row.cells.size(); ++k) {
            const QString value = row.cells[k].trimmed();
            if (value.isEmpty())
                continue; // not given: not written
            QString reason;
            // Each cell is parsed as a name=value assignment, so the table accepts the profile's
            // own value syntax, and the parser's reason becomes the row's error.
            const auto got = profile::parseAssignment(
                QLatin1StringView(columns[k - 1]->name) + u'=' + value, &reason);
            if (!got) {
                *error = {row.line, reason};
                return std::nullopt;
            }
            entries.append({got->first, got->second});
        }
        // Sorting by definition pointer gives write order, as withEntries does.
        std::sort(entries.begin(), entries.end(),
                  [](const profile::Entry &a, const profile::Entry &b) { return a.def < b.def; });
        out.insert(port, entries);
    }
    return out;
}

// Returns a copy in which each entry replaces the value of the same parameter or is added. For
// example, A=1 with overrides A=2 and B=3 gives A=2 and B=3, in write order.
profile::Profile withEntries(profile::Profile p, const QList<profile::Entry> &entries) {
    for (const profile::Entry &e : entries) {
        const auto same = std::find_if(p.params.begin(), p.params.end(),
                                       [&](const profile::Entry &o) { return o.def == e.def; });
        if (same != p.params.end())
            same->value = e.value;
        else
            p.params.append(e);
    }
    // The defs sit in one list in write order.
    std::sort(p.params.begin(), p.params.end(),
              [](const profile::Entry &a, const profile::Entry &b) { return a.def < b.def; });
    return p;
}

// The checks go in order. An unread logger is unreadable whatever else happened, and a check only
// says whether anything differs. In runOne an error after a good read comes only from a failed
// save, which makes the outcome not confirmed. Otherwise a write is confirmed only when the run
// reports ok.
LoggerResult::Outcome LoggerResult::outcome() const {
    if (!read)
        return Outcome::Unreadable;
    if (check)
        return differences.isEmpty() ? Outcome::Unchanged : Outcome::WouldChange;
    if (!error.isEmpty())
        return Outcome::NotConfirmed;
    if (differences.isEmpty())
        return Outcome::Unchanged;
    return run.result() == u"ok" ? Outcome::Confirmed : Outcome::NotConfirmed;
}

bool LoggerResult::ok() const {
    const Outcome o = outcome();
    return o == Outcome::Confirmed || o == Outcome::Unchanged;
}

// Counts fields whose write was confirmed; resultLine shows it as the first number of n/m.
int LoggerResult::confirmed() const {
    return int(std::count_if(run.fields.begin(), run.fields.end(), [](const FieldResult &f) {
        return f.state == WriteState::Confirmed;
    }));
}

// Gives the first cause of a logger that did not end well: the open, read or save error, a run
// failure, an interruption, then the fields whose read-back is missing or differs. Checks and good
// outcomes give an empty text.
QString LoggerResult::why() const {
    if (!read || !error.isEmpty())
        return error;
    if (check || ok())
        return {};
    if (!run.failure.isEmpty())
        return run.failure;
    if (run.interrupted)
        return QCoreApplication::translate("quorvel-cli", "已中断，其余参数未发送");
    QStringList names;
    for (const FieldResult &f : run.fields)
        if (!f.readBack || *f.readBack != f.value)
            names << QLatin1StringView(f.def->name);
    // When the system block could not be read back, the listed fields are unverified rather than
    // wrong, so the message says they could not be read back.
    if (!run.systemRead)
        return QCoreApplication::translate("quorvel-cli", "未能读回：%1")
            .arg(names.join(QStringLiteral(", ")));
    return QCoreApplication::translate("quorvel-cli", "读回的值与所写不同：%1")
        .arg(names.join(QStringLiteral(", ")));
}

// Fixed English names for the machine-readable reports; outcomeText gives the translated ones.
QString outcomeName(LoggerResult::Outcome o) {
    switch (o) {
    case LoggerResult::Outcome::Confirmed:
        return QStringLiteral("confirmed");
    case LoggerResult::Outcome::Unchanged:
        return QStringLiteral("unchanged");
    case LoggerResult::Outcome::NotConfirmed:
        return QStringLiteral("not confirmed");
    case LoggerResult::Outcome::Unreadable:
        return QStringLiteral("unreadable");
    case LoggerResult::Outcome::WouldChange:
        return QStringLiteral("would change");
    }
    return {};
}

// Says whether the device agrees with the profile. For a check, or a logger with no differences,
// that is whether differences is empty; after a write, any field without a read-back makes it not
// read.
QString verdictName(const LoggerResult &r) {
    if (!r.read)
        return QStringLiteral("not read");
    if (r.check || r.differences.isEmpty())
        return r.differences.isEmpty() ? QStringLiteral("agrees") : QStringLiteral("differs");
    for (const FieldResult &f : r.run.fields)
        if (!f.readBack)
            return QStringLiteral("not read");
    return r.run.readBackAgrees() ? QStringLiteral("agrees") : QStringLiteral("differs");
}

namespace {

QString outcomeText(const LoggerResult &r) {
    switch (r.outcome()) {
    case LoggerResult::Outcome::Confirmed:
        return QCoreApplication::translate("quorvel-cli", "已确认");
    case LoggerResult::Outcome::Unchanged:
        return QCoreApplication::translate("quorvel-cli", "无需更改");
    case LoggerResult::Outcome::NotConfirmed:
        return QCoreApplication::translate("quorvel-cli", "未确认");
    case LoggerResult::Outcome::Unreadable:
        return QCoreApplication::translate("quorvel-cli", "无法读取");
    case LoggerResult::Outcome::WouldChange:
        // %n takes the number of differences so the translation can pick a plural form.
        return QCoreApplication::translate("quorvel-cli", "将更改 %n 项", nullptr,
                                           int(r.differences.size()));
    }
    return {};
}

} // namespace

QString resultLine(const LoggerResult &r) {
    // The device number and id code come from the block read before writing.
    QString line = r.port + QStringLiteral("  ") +
                   (r.read ? QCoreApplication::translate("quorvel-cli", "设备号 %1，识别码 %2")
                                 .arg(r.before.EquAddr)
                                 .arg(r.before.EquId)
                           : QCoreApplication::translate("quorvel-cli", "未读到设备号")) +
                   QStringLiteral("  ") + outcomeText(r);
    // The confirmed/total count appears only for loggers that were read and written to.
    if (r.read && !r.check)
        line += QStringLiteral("  %1/%2").arg(r.confirmed()).arg(r.run.fields.size());
    // Milliseconds print as seconds with one decimal, so 1234 ms shows as 1.2 s.
    line += QStringLiteral("  %1 s").arg(double(r.ms) / 1000.0, 0, 'f', 1);
    if (const QString why = r.why(); !why.isEmpty())
        line += QStringLiteral("  ") + plainText(why);
    return line;
}

QString fleetSummary(const QList<LoggerResult> &results, bool check) {
    // One slot per Outcome, indexed by its integer value.
    int counts[5] = {};
    for (const LoggerResult &r : results)
        ++counts[int(r.outcome())];
    using O = LoggerResult::Outcome;
    // A check can end only as unchanged, would change or unreadable, so only those are counted.
    if (check)
        return QCoreApplication::translate("quorvel-cli",
                                           "%1 台记录仪：无需更改 %2，将更改 %3，无法读取 %4")
            .arg(results.size())
            .arg(counts[int(O::Unchanged)])
            .arg(counts[int(O::WouldChange)])
            .arg(counts[int(O::Unreadable)]);
    return QCoreApplication::translate(
               "quorvel-cli", "%1 台记录仪：已确认 %2，无需更改 %3，未确认 %4，无法读取 %5")
        .arg(results.size())
        .arg(counts[int(O::Confirmed)])
        .arg(counts[int(O::Unchanged)])
        .arg(counts[int(O::NotConfirmed)])
        .arg(counts[int(O::Unreadable)]);
}

QList<BlockRead> readBlocks(
    const QStringList &ports, const client::ClientOptions &options, bool system,
    const std::function<void(const QString &port, bool sent, const QByteArray &bytes)> &traffic) {
    // The list is sized up front, so each thread writes only its own slot and results stay in port
    // order.
    QList<BlockRead> got(ports.size());
    inParallel(int(ports.size()), [&](int i) {
        Line line;
        if (!line.open(ports[i], options.baudRate)) {
            got[i].error = QCoreApplication::translate("quorvel-cli", "无法打开端口：%1")
                               .arg(line.errorString());
            return;
        }
        client::QuorvelClient c(line, options);
        if (traffic)
            c.traffic = [&](bool sent, const QByteArray &b) { traffic(ports[i], sent, b); };
        // Reads the system block when system is true and the sensor block otherwise.
        got[i].ok = system ? c.readSystem(got[i].par) : c.readSensors(got[i].par);
        if (!got[i].ok)
            got[i].error =
                QCoreApplication::translate("quorvel-cli", "%1：%2")
                    .arg(system ? QCoreApplication::translate("quorvel-cli", "读取系统参数失败")
                                : QCoreApplication::translate("quorvel-cli", "读取传感器失败"),
                         c.errorText());
    });
    return got;
}

// Starts one thread per index and then waits for all, so work and everything it captures by
// reference stay valid; an n of zero returns at once.
void inParallel(int n, const std::function<void(int)> &work) {
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < n; ++i) {
        threads.emplace_back(QThread::create([&work, i] { work(i); }));
        threads.back()->start();
    }
    for (auto &t : threads)
        t->wait();
}

QList<LoggerResult> runFleet(const FleetJob &job,
                             const std::function<void(const LoggerResult &)> &done) {
    // Each thread stores into its own slot. The mutex serialises the done callbacks, which run in
    // finishing order, while results keep port order.
    QList<LoggerResult> results(job.ports.size());
    std::mutex lock;
    inParallel(int(job.ports.size()), [&](int i) {
        LoggerResult r = runOne(job, job.ports[i]);
        const std::lock_guard<std::mutex> hold(lock);
        if (done)
            done(r);
        results[i] = std::move(r);
    });
    return results;
}

QByteArray fleetReportCsv(const QList<LoggerResult> &results) {
    // One row per planned field repeats the logger's columns; a logger without fields gets one row
    // whose five field columns are empty.
    QByteArray out = "port,device_number,id_code,result,verdict,ms,why,field,before,value,state,"
                     "read_back\n";
    for (const LoggerResult &r : results) {
        QByteArray head = csvCell(r.port) + ',';
        // Device number and id code are left empty when the logger was not read.
        head += r.read ? QByteArray::number(r.before.EquAddr) + ',' +
                             QByteArray::number(r.before.EquId) + ','
                       : QByteArray(",,");
        head += csvCell(outcomeName(r.outcome())) + ',' + csvCell(verdictName(r)) + ',' +
                QByteArray::number(r.ms) + ',' + csvCell(plainText(r.why()));
        if (r.run.fields.isEmpty())
            out += head + ",,,,,\n";
        for (qsizetype k = 0; k < r.run.fields.size(); ++k) {
            const FieldResult &f = r.run.fields[k];
            // differences[k] is read at the same index as run.fields[k] to give the value held
            // before writing.
            const auto &d = r.differences[k];
            out +=
                head + ',' + csvCell(QString::fromLatin1(f.def->name)) + ',' +
                csvCell(profile::displayValue(*f.def, d.current)) + ',' +
                csvCell(profile::displayValue(*f.def, f.value)) + ',' +
                csvCell(stateName(f.state)) + ',' +
                (f.readBack ? csvCell(profile::displayValue(*f.def, *f.readBack)) : QByteArray()) +
                '\n';
        }
    }
    return out;
}

QByteArray fleetReportJson(const QList<LoggerResult> &results) {
    // Written by hand, as the single report is, so that the keys keep this order.
    QByteArray out = "{\"loggers\": [";
    // Counts loggers whose outcome is confirmed or unchanged, for the summary.
    int ok = 0;
    for (qsizetype i = 0; i < results.size(); ++i) {
        const LoggerResult &r = results[i];
        ok += r.ok() ? 1 : 0;
        // The before object is the logger's block as loggerJson shapes it, minus its port key,
        // since the port is written first; it is null when the logger was not read.
        QJsonObject before = loggerJson(r.port, &r.before);
        before.remove(QStringLiteral("port"));
        out += (i ? ",\n  " : "\n  ") + QByteArray("{\"port\": ") + jsonText(r.port) +
               ", \"before\": " +
               (r.read ? QJsonDocument(before).toJson(QJsonDocument::Compact) : "null") +
               ", \"result\": " + jsonText(outcomeName(r.outcome())) +
               ", \"verdict\": " + jsonText(verdictName(r)) + ", \"ms\": " + QByteArray::number(r.ms) +
               ", \"why\": " + jsonText(r.why()) + ",\n   \"fields\": [";
        for (qsizetype k = 0; k < r.run.fields.size(); ++k) {
            const FieldResult &f = r.run.fields[k];
            out += (k ? ",\n    " : "\n    ") + QByteArray("{\"name\": ") +
                   jsonText(QString::fromLatin1(f.def->name)) +
                   ", \"before\": " + jsonText(jsonValue(*f.def, r.differences[k].current)) +
                   ", \"value\": " + jsonText(jsonValue(*f.def, f.value)) +
                   ", \"state\": " + jsonText(stateName(f.state)) + ", \"read_back\": " +
                   (f.readBack ? jsonText(jsonValue(*f.def, *f.readBack)) : QByteArray("null")) + "}";
        }
        // The closing bracket gets its own indented line only when the list had items, so an empty
        // list prints as [].
        out += QByteArray(r.run.fields.isEmpty() ? "" : "\n   ") + "]}";
    }
    out += QByteArray(results.isEmpty() ? "" : "\n ") +
           "],\n \"summary\": {\"loggers\": " + QByteArray::number(results.size()) +
           ", \"ok\": " + QByteArray::number(ok) + "}}\n";
    return out;
}

} // namespace cli
