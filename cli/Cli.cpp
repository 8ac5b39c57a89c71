/*
 * Command-line front end to the logger. run parses the global options into a Link and hands the
 * rest to one command function. Each command builds its own Command parser, checks its arguments,
 * opens a Session (a Line and a client on it), talks to the logger, prints results on stdout and
 * messages on stderr, and returns an exit code. Writes go through planFields, runPlan and readBack
 * in applyAndReport; several ports at once go through readBlocks or runFleet. Two globals are
 * shared: g_outErrno keeps the first stdout failure, which finishOutput reports after it closes
 * stdout, and g_signal is set by the StopSignals handler and polled between steps.
 */
#include "cli/Cli.h"

#include "cli/Apply.h"
#include "cli/Fields.h"
#include "cli/Fleet.h"
#include "cli/Input.h"
#include "cli/Line.h"
#include "client/NetAddress.h"
#include "client/OpenTransport.h"
#include "client/QuorvelClient.h"
#include "device/Format.h"
#include "dialogs/ClockBcd.h"
#include "files/SafeFile.h"
#include "link/Gbk.h"
#include "ports/PortList.h"
#include "ports/PortWatcher.h"
#include "profile/Profile.h"
#include "protocol/Frames.h"
#include "record/Csv.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSerialPortInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace cli {

namespace {

// The first failed write to stdout (a full disk, a closed pipe), reported when the run ends.
int g_outErrno = 0;

// Every write is flushed at once so a failure shows here. Only the first errno is kept; fwrite may
// leave errno at 0, and EIO is recorded then.
void out(const QByteArray &bytes) {
    const size_t n = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    if ((n != size_t(bytes.size()) || std::fflush(stdout) != 0) && g_outErrno == 0)
        g_outErrno = errno ? errno : EIO;
}
// Lets a command stop at a stdout failure; the message itself comes from finishOutput.
bool outFailed() {
    return g_outErrno != 0;
}
// Text goes out as UTF-8 with one newline appended.
void outLine(const QString &line) {
    out(line.toUtf8() + '\n');
}
// Failures on stderr are not recorded: there is nowhere left to report them.
void errLine(const QString &line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// Returns kUsage so a caller can write return usageError(...). The hint to --help follows the
// reason.
int usageError(const QString &text) {
    errLine(QStringLiteral("quorvel-cli: ") + text);
    errLine(QCoreApplication::translate("quorvel-cli", "用 quorvel-cli --help 查看用法"));
    return kUsage;
}

// SIGINT or SIGTERM while a command runs: the number, 0 for none. A second one ends the
// program at once (the handler is reset by the first).
volatile std::sig_atomic_t g_signal = 0;
// Only stores the number in a volatile sig_atomic_t; the work happens where stopRequested is
// polled.
extern "C" void onStopSignal(int sig) {
    g_signal = sig;
}
bool stopRequested() {
    return g_signal != 0;
}
// 128 + the signal, as a shell reports a program ended by it.
int signalExit() {
    // Worked: SIGINT (2) gives 130 and SIGTERM (15) gives 143, the codes mainHelp lists.
    return 128 + int(g_signal);
}

// Catches SIGINT and SIGTERM while alive.
class StopSignals {
  public:
    // g_signal is cleared so that each StopSignals scope starts without a stop. SA_RESETHAND
    // restores the default action after the first signal, so a second one ends the program;
    // SA_RESTART lets interrupted system calls resume instead of failing with EINTR. The previous
    // actions are saved for the destructor.
    StopSignals() {
        g_signal = 0;
        struct sigaction sa {};
        sa.sa_handler = onStopSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND | SA_RESTART;
        ::sigaction(SIGINT, &sa, &m_int);
        ::sigaction(SIGTERM, &sa, &m_term);
    }
    // Puts back the actions that were in place before, so code after the scope sees a signal as it
    // did before.
    ~StopSignals() {
        ::sigaction(SIGINT, &m_int, nullptr);
        ::sigaction(SIGTERM, &m_term, nullptr);
    }
    // Not copyable: each object holds the earlier actions, and a copy would restore them a second
    // time.
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

  private:
    struct sigaction m_int {};
    struct sigaction m_term {};
};

// Sleeps ms, waking early when a stop signal came; false then.
bool pause(qint64 ms) {
    // Sleeps in slices of at most 20 ms, so a stop signal is noticed within about 20 ms.
    QDeadlineTimer until(ms, Qt::PreciseTimer);
    while (!stopRequested() && !until.hasExpired())
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(20, until.remainingTime())));
    return !stopRequested();
}

// Options every command that talks to the logger shares.
struct Link {
    // The last -p given, as QCommandLineParser::value returns it. Commands that take several ports
    // replace it with the first of their list.
    QString port;
    QStringList ports; // every -p before the command, in order; port is the last
    // run replaces these defaults only after checking them: the speed must be above 0, the timeout
    // must be between 1 and 60000 ms, and retries between 0 and 10.
    qint32 baud = 9600;
    int timeoutMs = 1000;
    int retries = 2;
    bool verbose = false;
};

// Lines on stderr for work that takes longer than a second, from the second second on.
class Progress {
  public:
    // The clock starts when the object is made, so a run shorter than a second prints no progress
    // at all.
    Progress() { m_clock.start(); }
    // Each call after the first second prints one line, and calls before that print nothing.
    void step(int done, int total, const QString &what) {
        if (m_clock.elapsed() >= 1000)
            errLine(QStringLiteral("[%1/%2] %3").arg(done).arg(total).arg(what));
    }

  private:
    QElapsedTimer m_clock;
};

// The ports that can be named with -p, as the window lists them: those the system has, the
// stable by-id links to them and the simulator's link; each with the device it leads to and
// what is known of it.
struct PortLine {
    // What the user passes to -p.
    QString name;
    // The device the name leads to.
    QString target;
    // A description for the listing; it may be empty.
    QString about;
};
// Asks PortWatcher to scan with this function as the system's port source, then lets buildPortList
// arrange the result as the window shows it.
QList<PortLine> presentPorts() {
    const auto system = [] {
        QList<ports::PortDescription> out;
        for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
            out.append({info.portName(), info.systemLocation(), info.description(),
                        info.manufacturer(), info.serialNumber()});
        return out;
    };
    const ports::PortScan scan = ports::PortWatcher::look(system, {});
    // The first port whose system location matches gives the description. An unknown target gives
    // an empty text.
    const auto about = [&](const QString &target) {
        for (const auto &p : scan.ports)
            if (p.systemLocation == target)
                return p.description;
        return QString();
    };
    QList<PortLine> out;
    for (const ports::PortEntry &e : ports::buildPortList(scan, ports::hostPlatform())) {
        // The simulator's link gets a fixed label. Only simulator, device and by-id entries are
        // listed, and any other kind is skipped.
        if (e.kind == ports::PortEntry::Sim)
            out.append({e.name, e.target,
                        QCoreApplication::translate("quorvel-cli", "模拟记录仪（quorvel-sim）")});
        else if (e.kind == ports::PortEntry::Device || e.kind == ports::PortEntry::ById)
            out.append({e.name, e.target, about(e.target)});
    }
    return out;
}

// A Windows port name where there are none: said, with the ports there are, rather than the
// system's "no such file".
bool comNameWithoutCom(const QString &port) {
#ifdef Q_OS_WIN
    // On Windows such a name is real and goes to the normal open path.
    Q_UNUSED(port);
    return false;
#else
    // True only when isComName accepts the name and neither the path as given nor /dev/ followed
    // by it exists. Worked: "COM3" on a system without COM3 or /dev/COM3 is refused with the port
    // listing.
    return isComName(port) && !QFileInfo::exists(port) &&
           !QFileInfo::exists(QStringLiteral("/dev/") + port);
#endif
}

// line decides where the listing goes: outLine for the ports command, errLine when an open fails.
// The fields are separated by tabs, and the description goes through plainText.
void listPortsOn(void (*line)(const QString &), const QString &indent) {
    const QList<PortLine> present = presentPorts();
    for (const PortLine &p : present)
        line(indent + p.name + u'\t' + p.target + u'\t' + plainText(p.about));
    // The "no ports" note always goes to stderr, so the stdout listing stays empty.
    if (present.isEmpty())
        errLine(QCoreApplication::translate("quorvel-cli", "没有找到串口"));
}

// An open port and the client on it.
struct Session {
    // Declared before client: members are destroyed in reverse order, so the client, which was
    // built on this line, goes first.
    Line line;
    // Null until open succeeds. failed() dereferences it, so it may only be called after a
    // successful open.
    std::unique_ptr<client::QuorvelClient> client;

