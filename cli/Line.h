#pragma once

#include "client/OpenTransport.h"
#include "client/Transport.h"

#include <QDeadlineTimer>
#include <QString>
#include <algorithm>
#include <memory>

namespace cli {

// The port under the client. With abortOn set, a stop it reports cuts a wait for bytes short
// (within 100 ms) and shows as a lost port, so that a long timeout does not hold Ctrl-C up.
class Line : public client::Transport {
  public:
    bool (*abortOn)() = nullptr;

    bool open(const QString &port, qint32 baud) {
        m_port = client::openTransport(port, baud, &m_openError);
        return m_port != nullptr;
    }
    void close() override {
        if (m_port)
            m_port->close();
        m_port.reset();
    }
    bool write(const QByteArray &bytes) override { return m_port && m_port->write(bytes); }
    QByteArray read(int waitMs) override {
        if (!m_port)
            return {};
        if (!abortOn)
            return m_port->read(waitMs);
        QDeadlineTimer until(waitMs, Qt::PreciseTimer);
        for (;;) {
            if (abortOn()) {
                m_stopped = true;
                return {};
            }
            const QByteArray bytes = m_port->read(
                int(std::min<qint64>(100, std::max<qint64>(0, until.remainingTime()))));
            if (!bytes.isEmpty() || !m_port->errorString().isEmpty() || until.hasExpired())
                return bytes;
        }
    }
    void discardInput() override {
        if (m_port)
            m_port->discardInput();
    }
    QString errorString() const override {
        if (m_stopped)
            return QStringLiteral("interrupted");
        return m_port ? m_port->errorString() : m_openError;
    }

  private:
    std::unique_ptr<client::Transport> m_port;
    QString m_openError;
    bool m_stopped = false;
};

} // namespace cli
