// Soak of the real main window, offscreen, in two phases:
//  1. N minutes against quorvel-sim with polling on and a random parameter write, save or
//     system read every few seconds (all through the buttons' handlers);
//  2. M minutes of 25.6 kB/s (256000 baud) random bytes into the window's port, polling on.
// Figures: RSS every minute, poll replies decoded, writes read back, UI response time (an
// event posted from another thread every second, as a click would be), serial errors, CPU.
//   QT_QPA_PLATFORM=offscreen build/bin/soak [soak minutes = 30] [flood minutes = 10]
#include "app/MainFrm.h"
#include "app/TApplication.h"
#include "link/PauseMs.h"
#include "link/TComm.h"
#include "protocol/Unit_CRC32.h"

#include "bench/BenchSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QRandomGenerator>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// The limit a posted event's wait must stay under, checked against the maximum in both phases.
constexpr double kResponseLimitMs = 100;
constexpr int kMinuteMs = 60'000;
// 256 bytes every 10 ms give 25.6 kB/s, the rate of 256000 baud at 10 bits a byte.
constexpr int kFloodChunk = 256; // bytes every 10 ms: 25.6 kB/s
constexpr int kFloodPeriodMs = 10;

// How long an event waits before the UI thread handles it. Another thread posts one every
// second at a time of its own choosing, as the window system delivers a click; the stamp
// travels with the event.
class ResponseProbe : public QObject {
  public:
    // registerEventType hands out a type no other event uses, so event() can tell the probe's
    // events apart.
    static inline const QEvent::Type kType = QEvent::Type(QEvent::registerEventType());
    struct Stamped : QEvent {
        // Carries the moment of posting, so the wait is measured from when the other thread posted
        // it.
        explicit Stamped(Clock::time_point at) : QEvent(kType), at(at) {}
        Clock::time_point at;
    };

    ~ResponseProbe() override { stop(); }
    // The thread sleeps until a deadline that advances by 1 s each round, so posts stay one a
    // second however long each post takes. samples is cleared on each start, so each phase gets
    // its own figures.
    void start() {
        samples.clear();
        m_stop = false;
        m_thread = std::thread([this] {
            auto next = Clock::now();
            while (!m_stop) {
                next += std::chrono::seconds(1);
                std::this_thread::sleep_until(next);
                // postEvent takes ownership of the event; Qt deletes it after dispatch.
                QCoreApplication::postEvent(this, new Stamped(Clock::now()));
            }
        });
    }
    // Joins first, so no more posts arrive, then drops the ones still queued so that a later start
    // does not count them.
    void stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        QCoreApplication::removePostedEvents(this, kType);
    }
    // Runs on the UI thread when the queued event is reached. Its wait is how long the thread was
    // busy with other work.
    bool event(QEvent *e) override {
        if (e->type() != kType)
            return QObject::event(e);
        const auto waited = Clock::now() - static_cast<Stamped *>(e)->at;
        samples.push_back(std::chrono::duration<double, std::milli>(waited).count());
        return true;
    }
    // Filled by event() and read by main after stop().
    std::vector<double> samples;

  private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

struct Stats {
    double median = 0, p99 = 0, max = 0;
    std::size_t n = 0;
};
// Takes a copy because it sorts. It returns zeros with n = 0 for no samples.
Stats stats(std::vector<double> v) {
    Stats s;
    s.n = v.size();
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    // Nearest rank with rounding. With 10 samples, the median is index 0.5*9+0.5 = 5 and p99 is
    // index 9.41, truncated to 9, which is the maximum. Below about 50 samples, p99 equals max.
    const auto at = [&](double p) { return v[std::size_t(p * double(v.size() - 1) + 0.5)]; };
    s.median = at(0.5);
    s.p99 = at(0.99);
    s.max = v.back();
    return s;
}