    // Exit code on failure, kDone when open.
    int open(const Link &link) {
        // No port at all is a usage error (kUsage), not a logger error.
        if (link.port.isEmpty())
            return usageError(QCoreApplication::translate("quorvel-cli", "需要用 -p 指定端口"));
        // The ports that do exist are listed on stderr, indented, under the message.
        if (comNameWithoutCom(link.port)) {
            errLine(
                QCoreApplication::translate(
                    "quorvel-cli", "quorvel-cli: 端口名 %1 只在 Windows 上有；这台电脑上的端口：")
                    .arg(link.port));
            listPortsOn(errLine, QStringLiteral("  "));
            return kUsage;
        }
        // A mistyped network address is said as such, without "cannot open".
        QString badAddress;
        // A text that looks like a network address but does not parse is reported with the
        // parser's reason and kLogger, before any open is tried.
        if (client::looksLikeNetAddress(link.port) &&
            !client::parseNetAddress(link.port, &badAddress)) {
            errLine(QStringLiteral("quorvel-cli: ") + badAddress);
            return kLogger;
        }
        // An open failure gives kLogger with the line's own reason.
        if (!line.open(link.port, link.baud)) {
            errLine(QCoreApplication::translate("quorvel-cli", "quorvel-cli: 无法打开端口 %1：%2")
                        .arg(link.port, line.errorString()));
            return kLogger;
        }
        client::ClientOptions o;
        o.timeoutMs = link.timeoutMs;
        o.retries = link.retries;
        o.baudRate = link.baud;
        // The client refers to this Session's line, so the Session must outlive the client's use.
        client = std::make_unique<client::QuorvelClient>(line, o);
        if (link.verbose)
            client->traffic = [](bool sent, const QByteArray &bytes) {
                errLine((sent ? QStringLiteral("tx ") : QStringLiteral("rx ")) +
                        QString::fromLatin1(bytes.toHex(' ').toUpper()));
            };
        return kDone;
    }
    // Prints what failed followed by the client's error text, and returns kLogger for the command
    // to return.
    int failed(const QString &what) const {
        errLine(QCoreApplication::translate("quorvel-cli", "quorvel-cli: %1：%2")
                    .arg(what, client->errorText()));
        return kLogger;
    }
};

// Per-command parser: its own options plus --help; the command's arguments follow.
struct Command {
    // Each command has its own parser, so the global options parsed in run are not seen here.
    QCommandLineParser parser;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QCoreApplication::translate("quorvel-cli", "显示本命令的用法。")};
    QString name;
    // Text appended after the options in --help.
    QString more; // shown after the options

    Command(const QString &commandName, const QString &description) : name(commandName) {
        parser.setApplicationDescription(description);
        parser.addOption(help);
    }
    // kDone to go on; anything else is the exit code (help shown, or bad usage).
    int parse(const QStringList &args) {
        // The first argument stands for the program and is given as the program name plus the
        // command, so the parser's texts name the command.
        if (!parser.parse(QStringList{QStringLiteral("quorvel-cli ") + name} + args))
            return usageError(parser.errorText());
        // Help is printed on stdout and parse returns -1: nonzero, so the caller returns it, and
        // finish turns it into kDone.
        if (parser.isSet(help)) {
            // The parser names the program by its path; the usage line wants the command.
            QString text = parser.helpText();
            const qsizetype lineEnd = text.indexOf(u'\n');
            const QString program = QCoreApplication::arguments().value(0);
            // Worked: a first help line "Usage: /usr/bin/prog [options]" becomes "Usage:
            // quorvel-cli read [options]". Only the first occurrence is replaced, and only when it
            // sits on the first line.
            if (!program.isEmpty() && text.left(lineEnd).contains(program))
                text.replace(text.indexOf(program), program.size(),
                             QStringLiteral("quorvel-cli ") + name);
            if (!more.isEmpty())
                text += u'\n' + more;
            out(text.toUtf8());
            return -1;
        }
        // Callers test the result with if (r), so kDone has to be 0 for this to mean "go on".
        return kDone;
    }
};

// --help exits 0: the run ends there without being an error.
int finish(int code) {
    // Negative codes come only from --help; any other code passes through unchanged.
    return code < 0 ? kDone : code;
}

// Phone and SMS-centre texts are put in double quotes, so an empty text or one with spaces stays
// visible. Worked: an empty phone prints as "".
QString quoted(const profile::ParamDef &def, const profile::Value &v) {
    const QString text = plainText(profile::displayValue(def, v));
    if (def.kind == profile::Kind::Phone || def.kind == profile::Kind::SmsCentre)
        return u'"' + text + u'"';
    return text;
}

// Translated state names for the human lines; the JSON report uses stateName instead.
QString stateText(WriteState state) {
    switch (state) {
    case WriteState::Confirmed:
        return QCoreApplication::translate("quorvel-cli", "已确认");
    case WriteState::Unconfirmed:
        return QCoreApplication::translate("quorvel-cli", "未确认");
    case WriteState::NotSent:
        return QCoreApplication::translate("quorvel-cli", "未发送");
    }
    return {};
}

// Declared here because applyAndReport calls it when --save is given.
int saveParameters(Session &s);

// Writes the plan, stopping at the first field that is not confirmed or at a stop signal,
// reads back while the port is there, and reports every field of the plan: a line each (or
// one JSON object), the fields that did not take on stderr. --save only after a clean run.
int applyAndReport(Session &s, const QString &port, ApplyRun &run,
                   const QList<profile::Step> &steps, bool json, bool save,
                   const TQuorvelPAR *before) {
    Progress progress;
    ApplyHooks hooks;
    // The hook polls the same flag that StopSignals sets, so a Ctrl-C stops the plan before the
    // next field.
    hooks.stopRequested = stopRequested;
    hooks.progress = [&](int done, int total, const QString &name) {
        progress.step(done, total, name);
    };
    // Fills in the states; its failure text is printed right after.
    runPlan(*s.client, s.line, steps, run, hooks);
    if (!run.failure.isEmpty())
        errLine(QStringLiteral("quorvel-cli: ") + run.failure);
    if (run.interrupted)
        errLine(QCoreApplication::translate("quorvel-cli", "quorvel-cli: 已中断，其余参数未发送"));
    // Reading back runs even after an interruption or a failed write; readBack itself skips the
    // work when the port is gone.
    readBack(*s.client, run);
    // A failed system read while the port is still there is worth a line, since every field is
    // then without proof.
    if (!run.portLost && !run.systemRead)
        errLine(QCoreApplication::translate("quorvel-cli", "quorvel-cli: 读回失败：%1")
                    .arg(s.client->errorText()));
    // A mismatch is reported only for fields that went out. A NotSent field differing from its
    // wanted value is expected.
    for (const auto &f : run.fields)
        if (f.state != WriteState::NotSent && f.readBack && *f.readBack != f.value)
            errLine(QCoreApplication::translate("quorvel-cli",
                                                "quorvel-cli: %1 未生效：记录仪为 %2，应为 %3")
                        .arg(QLatin1StringView(f.def->name), quoted(*f.def, *f.readBack),
                             quoted(*f.def, f.value)));
    if (json) {
        // The logger's identity comes from the read-back if it arrived, else from the read done
        // before the apply; for set that is null and only the port is shown.
        out(reportJson(run, loggerJson(port, run.systemRead ? &run.par : before)));
    } else {
        for (const auto &f : run.fields)
            outLine(QCoreApplication::translate("quorvel-cli", "%1 = %2  %3，%4")
                        .arg(QLatin1StringView(f.def->name), quoted(*f.def, f.value),
                             stateText(f.state),
                             f.readBack ? QCoreApplication::translate("quorvel-cli", "读回 %1")
                                              .arg(quoted(*f.def, *f.readBack))
                                        : QCoreApplication::translate("quorvel-cli", "未能读回")));
    }
    const bool ok = run.result() == u"ok";
    if (ok) {
        errLine(QCoreApplication::translate("quorvel-cli", "已写入并核对 %n 项", nullptr,
                                            int(run.fields.size())));
    } else {
        // Indexed by the enum's value, which relies on Confirmed, Unconfirmed and NotSent being 0,
        // 1 and 2, their order of declaration.
        int counts[3] = {};
        for (const auto &f : run.fields)
            ++counts[int(f.state)];
        errLine(QCoreApplication::translate(
                    "quorvel-cli", "quorvel-cli: %n 项中已确认 %1 项，未确认 %2 项，未发送 %3 项",
                    nullptr, int(run.fields.size()))
                    .arg(counts[int(WriteState::Confirmed)])
                    .arg(counts[int(WriteState::Unconfirmed)])
                    .arg(counts[int(WriteState::NotSent)]));
    }
    // A stop signal takes precedence over every other outcome, including a failed run.
    if (run.interrupted || stopRequested())
        return signalExit();
    if (!ok)
        return kLogger;
    // --save runs only when the run is "ok", so a partial write is never saved.
    return save ? saveParameters(s) : kDone;
}

