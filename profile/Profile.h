#pragma once

#include "device/Params.h"
#include "device/Quorvel.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

// A parameter profile: the writable settings of one logger, kept in a human-editable JSON
// file, compared with another logger and applied to it.
namespace profile {

constexpr int kFormatVersion = 1;
inline constexpr char kFormatName[] = "quorvel-profile";

enum class Kind {
    Number,    // one register, 0..65535
    ListIndex, // one register, an item index of the window's list (0..limit-1)
    Switch,    // one register, 0 off / 1 on
    Phone,     // a "$SETP=" text field of 6 registers, at most 12 GBK bytes
    SmsCentre, // "86" and eleven digits, packed into registers 104..106
};

using Block = params::Block;

// A writable parameter of the table in device/Params.h, as a profile sees it.
struct ParamDef {
    const char *name; // the parameter's key: the name in the profile and on the command line
    Kind kind;
    int reg;   // the (first) register
    int limit; // ListIndex: the number of items
    Block block;
    bool identity; // kept out of a profile unless asked for
    const char *unit;
    const params::Param *param;
};

// Every writable parameter, in the order apply writes them (params::inWriteOrder()).
const QList<ParamDef> &paramDefs();
const ParamDef *findParam(QStringView name);

// Number, ListIndex, Switch: number. Phone: GBK bytes. SmsCentre: the thirteen digits.
struct Value {
    qint64 number = 0;
    QByteArray text;
    bool operator==(const Value &) const = default;
};

// A value as a person reads it (phone numbers decoded from GBK, switches as true/false).
QString displayValue(const ParamDef &def, const Value &value);
// Why the window would refuse this value, or nothing when it is good.
std::optional<QString> validate(const ParamDef &def, const Value &value);
// The value as the logger holds it in a decoded record.
Value deviceValue(const ParamDef &def, const TQuorvelPAR &par);
// NAME=VALUE as typed on the command line; the value is validated.
std::optional<std::pair<const ParamDef *, Value>> parseAssignment(const QString &text,
                                                                  QString *reason);

// Where a profile was taken from; informative only, never written to a logger.
struct Source {
    std::optional<qint64> deviceNumber, idCode, hardware, firmware;
    QString company;
};

struct Entry {
    const ParamDef *def;
    Value value;
};

struct Profile {
    int version = kFormatVersion;
    QDateTime taken;
    Source source;
    QString comment;
    QList<Entry> params; // in paramDefs() order, each at most once
    const Entry *find(QStringView name) const;
};

struct ParseError {
    int line = 0; // 1-based; 0 when no line applies
    QString reason;
};

// Refuses (with the line and the reason) a file that is not JSON, has another format or
// version, an unknown or misspelt key, a value of the wrong type or one that fails validation.
std::optional<Profile> parseProfile(const QByteArray &json, ParseError *error);
QByteArray writeProfile(const Profile &profile);

// A profile of what par holds. Values the window could not write back (a list index beyond
// its list, an SMS centre with a hex digit) are left out and named in *skipped.
Profile profileFromDevice(const TQuorvelPAR &par, bool withIdentity, bool withSensors,
                          const QDateTime &taken, QStringList *skipped = nullptr);

struct Difference {
    const ParamDef *def;
    Value current;
    Value wanted;
};

// The fields of the profile whose value differs from par, in apply order. Fields of the
// sensor block are compared only when withSensors (a sensor read is at hand).
QList<Difference> diff(const Profile &profile, const TQuorvelPAR &par, bool withSensors);

struct Step {
    enum class Kind { Register, Text };
    Kind kind;
    int reg;
    int value = 0;   // Register
    QByteArray text; // Text: the field's new bytes, sent as "$SETP=<reg>,<text>.\r"
    const ParamDef *def;
};

// The writes that turn current into wanted, in the order of the differences. The SMS centre
// number takes three register writes (104, 105, 106).
QList<Step> applyPlan(const QList<Difference> &differences);

// How far the writing of one field got.
enum class WriteState {
    Confirmed,    // every write of it proven: echoed, or read back as wanted
    NotConfirmed, // sent, with no proof that it landed
    NotSent,
};

// The state of each difference, in their order, when a run of their plan sent the first
// `sent` steps and proved the first `confirmed` of them (confirmed <= sent). A run stops at
// the first write it cannot prove, so a field that depends on an earlier one (the SMS-centre
// switch on its number) is never written after that one failed.
QList<WriteState> writeStates(const QList<Difference> &differences, const QList<Step> &steps,
                              int sent, int confirmed);

} // namespace profile
