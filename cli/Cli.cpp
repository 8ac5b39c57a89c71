#include "cli/Cli.h"

#include "cli/Fields.h"
#include "client/QuorvelClient.h"
#include "client/SerialTransport.h"
#include "device/Format.h"
#include "dialogs/ClockBcd.h"
#include "link/Gbk.h"
#include "profile/Profile.h"
#include "protocol/Frames.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>

namespace cli {

namespace {

void out(const QByteArray &bytes) {
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}
void outLine(const QString &line) {
    out(line.toUtf8() + '\n');
}
void errLine(const QString &line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

int usageError(const QString &text) {
    errLine(QStringLiteral("quorvel-cli: ") + text);
    errLine(QCoreApplication::translate("quorvel-cli", "用 quorvel-cli --help 查看用法"));
    return kUsage;
}

// Options every command that talks to the logger shares.
struct Link {
    QString port;
    qint32 baud = 9600;
    int timeoutMs = 1000;
    int retries = 2;
    bool verbose = false;
};

// Lines on stderr for work that takes longer than a second, from the second second on.
class Progress {
  public:
    Progress() { m_clock.start(); }
    void step(int done, int total, const QString &what) {
        if (m_clock.elapsed() >= 1000)
            errLine(QStringLiteral("[%1/%2] %3").arg(done).arg(total).arg(what));
    }

  private:
    QElapsedTimer m_clock;
};

// An open port and the client on it.
struct Session {
    client::SerialTransport transport;
    std::unique_ptr<client::QuorvelClient> client;

    // Exit code on failure, kDone when open.
    int open(const Link &link) {
        if (link.port.isEmpty())
            return usageError(QCoreApplication::translate("quorvel-cli", "需要用 -p 指定端口"));
        if (!transport.open(link.port, link.baud)) {
            errLine(QCoreApplication::translate("quorvel-cli", "quorvel-cli: 无法打开端口 %1：%2")
                        .arg(link.port, transport.errorString()));
            return kLogger;
        }
        client::ClientOptions o;
        o.timeoutMs = link.timeoutMs;
        o.retries = link.retries;
        o.baudRate = link.baud;
        client = std::make_unique<client::QuorvelClient>(transport, o);
        if (link.verbose)
            client->traffic = [](bool sent, const QByteArray &bytes) {
                errLine((sent ? QStringLiteral("tx ") : QStringLiteral("rx ")) +
                        QString::fromLatin1(bytes.toHex(' ').toUpper()));
            };
        return kDone;
    }
    int failed(const QString &what) const {
        errLine(QStringLiteral("quorvel-cli: %1：%2").arg(what, client->errorText()));
        return kLogger;
    }
};

// Per-command parser: its own options plus --help; the command's arguments follow.
struct Command {
    QCommandLineParser parser;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QCoreApplication::translate("quorvel-cli", "显示本命令的用法。")};
    QString name;

    Command(const QString &commandName, const QString &description) : name(commandName) {
        parser.setApplicationDescription(description);
        parser.addOption(help);
    }
    // kDone to go on; anything else is the exit code (help shown, or bad usage).
    int parse(const QStringList &args) {
        if (!parser.parse(QStringList{QStringLiteral("quorvel-cli ") + name} + args))
            return usageError(parser.errorText());
        if (parser.isSet(help)) {
            // The parser names the program by its path; the usage line wants the command.
            QString text = parser.helpText();
            const qsizetype lineEnd = text.indexOf(u'\n');
            const QString program = QCoreApplication::arguments().value(0);
            if (!program.isEmpty() && text.left(lineEnd).contains(program))
                text.replace(text.indexOf(program), program.size(),
                             QStringLiteral("quorvel-cli ") + name);
            out(text.toUtf8());
            return -1;
        }
        return kDone;
    }
};

// --help exits 0: the run ends there without being an error.
int finish(int code) {
    return code < 0 ? kDone : code;
}

QString quoted(const profile::ParamDef &def, const profile::Value &v) {
    const QString text = plainText(profile::displayValue(def, v));
    if (def.kind == profile::Kind::Phone || def.kind == profile::Kind::SmsCentre)
        return u'"' + text + u'"';
    return text;
}

bool needsSensors(const QList<profile::Entry> &entries) {
    for (const auto &e : entries)
        if (e.def->block == profile::Block::Sensor)
            return true;
    return false;
}

// The writes of a plan, one request each; stops at the first the logger does not take.
int runPlan(Session &s, const QList<profile::Step> &steps) {
    Progress progress;
    for (int k = 0; k < steps.size(); ++k) {
        const profile::Step &st = steps[k];
        const QString what = QString::fromLatin1(st.def->name);
        progress.step(k + 1, steps.size(), what);
        const bool ok = st.kind == profile::Step::Kind::Register
                            ? s.client->writeRegister(st.reg, st.value)
                            : s.client->writeTextField(st.reg, st.text);
        if (!ok)
            return s.failed(QCoreApplication::translate("quorvel-cli", "写入 %1 失败").arg(what));
    }
    return kDone;
}

// Reads back what the entries need and names every field that did not take.
int verify(Session &s, const QList<profile::Entry> &wanted, TQuorvelPAR &par) {
    if (!s.client->readSystem(par))
        return s.failed(QCoreApplication::translate("quorvel-cli", "读回系统参数失败"));
    const bool sensors = needsSensors(wanted);
    if (sensors && !s.client->readSensors(par))
        return s.failed(QCoreApplication::translate("quorvel-cli", "读回传感器参数失败"));
    profile::Profile p;
    p.params = wanted;
    const auto left = profile::diff(p, par, sensors);
    for (const auto &d : left)
        errLine(QCoreApplication::translate("quorvel-cli",
                                            "quorvel-cli: %1 未生效：记录仪为 %2，应为 %3")
                    .arg(QLatin1StringView(d.def->name), quoted(*d.def, d.current),
                         quoted(*d.def, d.wanted)));
    return left.isEmpty() ? kDone : kLogger;
}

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

std::optional<profile::Profile> loadProfile(const QString &path, int *code) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *code = usageError(QCoreApplication::translate("quorvel-cli", "无法读取 %1：%2")
                               .arg(path, f.errorString()));
        return std::nullopt;
    }
    profile::ParseError e;
    auto p = profile::parseProfile(f.readAll(), &e);
    if (!p) {
        errLine(e.line > 0 ? QStringLiteral("%1:%2: %3").arg(path).arg(e.line).arg(e.reason)
                           : QStringLiteral("%1: %2").arg(path, e.reason));
        *code = kUsage;
    }
    return p;
}