// A save sent but not answered is still kDone, with a note that it cannot be confirmed; only a
// failed send gives kLogger.
int saveParameters(Session &s) {
    if (!s.client->save())
        return s.failed(QCoreApplication::translate("quorvel-cli", "保存参数失败"));
    if (s.client->saveConfirmed())
        errLine(QCoreApplication::translate("quorvel-cli", "记录仪已保存参数"));
    else
        errLine(QCoreApplication::translate(
            "quorvel-cli", "已发送保存命令 $SAVE；记录仪在线但未应答，无法确认已保存"));
    return kDone;
}

// A whole input file, or nothing after saying on stderr why it could not be read.
std::optional<QByteArray> readInput(const QString &path) {
    QFile f(path);
    QByteArray text;
    // readAll runs only when the open succeeded; the error check below covers both cases.
    if (f.open(QIODevice::ReadOnly))
        text = f.readAll();
    // The error is checked after reading too, so a read error partway through is reported instead
    // of returning part of the file.
    if (!f.isOpen() || f.error() != QFileDevice::NoError) {
        errLine(QStringLiteral("quorvel-cli: ") +
                QCoreApplication::translate("quorvel-cli", "无法读取 %1：%2")
                    .arg(path, f.errorString()));
        return std::nullopt;
    }
    return text;
}

// A name typed without a suffix is the profile saved under it: "site-a" reads site-a.json when
// there is no "site-a".
std::optional<profile::Profile> loadProfile(QString path, int *code) {
    // Worked: "site-a" reads site-a.json only when there is no file "site-a" and site-a.json
    // exists. A file that exists under the exact name always wins.
    if (const QString json = files::withSuffix(path, QStringLiteral(".json"));
        !QFileInfo::exists(path) && QFileInfo::exists(json))
        path = json;
    *code = kUsage;
    const std::optional<QByteArray> input = readInput(path);
    if (!input)
        return std::nullopt;
    const QByteArray &text = *input;
    // Qt's reader says no more than "illegal value"; the place and a reason a person can act on.
    if (const auto problem = jsonProblem(text)) {
        errLine(problem->line > 0 ? QStringLiteral("%1:%2:%3: %4")
                                        .arg(path)
                                        .arg(problem->line)
                                        .arg(problem->column)
                                        .arg(problem->reason)
                                  : QStringLiteral("%1: %2").arg(path, problem->reason));
        return std::nullopt;
    }
    profile::ParseError e;
    // The JSON itself is valid here; parseProfile checks the content, reporting its problems by
    // line and without a column.
    auto p = profile::parseProfile(text, &e);
    if (!p) {
        errLine(e.line > 0 ? QStringLiteral("%1:%2: %3").arg(path).arg(e.line).arg(e.reason)
                           : QStringLiteral("%1: %2").arg(path, e.reason));
        return std::nullopt;
    }
    *code = kDone;
    return p;
}

// ---- several ports ----

client::ClientOptions clientOptions(const Link &link) {
    // The same options that Session::open gives its client, for the fleet code that opens its own
    // lines.
    client::ClientOptions o;
    o.timeoutMs = link.timeoutMs;
    o.retries = link.retries;
    o.baudRate = link.baud;
    return o;
}

// -p and --ports-from of a command that takes several ports.
struct PortOptions {
    // Repeatable: each value is one more port, added after those given before the command.
    QCommandLineOption port{{QStringLiteral("p"), QStringLiteral("port")},
                            QCoreApplication::translate(
                                "quorvel-cli", "记录仪的端口；可以给多次，同时处理多台记录仪。"),
                            QStringLiteral("PORT")};
    // The lines of the file are read by parsePortList.
    QCommandLineOption from{
        QStringLiteral("ports-from"),
        QCoreApplication::translate("quorvel-cli",
                                    "从文件读取端口，每行一个；空行和以 # 开头的行跳过。"),
        QStringLiteral("FILE")};

    explicit PortOptions(Command &c) { c.parser.addOptions({port, from}); }

    // The ports given before and after the command, then those of the file; each once.
    // Nothing, with the exit code in *code, when the file cannot be read or a port repeats.
    std::optional<QStringList> ports(const Link &link, const Command &c, int *code) const {
        // The order is ports before the command, then -p after it, then the file's ports. The
        // first is the one a single-port path uses.
        QStringList all = link.ports + c.parser.values(port);
        *code = kUsage;
        if (c.parser.isSet(from)) {
            const std::optional<QByteArray> text = readInput(c.parser.value(from));
            if (!text)
                return std::nullopt;
            all += parsePortList(*text);
        }
        // A port repeats when its first index is not its own. The comparison is of exact text, so
        // a device and a by-id link to it count as two ports.
        for (qsizetype k = 0; k < all.size(); ++k)
            if (all.indexOf(all[k]) != k) {
                usageError(
                    QCoreApplication::translate("quorvel-cli", "端口 %1 给了两次").arg(all[k]));
                return std::nullopt;
            }
        *code = kDone;
        return all;
    }
};

// The usage error for an option or command that accepts one port only.
int onePortOnly(const QString &what) {
    return usageError(QCoreApplication::translate("quorvel-cli", "%1 只能用于一个端口").arg(what));
}

// The -v trace of one of several loggers: the port first.
std::function<void(const QString &, bool, const QByteArray &)> fleetTrace(const Link &link) {
    // An empty function when -v is off, otherwise a printer that puts the port before tx or rx and
    // the hex.
    if (!link.verbose)
        return {};
    return [](const QString &port, bool sent, const QByteArray &bytes) {
        errLine(port + (sent ? QStringLiteral(" tx ") : QStringLiteral(" rx ")) +
                QString::fromLatin1(bytes.toHex(' ').toUpper()));
    };
}

// Worked: "name: old -> new", with texts quoted as quoted() does.
QString differenceLine(const profile::Difference &d) {
    return QStringLiteral("%1: %2 -> %3")
        .arg(QLatin1StringView(d.def->name), quoted(*d.def, d.current), quoted(*d.def, d.wanted));
}

// read with several ports: each read on its own line at once, then printed in the order of
// the ports; JSON as one document with an entry per logger. 1 when any could not be read.
int readMany(const Link &link, const QStringList &ports, bool system, bool json) {
    // got is indexed by the position of the port, so readBlocks returns one result per port, in
    // the order of the ports.
    const QList<BlockRead> got = readBlocks(ports, clientOptions(link), system, fleetTrace(link));
    int code = kDone;
    QJsonArray loggers;
    for (qsizetype i = 0; i < ports.size(); ++i) {
        // Each unreadable logger gets a line on stderr and makes the exit code kLogger; the others
        // are still printed.
        if (!got[i].ok) {
            errLine(QCoreApplication::translate("quorvel-cli", "quorvel-cli: %1：%2")
                        .arg(ports[i], got[i].error));
            code = kLogger;
        }
        const QList<Field> fields =
            got[i].ok ? (system ? systemFields(got[i].par) : sensorFields(got[i].par))
                      : QList<Field>();
        // In JSON every port has an entry, with its values or its error. In text an unreadable
        // port has no section.
        if (json) {
            QJsonObject o{{QStringLiteral("port"), ports[i]}};
            if (got[i].ok)
                o.insert(QStringLiteral("values"),
                         QJsonDocument::fromJson(asJson(fields)).object());
            else
                o.insert(QStringLiteral("error"), got[i].error);
            loggers.append(o);
        } else if (got[i].ok) {
            // Each logger's text is headed by its port in brackets.
            out(QStringLiteral("[%1]\n").arg(ports[i]).toUtf8() + asText(fields));
        }
    }
    // One document for all loggers, written only after every port is done.
    if (json)
        out(QJsonDocument(QJsonObject{{QStringLiteral("loggers"), loggers}})
                .toJson(QJsonDocument::Indented));
    return code;
}

// profile diff with several ports: a section per logger in the order of the ports.
int diffMany(const Link &link, const profile::Profile &p, const QStringList &ports, bool exitCode) {
    // check makes the fleet read and compare only, with nothing written.
    FleetJob job;
    job.profile = p;
    job.ports = ports;
    job.client = clientOptions(link);
    job.check = true;
    job.traffic = fleetTrace(link);
    bool unreadable = false, differs = false;
    for (const LoggerResult &r : runFleet(job)) {
        // An unreadable logger gets a line on stdout, so the listing still has one section per
        // port.
        if (!r.read) {
            unreadable = true;
            outLine(QStringLiteral("[%1] ").arg(r.port) +
                    QCoreApplication::translate("quorvel-cli", "无法读取：%1").arg(r.why()));
            continue;
        }
        differs = differs || !r.differences.isEmpty();
        outLine(QStringLiteral("[%1] ").arg(r.port) +
                (r.differences.isEmpty()
                     ? QCoreApplication::translate("quorvel-cli", "无差异")
                     : QCoreApplication::translate("quorvel-cli", "%n 项不同", nullptr,
                                                   int(r.differences.size()))));
        for (const auto &d : r.differences)
            outLine(differenceLine(d));
    }
    // With --exit-code: 2 when any logger was unreadable or stdout failed, 1 when any differs, 0
    // otherwise. Without it, differences do not change the code and only an unreadable logger
    // gives kLogger.
    if (exitCode)
        return unreadable || outFailed() ? kUsage : differs ? kDiffers : kDone;
    return unreadable ? kLogger : kDone;
}

