// quorvel-sim: a simulated Quorvel logger on a pseudo-terminal, for trying and testing the
// configuration tool without hardware.

#include "sim/SimLogger.h"
#include "sim/SimServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QRandomGenerator>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace quorvelsim;

namespace {

// Self-pipe: the signal handler writes to the write end, and a notifier in the event loop reads
// the read end.
int g_signalPipe[2] = {-1, -1};

// Only async-signal-safe work here; the event loop reads the pipe.
void onSignal(int sig) {
    // write() may change errno, so it is saved and restored for the interrupted code.
    const int saved = errno;
    const char c = static_cast<char>(sig);
    // The pipe is non-blocking: when full, the byte is lost instead of the handler blocking.
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
    errno = saved;
}

bool installSignals() {
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets system calls interrupted by these signals resume instead of failing with
    // EINTR.
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGUSR1})
        ::sigaction(sig, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    return true;
}

// Log sink for --log; stderr keeps stdout free for the port lines a caller may parse.
void logLine(const QString &text) {
    const QByteArray stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1();
    std::fprintf(stderr, "%s %s\n", stamp.constData(), text.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvel-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A simulated Quorvel logger on a pseudo-terminal. It prints the port path to type into\n"
        "the tool's port box and keeps a stable link to it. It answers register frames for\n"
        "address 255 (function 3 and 6, registers 0..169), the text commands $SETP=, $SAVE and\n"
        "@STTN=0/1/2, and in pass-through mode 1 the module's AT+GETP/AT+SETP/AT+SAVE.\n"
        "Like the documented logger it gives no answer to $SETP=, $SAVE and @STTN=, unless\n"
        "--text-answers is given: then it answers OK to each.\n"
        "\n"
        "With --tcp HOST:PORT it listens on TCP instead, as a logger behind a serial device\n"
        "server: it prints the address to type (port: tcp://HOST:PORT), serves one client at a\n"
        "time and keeps the logger's state from one client to the next. With --rfc2217 it\n"
        "speaks telnet with COM-port control (port: rfc2217://HOST:PORT) and prints each line\n"
        "setting it is given (line: 19200 8N1, flow none). SIGUSR1 and vanish:SEC then close\n"
        "the client's connection; the simulator listens on.\n"
        "\n"
        "Faults (--fault):\n"
        "  none          answer normally (default)\n"
        "  silent        never answer\n"
        "  late:MS       answer MS milliseconds late\n"
        "  split[:MS]    send half the answer, pause MS ms (default 250), then the rest\n"
        "  badcrc        register replies carry a wrong CRC\n"
        "  garbage[:N]   N random bytes (default 7) before each answer\n"
        "  noise[:N]     random bytes instead of the answer (N, default its length)\n"
        "  vanish:SEC    the port disappears SEC seconds after it opened\n"
        "  refuse-write[:REG]  answer writes (to REG, or to any register) with an exception\n"
        "SIGUSR1 makes the port vanish at once. Ctrl-C or SIGTERM stops the simulator."));
    parser.addHelpOption();
    const QCommandLineOption tcpOption(
        QStringLiteral("tcp"),
        QStringLiteral("Listen on TCP at HOST:PORT instead of a pty (PORT 0: a free one)."),
        QStringLiteral("host:port"));
    const QCommandLineOption rfc2217Option(
        QStringLiteral("rfc2217"),
        QStringLiteral(
            "With --tcp: telnet with COM-port control (RFC 2217) instead of raw bytes."));
    parser.addOptions({tcpOption, rfc2217Option});
    // An empty --link value gives no link, which makeLink() and removeLink() then skip.
    const QCommandLineOption linkOption(
        QStringLiteral("link"),
        QStringLiteral("Stable symlink to the port (default /tmp/quorvel-sim; empty for none)."),
        QStringLiteral("path"), QStringLiteral("/tmp/quorvel-sim"));
    const QCommandLineOption faultOption(QStringLiteral("fault"),
                                         QStringLiteral("Fault to simulate (see above)."),
                                         QStringLiteral("fault"), QStringLiteral("none"));
    const QCommandLineOption reopenOption(
        QStringLiteral("reopen"), QStringLiteral("After the port vanishes, open a new one a second "
                                                 "later and move the link, instead of exiting."));
    const QCommandLineOption logOption(
        QStringLiteral("log"),
        QStringLiteral("Log everything received and done to stderr with time stamps."));
    const QCommandLineOption seedOption(
        QStringLiteral("seed"),
        QStringLiteral("Seed of the live values' drift and of random bytes, for repeatable runs."),
        QStringLiteral("n"));
    const QCommandLineOption setOption(
        QStringLiteral("set"),
        QStringLiteral("Start with register REG (0..169) holding VALUE (0..65535); repeatable."),
        QStringLiteral("REG=VALUE"));
    const QCommandLineOption textAnswersOption(
        QStringLiteral("text-answers"),
        QStringLiteral("Answer OK to $SETP=, $SAVE and @STTN= (the logger's documentation "
                       "defines no answer to them)."));
    parser.addOptions({linkOption, faultOption, reopenOption, logOption, seedOption, setOption,
                       textAnswersOption});
    const QCommandLineOption paceOption(
        QStringLiteral("pace"),
        QStringLiteral("Send answers at the pace of a line at BAUD (10 bits a byte), after the "
                       "request's own time on it; default: at once."),
        QStringLiteral("BAUD"));
    parser.addOption(paceOption);
    parser.process(app);

    // Exit code 2 is for bad command-line values, 1 for failures at run time.
    const auto fault = SimFault::parse(parser.value(faultOption));
    if (!fault) {
        std::fprintf(stderr, "quorvel-sim: unknown fault '%s' (see --help)\n",
                     parser.value(faultOption).toLocal8Bit().constData());
        return 2;
    }
    // Without --seed each run draws a new seed, so drift and random bytes differ between runs.
    quint32 seed = QRandomGenerator::global()->generate();
    if (parser.isSet(seedOption)) {
        bool ok = false;
        seed = parser.value(seedOption).toUInt(&ok);
        if (!ok) {
            std::fprintf(stderr, "quorvel-sim: --seed needs a number\n");
            return 2;
        }
    }
    // Without --log the sink is empty, and SimServer::note() then drops every note.
    const std::function<void(const QString &)> log = parser.isSet(logOption) ? logLine : nullptr;

    SimLogger logger(QDateTime::currentDateTime(), seed);
    // Each --set is applied in order, so a later one for the same register wins. Example: "8=300"
    // writes 300 to register 8; "8=300=1" splits into three parts and "170=1" is past the map, so
    // both are refused.
    for (const QString &assignment : parser.values(setOption)) {
        const QStringList parts = assignment.split(u'=');
        bool regOk = false, valueOk = false;
        const int reg = parts.size() == 2 ? parts[0].toInt(&regOk) : -1;
        const uint value = parts.size() == 2 ? parts[1].toUInt(&valueOk) : 0;
        if (!regOk || !valueOk || reg < 0 || reg >= SimLogger::kRegisterCount || value > 0xFFFF) {
            std::fprintf(stderr,
                         "quorvel-sim: --set needs REG=VALUE, REG 0..169, VALUE 0..65535\n");
            return 2;
        }
        logger.setReg(reg, static_cast<std::uint16_t>(value));
    }
    logger.setFault(*fault);
    logger.setTextAnswers(parser.isSet(textAnswersOption));
    if (parser.isSet(paceOption)) {
        bool ok = false;
        const int baud = parser.value(paceOption).toInt(&ok);
        // Example: at 9600 baud one byte of 10 bits takes 10/9600 s, about 1.04 ms.
        if (!ok || baud < 50 || baud > 4000000) {
            std::fprintf(stderr, "quorvel-sim: --pace needs a baud rate, 50..4000000\n");
            return 2;
        }
        logger.setPace(baud);
    }
    logger.setLogSink(log);

    // Handlers are installed before the server opens, so a signal right after the port line
    // appears already reaches the event loop.
    if (!installSignals()) {
        std::fprintf(stderr, "quorvel-sim: cannot install signal handlers\n");
        return 1;
    }
    ServerOptions serverOptions;
    serverOptions.linkPath = parser.value(linkOption);
    serverOptions.reopen = parser.isSet(reopenOption);
    serverOptions.tcpAddress = parser.value(tcpOption);
    serverOptions.rfc2217 = parser.isSet(rfc2217Option);
    if (serverOptions.rfc2217 && serverOptions.tcpAddress.isEmpty()) {
        std::fprintf(stderr, "quorvel-sim: --rfc2217 needs --tcp HOST:PORT\n");
        return 2;
    }
    SimServer server(logger, serverOptions, log);
    // finished comes from vanish(): 0 when the port vanishes without reopen, 1 when a reopen
    // fails.
    QObject::connect(&server, &SimServer::finished, &app,
                     [](int code) { QCoreApplication::exit(code); });

    // The read end is non-blocking, so the loop reads every queued signal byte and stops when the
    // pipe is empty.
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&] {
        char sig = 0;
        while (::read(g_signalPipe[0], &sig, 1) == 1) {
            // SIGUSR1 makes the port or client vanish; SIGINT, SIGTERM and SIGHUP close the server
            // and end the loop with 0.
            if (sig == SIGUSR1) {
                server.vanish();
            } else {
                if (log)
                    log(QStringLiteral("signal %1: stopping").arg(int(sig)));
                server.close();
                QCoreApplication::exit(0);
            }
        }
    });

    QString error;
    if (!server.open(&error)) {
        std::fprintf(stderr, "quorvel-sim: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    const int code = app.exec();
    // Closing again after the loop covers every way out of exec(); when close() has already run,
    // this call does nothing more.
    server.close();
    return code;
}