// ---- commands ----

int cmdPorts(const QStringList &args) {
    Command c(QStringLiteral("ports"),
              QCoreApplication::translate("quorvel-cli", "列出本机现有的串口：名称、位置、说明。"));
    if (const int r = c.parse(args))
        return finish(r);
    if (!c.parser.positionalArguments().isEmpty())
        return usageError(QCoreApplication::translate("quorvel-cli", "ports 不带参数"));
    const auto ports = client::presentPorts();
    for (const auto &p : ports)
        outLine(p.name + u'\t' + p.location + u'\t' + plainText(p.description));
    if (ports.isEmpty())
        errLine(QCoreApplication::translate("quorvel-cli", "没有找到串口"));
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
    c.parser.addPositionalArgument(QStringLiteral("block"), QStringLiteral("system | sensors"));
    if (const int r = c.parse(args))
        return finish(r);
    const QStringList pos = c.parser.positionalArguments();
    if (pos.size() != 1 || (pos[0] != u"system" && pos[0] != u"sensors"))
        return usageError(
            QCoreApplication::translate("quorvel-cli", "read 需要 system 或 sensors"));
    if (c.parser.isSet(json) && c.parser.isSet(csv))
        return usageError(QCoreApplication::translate("quorvel-cli", "--json 和 --csv 只能选一个"));
    Session s;
    if (const int r = s.open(link))
        return r;
    TQuorvelPAR par;
    const bool system = pos[0] == u"system";
    if (!(system ? s.client->readSystem(par) : s.client->readSensors(par)))
        return s.failed(system ? QCoreApplication::translate("quorvel-cli", "读取系统参数失败")
                               : QCoreApplication::translate("quorvel-cli", "读取传感器失败"));
    const QList<Field> fields = system ? systemFields(par) : sensorFields(par);
    out(c.parser.isSet(json)  ? asJson(fields)
        : c.parser.isSet(csv) ? asCsv(fields)
                              : asText(fields));
    return kDone;
}