// profile apply to several loggers (or with --report / --per-logger), or --check of them.
int applyMany(const Link &link, const profile::Profile &p, const QStringList &ports,
              const Overrides &overrides, const QString &reportPath, bool check, bool save) {
    // Installed for the whole fleet run; the job polls stopRequested.
    StopSignals stopSignals;
    FleetJob job;
    job.profile = p;
    job.ports = ports;
    job.overrides = overrides;
    job.client = clientOptions(link);
    job.check = check;
    job.save = save;
    job.stopRequested = stopRequested;
    job.traffic = fleetTrace(link);
    // The callback prints one line for each result it is given, followed by the differences when
    // the result was only a check.
    const QList<LoggerResult> results = runFleet(job, [&](const LoggerResult &r) {
        outLine(resultLine(r));
        if (r.check)
            for (const auto &d : r.differences)
                outLine(QStringLiteral("  ") + differenceLine(d));
    });
    // The summary goes on stderr so that stdout holds only the per-logger lines.
    errLine(fleetSummary(results, check));
    int code = kDone;
    const auto any = [&](LoggerResult::Outcome o) {
        return std::any_of(results.begin(), results.end(),
                           [o](const LoggerResult &r) { return r.outcome() == o; });
    };
    using O = LoggerResult::Outcome;
    // A logger that could not be read or not confirmed decides the code over one that would
    // change, so "3" means every logger was read and only changes are pending.
    if (any(O::Unreadable) || any(O::NotConfirmed))
        code = kLogger;
    else if (any(O::WouldChange))
        code = kWouldChange;
    if (!reportPath.isEmpty()) {
        // The suffix, already limited to .csv or .json in cmdProfile, picks the format; anything
        // other than .json is written as CSV.
        const QByteArray bytes = reportPath.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive)
                                     ? fleetReportJson(results)
                                     : fleetReportCsv(results);
        // A report that cannot be saved turns an otherwise clean run into kLogger.
        if (const QString why = files::saveWhole(reportPath, bytes); !why.isEmpty()) {
            errLine(QCoreApplication::translate("quorvel-cli", "quorvel-cli: 无法写入 %1：%2")
                        .arg(reportPath, why));
            code = kLogger;
        }
    }
    // A stop signal takes precedence over the fleet's outcome and the report's.
    if (stopRequested())
        return signalExit();
    return code;
}

// ---- commands ----

int cmdPorts(const QStringList &args) {
    Command c(QStringLiteral("ports"),
              QCoreApplication::translate(
                  "quorvel-cli", "列出可以用 -p 指定的端口：本机的串口、指向它们的 by-id 链接和模拟"
                                 "记录仪的链接；每行是名称、所指的设备、说明，以制表符分隔。"));
    // Nonzero means help was shown or the usage was wrong; finish maps the help case to kDone.
    if (const int r = c.parse(args))
        return finish(r);
    if (!c.parser.positionalArguments().isEmpty())
        return usageError(QCoreApplication::translate("quorvel-cli", "ports 不带参数"));
    // The listing goes to stdout here, unlike after a failed open.
    listPortsOn(outLine, QString());
    return kDone;
}

int cmdRead(const Link &link, const QStringList &args) {
    Command c(QStringLiteral("read"),
              QCoreApplication::translate(
                  "quorvel-cli", "读取并显示一个参数块：system（系统参数）或 sensors（传感器）。"));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QCoreApplication::translate("quorvel-cli", "以 JSON 输出。"));
    const QCommandLineOption csv(
        QStringLiteral("csv"),
        QCoreApplication::translate("quorvel-cli", "以 CSV 输出（name,value,unit）。"));
    c.parser.addOptions({json, csv});
    // Adds -p and --ports-from to this command's parser.
    const PortOptions portOptions(c);
    c.parser.addPositionalArgument(QStringLiteral("block"), QStringLiteral("system | sensors"));
    c.more = QCoreApplication::translate(
        "quorvel-cli", "给了多个端口时同时读取每台记录仪；--json 输出一个文档，每台记录仪一项。\n");
    if (const int r = c.parse(args))
        return finish(r);
    const QStringList pos = c.parser.positionalArguments();
    // Exactly one positional argument, and it must be one of the two block names.
    if (pos.size() != 1 || (pos[0] != u"system" && pos[0] != u"sensors"))
        return usageError(
            QCoreApplication::translate("quorvel-cli", "read 需要 system 或 sensors"));
    if (c.parser.isSet(json) && c.parser.isSet(csv))
        return usageError(QCoreApplication::translate("quorvel-cli", "--json 和 --csv 只能选一个"));
    int code = kDone;
    const auto ports = portOptions.ports(link, c, &code);
    if (!ports)
        return code;
    // Several ports are read at once; CSV has no place for several loggers and is refused.
    if (ports->size() > 1) {
        if (c.parser.isSet(csv))
            return onePortOnly(QStringLiteral("--csv"));
        return readMany(link, *ports, pos[0] == u"system", c.parser.isSet(json));
    }
    Link one = link;
    // The first port of the list, or the last global -p when the list is empty; with neither,
    // Session::open reports the missing port.
    one.port = ports->value(0, link.port);
    Session s;
    if (const int r = s.open(one))
        return r;
    TQuorvelPAR par;
    const bool system = pos[0] == u"system";
    // The block asked for is the only one read.
    if (!(system ? s.client->readSystem(par) : s.client->readSensors(par)))
        return s.failed(system ? QCoreApplication::translate("quorvel-cli", "读取系统参数失败")
                               : QCoreApplication::translate("quorvel-cli", "读取传感器失败"));
    const QList<Field> fields = system ? systemFields(par) : sensorFields(par);
    // --json and --csv were checked not to come together; the default is plain text.
    out(c.parser.isSet(json)  ? asJson(fields)
        : c.parser.isSet(csv) ? asCsv(fields)
                              : asText(fields));
    return kDone;
}

// The --csv file of watch. It is made only once the port is open and a reading is in hand,
// and never over an existing file: then under a new name beside it ("name-1.csv"). Every row
// is flushed and checked, and the file must still be the one at its path.
class CsvLog {
  public:
    // Nothing is created here; the file appears on the first append.
    explicit CsvLog(const QString &wanted) : m_wanted(wanted) {}

    // Empty on success, otherwise why.
    QString append(const QString &stamp, const QList<Field> &fields) {
        QByteArray bytes;
        // The first append opens the file and writes the header from this call's fields, and later
        // rows are written in the same column order. Worked: a field "x" with unit "V" gets the
        // column "x (V)".
        if (!m_file.isOpen()) {
            if (const QString why = open(); !why.isEmpty())
                return why;
            bytes = "time";
            for (const Field &f : fields)
                bytes +=
                    ',' + csvCell(f.unit.isEmpty() ? f.name
                                                   : f.name + QStringLiteral(" (") + f.unit + u')');
            bytes += '\n';
        }
        // Each row is the stamp followed by the field texts, each through csvCell.
        bytes += csvCell(stamp);
        for (const Field &f : fields)
            bytes += ',' + csvCell(fieldText(f));
        bytes += '\n';
        // Each row is flushed as soon as it is written, so a failure shows on that row.
        if (m_file.write(bytes) != bytes.size() || !m_file.flush())
            return m_file.errorString();
        // Compares the device and inode of the open handle with those of the path. A file deleted
        // or replaced under the same name no longer matches, and writing stops instead of going on
        // into a file nobody sees.
        struct stat held {
        }, named{};
        if (::fstat(m_file.handle(), &held) != 0 ||
            ::stat(QFile::encodeName(m_file.fileName()).constData(), &named) != 0 ||
            held.st_ino != named.st_ino || held.st_dev != named.st_dev)
            return QCoreApplication::translate("quorvel-cli", "文件已被删除或替换");
        return {};
    }
    // Pushes the file to the disk; empty on success, otherwise why.
    QString close() {
        // Closing a log that was never opened succeeds.
        if (!m_file.isOpen())
            return {};
        // Pushed to the disk before closing; its error, if any, is the one returned.
        const QString why = files::flushToDisk(m_file);
        m_file.close();
        return why;
    }
    // The wanted name until a file is opened, then the name actually used.
    QString name() const { return m_file.fileName().isEmpty() ? m_wanted : m_file.fileName(); }

