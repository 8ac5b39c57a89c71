/*
 * Starts and stops the programs under test, found beside the test binary. launch starts
 * quorvel-sim with separate stdout and stderr. startPty and startTcp add their arguments, then
 * wait in value() for the line that announces the link or port. value accumulates stdout in m_out,
 * and log accumulates stderr in m_log. The destructor escalates from terminate to kill, while
 * finish and runCli run quorvel-cli to its end and collect its code and outputs.
 */
#include "SimProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTcpServer>
#include <QTest>

QString binary(const char *name) {
    return QCoreApplication::applicationDirPath() + u'/' + QLatin1StringView(name);
}

bool SimProcess::launch(const QStringList &args) {
    const QString program = binary("quorvel-sim");
    if (!QFileInfo(program).isExecutable())
        return (error = program + QStringLiteral(" not built")), false;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, args);
    if (!process.waitForStarted(5000))
        return (error = QStringLiteral("simulator did not start")), false;
    return true;
}

bool SimProcess::startPty(const QString &dir, const QString &name, const QStringList &extra) {
    link = dir + QStringLiteral("/sim-") + name;
    if (!launch(QStringList{"--link", link, "--seed", "7", "--log"} + extra))
        return false;
    // An empty value means no "link: " line came within 5 s or the simulator exited. Everything
    // printed so far goes into the error.
    if (value(QStringLiteral("link"), 5000).isEmpty()) {
        error = QStringLiteral("simulator printed no link: ") + m_out +
                QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    return true;
}

bool SimProcess::startTcp(const QStringList &extra, const QString &listen) {
    if (!launch(QStringList{"--tcp", listen, "--seed", "7", "--log"} + extra))
        return false;
    address = value(QStringLiteral("port"), 5000);
    if (address.isEmpty())
        error = QStringLiteral("simulator printed no address: ") + m_out +
                QString::fromLocal8Bit(process.readAllStandardError());
    return !address.isEmpty();
}

QString SimProcess::value(const QString &key, int ms) {
    const QString prefix = key + QStringLiteral(": ");
    QElapsedTimer t;
    t.start();
    for (;;) {
        m_out += QString::fromLocal8Bit(process.readAllStandardOutput());
        // Only whole lines count: the text after the last newline is cut off, so a half-written
        // "port: 12" is never read as "port: 1". Lines are scanned from the end, so the latest
        // value wins.
        const QStringList lines = m_out.left(m_out.lastIndexOf(u'\n') + 1).split(u'\n');
        for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
            if (line->startsWith(prefix))
                return line->mid(prefix.size());
        }
        // Checked after parsing, so a line printed just before the simulator exits is still found.
        if (t.elapsed() > ms || process.state() != QProcess::Running)
            return {};
        // qWait runs the event loop, letting QProcess fill its buffers and letting a window in the
        // same test answer the simulator.
        QTest::qWait(10);
    }
}

QString SimProcess::log() {
    QTest::qWait(50); // lets QProcess read the pipe
    m_log += QString::fromLocal8Bit(process.readAllStandardError());
    return m_log;
}

SimProcess::~SimProcess() {
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        // SIGTERM first; kill only if the simulator is still alive after 5 s.
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(2000);
        }
    }
}

Run finish(QProcess &p, int ms) {
    Run r;
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished(2000);
        r.err = QStringLiteral("quorvel-cli did not finish");
        return r;
    }
    // A crash yields -2, which no row expects. A run that had to be killed keeps code -1 with a
    // note in err.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

Run runCli(const QStringList &args, int ms, const QString &locale,
           const std::function<void(QProcess &)> &setup) {
    QProcess p;
    if (setup)
        setup(p);
    // When a locale is given, the environment is replaced by the system one plus LC_ALL,
    // discarding any environment that setup set.
    if (!locale.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), locale);
        p.setProcessEnvironment(env);
    }
    p.start(binary("quorvel-cli"), args);
    return finish(p, ms);
}

QString describe(const Run &r) {
    return QStringLiteral("exit %1\n--- stdout\n%2--- stderr\n%3").arg(r.code).arg(r.out, r.err);
}

quint16 freePort() {
    QTcpServer s;
    // Port 0 lets the system choose one. The server closes on return, leaving the port unused; 0
    // comes back when listening failed.
    return s.listen(QHostAddress::LocalHost, 0) ? s.serverPort() : 0;
}