volatile std::sig_atomic_t g_stop = 0;
void onStop(int) {
    g_stop = 1;
}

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
    const double seconds = c.parser.value(interval).toDouble(&ok);
    if (!ok || seconds < 0.1 || seconds > 86400)
        return usageError(
            QCoreApplication::translate("quorvel-cli", "--interval 应为 0.1 到 86400 秒"));
    const int rows = c.parser.value(count).toInt(&ok);
    if (!ok || rows < 0)
        return usageError(QCoreApplication::translate("quorvel-cli", "--count 应为非负整数"));

    std::unique_ptr<QFile> file;
    if (c.parser.isSet(csv)) {
        file = std::make_unique<QFile>(c.parser.value(csv));
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
            return usageError(QCoreApplication::translate("quorvel-cli", "无法写入 %1：%2")
                                  .arg(file->fileName(), file->errorString()));
    }
    Session s;
    if (const int r = s.open(link))
        return r;
    g_stop = 0;
    const auto previous = std::signal(SIGINT, onStop);
    const auto previousTerm = std::signal(SIGTERM, onStop);
    bool anyFailed = false;
    bool header = false;
    QElapsedTimer clock;
    clock.start();
    const qint64 periodMs = qint64(seconds * 1000);
    for (int n = 0; !g_stop && (rows == 0 || n < rows); ++n) {
        const qint64 due = n * periodMs;
        while (!g_stop && clock.elapsed() < due)
            QThread::msleep(std::min<qint64>(20, due - clock.elapsed()));
        if (g_stop)
            break;
        const QString stamp =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        TQuorvelPAR par;
        if (!s.client->readSensors(par)) {
            anyFailed = true;
            errLine(QStringLiteral("%1 %2").arg(stamp, s.client->errorText()));
            continue;
        }
        const QList<Field> fields = sensorFields(par);
        QString line = stamp;
        for (int k = 0; k < 7; ++k) // the status-bar values and the two counters
            line += QStringLiteral("  %1=%2%3")
                        .arg(fields[k].name, fieldText(fields[k]),
                             fields[k].unit.isEmpty() ? QString() : u' ' + fields[k].unit);
        outLine(line);
        if (file) {
            if (!header) {
                QByteArray h = "time";
                for (const Field &f : fields)
                    h += ',' + csvCell(f.unit.isEmpty()
                                           ? f.name
                                           : f.name + QStringLiteral(" (") + f.unit + u')');
                file->write(h + '\n');
                header = true;
            }
            QByteArray row = csvCell(stamp);
            for (const Field &f : fields)
                row += ',' + csvCell(fieldText(f));
            file->write(row + '\n');
            file->flush();
        }
    }
    std::signal(SIGINT, previous);
    std::signal(SIGTERM, previousTerm);
    return anyFailed ? kLogger : kDone;
}

