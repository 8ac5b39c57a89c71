// Running the programs under test: quorvel-sim on a pty (its link in the test's folder) or on
// the loopback over TCP, and quorvel-cli to its end with its exit code and outputs.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// The program of that name beside the test.
QString binary(const char *name);

// One quorvel-sim, stopped with SIGTERM when it goes.
class SimProcess {
  public:
    QProcess process;
    QString link;    // after startPty: the link to give quorvel-cli -p
    QString address; // after startTcp: the printed address (tcp://... or rfc2217://...)
    QString error;   // why a start failed

    // A pty whose link is dir/sim-<name>.
    bool startPty(const QString &dir, const QString &name, const QStringList &extra);
    // A TCP server at listen (a port the system chooses by default); --rfc2217 in extra for
    // the telnet flavour.
    bool startTcp(const QStringList &extra, const QString &listen = QStringLiteral("127.0.0.1:0"));
    // The last "key: value" line printed so far, waiting up to ms for one while the event loop
    // runs (a window in the same test may have to send what the simulator answers).
    QString value(const QString &key, int ms);
    // Everything the simulator logged so far (each received piece as "rx <hex>").
    QString log();
    ~SimProcess();

  private:
    bool launch(const QStringList &args);
    QString m_out;
    QString m_log;
};

struct Run {
    int code = -1;
    QString out;
    QString err;
};

// The run's end: its exit code and both outputs, or a note that it had to be killed.
Run finish(QProcess &p, int ms);
// quorvel-cli with args; LC_ALL set to locale when given; setup sees the process before start.
Run runCli(const QStringList &args, int ms = 20000, const QString &locale = QString(),
           const std::function<void(QProcess &)> &setup = {});
QString describe(const Run &r);

// A loopback port nothing listens on: one the system handed out and that was let go again.
quint16 freePort();