  private:
    QString open() {
        // freeFileName tries names until the test says free. A name counts as taken if it exists
        // or is a symbolic link; QFileInfo::exists follows links, so a dangling link is caught
        // only by isSymLink.
        const QString name = record::freeFileName(m_wanted, [](const QString &p) {
            const QFileInfo info(p);
            return info.exists() || info.isSymLink();
        });
        // The name actually chosen is checked again, since it may differ from the one checked
        // before the port was opened.
        if (const QString why = files::refuseTarget(name); !why.isEmpty())
            return why;
        m_file.setFileName(name);
        // NewOnly fails if a file appeared at the name since the check, so an existing file is
        // never truncated.
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return m_file.errorString();
        // Tells on stderr when the log went to another name.
        if (name != m_wanted)
            errLine(QCoreApplication::translate("quorvel-cli", "%1 已存在，改为记录到 %2")
                        .arg(m_wanted, name));
        return {};
    }

    // The path as given, with .csv added.
    QString m_wanted;
    QFile m_file;
};

int cmdWatch(const Link &link, const QStringList &args) {
    Command c(
        QStringLiteral("watch"),
        QCoreApplication::translate(
            "quorvel-cli", "定时读取传感器块并逐行显示，可同时记录到 CSV 文件；Ctrl-C 结束。"));
    const QCommandLineOption interval(
        QStringLiteral("interval"),
        QCoreApplication::translate("quorvel-cli", "读取间隔，秒（默认 1）。"), QStringLiteral("S"),
        QStringLiteral("1"));
    const QCommandLineOption csv(
        QStringLiteral("csv"),
        QCoreApplication::translate("quorvel-cli", "把每一行记录到 CSV 文件。"),
        QStringLiteral("FILE"));
    const QCommandLineOption count(
        QStringLiteral("count"),
        QCoreApplication::translate("quorvel-cli", "读取 N 次后结束（默认不限）。"),
        QStringLiteral("N"), QStringLiteral("0"));
    c.parser.addOptions({interval, csv, count});
    if (const int r = c.parse(args))
        return finish(r);
    if (!c.parser.positionalArguments().isEmpty())
        return usageError(QCoreApplication::translate("quorvel-cli", "watch 不带位置参数"));
    bool ok = false;
    // The interval may be fractional and must lie between 0.1 s and one day.
    const double seconds = c.parser.value(interval).toDouble(&ok);
    if (!ok || seconds < 0.1 || seconds > 86400)
        return usageError(
            QCoreApplication::translate("quorvel-cli", "--interval 应为 0.1 到 86400 秒"));
    // 0 means no limit.
    const int rows = c.parser.value(count).toInt(&ok);
    if (!ok || rows < 0)
        return usageError(QCoreApplication::translate("quorvel-cli", "--count 应为非负整数"));

    std::unique_ptr<CsvLog> log;
    if (c.parser.isSet(csv)) {
        // A name given without a suffix gets .csv.
        const QString path = files::withSuffix(c.parser.value(csv), QStringLiteral(".csv"));
        // Checked before the port is opened, so an unusable path costs no logger traffic.
        if (const QString why = files::refuseTarget(path); !why.isEmpty()) {
            errLine(QCoreApplication::translate("quorvel-cli", "quorvel-cli: 不能写入 %1：%2")
                        .arg(path, why));
            return kUsage;
        }
        log = std::make_unique<CsvLog>(path);
    }
    StopSignals stopSignals;
    Session s;
    // The line is given stopRequested so that a Ctrl-C during a request does not wait out the
    // timeout.
    s.line.abortOn = stopRequested;
    if (const int r = s.open(link))
        return r;
    int code = kDone;
    bool lost = false;
    QElapsedTimer clock;
    clock.start();
    // Worked: --interval 0.25 gives 250 ms.
    const qint64 periodMs = qint64(seconds * 1000);
    // A due of 0 makes the first reading immediate.
    qint64 due = 0;
    for (int n = 0; rows == 0 || n < rows;) {
        // A stop signal ends the loop without an error: watch then returns the code it has, not
        // 130 or 143.
        if (!pause(due - clock.elapsed()))
            break;
        if (lost) {
            // Tried again every second until the port is back; the readings go on from then.
            if (!s.line.open(link.port, link.baud)) {
                // A failed reopen is retried a second later and does not count as a reading.
                due = clock.elapsed() + 1000;
                continue;
            }
            errLine(
                QCoreApplication::translate("quorvel-cli", "端口 %1 已重新打开").arg(link.port));
            lost = false;
            // Once the port is back, the next reading is due at once.
            due = clock.elapsed();
        }
        ++n;
        // Due moves on by whole periods until it is past now, so missed readings are skipped
        // rather than bunched. Worked: a period of 1000 ms, due at 1000 and a read that ends at
        // 3500 give a next due of 4000.
        while (due <= clock.elapsed())
            due += periodMs;
        const QString stamp =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        TQuorvelPAR par;
        if (!s.client->readSensors(par)) {
            // A failure caused by a stop signal is not reported as a logger error.
            if (stopRequested())
                break;
            // Once a reading fails, the exit code stays kLogger even if later readings succeed.
            code = kLogger;
            if (s.client->failure() == client::Failure::Port) {
                errLine(QCoreApplication::translate("quorvel-cli",
                                                    "quorvel-cli: 端口 %1 已断开：%2；每秒重试打开")
                            .arg(link.port, s.client->errorText()));
                // The line is closed so the loop's reopen starts afresh.
                s.line.close();
                lost = true;
                due = clock.elapsed() + 1000;
            } else {
                // Other failures print the time and the reason on stderr, and the next reading
                // keeps its schedule.
                errLine(QStringLiteral("%1 %2").arg(stamp, s.client->errorText()));
            }
            continue;
        }
        const QList<Field> fields = sensorFields(par);
        QString line = stamp;
        for (int k = 0; k < 7; ++k) // the status-bar values and the two counters
            line += QStringLiteral("  %1=%2%3")
                        .arg(fields[k].name, fieldText(fields[k]),
                             fields[k].unit.isEmpty() ? QString() : u' ' + fields[k].unit);
        outLine(line);
        // Output that nobody can receive ends the watch.
        if (outFailed())
            return kLogger; // said when the run ends
        // A CSV failure closes the log and ends the watch with kLogger.
        if (log) {
            if (const QString why = log->append(stamp, fields); !why.isEmpty()) {
                errLine(QCoreApplication::translate("quorvel-cli", "quorvel-cli: 无法写入 %1：%2")
                            .arg(log->name(), why));
                log->close();
                return kLogger;
            }
        }
    }
    // A row already written can still be lost if the final push to the disk fails, so that failure
    // is an error too.
    if (log) {
        if (const QString why = log->close(); !why.isEmpty()) {
            errLine(QCoreApplication::translate("quorvel-cli", "quorvel-cli: 无法写入 %1：%2")
                        .arg(log->name(), why));
            return kLogger;
        }
    }
    return code;
}