int cmdSet(const Link &link, const QStringList &args) {
    Command c(QStringLiteral("set"),
              QCoreApplication::translate("quorvel-cli",
                                          "按名称写入参数（名称同参数配置文件），写后读回核对。所有"
                                          "值先检查，有一个不合格就什么都不发送。"));
    const QCommandLineOption save(
        QStringLiteral("save"),
        QCoreApplication::translate("quorvel-cli", "核对无误后发送保存命令 $SAVE。"));
    c.parser.addOption(save);
    c.parser.addPositionalArgument(
        QStringLiteral("NAME=VALUE"),
        QCoreApplication::translate("quorvel-cli", "要写入的参数，可以有多个。"));
    if (const int r = c.parse(args))
        return finish(r);
    const QStringList pos = c.parser.positionalArguments();
    if (pos.isEmpty())
        return usageError(QCoreApplication::translate("quorvel-cli", "set 需要至少一个 名称=值"));
    QList<profile::Entry> wanted;
    for (const QString &a : pos) {
        QString reason;
        const auto got = profile::parseAssignment(a, &reason);
        if (!got)
            return usageError(reason);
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

    Session s;
    if (const int r = s.open(link))
        return r;
    if (const int r = runPlan(s, profile::applyPlan(writes)))
        return r;
    TQuorvelPAR par;
    if (const int r = verify(s, wanted, par))
        return r;
    for (const auto &e : wanted)
        outLine(
            QStringLiteral("%1 = %2").arg(QLatin1StringView(e.def->name), quoted(*e.def, e.value)));
    return c.parser.isSet(save) ? saveParameters(s) : kDone;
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
    const bool now = c.parser.value(set) == u"now";
    if (c.parser.isSet(set) && !now) {
        target = QDateTime::fromString(c.parser.value(set), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!target.isValid())
            return usageError(
                QCoreApplication::translate("quorvel-cli", "时间“%1”应写成 YYYY-MM-DD HH:MM:SS")
                    .arg(c.parser.value(set)));
        // Two BCD digits hold the year within the century.
        if (!quorvel::clockYearSupported(target.date().year()))
            return usageError(
                QCoreApplication::translate("quorvel-cli", "年份 %1 超出记录仪时钟范围 2000..2099")
                    .arg(target.date().year()));
    }
    Session s;
    if (const int r = s.open(link))
        return r;
    TQuorvelPAR par;
    if (c.parser.isSet(set)) {
        if (now)
            target = QDateTime::currentDateTime();
        const auto regs = quorvel::clockRegisters(target.date(), target.time());
        QElapsedTimer took;
        took.start();
        for (int k = 0; k < 3; ++k)
            if (!s.client->writeRegister(8 + k, regs[k]))
                return s.failed(QCoreApplication::translate("quorvel-cli", "写入时钟失败"));
        if (!s.client->readSystem(par))
            return s.failed(QCoreApplication::translate("quorvel-cli", "读回时钟失败"));
        const QString shown =
            quorvel::dateText(par.ClockYearMonth, par.ClockDayHour, par.ClockMinSec);
        const QDateTime back = QDateTime::fromString(shown, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The clock runs on from the value written: it may be ahead by the time the exchange took.
        const qint64 ahead = back.isValid() ? target.secsTo(back) : -1000;
        outLine(shown);
        if (ahead < -1 || ahead > took.elapsed() / 1000 + 2) {
            errLine(QCoreApplication::translate("quorvel-cli",
                                                "quorvel-cli: 时钟未生效：记录仪为 %1，应为 %2")
                        .arg(shown, target.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
            return kLogger;
        }
        return kDone;
    }
    if (!s.client->readSystem(par))
        return s.failed(QCoreApplication::translate("quorvel-cli", "读取时钟失败"));
    outLine(quorvel::dateText(par.ClockYearMonth, par.ClockDayHour, par.ClockMinSec));
    return kDone;
}

int cmdProfile(const Link &link, const QStringList &args) {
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
    c.parser.addOptions({identity, save});
    c.parser.addPositionalArgument(QStringLiteral("VERB"), QStringLiteral("save | diff | apply"));
    c.parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QCoreApplication::translate("quorvel-cli", "参数配置文件（JSON）。"));
    if (const int r = c.parse(args))
        return finish(r);
    const QStringList pos = c.parser.positionalArguments();
    if (pos.size() != 2 || !QStringList({"save", "diff", "apply"}).contains(pos[0]))
        return usageError(QCoreApplication::translate("quorvel-cli",
                                                      "profile 需要 save|diff|apply 和一个文件名"));
    const QString verb = pos[0];
    const QString path = pos[1];
    if (c.parser.isSet(identity) && verb != u"save")
        return usageError(
            QCoreApplication::translate("quorvel-cli", "--identity 只用于 profile save"));
    if (c.parser.isSet(save) && verb != u"apply")
        return usageError(
            QCoreApplication::translate("quorvel-cli", "--save 只用于 profile apply"));

    if (verb == u"save") {
        Session s;
        if (const int r = s.open(link))
            return r;
        TQuorvelPAR par;
        if (!s.client->readSystem(par))
            return s.failed(QCoreApplication::translate("quorvel-cli", "读取系统参数失败"));
        if (!s.client->readSensors(par))
            return s.failed(QCoreApplication::translate("quorvel-cli", "读取传感器失败"));
        QStringList skipped;
        const auto p = profile::profileFromDevice(par, c.parser.isSet(identity), true,
                                                  QDateTime::currentDateTimeUtc(), &skipped);
        for (const QString &why : skipped)
            errLine(QCoreApplication::translate("quorvel-cli", "quorvel-cli: 未保存 %1")
                        .arg(plainText(why)));
        // Whole or not at all: a temporary file beside the target, renamed over it.
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(profile::writeProfile(p)) < 0 || !f.commit())
            return usageError(QCoreApplication::translate("quorvel-cli", "无法写入 %1：%2")
                                  .arg(path, f.errorString()));
        errLine(QCoreApplication::translate("quorvel-cli", "已保存 %1 项到 %2")
                    .arg(p.params.size())
                    .arg(path));
        return kDone;
    }

    int code = kDone;
    const auto p = loadProfile(path, &code);
    if (!p)
        return code;
    Session s;
    if (const int r = s.open(link))
        return r;
    TQuorvelPAR par;
    if (!s.client->readSystem(par))
        return s.failed(QCoreApplication::translate("quorvel-cli", "读取系统参数失败"));
    const bool sensors = needsSensors(p->params);
    if (sensors && !s.client->readSensors(par))
        return s.failed(QCoreApplication::translate("quorvel-cli", "读取传感器失败"));
    const auto differences = profile::diff(*p, par, sensors);
    for (const auto &d : differences)
        outLine(QStringLiteral("%1: %2 -> %3")
                    .arg(QLatin1StringView(d.def->name), quoted(*d.def, d.current),
                         quoted(*d.def, d.wanted)));
    if (verb == u"diff") {
        errLine(
            differences.isEmpty()
                ? QCoreApplication::translate("quorvel-cli", "无差异")
                : QCoreApplication::translate("quorvel-cli", "%1 项不同").arg(differences.size()));
        return kDone;
    }
    if (differences.isEmpty()) {
        errLine(QCoreApplication::translate("quorvel-cli", "无需更改"));
        return c.parser.isSet(save) ? saveParameters(s) : kDone;
    }
    if (const int r = runPlan(s, profile::applyPlan(differences)))
        return r;
    if (const int r = verify(s, p->params, par))
        return r;
    errLine(
        QCoreApplication::translate("quorvel-cli", "已写入并核对 %1 项").arg(differences.size()));
    return c.parser.isSet(save) ? saveParameters(s) : kDone;
}

QString mainHelp() {
    return QCoreApplication::translate(
        "quorvel-cli", "用法: quorvel-cli [-p 端口] [-b 速率] [选项] 命令 [参数]\n"
                       "\n"
                       "Quorvel 记录仪的命令行工具。\n"
                       "\n"
                       "命令:\n"
                       "  ports                          列出现有串口\n"
                       "  read system|sensors [--json|--csv]  读取并显示参数块\n"
                       "  watch [--interval S] [--csv FILE] [--count N]  定时读取传感器\n"
                       "  set 名称=值... [--save]         写入参数并读回核对\n"
                       "  save                           让记录仪保存参数\n"
                       "  clock [--set now|'YYYY-MM-DD HH:MM:SS']  显示或设置时钟\n"
                       "  profile save|diff|apply FILE   参数配置文件\n"
                       "\n"
                       "选项:\n"
                       "  -p, --port 端口        串口，例如 /dev/ttyUSB0\n"
                       "  -b, --speed 速率       波特率（默认 9600）\n"
                       "  --timeout MS           每次请求等待应答的时间（默认 1000）\n"
                       "  --retries N            无应答时重发次数（默认 2）\n"
                       "  -v, --verbose          在 stderr 上显示收发的字节\n"
                       "  -h, --help             显示帮助；命令后加 --help 显示该命令的帮助\n"
                       "  --version              显示版本\n"
                       "\n"
                       "退出码: 0 完成；1 记录仪拒绝或无应答；2 用法或输入错误。\n");
}

} // namespace

int run(const QStringList &args) {
    QCommandLineParser p;
    p.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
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
    if (p.isSet(help) || pos.isEmpty()) {
        out(mainHelp().toUtf8());
        return pos.isEmpty() && !p.isSet(help) ? kUsage : kDone;
    }
    Link link;
    link.port = p.value(port);
    link.verbose = p.isSet(verbose);
    bool ok = false;
    link.baud = p.value(speed).toInt(&ok);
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