// Message boxes would stop a handler until someone answers: count them and press OK.
class BoxAnswerer : public QObject {
  public:
    // A message box shown with exec runs its own event loop, so this 50 ms timer still fires while
    // a handler waits on the box. It records the text and presses OK.
    BoxAnswerer() {
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                texts << box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        m_timer.start();
    }
    QStringList texts;

  private:
    QTimer m_timer;
};

// Errors the serial port reports, by kind, while counting is on.
struct SerialErrors {
    // Counts from the QSerialPort child the comm object owns at construction time, so the port
    // object must already exist.
    explicit SerialErrors(TComm *comm) {
        QObject::connect(comm->findChild<QSerialPort *>(), &QSerialPort::errorOccurred,
                         [this](QSerialPort::SerialPortError e) {
                             // NoError is reported when an error is cleared, so it is skipped.
                             // Other kinds count only while counting is on.
                             if (counting && e != QSerialPort::NoError)
                                 ++byKind[int(e)];
                         });
    }
    long total() const {
        long n = 0;
        for (const auto &[kind, count] : byKind)
            n += count;
        return n;
    }
    QString text() const {
        QStringList parts;
        for (const auto &[kind, count] : byKind)
            parts << QStringLiteral("kind %1: %2").arg(kind).arg(count);
        // "none" when no error of any kind was counted.
        return parts.isEmpty() ? QStringLiteral("none") : parts.join(", ");
    }
    bool counting = false;
    std::map<int, long> byKind;
};

// RSS at the start, after every whole minute, and at the end.
struct RssSamples {
    // Restarts the list with the current RSS. A run of N minutes gives about N+2 values: start,
    // one per minute and end.
    void start() {
        kb = {bench::rssKb()};
        timer.setInterval(kMinuteMs);
        QObject::connect(&timer, &QTimer::timeout, [this] { kb.push_back(bench::rssKb()); });
        timer.start();
    }
    void finish() {
        timer.stop();
        // Removes the lambda, so starting the same timer again would not add a second one.
        timer.disconnect();
        kb.push_back(bench::rssKb());
    }
    QString text() const {
        QStringList parts;
        for (long v : kb)
            parts << QString::number(v);
        return parts.join(' ');
    }
    std::vector<long> kb;
    QTimer timer;
};

// The verdict goes by the maximum alone, not the p99.
void printLatency(const char *what, const Stats &s) {
    std::printf("  UI response (%s, %zu samples): median %.2f ms, p99 %.2f ms, max %.2f ms -> "
                "%s 100 ms\n",
                what, s.n, s.median, s.p99, s.max,
                s.max < kResponseLimitMs ? "under" : "NOT under");
}