int cmdSet(const Link &link, const QStringList &args) {
    Command c(QStringLiteral("set"),
              QCoreApplication::translate("quorvel-cli",
                                          "按名称写入参数（名称同参数配置文件），写后读回核对。所有"
                                          "值先检查，有一个不合格就什么都不发送。"));
    const QCommandLineOption save(
        QStringLiteral("save"),
        QCoreApplication::translate("quorvel-cli", "核对无误后发送保存命令 $SAVE。"));
    const QCommandLineOption json(
        QStringLiteral("json"),
        QCoreApplication::translate("quorvel-cli", "把结果报告作为一个 JSON 对象输出。"));
    c.parser.addOptions({save, json});
    c.parser.addPositionalArgument(
        QStringLiteral("NAME=VALUE"),
        QCoreApplication::translate("quorvel-cli", "要写入的参数，可以有多个。"));
    c.more = parameterHelp();
    if (const int r = c.parse(args))
        return finish(r);
    const QStringList pos = c.parser.positionalArguments();
    if (pos.isEmpty())
        return usageError(QCoreApplication::translate("quorvel-cli", "set 需要至少一个 名称=值"));
    // The names a profile can hold; these are the only ones set accepts.
    QStringList writable;
    for (const auto &d : profile::paramDefs())
        writable << QLatin1StringView(d.name);
    QList<profile::Entry> wanted;
    for (const QString &a : pos) {
        // Only arguments with "=" are checked by name here; one without "=" goes to
        // parseAssignment, which gives its own reason.
        if (const QString name = a.section(u'=', 0, 0);
            a.contains(u'=') && !writable.contains(name)) {
            // A name that exists but is not in the profile's list is reported as read-only.
            if (params::find(name))
                return usageError(
                    QCoreApplication::translate("quorvel-cli", "参数 %1 只能读，不能写").arg(name));
            // Close names, if any, are offered as the likely one.
            const QStringList near = nearestNames(name, writable);
            return usageError(
                near.isEmpty()
                    ? QCoreApplication::translate("quorvel-cli",
                                                  "未知的参数“%1”；set --help 列出可写的参数")
                          .arg(name)
                    : QCoreApplication::translate("quorvel-cli", "未知的参数“%1”；是不是 %2？")
                          .arg(name, near.join(QStringLiteral(", "))));
        }
        QString reason;
        // Every value is checked before anything is sent: the first bad one ends the command with
        // a usage error.
        const auto got = profile::parseAssignment(a, &reason);
        if (!got)
            return usageError(reason);
        // The same parameter twice is refused, whatever values it was given.
        for (const auto &e : wanted)
            if (e.def == got->first)
                return usageError(QCoreApplication::translate("quorvel-cli", "参数 %1 给了两次")
                                      .arg(QLatin1StringView(e.def->name)));
        wanted.append({got->first, got->second});
    }
    // The safe order of the profile, whatever the order typed.
    std::sort(wanted.begin(), wanted.end(),
              [](const auto &a, const auto &b) { return a.def < b.def; });
    QList<profile::Difference> writes;
    for (const auto &e : wanted)
        writes.append({e.def, {}, e.value});

    // Installed before the port opens, so a Ctrl-C during the writes is caught and the SMS
    // centre's steps go together.
    StopSignals stopSignals;
    ApplyRun run = planFields(writes);
    Session s;
    if (const int r = s.open(link)) {
        // A report with every field NotSent and a failure text, so result() says "failed".
        run.failure = QStringLiteral("not started");
        if (c.parser.isSet(json))
            out(reportJson(run, loggerJson(link.port, nullptr)));
        return r;
    }
    // applyPlan turns the writes into steps. There is no earlier read, so the identity in the
    // report can come only from the read-back.
    return applyAndReport(s, link.port, run, profile::applyPlan(writes), c.parser.isSet(json),
                          c.parser.isSet(save), nullptr);
}

int cmdSave(const Link &link, const QStringList &args) {
    Command c(QStringLiteral("save"),
              QCoreApplication::translate("quorvel-cli",
                                          "让记录仪保存参数（$SAVE 命令），等待它的确认。"));
    if (const int r = c.parse(args))
        return finish(r);
    if (!c.parser.positionalArguments().isEmpty())
        return usageError(QCoreApplication::translate("quorvel-cli", "save 不带参数"));
    Session s;
    if (const int r = s.open(link))
        return r;
    // Saving takes no plan: the command is sent and its answer, or lack of one, is reported.
    return saveParameters(s);
}

