// A logger behind a network serial server against one on a serial line: `read system`
// through quorvel-sim over TCP on the loopback (raw and RFC 2217) and over a pty, as
// `quorvel-cli read system` wall time (process start included) and as the client's own
// readSystem in this process; medians of interleaved runs and the ratio TCP / pty.
//
//   bench_net [runs]      runs: reads of each kind to take the median of (default 15)

#include "client/OpenTransport.h"
#include "client/QuorvelClient.h"
#include "device/Quorvel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

QString bin(const char *name) {
    return QCoreApplication::applicationDirPath() + u'/' + QLatin1StringView(name);
}

// quorvel-sim started with the arguments; the port it prints is what -p takes.
struct Sim {
    QProcess p;
    QString port;
    bool start(const QStringList &args) {
        p.start(bin("quorvel-sim"), QStringList{"--seed", "7"} + args);
        if (!p.waitForStarted(5000))
            return false;
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains('\n') && t.elapsed() < 5000) {
            p.waitForReadyRead(100);
            out += p.readAllStandardOutput();
        }
        const qsizetype at = out.indexOf("port: ");
        if (at < 0)
            return false;
        port = QString::fromLocal8Bit(out.mid(at + 6, out.indexOf('\n', at) - at - 6));
        return true;
    }
    ~Sim() {
        p.terminate();
        if (!p.waitForFinished(5000))
            p.kill();
    }
};

double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

QString figure(const QList<double> &v) {
    const auto [lo, hi] = std::minmax_element(v.cbegin(), v.cend());
    return QStringLiteral("%1 ms [%2..%3]")
        .arg(median(v), 0, 'f', 2)
        .arg(*lo, 0, 'f', 2)
        .arg(*hi, 0, 'f', 2);
}

// One `quorvel-cli read system`, wall ms; negative when it failed.
double cliRead(const QString &port) {
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(bin("quorvel-cli"), {"-p", port, "read", "system"});
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return -1;
    return t.nsecsElapsed() / 1e6;
}

// One readSystem through an opened line, ms; negative when it failed.
double clientRead(client::Transport &line) {
    client::QuorvelClient c(line);
    TQuorvelPAR par{};
    QElapsedTimer t;
    t.start();
    if (!c.readSystem(par))
        return -1;
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 15;
    QTemporaryDir dir;
    Sim pty, tcp, telnet;
    if (!pty.start({"--link", dir.filePath("sim")}) ||
        !tcp.start({"--link", "", "--tcp", "127.0.0.1:0"}) ||
        !telnet.start({"--link", "", "--tcp", "127.0.0.1:0", "--rfc2217"})) {
        std::fprintf(stderr, "bench_net: the simulators did not start\n");
        return 1;
    }
    const QList<std::pair<const char *, QString>> kinds{
        {"pty", pty.port}, {"tcp", tcp.port}, {"rfc2217", telnet.port}};

    QList<QList<double>> cliMs(kinds.size()), inMs(kinds.size());
    for (int r = 0; r < runs; ++r)
        for (int k = 0; k < kinds.size(); ++k) {
            const double ms = cliRead(kinds[k].second);
            if (ms < 0) {
                std::fprintf(stderr, "bench_net: read over %s failed\n", kinds[k].first);
                return 1;
            }
            cliMs[k] << ms;
        }
    for (int k = 0; k < kinds.size(); ++k) {
        QString error;
        const auto line = client::openTransport(kinds[k].second, 9600, &error);
        if (!line) {
            std::fprintf(stderr, "bench_net: %s\n", qPrintable(error));
            return 1;
        }
        for (int r = 0; r < runs; ++r)
            inMs[k] << clientRead(*line);
        line->close();
    }

    std::printf("read system, median [min..max] of %d runs each\n", runs);
    for (int k = 0; k < kinds.size(); ++k)
        std::printf("  %-8s quorvel-cli %s   client in process %s\n", kinds[k].first,
                    qPrintable(figure(cliMs[k])), qPrintable(figure(inMs[k])));
    for (int k = 1; k < kinds.size(); ++k)
        std::printf("  ratio %s/pty: quorvel-cli %.2f, client %.2f (goal <= 1.2)\n", kinds[k].first,
                    median(cliMs[k]) / median(cliMs[0]), median(inMs[k]) / median(inMs[0]));
    return 0;
}
