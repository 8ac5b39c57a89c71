// Figures for the command-line client, in one run:
//  1. `quorvel-cli read system` wall time against quorvel-sim (a pty: no baud timing), and the
//     same read through the client on a line paced at 9600 baud, against the wire time of its
//     bytes;
//  2. applying a full profile (every writable field different) with quorvel-cli (median of 3,
//     against simulators that answer no text command, as the logger is documented), against the
//     window's 载入配置 for the same writes (median of 3, polling on; like `profile apply`
//     without --save, 写入后保存到记录仪 unticked, then once ticked), and the same writes made by
//     clicking the window's 更新 buttons, computed from their fixed waits.
//
//  3. the same profile applied to 16 loggers at once, each paced at 9600 baud, against one.
//
//   bench_cli [reads]      reads: `read system` runs to take the median of (default 20)
//   bench_cli fleet        only the figures of 3.

#include "app/MainFrm.h"
#include "app/TApplication.h"
#include "cli/Apply.h"
#include "client/QuorvelClient.h"
#include "link/PauseMs.h"
#include "link/TComm.h"
#include "profile/Profile.h"
#include "profile/ProfileWindow.h"
#include "sim/SimLogger.h"

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>

namespace {

QString bin(const char *name) {
    return QCoreApplication::applicationDirPath() + u'/' + QLatin1StringView(name);
}

struct Sim {
    QProcess p;
    QString link;
    bool start(const QString &l, const QStringList &extra) {
        link = l;
        p.start(bin("quorvel-sim"), QStringList{"--link", link, "--seed", "7"} + extra);
        if (!p.waitForStarted(5000))
            return false;
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains("link: ") && t.elapsed() < 5000) {
            p.waitForReadyRead(100);
            out += p.readAllStandardOutput();
        }
        return out.contains("link: ");
    }
    ~Sim() {
        p.terminate();
        if (!p.waitForFinished(5000))
            p.kill();
    }
};

// Every writable field of the simulator's start-up image changed (as the CLI test does).
QStringList otherValues() {
    QStringList s;
    const auto set = [&](int reg, int value) {
        s << "--set" << QStringLiteral("%1=%2").arg(reg).arg(value);
    };
    for (auto [reg, value] : std::initializer_list<std::pair<int, int>>{{7, 300},
                                                                        {11, 45},
                                                                        {12, 900},
                                                                        {14, 1},
                                                                        {15, 0},
                                                                        {66, 1},
                                                                        {104, 0x1234},
                                                                        {105, 0x5678},
                                                                        {106, 0x901F},
                                                                        {107, 0},
                                                                        {40, '9' | '9' << 8},
                                                                        {41, 0},
                                                                        {46, '7'},
                                                                        {52, '3'},
                                                                        {58, '4'},
                                                                        {68, '5'},
                                                                        {69, 0},
                                                                        {74, '2'},
                                                                        {80, '3'},
                                                                        {86, '4'},
                                                                        {159, 0},
                                                                        {160, 50},
                                                                        {161, 64},
                                                                        {162, 50},
                                                                        {164, 3}})
        set(reg, value);
    return s;
}

struct Run {
    int code;
    double ms;
    QByteArray err;
};
Run runCli(const QStringList &args) {
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(bin("quorvel-cli"), args);
    p.waitForFinished(120000);
    return {p.exitCode(), t.nsecsElapsed() / 1e6, p.readAllStandardError()};
}