int cmdClock(const Link &link, const QStringList &args) {
    Command c(
        QStringLiteral("clock"),
        QCoreApplication::translate("quorvel-cli", "显示记录仪时钟；用 --set 设置后读回核对。"));
    const QCommandLineOption set(
        QStringLiteral("set"),
        QCoreApplication::translate("quorvel-cli",
                                    "设置时钟：now（本机当前时间）或 'YYYY-MM-DD HH:MM:SS'。"),
        QStringLiteral("TIME"));
    c.parser.addOption(set);
    if (const int r = c.parse(args))
        return finish(r);
    if (!c.parser.positionalArguments().isEmpty())
        return usageError(QCoreApplication::translate("quorvel-cli", "clock 不带位置参数"));
    QDateTime target;
    // "now" is compared before checking isSet; value() gives an empty text when --set is absent.
    const bool now = c.parser.value(set) == u"now";
    if (c.parser.isSet(set) && !now) {
        // parseClockText gives either a time or a reason, and the reason is the usage error.
        const ClockText typed = parseClockText(c.parser.value(set));
        if (!typed.error.isEmpty())
            return usageError(typed.error);
        target = typed.time;
        // Two BCD digits hold the year within the century.
        if (!quorvel::clockYearSupported(target.date().year()))
            return usageError(
                QCoreApplication::translate("quorvel-cli", "年份 %1 超出记录仪时钟范围 2000..2099")
                    .arg(target.date().year()));
    }
    // Setting, the three clock registers go out as one, whatever comes.
    std::optional<StopSignals> stopSignals;
    // Signals are caught only while setting, so the three writes are not cut apart. A bare clock
    // read ends at once on Ctrl-C.
    if (c.parser.isSet(set))
        stopSignals.emplace();
    Session s;
    if (const int r = s.open(link))
        return r;
    TQuorvelPAR par;
    if (c.parser.isSet(set)) {
        QElapsedTimer took;
        took.start();
        // "now" is the time each register goes out; the seconds go last.
        for (int k = 0; k < 3; ++k) {
            if (now)
                target = QDateTime::currentDateTime();
            const auto regs = quorvel::clockRegisters(target.date(), target.time());
            if (!s.client->writeRegister(8 + k, regs[k]))
                return s.failed(QCoreApplication::translate("quorvel-cli", "写入时钟失败"));
        }
        // readFrom and readTo bracket the read, to judge a clock set to now.
        const QDateTime readFrom = QDateTime::currentDateTime();
        if (!s.client->readSystem(par))
            return s.failed(QCoreApplication::translate("quorvel-cli", "读回时钟失败"));
        const QDateTime readTo = QDateTime::currentDateTime();
        const QString shown =
            quorvel::dateText(par.ClockYearMonth, par.ClockDayHour, par.ClockMinSec);
        // The displayed text is parsed back to a time. A text that does not parse makes back
        // invalid, and the check fails.
        const QDateTime back = QDateTime::fromString(shown, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        outLine(shown);
        // Set to now: within 2 s of the PC clock while the read was on the line. Set to a
        // given time: the clock runs on from it, by at most the time the exchanges took.
        const bool good =
            back.isValid() &&
            (now ? back >= readFrom.addSecs(-2) && back <= readTo.addSecs(2)
                 : target.secsTo(back) >= -1 && target.secsTo(back) <= took.elapsed() / 1000 + 2);
        if (!good) {
            errLine(
                QCoreApplication::translate("quorvel-cli",
                                            "quorvel-cli: 时钟未生效：记录仪为 %1，应为 %2")
                    .arg(shown,
                         (now ? readTo : target).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
            // A stop signal still takes precedence over the mismatch.
            return stopRequested() ? signalExit() : kLogger;
        }
        return stopRequested() ? signalExit() : kDone;
    }
    if (!s.client->readSystem(par))
        return s.failed(QCoreApplication::translate("quorvel-cli", "读取时钟失败"));
    // Without --set the clock is only read and shown.
    outLine(quorvel::dateText(par.ClockYearMonth, par.ClockDayHour, par.ClockMinSec));
    return kDone;
}

int cmdProfile(const Link &outer, const QStringList &args) {
    Command c(QStringLiteral("profile"),
              QCoreApplication::translate(
                  "quorvel-cli", "参数配置文件：\n"
                                 "  save FILE          读取记录仪，把可写参数存为文件\n"
                                 "  diff FILE          逐项列出文件与记录仪的不同\n"
                                 "  apply FILE         只写入不同的项，按安全顺序，然后读回核对"));
    const QCommandLineOption identity(
        QStringLiteral("identity"),
        QCoreApplication::translate("quorvel-cli", "save：连同设备号和识别码一起保存。"));
    const QCommandLineOption save(
        QStringLiteral("save"),
        QCoreApplication::translate("quorvel-cli", "apply：核对无误后发送保存命令 $SAVE。"));
    const QCommandLineOption json(
        QStringLiteral("json"),
        QCoreApplication::translate("quorvel-cli", "apply：把结果报告作为一个 JSON 对象输出。"));
    const QCommandLineOption exitCode(
        QStringLiteral("exit-code"),
        QCoreApplication::translate(
            "quorvel-cli",
            "diff：退出码 0 表示相同，1 表示有不同，2 表示无法比较（输入、端口或记录仪出错）。"));
    const QCommandLineOption check(
        QStringLiteral("check"),
        QCoreApplication::translate("quorvel-cli",
                                    "apply：只读取并比较，列出将更改的项，什么都不写入。"));
    const QCommandLineOption perLogger(
        QStringLiteral("per-logger"),
        QCoreApplication::translate(
            "quorvel-cli", "apply：CSV 文件，第一列为端口，其余各列以参数名为列名（如 "
                           "device_number、id_code），给出该端口记录仪自己的值；空单元格不写入。"),
        QStringLiteral("FILE"));
    const QCommandLineOption reportFile(
        QStringLiteral("report"),
        QCoreApplication::translate(
            "quorvel-cli", "apply：把每台记录仪的结果写入 FILE，后缀 .csv 或 .json 决定格式。"),
        QStringLiteral("FILE"));
    c.parser.addOptions({identity, save, json, exitCode, check, perLogger, reportFile});
    const PortOptions portOptions(c);
    c.more = QCoreApplication::translate(
        "quorvel-cli", "给了多个端口时，diff 和 apply 同时处理每台记录仪，每个端口一条线路；\n"
                       "apply 在每台记录仪完成时输出一行：端口、读到的设备号和识别码、结果、\n"
                       "已确认/总项数、用时；最后是汇总。\n"
                       "退出码（apply）：0 每台都已确认或无需更改；1 有记录仪未确认或无法读取。\n"
                       "退出码（apply --check）：0 无需更改；3 有项将更改；1 有记录仪无法读取。\n");
    c.parser.addPositionalArgument(QStringLiteral("VERB"), QStringLiteral("save | diff | apply"));
    c.parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QCoreApplication::translate("quorvel-cli", "参数配置文件（JSON）。"));
    if (const int r = c.parse(args))
        return finish(r);
    const QStringList pos = c.parser.positionalArguments();
    // Exactly a verb and a file, and the verb must be one of the three.
    if (pos.size() != 2 || !QStringList({"save", "diff", "apply"}).contains(pos[0]))
        return usageError(QCoreApplication::translate("quorvel-cli",
                                                      "profile 需要 save|diff|apply 和一个文件名"));
    const QString verb = pos[0];
    // A profile saved as "site-a" is site-a.json, so that a file dialog's *.json shows it.
    const QString path =
        verb == u"save" ? files::withSuffix(pos[1], QStringLiteral(".json")) : pos[1];
    if (c.parser.isSet(identity) && verb != u"save")
        return usageError(
            QCoreApplication::translate("quorvel-cli", "--identity 只用于 profile save"));
    if (c.parser.isSet(save) && verb != u"apply")
        return usageError(
            QCoreApplication::translate("quorvel-cli", "--save 只用于 profile apply"));
    if (c.parser.isSet(json) && verb != u"apply")
        return usageError(
            QCoreApplication::translate("quorvel-cli", "--json 只用于 profile apply"));
    if (c.parser.isSet(exitCode) && verb != u"diff")
        return usageError(
            QCoreApplication::translate("quorvel-cli", "--exit-code 只用于 profile diff"));
    // names().constLast() is the long name, so the message says "--check", "--per-logger" or
    // "--report".
    for (const QCommandLineOption *o : {&check, &perLogger, &reportFile})
        if (c.parser.isSet(*o) && verb != u"apply")
            return usageError(QCoreApplication::translate("quorvel-cli", "%1 只用于 profile apply")
                                  .arg(QStringLiteral("--") + o->names().constLast()));
    // --check writes nothing, so there is nothing to save or to report as JSON.
    if (c.parser.isSet(check) && (c.parser.isSet(save) || c.parser.isSet(json)))
        return usageError(
            QCoreApplication::translate("quorvel-cli", "--check 不能与 --save 或 --json 同用"));
    int portsCode = kDone;
    // The file of --ports-from is read here, before any verb runs.
    const auto ports = portOptions.ports(outer, c, &portsCode);
    if (!ports)
        return portsCode;
    if (ports->size() > 1 && verb == u"save")
        return onePortOnly(QStringLiteral("profile save"));
    if (ports->size() > 1 && c.parser.isSet(json))
        return onePortOnly(QStringLiteral("--json"));
    // The fleet path is also taken for one port when --per-logger or --report is given, since only
    // it writes that table or report.
    const bool many = ports->size() > 1 || c.parser.isSet(perLogger) || c.parser.isSet(reportFile);
    const QString reportPath = c.parser.value(reportFile);
    if (c.parser.isSet(reportFile)) {
        // The suffix decides the format; a name without one is refused rather than guessed.
        if (!reportPath.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) &&
            !reportPath.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive))
            return usageError(QCoreApplication::translate(
                "quorvel-cli", "--report 的文件名应以 .csv 或 .json 结尾"));
        // The report's path is refused before any logger is touched.
        if (const QString why = files::refuseTarget(reportPath); !why.isEmpty()) {
            errLine(QCoreApplication::translate("quorvel-cli", "quorvel-cli: 不能写入 %1：%2")
                        .arg(reportPath, why));
            return kUsage;
        }
    }
    Link link = outer;
    // The first port of the list, or the global -p when the list is empty.
    link.port = ports->value(0, outer.port);

    if (verb == u"save") {
        // Refused before the logger is asked: a device, FIFO, socket or folder stays as it is.
        if (const QString why = files::refuseTarget(path); !why.isEmpty()) {
            errLine(QCoreApplication::translate("quorvel-cli", "quorvel-cli: 不能写入 %1：%2")
                        .arg(path, why));
            return kUsage;
        }
        Session s;
        if (const int r = s.open(link))
            return r;
        TQuorvelPAR par;
        // Both blocks are read, since a profile holds parameters of each.
        if (!s.client->readSystem(par))
            return s.failed(QCoreApplication::translate("quorvel-cli", "读取系统参数失败"));
        if (!s.client->readSensors(par))
            return s.failed(QCoreApplication::translate("quorvel-cli", "读取传感器失败"));
        QStringList skipped;
        // The identity is kept only with --identity. The parameters that could not be put in the
        // profile come back in skipped and are each named on stderr.
        const auto p = profile::profileFromDevice(par, c.parser.isSet(identity), true,
                                                  QDateTime::currentDateTimeUtc(), &skipped);
        for (const QString &why : skipped)
            errLine(QCoreApplication::translate("quorvel-cli", "quorvel-cli: 未保存 %1")
                        .arg(plainText(why)));
        // Whole or not at all; the earlier file stays as it was when anything fails.
        if (const QString why = files::saveWhole(path, profile::writeProfile(p)); !why.isEmpty()) {
            errLine(QCoreApplication::translate("quorvel-cli", "quorvel-cli: 无法写入 %1：%2")
                        .arg(path, why));
            return kLogger;
        }
        // Counts the parameters written into the file.
        errLine(QCoreApplication::translate("quorvel-cli", "已保存 %n 项到 %1", nullptr,
                                            int(p.params.size()))
                    .arg(path));
        return kDone;
    }

    // diff --exit-code: 1 says "different", so a comparison that cannot be made is 2, as in
    // diff(1).
    const bool compareOnly = c.parser.isSet(exitCode);
    // Turns kLogger into kUsage for diff --exit-code only, where 1 is kept for "different".
    const auto trouble = [&](int code) { return compareOnly && code == kLogger ? kUsage : code; };
    int code = kDone;
    // A profile that cannot be loaded ends here with kUsage, before any port is opened.
    const auto p = loadProfile(path, &code);
    if (!p)
        return code;
    if (many && verb == u"apply") {
        Overrides overrides;
        if (c.parser.isSet(perLogger)) {
            const QString table = c.parser.value(perLogger);
            const std::optional<QByteArray> text = readInput(table);
            if (!text)
                return kUsage;
            TableError e;
            // The table is matched against the ports; its errors are reported with the line where
            // one is known.
            const auto values = parsePerLogger(*text, *ports, &e);
            if (!values) {
                errLine(e.line > 0
                            ? QStringLiteral("%1:%2: %3").arg(table).arg(e.line).arg(e.reason)
                            : QStringLiteral("%1: %2").arg(table, e.reason));
                return kUsage;
            }
            overrides = *values;
        }
        // The fleet needs at least one port. --report or --per-logger without -p gets here with an
        // empty list.
        if (ports->isEmpty())
            return usageError(QCoreApplication::translate("quorvel-cli", "需要用 -p 指定端口"));
        return applyMany(link, *p, *ports, overrides, reportPath, c.parser.isSet(check),
                         c.parser.isSet(save));
    }
    // apply with several ports went to the fleet above, so only diff reaches this.
    if (ports->size() > 1)
        return diffMany(link, *p, *ports, compareOnly);
    // With --json, stdout carries only the JSON report.
    const bool report = verb == u"apply" && c.parser.isSet(json);
    std::optional<StopSignals> stopSignals; // a diff is simply ended by Ctrl-C
    if (verb == u"apply")
        stopSignals.emplace();
    // A run with no fields and a failure text, whose result is "failed".
    ApplyRun none; // the report of a run that could not begin
    none.failure = QStringLiteral("not started");
    Session s;
    // A failed open still writes its JSON report, and diff --exit-code gets 2 instead of 1.
    if (const int r = s.open(link)) {
        if (report)
            out(reportJson(none, loggerJson(link.port, nullptr)));
        return trouble(r);
    }
    TQuorvelPAR par;
    // The sensor block is read only when the profile holds a sensor parameter.
    const bool sensors = needsSensors(p->params);
    const bool systemRead = s.client->readSystem(par);
    // The sensors are read only after a successful system read; the message names whichever read
    // failed.
    if (!systemRead || (sensors && !s.client->readSensors(par))) {
        const int r =
            s.failed(systemRead ? QCoreApplication::translate("quorvel-cli", "读取传感器失败")
                                : QCoreApplication::translate("quorvel-cli", "读取系统参数失败"));
        // The identity goes into the report when the system read came, even though the sensor read
        // failed.
        if (report)
            out(reportJson(none, loggerJson(link.port, systemRead ? &par : nullptr)));
        return trouble(r);
    }
    // Only the differences are kept: entries equal to the logger's values are not written.
    const auto differences = profile::diff(*p, par, sensors);
    // Each difference is one line on stdout, left out when stdout carries the JSON report.
    if (!report)
        for (const auto &d : differences)
            outLine(QStringLiteral("%1: %2 -> %3")
                        .arg(QLatin1StringView(d.def->name), quoted(*d.def, d.current),
                             quoted(*d.def, d.wanted)));
    if (verb == u"diff") {
        errLine(differences.isEmpty()
                    ? QCoreApplication::translate("quorvel-cli", "无差异")
                    : QCoreApplication::translate("quorvel-cli", "%n 项不同", nullptr,
                                                  int(differences.size())));
        // With --exit-code a stdout failure means the comparison could not be trusted, so the code
        // is 2.
        if (compareOnly && outFailed())
            return kUsage; // said when the run ends
        // Without --exit-code a diff always ends with kDone, whatever it found.
        return compareOnly && !differences.isEmpty() ? kDiffers : kDone;
    }
    // A check with one port gives kWouldChange (3) when anything would change, as the fleet path
    // does.
    if (c.parser.isSet(check)) {
        errLine(differences.isEmpty()
                    ? QCoreApplication::translate("quorvel-cli", "无需更改")
                    : QCoreApplication::translate("quorvel-cli", "将更改 %n 项", nullptr,
                                                  int(differences.size())));
        return differences.isEmpty() ? kDone : kWouldChange;
    }
    if (differences.isEmpty()) {
        errLine(QCoreApplication::translate("quorvel-cli", "无需更改"));
        if (report) {
            // An empty run with the system read marked as done, so the report shows the identity
            // and the result is "ok".
            ApplyRun empty;
            empty.systemRead = true;
            out(reportJson(empty, loggerJson(link.port, &par)));
        }
        if (stopRequested())
            return signalExit();
        // Nothing was written, but --save still sends the save.
        return c.parser.isSet(save) ? saveParameters(s) : kDone;
    }
    ApplyRun run = planFields(differences);
    // The read done before the apply is passed on, for the identity when the read-back fails.
    return applyAndReport(s, link.port, run, profile::applyPlan(differences), report,
                          c.parser.isSet(save), &par);
}

