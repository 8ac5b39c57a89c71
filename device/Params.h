#pragma once

#include "device/Quorvel.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <functional>

// The logger's parameters, described once: profiles, quorvel-cli, the export, the recording
// and the trend page all take their names, units, labels and order from here.
namespace params {

enum class Block { System, Sensor };

enum class Kind {
    Number,    // one register (two for a 32-bit counter)
    ListIndex, // one register, an item index of the window's list
    Switch,    // one register, 0 off / 1 on
    Phone,     // text field of 6 registers, written by the "$SETP=" text command
    SmsCentre, // "86" and eleven digits, packed into three registers
    Text,      // GBK text field, read only
    Clock,     // the logger's date and time in three registers, shown as a date text
    Reading,   // one register scaled to a physical unit, shown with two decimals
};

struct Param {
    QByteArray key;        // the name in files and on the command line: ASCII, lower case
    const char *label;     // source text in the context "Params"
    QStringList labelArgs; // what fills %1 and %2
    const char *unit;      // "" when the value has none
    Block block;
    Kind kind;
    int reg; // first register
    int regCount;
    const char *command; // the text command that writes it, or nullptr: a register write
    QStringList items;   // ListIndex: the window's list, by index
    int writeOrder;      // 1.. the order a profile's writes go in; 0: never written
    bool identity;       // kept out of a profile unless asked for
    int trendSlot;       // its series on the trend page, or -1
    bool trendShown;     // drawn before the user picks series
    // Number, ListIndex: qint64. Switch: bool. Reading: double in `unit`. Clock: QString.
    // Phone, Text, SmsCentre: QByteArray as the logger holds it (GBK, or the SMS centre digits).
    std::function<QVariant(const TQuorvelPAR &)> get;

    bool writable() const { return writeOrder > 0; }
    QString keyText() const { return QString::fromLatin1(key); }
    QString unitText() const { return QString::fromUtf8(unit); }
};

inline constexpr char kLabelContext[] = "Params";

// Every parameter, in the logger's register order (system block, then sensor block).
const QList<Param> &all();
const Param *find(QStringView key);
QList<const Param *> ofBlock(Block block);
// The writable parameters in the order they are safely written: plain numbers and the phone
// numbers first, the SMS centre number before the switch that forces it, the sensor types
// before their count, then the module type, which puts all of it to use, and the identity
// last, so that a run that stops early leaves the logger known by its old identity.
QList<const Param *> inWriteOrder();
// The trend page's series, by slot.
QList<const Param *> trendSeries();

// The label in the language shown now.
QString label(const Param &param);
// A ListIndex value as the window's list shows it, in the language shown now; the number
// itself when it is beyond the list.
QString itemText(const Param &param, qint64 index);

} // namespace params
