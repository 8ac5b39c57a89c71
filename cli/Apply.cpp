/*
 * Turns a list of profile differences into writes on the logger and then into a report. planFields
 * lists each field as NotSent. runPlan walks the steps in order, gives each field the run of
 * consecutive steps that share its def, sends register writes through the client and "$SETP="
 * texts directly on the transport, and stops at the first field left unconfirmed. readBack then
 * reads the system block, and also the sensor block when a field lives there, and promotes
 * unconfirmed fields whose read-back equals the wanted value. It relies on the portLost flag and
 * the states that runPlan leaves, so it runs after runPlan. result and reportJson then summarise
 * the run.
 */
#include "cli/Apply.h"

#include "device/Format.h"
#include "device/Quorvel.h"
#include "protocol/Frames.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace cli {

namespace {

// Pause between read-backs of a text. The loop gives up once no more than this remains of the
// deadline, so it never sleeps past it.
constexpr int kTextRetryMs = 100;

// The silence Modbus RTU wants around a frame (3.5 characters of 11 bits; 1.75 ms above 19200
// baud); the client keeps it between its own requests, a text sent beside it must too.
void frameGap(qint32 baud) {
    // Worked numbers: at 9600 baud, 3.5 × 11000 / 9600 ≈ 4.01 ms, which ceil turns into a 5 ms
    // sleep; above 19200 baud, 1.75 ms becomes 2 ms. std::max(1, baud) keeps a zero or negative
    // baud from dividing by zero.
    const double ms = baud > 19200 ? 1.75 : 3.5 * 11000.0 / std::max(1, baud);
    QThread::msleep(static_cast<unsigned long>(std::ceil(ms)));
}

// The run's failure message: the parameter's name and the reason, in the translated text.
QString failedWrite(const profile::ParamDef &def, const QString &why) {
    return QCoreApplication::translate("quorvel-cli", "写入 %1 失败：%2")
        .arg(QLatin1StringView(def.name), why);
}

// "$SETP=" goes out without waiting for an answer: none is documented. Then its registers are
// read until they hold the text, within kTextConfirmMs of the send.
WriteState writeText(client::QuorvelClient &c, client::Transport &line, const profile::Step &st,
                     ApplyRun &run) {
    // The pieces are joined and go out in a single write, so the logger sees the text as one frame
    // rather than several.
    QByteArray bytes;
    for (const QByteArray &piece : quorvel::setpPieces(st.reg, st.text))
        bytes += piece;
    const qint32 baud = c.options().baudRate;
    // A gap before the text so it does not run into the client's previous frame; the gap after the
    // send keeps the first read-back request apart from the text.
    frameGap(baud);
    // The -v trace sees the raw text bytes, since they bypass the client's own request path.
    if (c.traffic)
        c.traffic(true, bytes);
    // A failed write on the transport is taken as the port being gone, and readBack then skips
    // this run.
    if (!line.write(bytes)) {
        run.portLost = true;
        run.failure = failedWrite(*st.def, line.errorString());
        return WriteState::Unconfirmed;
    }
    // The deadline starts once the text is out, so kTextConfirmMs is counted from the send, with
    // the second gap inside it.
    QDeadlineTimer deadline(kTextConfirmMs, Qt::PreciseTimer);
    frameGap(baud);
    QString why;
    for (;;) {
        QByteArray reply;
        // Reads the kPhoneRegs registers that start at the text's register, and textField picks
        // the text out of the reply for a byte-for-byte comparison with what was sent.
        if (c.request(frames::readRequest(c.options().address, st.reg, quorvel::kPhoneRegs),
                      &reply)) {
            const QByteArray held = quorvel::textField(reply, st.reg, st.reg, quorvel::kPhoneRegs);
            if (held == st.text)
                return WriteState::Confirmed;
            // The logger answered but still holds other text. It is tried again, because the text
            // may not have taken effect yet.
            why = QCoreApplication::translate("quorvel-cli", "读回的内容与所写不同");
        } else {
            why = c.errorText();
            // A port failure ends the tries at once. Other failures, such as no answer, are
            // retried until the deadline.
            if (c.failure() == client::Failure::Port) {
                run.portLost = true;
                break;
            }
        }
        if (deadline.remainingTime() <= kTextRetryMs)
            break;
        QThread::msleep(kTextRetryMs);
    }
    // why holds the reason from the last attempt only.
    run.failure = failedWrite(*st.def, why);
    return WriteState::Unconfirmed;
}

} // namespace