// Printed on stdout for --help and when no command is given.
QString mainHelp() {
    return QCoreApplication::translate(
        "quorvel-cli",
        "用法: quorvel-cli [-p 端口]... [-b 速率] [选项] 命令 [参数]\n"
        "\n"
        "Quorvel 记录仪的命令行工具。\n"
        "\n"
        "命令:\n"
        "  ports                          列出现有串口\n"
        "  read system|sensors [--json|--csv]  读取并显示参数块\n"
        "  watch [--interval S] [--csv FILE] [--count N]  定时读取传感器\n"
        "  set 名称=值... [--save] [--json]  写入参数并读回核对\n"
        "  save                           让记录仪保存参数\n"
        "  clock [--set now|'YYYY-MM-DD HH:MM:SS']  显示或设置时钟\n"
        "  profile save|diff|apply FILE   参数配置文件（apply --check 只比较）\n"
        "\n"
        "选项:\n"
        "  -p, --port 端口        串口，例如 /dev/ttyUSB0；或网络串口服务器的地址\n"
        "                         tcp://主机:端口、rfc2217://主机:端口。\n"
        "                         read、profile diff 和 profile apply 可给多个 -p，\n"
        "                         或在命令后用 --ports-from FILE（每行一个端口）\n"
        "  -b, --speed 速率       波特率（默认 9600）\n"
        "  --timeout MS           每次请求等待应答的时间（默认 1000）\n"
        "  --retries N            无应答时重发次数（默认 2）\n"
        "  -v, --verbose          在 stderr 上显示收发的字节\n"
        "  -h, --help             显示帮助；命令后加 --help 显示该命令的帮助\n"
        "  --version              显示版本\n"
        "\n"
        "退出码: 0 完成；1 记录仪拒绝、无应答、参数未确认或文件写入失败；2 用法或输入错误；\n"
        "3 profile apply --check 发现有项将更改；\n"
        "130/143 set 或 profile apply 被 Ctrl-C/SIGTERM 中断。\n");
}

} // namespace

// Closes stdout, so nothing more can be printed there afterwards. A failure found here or during
// the run turns kDone into kLogger; any other code is kept as it is.
int finishOutput(int code) {
    if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && g_outErrno == 0)
        g_outErrno = errno ? errno : EIO;
    if (std::fclose(stdout) != 0 && g_outErrno == 0)
        g_outErrno = errno ? errno : EIO;
    if (g_outErrno == 0)
        return code;
    errLine(QCoreApplication::translate("quorvel-cli", "quorvel-cli: 无法写入标准输出：%1")
                .arg(QString::fromLocal8Bit(std::strerror(g_outErrno))));
    return code == kDone ? kLogger : code;
}

int run(const QStringList &args) {
    QCommandLineParser p;
    // Everything after the command is positional here, so the command's own options reach its
    // Command parser and are not taken for global options.
    p.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    // Repeatable: each -p before the command adds one port.
    const QCommandLineOption port({QStringLiteral("p"), QStringLiteral("port")}, {},
                                  QStringLiteral("port"));
    const QCommandLineOption speed({QStringLiteral("b"), QStringLiteral("speed")}, {},
                                   QStringLiteral("speed"), QStringLiteral("9600"));
    const QCommandLineOption timeout(QStringLiteral("timeout"), {}, QStringLiteral("ms"),
                                     QStringLiteral("1000"));
    const QCommandLineOption retries(QStringLiteral("retries"), {}, QStringLiteral("n"),
                                     QStringLiteral("2"));
    const QCommandLineOption verbose({QStringLiteral("v"), QStringLiteral("verbose")}, {});
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, {});
    const QCommandLineOption version(QStringLiteral("version"), {});
    p.addOptions({port, speed, timeout, retries, verbose, help, version});
    if (!p.parse(QStringList{QStringLiteral("quorvel-cli")} + args))
        return usageError(p.errorText());
    if (p.isSet(version)) {
        outLine(QStringLiteral("quorvel-cli ") + QCoreApplication::applicationVersion());
        return kDone;
    }
    const QStringList pos = p.positionalArguments();
    // No command prints the help and returns kUsage; --help prints it and returns kDone.
    if (p.isSet(help) || pos.isEmpty()) {
        out(mainHelp().toUtf8());
        return pos.isEmpty() && !p.isSet(help) ? kUsage : kDone;
    }
    Link link;
    link.port = p.value(port);
    // Every -p before the command, in order; port above keeps only the last.
    link.ports = p.values(port);
    link.verbose = p.isSet(verbose);
    bool ok = false;
    link.baud = p.value(speed).toInt(&ok);
    // toInt fails on anything but an integer, so "9600x" or "fast" is refused.
    if (!ok || link.baud <= 0)
        return usageError(
            QCoreApplication::translate("quorvel-cli", "速率“%1”不是正整数").arg(p.value(speed)));
    link.timeoutMs = p.value(timeout).toInt(&ok);
    if (!ok || link.timeoutMs < 1 || link.timeoutMs > 60000)
        return usageError(
            QCoreApplication::translate("quorvel-cli", "--timeout 应为 1 到 60000 毫秒"));
    link.retries = p.value(retries).toInt(&ok);
    if (!ok || link.retries < 0 || link.retries > 10)
        return usageError(QCoreApplication::translate("quorvel-cli", "--retries 应为 0 到 10"));

    const QString command = pos[0];
    const QStringList rest = pos.mid(1);
    // Several loggers at once only where each one's outcome can be told apart.
    if (link.ports.size() > 1 && command != u"read" && command != u"profile")
        return onePortOnly(command);
    if (command == u"ports")
        return cmdPorts(rest);
    if (command == u"read")
        return cmdRead(link, rest);
    if (command == u"watch")
        return cmdWatch(link, rest);
    if (command == u"set")
        return cmdSet(link, rest);
    if (command == u"save")
        return cmdSave(link, rest);
    if (command == u"clock")
        return cmdClock(link, rest);
    if (command == u"profile")
        return cmdProfile(link, rest);
    return usageError(QCoreApplication::translate("quorvel-cli", "未知的命令“%1”").arg(command));
}

} // namespace cli