// Reads the process's output line by line until one starts with "port: " and returns the rest. It
// returns empty on timeout or when the process has exited. It waits up to 100 ms at a time for
// more output.
QString waitForPortLine(QProcess &p, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        while (p.canReadLine()) {
            const QString line = QString::fromLocal8Bit(p.readLine()).trimmed();
            if (line.startsWith(QStringLiteral("port: ")))
                return line.mid(6);
        }
        if (p.state() == QProcess::NotRunning)
            return {};
        p.waitForReadyRead(100);
    }
    return {};
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    // At least one minute each. Text atoi cannot read gives 0, which also becomes 1.
    const int soakMinutes = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    const int floodMinutes = argc > 2 ? std::max(1, atoi(argv[2])) : 10;
    const QString simPath = QCoreApplication::applicationDirPath() + QStringLiteral("/quorvel-sim");
    bool allGood = true;
    // Line-buffered, so each report line appears at once even when output goes to a file or pipe.
    setvbuf(stdout, nullptr, _IOLBF, 0);

    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("logger"));
    QProcess sim;
    // The simulator's stderr goes straight to ours; its stdout is kept for waitForPortLine.
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(simPath,
              {QStringLiteral("--link"), link, QStringLiteral("--seed"), QStringLiteral("11")});
    // The simulator must both start within 5 s and announce its port within 10 s.
    if (!sim.waitForStarted(5000) || waitForPortLine(sim, 10000).isEmpty()) {
        std::fprintf(stderr, "soak: cannot start %s\n", qPrintable(simPath));
        return 1;
    }

    CreateForms();
    TForm_Main *f = Form_Main;
    f->show();
    // Created after CreateForms, because SerialErrors looks up the port object inside Comm1.
    BoxAnswerer boxes;
    SerialErrors errors(f->Comm1);
    ResponseProbe probe;

    // Phase 1: against the simulated logger.
    f->cbb_Port->setEditText(link);
    // A click goes through the button's clicked signal and its handler, as a user's would.
    f->btn_Connect->click();
    if (!f->Comm1->isOpen()) {
        std::fprintf(stderr, "soak: cannot open %s\n", qPrintable(link));
        return 1;
    }
    long pollsSent = 0, sensorDecoded = 0, systemDecoded = 0;
    // A poll counts as sent each time Timer1 fires with auto-read checked.
    QObject::connect(f->Timer1, &QTimer::timeout, [&] {
        if (f->chk_AutoRead->isChecked())
            ++pollsSent;
    });
    // Panel 0 is written by the sensor decoder alone; the system decoder fills the device id
    // field right after the system read empties it.
    QObject::connect(f->StatusBar1, &TStatusBar::panelTextChanged, [&](int panel, const QString &) {
        if (panel == 0)
            ++sensorDecoded;
    });
    QObject::connect(f->edt_EquId, &QLineEdit::textChanged, [&](const QString &t) {
        if (!t.isEmpty())
            ++systemDecoded;
    });

    // Replies to polls as they arrive: a whole CRC-good sensor block anywhere in a chunk. The
    // window decodes only a chunk that starts with one, so a reply sharing its chunk with an
    // earlier answer ("OK\r\n" to a text command) is received but not shown.
    long repliesSeen = 0, repliesShared = 0;
    QList<QByteArray> sharedWith; // what came before such a reply, a few distinct examples
    bool phase1 = true;
    // Connected after the window's own handlers, so it sees the same chunks after the window has.
    QObject::connect(f->Comm1, &TComm::OnReceiveData, [&](const QByteArray &c) {
        if (!phase1)
            return;
        // 3 header bytes (255, 3 and the byte count 140), 70 two-byte values and a 2-byte CRC: 145
        // bytes.
        constexpr int kSensorReply = 3 + 2 * 70 + 2;
        for (qsizetype i = 0; i + kSensorReply <= c.size(); ++i) {
            if (quint8(c[i]) != 255 || c[i + 1] != 3 || quint8(c[i + 2]) != 140)
                continue;
            // The Modbus CRC covers everything but its own two bytes and is sent low byte first.
            const quint16 crc = crc16Modbus(QByteArrayView(c).sliced(i, kSensorReply - 2));
            if (quint8(c[i + kSensorReply - 2]) == (crc & 0xFF) &&
                quint8(c[i + kSensorReply - 1]) == (crc >> 8)) {
                ++repliesSeen;
                if (i > 0) {
                    ++repliesShared;
                    // Percent-encoded, keeping space and $ = , . as they are, so control bytes
                    // such as CR LF print readably.
                    const QByteArray before = c.left(i).toPercentEncoding(" $=,.");
                    if (!sharedWith.contains(before) && sharedWith.size() < 5)
                        sharedWith << before;
                }
                // Jumps past the matched block; the loop's ++i supplies the last step.
                i += kSensorReply - 1;
            }
        }
    });

    // Errors are counted from here, after the port opened.
    errors.counting = true;
    RssSamples rss1;
    rss1.start();
    probe.start();
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = bench::cpuSeconds(RUSAGE_SELF);
    // Starts polling and the system read through the button.
    f->btn_ConnectOstrel->click();

    // Fixed seed, so the order of operations and the values written repeat from run to run.
    QRandomGenerator rng(20240611);
    enum Op { Time1, Phone, Save, SysRead, OpCount };
    long ops[OpCount] = {};
    long readBackChecked = 0, readBackOk = 0;
    QString lastTime1, lastPhone;
    bool stopWrites = false, writing = false;
    std::vector<Op> deck;
    QTimer writeTimer;
    writeTimer.setSingleShot(true);
    // A single-shot timer restarted only at the end of each operation, so the 2 to 6 s gap counts
    // from when the last one finished. While a handler runs, writing stays true.
    QObject::connect(&writeTimer, &QTimer::timeout, [&] {
        writing = true;
        // Each kind once per round, in a random order, so short runs see them all.
        if (deck.empty()) {
            // Refilled when empty, so each of the four operations runs once per round of four.
            deck = {Time1, Phone, Save, SysRead};
            std::shuffle(deck.begin(), deck.end(), rng);
        }
        const Op op = deck.back();
        deck.pop_back();
        ++ops[op];
        switch (op) {
        case Time1:
            // bounded(1, 60) gives 1 to 59.
            lastTime1 = QString::number(rng.bounded(1, 60));
            f->edt_Time1->setText(lastTime1);
            f->btn_Write_Time1->click();
            break;
        case Phone:
            // Pads to four digits. For example, 42 gives "13900000042".
            lastPhone = QStringLiteral("1390000%1").arg(rng.bounded(10000), 4, 10, QChar(u'0'));
            f->edt_GSM_SETPH4->setText(lastPhone);
            f->btn_Write_SETPH4->click();
            break;
        case Save:
            f->btn_SavePars->click();
            break;
        case SysRead:
            f->btn_ReadSysPars->click();
            // What was written before comes back from the logger.
            if (!lastTime1.isEmpty()) {
                ++readBackChecked;
                readBackOk += f->edt_Time1->text() == lastTime1;
            }
            if (!lastPhone.isEmpty()) {
                ++readBackChecked;
                readBackOk += f->edt_GSM_SETPH4->text() == lastPhone;
            }
            break;
        case OpCount:
            break;
        }
        writing = false;
        if (!stopWrites)
            writeTimer.start(2000 + int(rng.bounded(4000)));
    });
    // The first operation comes 3 s after polling starts.
    writeTimer.start(3000);

    std::printf("soak: %d min against quorvel-sim on %s, polling on, a write every 2-6 s after "
                "the last\n",
                soakMinutes, qPrintable(link));
    PauseMs(soakMinutes * kMinuteMs);
    stopWrites = true;
    writeTimer.stop();
    // The wait can end while an operation is still inside its handler; this waits for that
    // operation to finish.
    while (writing)
        PauseMs(50);
    const double soakWall = wall.elapsed() / 1000.0;
    const double soakCpu = bench::cpuSeconds(RUSAGE_SELF) - cpu0;
    probe.stop();
    rss1.finish();
    const Stats lat1 = stats(probe.samples);
    // Panel 4 must still show the text the sensor decoder writes there, which proves decoding kept
    // working to the end.
    const bool decodedOk = f->StatusBar1->panelText(4).startsWith(QStringLiteral("主板温度"));

    std::printf("  RSS kB (start, each minute, end): %s\n", qPrintable(rss1.text()));
    std::printf("  RSS start %ld kB, end %ld kB (%+ld kB)\n", rss1.kb.front(), rss1.kb.back(),
                rss1.kb.back() - rss1.kb.front());
    // More than two values means at least one whole-minute sample, so growth after start-up can be
    // shown.
    if (rss1.kb.size() > 2)
        std::printf("  RSS after the first minute %ld kB, end %ld kB (%+ld kB)\n", rss1.kb[1],
                    rss1.kb.back(), rss1.kb.back() - rss1.kb[1]);
    std::printf("  polls sent %ld, sensor replies decoded %ld (%.1f%%); system blocks decoded "
                "%ld\n",
                pollsSent, sensorDecoded, pollsSent ? 100.0 * sensorDecoded / pollsSent : 0.0,
                systemDecoded);
    std::printf(
        "  sensor replies received %ld, of them behind other bytes in their chunk %ld%s%s\n",
        repliesSeen, repliesShared,
        sharedWith.isEmpty() ? "" : ", behind: ", sharedWith.join(" | ").constData());
    std::printf("  operations: Time1 writes %ld, phone writes %ld, saves %ld, system reads %ld; "
                "read back as written %ld of %ld\n",
                ops[Time1], ops[Phone], ops[Save], ops[SysRead], readBackOk, readBackChecked);
    printLatency("posted event every 1 s", lat1);
    std::printf("  CPU: %.1f%% of a core over %.0f s\n", 100.0 * soakCpu / soakWall, soakWall);
    std::printf("  serial errors: %s; message boxes: %lld%s%s\n", qPrintable(errors.text()),
                static_cast<long long>(boxes.texts.size()), boxes.texts.isEmpty() ? "" : " - ",
                qPrintable(boxes.texts.join(QStringLiteral(" | "))));
    // Phase 1 passes only if decoding is live, every wait stays under 100 ms, there are no serial
    // errors or boxes, every read-back matches and over 90% of polls are decoded.
    allGood = allGood && decodedOk && lat1.max < kResponseLimitMs && errors.total() == 0 &&
              boxes.texts.isEmpty() && readBackOk == readBackChecked &&
              sensorDecoded > 0.9 * pollsSent;
    // Saved for the summary, because phase 2 clears the error counts and pollsSent keeps counting.
    const long phase1Errors = errors.total();
    const long phase1Polls = pollsSent, phase1Decoded = sensorDecoded;
    // The scanner stays connected but returns at once from here on.
    phase1 = false;

    // Phase 2: the flood, on a pty of our own.
    errors.counting = false;
    // The connect button, clicked while open, closes the port before the simulator stops.
    f->btn_Connect->click();
    sim.terminate();
    sim.waitForFinished(3000);
    bench::RawPty pty;
    if (!pty.open())
        return 1;
    const int master = pty.master;
    const char *name = pty.name;
    // Non-blocking, so the writer's write returns at once when the pty is full and its read loop
    // ends when nothing is left.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    f->cbb_Port->setEditText(QString::fromLocal8Bit(name));
    f->cbb_Baud->setEditText(QStringLiteral("256000"));
    f->btn_Connect->click();
    if (!f->Comm1->isOpen()) {
        std::fprintf(stderr, "soak: cannot open %s\n", name);
        return 1;
    }
    // Phase 2 counts errors from zero.
    errors.byKind.clear();
    errors.counting = true;
    long chunks = 0, bytesIn = 0;
    // Counts every chunk and byte the window gets during the flood.
    QObject::connect(f->Comm1, &TComm::OnReceiveData, [&](const QByteArray &c) {
        ++chunks;
        bytesIn += c.size();
    });

    RssSamples rss2;
    rss2.start();
    probe.start();
    std::atomic<bool> stop{false};
    std::atomic<long> bytesOut{0};
    // The "logger": 256 random bytes every 10 ms; the polls it gets are read and dropped.
    std::thread writer([&] {
        QRandomGenerator wrng(42);
        char buf[kFloodChunk];
        char sink[4096];
        auto next = Clock::now();
        while (!stop) {
            for (char &c : buf)
                c = char(wrng.bounded(256));
            int done = 0;
            while (done < kFloodChunk && !stop) {
                const ssize_t n = ::write(master, buf + done, size_t(kFloodChunk - done));
                if (n > 0)
                    done += int(n);
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // Counts only bytes actually written, so a stop in the middle of a piece is counted
            // correctly.
            bytesOut += done;
            while (::read(master, sink, sizeof sink) > 0) {
            }
            next += std::chrono::milliseconds(kFloodPeriodMs);
            std::this_thread::sleep_until(next);
        }
    });
    wall.restart();
    const double cpuUi0 = bench::cpuSeconds(RUSAGE_THREAD);
    const double cpuAll0 = bench::cpuSeconds(RUSAGE_SELF);
    std::printf("flood: %d min of 25.6 kB/s random bytes into %s, polling on\n", floodMinutes,
                name);
    PauseMs(floodMinutes * kMinuteMs);
    const double floodWall = wall.elapsed() / 1000.0;
    const double cpuUi = bench::cpuSeconds(RUSAGE_THREAD) - cpuUi0;
    const double cpuAll = bench::cpuSeconds(RUSAGE_SELF) - cpuAll0;
    // The writer stops after the CPU readings, so its shutdown is not included.
    stop = true;
    writer.join();
    probe.stop();
    rss2.finish();
    const Stats lat2 = stats(probe.samples);
    // Once the data stops the window goes back to idle.
    PauseMs(500);
    const double idle0 = bench::cpuSeconds(RUSAGE_SELF);
    PauseMs(1000);
    const double idleCpu = bench::cpuSeconds(RUSAGE_SELF) - idle0;

    std::printf("  RSS kB (start, each minute, end): %s\n", qPrintable(rss2.text()));
    std::printf("  RSS start %ld kB, end %ld kB (%+ld kB)\n", rss2.kb.front(), rss2.kb.back(),
                rss2.kb.back() - rss2.kb.front());
    if (rss2.kb.size() > 2)
        std::printf("  RSS after the first minute %ld kB, end %ld kB (%+ld kB)\n", rss2.kb[1],
                    rss2.kb.back(), rss2.kb.back() - rss2.kb[1]);
    std::printf("  bytes sent %ld, received %ld in %ld chunks (%.0f B/s)\n", bytesOut.load(),
                bytesIn, chunks, bytesIn / floodWall);
    std::printf("  CPU: UI thread %.1f%% of a core, whole process (incl. writer) %.1f%%; "
                "after the flood %.1f%%\n",
                100.0 * cpuUi / floodWall, 100.0 * cpuAll / floodWall, 100.0 * idleCpu);
    printLatency("posted event every 1 s", lat2);
    std::printf("  serial errors: %s (no storm: %s); message boxes: %lld\n",
                qPrintable(errors.text()), errors.total() == 0 ? "yes" : "NO",
                static_cast<long long>(boxes.texts.size()));
    // Phase 2 also needs over 95% of the bytes written to arrive and the process to go back to
    // idle.
    allGood = allGood && lat2.max < kResponseLimitMs && errors.total() == 0 &&
              boxes.texts.isEmpty() && idleCpu < 0.3 && bytesIn > 0.95 * bytesOut.load();

    std::printf("== summary\n");
    std::printf("soak %d min: RSS %ld -> %ld kB, %ld/%ld polls decoded, read-back %ld/%ld, UI "
                "response p99 %.1f ms max %.1f ms, serial errors %ld\n",
                soakMinutes, rss1.kb.front(), rss1.kb.back(), phase1Decoded, phase1Polls,
                readBackOk, readBackChecked, lat1.p99, lat1.max, phase1Errors);
    std::printf("flood %d min: RSS %ld -> %ld kB, UI thread CPU %.1f%%, UI response p99 %.1f ms "
                "max %.1f ms, serial errors %ld\n",
                floodMinutes, rss2.kb.front(), rss2.kb.back(), 100.0 * cpuUi / floodWall, lat2.p99,
                lat2.max, errors.total());
    std::printf("verdict: %s\n", allGood ? "all within limits" : "SOME FIGURE OUT OF LIMITS");

    // Closes the port. The exit code is 2 for figures out of limits and 1 for a failure to set up.
    f->btn_Connect->click();
    DestroyForms();
    return allGood ? 0 : 2;
}
