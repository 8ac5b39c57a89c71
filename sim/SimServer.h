#pragma once

#include "sim/SimLogger.h"

#include "client/Rfc2217.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;

namespace quorvelsim {

struct ServerOptions {
    QString linkPath;    // stable symlink to the slave; empty for none
    bool reopen = false; // after the port vanishes, open a new one instead of exiting
    int reopenDelayMs = 1000;
    // Listen on TCP at HOST:PORT instead of a pty (port 0: the system chooses); one client at
    // a time, the logger's state kept from one to the next. No link then.
    QString tcpAddress;
    // On TCP: telnet with COM-port control, as a serial device server speaks it.
    bool rfc2217 = false;
};

// The logger on the master side of a pseudo-terminal. It keeps its own slave descriptor
// open so that the master never sees a hang-up while the tool has the port closed.
class SimServer : public QObject {
    Q_OBJECT
  public:
    SimServer(SimLogger &logger, ServerOptions options, std::function<void(const QString &)> log,
              QObject *parent = nullptr);
    ~SimServer() override;

    bool open(QString *error);
    // Closes the port and removes the link; nothing more is written.
    void close();
    // The port disappears as when an adapter is pulled out; then exit or reopen. On TCP the
    // client's connection is closed and the next one is awaited.
    void vanish();

  signals:
    void finished(int exitCode);

  private:
    void readMaster();
    void received(QByteArrayView bytes);
    bool listen(QString *error);
    void acceptClient();
    void readClient();
    void dropClient(const QString &why);
    void tick();
    void sendDue();
    bool makeLink(QString *error);
    void removeLink();
    void note(const QString &text) const;

    SimLogger &m_logger;
    ServerOptions m_options;
    std::function<void(const QString &)> m_log;
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_tickTimer;
    QTimer m_outTimer;
    QTimer m_vanishTimer;
    QElapsedTimer m_clock;
    struct Pending {
        qint64 due;
        QByteArray bytes;
    };
    QList<Pending> m_queue;
    QTcpServer *m_listener = nullptr;
    QTcpSocket *m_client = nullptr;
    client::rfc2217::ServerSession m_telnet;
};

} // namespace quorvelsim
