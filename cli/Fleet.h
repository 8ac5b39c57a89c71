#pragma once

#include "cli/Apply.h"
#include "client/QuorvelClient.h"
#include "profile/Profile.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Many loggers at once: one profile applied (or compared) to each port on a thread of its
// own, each with its own line and client, and the per-port values and reports around it.
// No widgets, no output: the caller prints.
namespace cli {

// Ports from a file: one a line, surrounding blanks dropped; blank lines and lines starting
// with '#' skipped.
QStringList parsePortList(const QByteArray &text);

// Values of single loggers, by port: a CSV whose header names the port column first and then
// profile keys; each port's entries in write order. An empty cell gives nothing for that key
// (it is not written, as an identity field left out of a profile).
using Overrides = QMap<QString, QList<profile::Entry>>;
struct TableError {
    int line = 0; // 1-based; 0 when none applies
    QString reason;
};
// Refuses a row for a port that is not in ports, a port given twice, a column that is no
// profile key (or is given twice), a value the profile would refuse, a row of another width.
std::optional<Overrides> parsePerLogger(const QByteArray &csv, const QStringList &ports,
                                        TableError *error);

// The profile with these entries put in (replacing its own), in the profile's order.
profile::Profile withEntries(profile::Profile p, const QList<profile::Entry> &entries);

struct LoggerResult {
    enum class Outcome {
        Confirmed,    // every field written, confirmed and read back equal
        Unchanged,    // nothing differed
        NotConfirmed, // something was not written, not confirmed, or read back otherwise
        Unreadable,   // not opened, or its blocks could not be read: nothing sent
        WouldChange,  // --check: something differs
    };
    QString port;
    bool read = false;  // its blocks came before anything was sent
    TQuorvelPAR before; // when read
    QList<profile::Difference> differences;
    ApplyRun run;  // the differences as fields; all not sent in a check
    QString error; // why it could not be read, or why a save failed
    bool check = false;
    qint64 ms = 0;

    Outcome outcome() const;
    bool ok() const; // confirmed or unchanged
    int confirmed() const;
    // Why a logger is not ok, in a line; empty when it is.
    QString why() const;
};
QString outcomeName(LoggerResult::Outcome o); // "confirmed", "unchanged", ...
// The read-back verdict: "agrees", "differs" or "not read".
QString verdictName(const LoggerResult &r);

struct FleetJob {
    profile::Profile profile;
    QStringList ports;
    Overrides overrides;
    client::ClientOptions client;
    bool check = false; // read and compare only
    bool save = false;  // "$SAVE" after a logger is confirmed or unchanged
    // Checked between fields, as the single-port apply does.
    std::function<bool()> stopRequested;
    std::function<void(const QString &port, bool sent, const QByteArray &bytes)> traffic;
};

// One worker thread per port, all at once. done() is called with each result as its logger
// finishes, one call at a time; the results come back in the order of the ports.
QList<LoggerResult> runFleet(const FleetJob &job,
                             const std::function<void(const LoggerResult &)> &done = {});

// One logger's line as it finishes: the port, the identity read, the result, the fields
// confirmed of those to write (not in a check), the time, and why it is not fully confirmed.
QString resultLine(const LoggerResult &r);
// The counts of each result, in a line.
QString fleetSummary(const QList<LoggerResult> &results, bool check);

// One block (system, else sensors) read from each port at once, in the order of the ports.
struct BlockRead {
    bool ok = false;
    TQuorvelPAR par;
    QString error; // why not
};
QList<BlockRead> readBlocks(
    const QStringList &ports, const client::ClientOptions &options, bool system,
    const std::function<void(const QString &port, bool sent, const QByteArray &bytes)> &traffic);

// Runs work(i) for i in 0..n-1, each on its own thread, and waits for all.
void inParallel(int n, const std::function<void(int)> &work);

// The report of a run, per logger: the CSV has a row per field (one with empty field columns
// for a logger with none); the JSON one object per logger.
QByteArray fleetReportCsv(const QList<LoggerResult> &results);
QByteArray fleetReportJson(const QList<LoggerResult> &results);

} // namespace cli