// Numbers and list indexes become JSON numbers, a switch becomes true for any nonzero value, and
// phone and SMS-centre fields become their displayed text. A kind not listed gives a null value.
QJsonValue jsonValue(const profile::ParamDef &def, const profile::Value &v) {
    switch (def.kind) {
    case profile::Kind::Number:
    case profile::Kind::ListIndex:
        return double(v.number);
    case profile::Kind::Switch:
        return v.number != 0;
    case profile::Kind::Phone:
    case profile::Kind::SmsCentre:
        return profile::displayValue(def, v);
    }
    return {};
}

// True for a run without fields, since all_of over nothing holds.
bool ApplyRun::allConfirmed() const {
    return std::all_of(fields.begin(), fields.end(),
                       [](const FieldResult &f) { return f.state == WriteState::Confirmed; });
}

// A field with no read-back fails this, so a run whose blocks could not be read never reaches
// "ok".
bool ApplyRun::readBackAgrees() const {
    return std::all_of(fields.begin(), fields.end(),
                       [](const FieldResult &f) { return f.readBack && *f.readBack == f.value; });
}

QString ApplyRun::result() const {
    // Worked cases: a run that never began has no fields and failure "not started", so it is not
    // "ok", and with nothing confirmed it is "failed". An empty run with no failure, such as one
    // with nothing to change, is "ok".
    if (allConfirmed() && readBackAgrees() && !interrupted &&
        (!fields.isEmpty() || failure.isEmpty()))
        return QStringLiteral("ok");
    const bool any = std::any_of(fields.begin(), fields.end(), [](const FieldResult &f) {
        return f.state == WriteState::Confirmed;
    });
    return any ? QStringLiteral("partial") : QStringLiteral("failed");
}

ApplyRun planFields(const QList<profile::Difference> &differences) {
    ApplyRun run;
    for (const auto &d : differences)
        run.fields.append({d.def, d.wanted, WriteState::NotSent, std::nullopt});
    return run;
}

void runPlan(client::QuorvelClient &c, client::Transport &line, const QList<profile::Step> &steps,
             ApplyRun &run, const ApplyHooks &hooks) {
    // k carries across fields, so the steps are consumed in order. They must be grouped by field,
    // in the same order as run.fields.
    int k = 0;
    for (int f = 0; f < run.fields.size(); ++f) {
        FieldResult &field = run.fields[f];
        // Checked only before a field starts, never between the steps of one field.
        if (hooks.stopRequested && hooks.stopRequested()) {
            run.interrupted = true;
            return;
        }
        if (hooks.progress)
            hooks.progress(f + 1, int(run.fields.size()), QString::fromLatin1(field.def->name));
        // A field is one step, or three for the SMS centre; they go out together.
        bool any = false;
        for (; k < steps.size() && steps[k].def == field.def; ++k) {
            const profile::Step &st = steps[k];
            any = true;
            if (st.kind == profile::Step::Kind::Text) {
                field.state = writeText(c, line, st, run);
            } else if (c.writeRegister(st.reg, st.value)) {
                field.state = WriteState::Confirmed;
            } else {
                field.state = WriteState::Unconfirmed;
                // portLost is set only for a port failure. A refusal or no answer leaves the port
                // usable for readBack.
                run.portLost = c.failure() == client::Failure::Port;
                run.failure = failedWrite(*st.def, c.errorText());
            }
            // The first unconfirmed field ends the run, and every later field stays NotSent.
            if (field.state != WriteState::Confirmed)
                return;
        }
        if (!any)
            return; // a field without a step: the plan does not match the fields
    }
}