// The simulated logger's logic behind a line that moves one byte every 10 bits at the baud
// rate, both ways: what the client would see on a real 9600-baud line to a logger that
// answers at once.
class PacedLine : public client::Transport {
  public:
    explicit PacedLine(int baud) : m_byteNs(10'000'000'000LL / baud) { m_clock.start(); }
    quorvelsim::SimLogger logger;

    bool write(const QByteArray &bytes) override {
        // The request is on the line until its last byte has gone.
        const qint64 sent =
            std::max(m_clock.nsecsElapsed(), m_lineFreeNs) + bytes.size() * m_byteNs;
        m_lineFreeNs = sent;
        sleepUntil(sent);
        for (const auto &b : logger.feed(bytes)) {
            qint64 at = std::max(sent + b.delayMs * 1'000'000LL, m_rxFreeNs);
            for (char c : b.bytes)
                m_rx.push_back({at += m_byteNs, c});
            m_rxFreeNs = at;
        }
        return true;
    }
    QByteArray read(int waitMs) override {
        const qint64 until = m_clock.nsecsElapsed() + waitMs * 1'000'000LL;
        if (!m_rx.empty() && m_rx.front().first > m_clock.nsecsElapsed())
            sleepUntil(std::min(until, m_rx.front().first));
        else if (m_rx.empty())
            sleepUntil(until);
        QByteArray out;
        while (!m_rx.empty() && m_rx.front().first <= m_clock.nsecsElapsed()) {
            out += m_rx.front().second;
            m_rx.pop_front();
        }
        return out;
    }
    void discardInput() override {
        while (!m_rx.empty() && m_rx.front().first <= m_clock.nsecsElapsed())
            m_rx.pop_front();
    }
    QString errorString() const override { return {}; }

  private:
    void sleepUntil(qint64 ns) {
        const qint64 left = ns - m_clock.nsecsElapsed();
        if (left > 0)
            QThread::usleep(static_cast<unsigned long>(left / 1000));
    }
    qint64 m_byteNs;
    QElapsedTimer m_clock;
    qint64 m_lineFreeNs = 0;
    qint64 m_rxFreeNs = 0;
    std::deque<std::pair<qint64, char>> m_rx;
};

double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty()    ? 0
           : v.size() % 2 ? v[v.size() / 2]
                          : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void row(const char *what, double ms, const char *note = "") {
    std::printf("  %-58s %10.1f ms  %s\n", what, ms, note);
}

// 3. The full profile applied to 16 simulated loggers at once, each answering at the pace of a
// 9600-baud line, against the same apply to one of them (median of 3 each); every logger's
// diff afterwards must be empty. Fresh simulators for every run.
int benchFleet(const QTemporaryDir &dir, const QString &file) {
    constexpr int kLoggers = 16;
    const QStringList paced = otherValues() + QStringList{"--pace", "9600"};
    QList<double> one, all;
    int clean = 0, checked = 0;
    for (int k = 0; k < 3; ++k) {
        Sim single;
        if (!single.start(dir.filePath(QStringLiteral("f1-%1").arg(k)), paced))
            return 1;
        const Run r1 = runCli({"-p", single.link, "profile", "apply", file});
        std::vector<std::unique_ptr<Sim>> sims;
        QStringList ports;
        for (int n = 0; n < kLoggers; ++n) {
            sims.push_back(std::make_unique<Sim>());
            if (!sims.back()->start(dir.filePath(QStringLiteral("f%1-%2").arg(k).arg(n)), paced))
                return 1;
            ports << "-p" << sims.back()->link;
        }
        const Run rn = runCli(QStringList{"profile", "apply", file} + ports);
        if (r1.code != 0 || rn.code != 0) {
            std::fprintf(stderr, "bench_cli: apply to many failed: %s%s\n", r1.err.constData(),
                         rn.err.constData());
            return 1;
        }
        one << r1.ms;
        all << rn.ms;
        QProcess diff;
        diff.start(bin("quorvel-cli"), QStringList{"profile", "diff", file} + ports);
        diff.waitForFinished(120000);
        clean += int(diff.readAllStandardOutput().count("] 无差异\n"));
        checked += kLoggers;
    }
    std::sort(one.begin(), one.end());
    std::sort(all.begin(), all.end());
    std::printf("\nfull profile to %d loggers at once, each paced at 9600 baud\n", kLoggers);
    row("quorvel-cli profile apply, one logger", median(one),
        qPrintable(QStringLiteral("median of 3 [%1 .. %2]")
                       .arg(one.front(), 0, 'f', 1)
                       .arg(one.back(), 0, 'f', 1)));
    row("quorvel-cli profile apply, 16 loggers (-p x16)", median(all),
        qPrintable(QStringLiteral("median of 3 [%1 .. %2], %3x one logger")
                       .arg(all.front(), 0, 'f', 1)
                       .arg(all.back(), 0, 'f', 1)
                       .arg(median(all) / median(one), 0, 'f', 2)));
    row("  their diffs afterwards", 0,
        qPrintable(QStringLiteral("%1 of %2 empty").arg(clean).arg(checked)));
    return clean == checked ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    const int reads = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    QTemporaryDir dir;
    Sim a;
    if (!a.start(dir.filePath(QStringLiteral("a")), {})) {
        std::fprintf(stderr, "bench_cli: quorvel-sim did not start\n");
        return 1;
    }
    if (argc > 1 && qstrcmp(argv[1], "fleet") == 0) { // only the many-loggers figures
        const QString file = dir.filePath(QStringLiteral("full.json"));
        return runCli({"-p", a.link, "profile", "save", file}).code ? 1 : benchFleet(dir, file);
    }
    constexpr double kBitsPerByte = 10; // 8N1: start, eight data bits, stop
    const auto wireMs = [&](int bytes, int baud) { return bytes * kBitsPerByte * 1000.0 / baud; };

    // ---- 1. read system
    QList<double> wall;
    for (int k = 0; k < reads; ++k) {
        const Run r = runCli({"-p", a.link, "read", "system"});
        if (r.code != 0) {
            std::fprintf(stderr, "bench_cli: read system failed: %s\n", r.err.constData());
            return 1;
        }
        wall << r.ms;
    }
    QList<double> paced;
    for (int k = 0; k < std::min(reads, 10); ++k) {
        PacedLine line(9600);
        client::QuorvelClient c(line, {255, 1000, 0, 9600});
        TQuorvelPAR par;
        QElapsedTimer t;
        t.start();
        if (!c.readSystem(par))
            return 1;
        paced << t.nsecsElapsed() / 1e6;
    }
    const int readBytes = 8 + 245;
    std::printf("read system (%d bytes on the line: 8 out, 245 back)\n", readBytes);
    row("quorvel-cli read system, pty (process start to exit), median", median(wall),
        qPrintable(QStringLiteral("of %1 runs; min %2 ms")
                       .arg(reads)
                       .arg(*std::min_element(wall.begin(), wall.end()), 0, 'f', 1)));
    row("client readSystem on a line paced at 9600 baud, median", median(paced),
        qPrintable(QStringLiteral("of %1").arg(paced.size())));
    row("wire time of its bytes at 9600 baud", wireMs(readBytes, 9600));
    row("wire time of its bytes at 115200 baud", wireMs(readBytes, 115200));
    row("the window's system read (fixed wait)", 1000, "+2000 ms while polling is on");

    // ---- 2. a full profile
    const QString file = dir.filePath(QStringLiteral("full.json"));
    if (runCli({"-p", a.link, "profile", "save", file}).code != 0)
        return 1;
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    profile::ParseError err;
    const auto prof = profile::parseProfile(f.readAll(), &err);
    // Three applies, each to a fresh simulator that, as the logger is documented, answers no
    // text command.
    std::unique_ptr<Sim> b;
    QList<double> applies;
    Run after{};
    for (int k = 0; k < 3; ++k) {
        b = std::make_unique<Sim>();
        if (!prof || !b->start(dir.filePath(QStringLiteral("b%1").arg(k)), otherValues()))
            return 1;
        const Run applied = runCli({"-p", b->link, "profile", "apply", file});
        if (applied.code != 0) {
            std::fprintf(stderr, "bench_cli: apply failed: %s\n", applied.err.constData());
            return 1;
        }
        applies << applied.ms;
        after = runCli({"-p", b->link, "profile", "diff", file});
    }
    QElapsedTimer t;

    // The plan, and the same writes on a paced line, as quorvel-cli makes them (median of 3).
    QList<double> pacedApplies;
    bool pacedClean = true;
    QList<profile::Difference> differences;
    QList<profile::Step> steps;
    for (int k = 0; k < 3; ++k) {
        PacedLine line(9600);
        for (const QString &s : otherValues())
            if (s.contains(u'=')) {
                const auto kv = s.split(u'=');
                line.logger.setReg(kv[0].toInt(), std::uint16_t(kv[1].toInt()));
            }
        client::QuorvelClient c(line, {255, 1000, 0, 9600});
        TQuorvelPAR par;
        t.start();
        c.readSystem(par);
        c.readSensors(par);
        differences = profile::diff(*prof, par, true);
        steps = profile::applyPlan(differences);
        cli::ApplyRun run = cli::planFields(differences);
        cli::runPlan(c, line, steps, run);
        cli::readBack(c, run);
        if (run.result() != u"ok")
            return 1;
        pacedApplies << t.nsecsElapsed() / 1e6;
        pacedClean = pacedClean && profile::diff(*prof, run.par, true).isEmpty();
    }
    int registers = 0, texts = 0;
    for (const auto &s : steps)
        s.kind == profile::Step::Kind::Register ? ++registers : ++texts;

    // The window: a fresh logger with the other values, 连接Quorvel (polling on), 载入配置 with
    // its differences agreed to at once, to the result box closed.
    int windowRun = 0;
    const auto windowApply = [&](bool save, QString *result) -> double {
        b = std::make_unique<Sim>();
        if (!b->start(dir.filePath(QStringLiteral("w%1").arg(windowRun++)), otherValues()))
            return -1;
        CreateForms();
        Form_Main->cbb_Port->setEditText(b->link);
        Form_Main->btn_Connect->click();
        Form_Main->btn_ConnectOstrel->click();
        Form_Main->btn_ReadSensorClick();
        PauseMs(1000);
        auto *buttons = Form_Main->findChild<ProfileButtons *>(QStringLiteral("ProfileButtons"));
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget *m = QApplication::activeModalWidget();
            if (m == buttons->ProfileDiff()) {
                buttons->ProfileDiff()->chk_SaveAfter->setChecked(save);
                buttons->ProfileDiff()->btns->button(QDialogButtonBox::Ok)->click();
            } else if (auto *box = qobject_cast<QMessageBox *>(m)) {
                *result = box->text();
                box->accept();
            }
        });
        answer.start(20);
        QElapsedTimer clock;
        clock.start();
        Guard([&] { buttons->LoadProfileFrom(file); });
        const double ms = clock.nsecsElapsed() / 1e6;
        answer.stop();
        DestroyForms();
        return result->isEmpty() ? -1 : ms;
    };
    QList<double> windowApplies;
    QString result;
    for (int k = 0; k < 3; ++k) {
        windowApplies << windowApply(false, &result);
        if (windowApplies.back() < 0)
            return 1;
    }
    QString savedResult;
    const double windowSaved = windowApply(true, &savedResult);

    // Clicking 更新 for each field: 1000 ms a register write (+2000 ms suspension with polling
    // on), the SMS-centre button four writes and 1000 ms under one suspension, phone numbers
    // without a wait; counted from the same differences.
    double clickOff = 0, clickOn = 0;
    for (const auto &d : differences) {
        switch (d.def->kind) {
        case profile::Kind::Phone:
            break;
        case profile::Kind::SmsCentre:
        case profile::Kind::Switch: // the SMS-centre button writes 104..107 together
            break;
        default:
            clickOff += 1000;
            clickOn += 3000;
        }
    }
    bool centre = false;
    for (const auto &d : differences)
        centre = centre || d.def->kind == profile::Kind::SmsCentre ||
                 d.def->kind == profile::Kind::Switch;
    if (centre) {
        clickOff += 5000;
        clickOn += 7000;
    }

    std::printf("\nfull profile: %lld fields differ, %d register writes and %d $SETP= commands\n",
                static_cast<long long>(differences.size()), registers, texts);
    std::sort(applies.begin(), applies.end());
    row("quorvel-cli profile apply, pty (process, reads, writes, read-back)", median(applies),
        qPrintable(QStringLiteral("median of 3 [%1 .. %2]")
                       .arg(applies.front(), 0, 'f', 1)
                       .arg(applies.back(), 0, 'f', 1)));
    row("  its diff afterwards", 0,
        after.err.contains(QByteArrayLiteral("无差异")) ? "empty" : "NOT EMPTY");
    std::sort(pacedApplies.begin(), pacedApplies.end());
    std::sort(windowApplies.begin(), windowApplies.end());
    const double pacedMs = median(pacedApplies);
    const double windowMs = median(windowApplies);
    row("same plan through the client on a 9600-baud paced line", pacedMs,
        qPrintable(QStringLiteral("median of 3 [%1 .. %2], %3")
                       .arg(pacedApplies.front(), 0, 'f', 1)
                       .arg(pacedApplies.back(), 0, 'f', 1)
                       .arg(pacedClean ? "read back clean" : "READ BACK DIFFERS")));
    row("window 载入配置 (its exchanges, polling on, no $SAVE), measured", windowMs,
        qPrintable(QStringLiteral("median of 3 [%1 .. %2], %3x the paced line; %4")
                       .arg(windowApplies.front(), 0, 'f', 1)
                       .arg(windowApplies.back(), 0, 'f', 1)
                       .arg(windowMs / pacedMs, 0, 'f', 2)
                       .arg(result.section(u'\n', 0, 0))));
    row("  the same with 写入后保存到记录仪 ticked ($SAVE, 1 s for an answer)", windowSaved,
        qPrintable(savedResult.section(u'\n', -1)));
    row("window 更新 buttons one by one, polling off (fixed waits)", clickOff);
    row("window 更新 buttons one by one, polling on (fixed waits)", clickOn);
    return benchFleet(dir, file);
}
