#pragma once

#include "sim/SimLogger.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class QSocketNotifier;

namespace quorvelsim {

struct ServerOptions {
    QString linkPath;    // stable symlink to the slave; empty for none
    bool reopen = false; // after the port vanishes, open a new one instead of exiting
    int reopenDelayMs = 1000;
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
    // The port disappears as when an adapter is pulled out; then exit or reopen.
    void vanish();

  signals:
    void finished(int exitCode);

  private:
    void readMaster();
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
};

} // namespace quorvelsim