// Nothing to read when the port is gone, or when there are no fields to check.
void readBack(client::QuorvelClient &c, ApplyRun &run) {
    if (run.portLost || run.fields.isEmpty())
        return;
    bool sensors = false;
    for (const auto &f : run.fields)
        sensors = sensors || f.def->block == profile::Block::Sensor;
    TQuorvelPAR par;
    run.systemRead = c.readSystem(par);
    // The sensor block is read only when a field needs it, and is tried even when the system read
    // failed.
    const bool sensorsRead = sensors && c.readSensors(par);
    for (auto &f : run.fields) {
        // Each field takes its read-back from the block it belongs to, so a failed sensor read
        // leaves the sensor fields without read-back but not the system fields.
        const bool have = f.def->block == profile::Block::Sensor ? sensorsRead : run.systemRead;
        if (have)
            f.readBack = profile::deviceValue(*f.def, par);
        // Sent without an answer, but there it is: read back equal is proof enough.
        if (f.state == WriteState::Unconfirmed && f.readBack && *f.readBack == f.value)
            f.state = WriteState::Confirmed;
    }
    // Kept so the report can give the logger's identity from this read. Cli uses it only when
    // systemRead is set.
    run.par = par;
}

// The fixed English names that the JSON report uses; Cli has translated texts for its human lines.
QString stateName(WriteState s) {
    switch (s) {
    case WriteState::Confirmed:
        return QStringLiteral("confirmed");
    case WriteState::Unconfirmed:
        return QStringLiteral("unconfirmed");
    case WriteState::NotSent:
        return QStringLiteral("not sent");
    }
    return {};
}

// Without a system read only the port is given. The identity values are stored as JSON numbers,
// which QJsonValue holds as double.
QJsonObject loggerJson(const QString &port, const TQuorvelPAR *par) {
    QJsonObject o{{QStringLiteral("port"), port}};
    if (par) {
        o.insert(QStringLiteral("device_number"), double(par->EquAddr));
        o.insert(QStringLiteral("id_code"), double(par->EquId));
        o.insert(QStringLiteral("hardware_version"), double(par->HWVer));
        o.insert(QStringLiteral("firmware_version"), double(par->SFVer));
    }
    return o;
}

QByteArray jsonText(const QJsonValue &v) {
    // QJsonDocument serialises only an array or an object. The value is wrapped in a one-element
    // array and the brackets are cut off. Worked: "a" gives ["a"] compactly, and mid(1).chopped(1)
    // leaves "a" with its quotes.
    return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

// True as soon as one entry's parameter lives in the sensor block.
bool needsSensors(const QList<profile::Entry> &entries) {
    return std::any_of(entries.begin(), entries.end(),
                       [](const auto &e) { return e.def->block == profile::Block::Sensor; });
}

QByteArray reportJson(const ApplyRun &run, const QJsonObject &logger) {
    const auto json = jsonText;
    // Written by hand: QJsonObject would sort the keys, and the report keeps its documented order.
    QByteArray out = "{\"logger\": " + QJsonDocument(logger).toJson(QJsonDocument::Compact) +
                     ",\n \"fields\": [";
    // The first field is preceded by a newline and the others by a comma and a newline, so each
    // field sits on its own indented line.
    for (qsizetype k = 0; k < run.fields.size(); ++k) {
        const FieldResult &f = run.fields[k];
        out += (k ? ",\n  " : "\n  ") + QByteArray("{\"name\": ") +
               json(QString::fromLatin1(f.def->name)) +
               ", \"value\": " + json(jsonValue(*f.def, f.value)) +
               ", \"state\": " + json(stateName(f.state)) + ", \"read_back\": " +
               (f.readBack ? json(jsonValue(*f.def, *f.readBack)) : QByteArray("null")) + "}";
    }
    // Worked: with no fields the array stays "[]" on the fields line; otherwise the closing
    // bracket gets its own line, indented one space.
    out += QByteArray(run.fields.isEmpty() ? "" : "\n ") +
           "],\n \"result\": " + json(run.result()) + "}\n";
    return out;
}

} // namespace cli
