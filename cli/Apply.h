#pragma once

#include "client/QuorvelClient.h"
#include "profile/Profile.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace cli {

// What is known of one field's write: its proof came (the echo, or its registers read back
// equal), it went out without proof, or it never went out.
enum class WriteState { Confirmed, Unconfirmed, NotSent };

struct FieldResult {
    const profile::ParamDef *def;
    profile::Value value;
    WriteState state = WriteState::NotSent;
    std::optional<profile::Value> readBack; // nothing when the block could not be read
};

struct ApplyRun {
    QList<FieldResult> fields; // in plan order
    QString failure;           // why the run stopped early (or never began), empty when it did not
    bool portLost = false;     // nothing more can be read
    bool interrupted = false;
    bool systemRead = false; // the read-back of the system block came
    TQuorvelPAR par;         // what the read-back holds

    bool allConfirmed() const;
    bool readBackAgrees() const; // every field read back, equal to its value
    // "ok": all confirmed and read back equal (and a run without fields only when it began);
    // "failed": none confirmed; else "partial".
    QString result() const;
};

// Each field of the differences, not yet sent.
ApplyRun planFields(const QList<profile::Difference> &differences);

// Hooks of a run: whether to stop before the next write (checked between fields only, so the
// three SMS-centre registers go as one), and a note for each field as it starts.
struct ApplyHooks {
    std::function<bool()> stopRequested;
    std::function<void(int done, int total, const QString &name)> progress;
};

// Writes the plan's steps in order and stops at the first field that is not confirmed. A
// register write is confirmed by its echo; a "$SETP=" text, which has no documented answer, by
// reading its registers back, a few tries within kTextConfirmMs.
void runPlan(client::QuorvelClient &client, client::Transport &line,
             const QList<profile::Step> &steps, ApplyRun &run, const ApplyHooks &hooks = {});

// Reads the blocks the fields need and fills in each field's read-back; a field sent without
// proof and read back equal counts as confirmed. Nothing when the port is gone.
void readBack(client::QuorvelClient &client, ApplyRun &run);

constexpr int kTextConfirmMs = 1000;

// The report as one JSON object: {"logger": {...}, "fields": [...], "result": ...}.
QByteArray reportJson(const ApplyRun &run, const QJsonObject &logger);
// The logger's identity from a system read, for the report.
QJsonObject loggerJson(const QString &port, const TQuorvelPAR *par);
QString stateName(WriteState s); // "confirmed", "unconfirmed", "not sent"
// A field's value as the reports give it: a number, true/false, or the text.
QJsonValue jsonValue(const profile::ParamDef &def, const profile::Value &v);
// One JSON value as compact text, for reports written by hand to keep their keys in order.
QByteArray jsonText(const QJsonValue &v);
// Whether any entry lives in the sensor block, which must then be read too.
bool needsSensors(const QList<profile::Entry> &entries);

} // namespace cli
