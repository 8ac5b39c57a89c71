#include "sim/SimServer.h"

#include <QDateTime>
#include <QFile>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <climits>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace quorvelsim {

namespace {

constexpr int kTickMs = 1000;

void printLine(const QString &text) {
    std::fprintf(stdout, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stdout); // the caller may read stdout through a pipe
}

} // namespace

SimServer::SimServer(SimLogger &logger, ServerOptions options,
                     std::function<void(const QString &)> log, QObject *parent)
    : QObject(parent), m_logger(logger), m_options(std::move(options)), m_log(std::move(log)) {
    m_clock.start();
    m_tickTimer.setTimerType(Qt::PreciseTimer);
    m_tickTimer.setInterval(kTickMs);
    connect(&m_tickTimer, &QTimer::timeout, this, &SimServer::tick);
    m_outTimer.setTimerType(Qt::PreciseTimer);
    m_outTimer.setSingleShot(true);
    connect(&m_outTimer, &QTimer::timeout, this, &SimServer::sendDue);
    m_vanishTimer.setSingleShot(true);
    connect(&m_vanishTimer, &QTimer::timeout, this, &SimServer::vanish);
}

SimServer::~SimServer() {
    close();
}

bool SimServer::open(QString *error) {
    char name[256] = {};
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        *error =
            QStringLiteral("openpty failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        m_master = m_slave = -1;
        return false;
    }
    m_slavePath = QString::fromLocal8Bit(name);
    termios tio{};
    ::tcgetattr(m_slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(m_slave, TCSANOW, &tio);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    if (!makeLink(error)) {
        ::close(m_master);
        ::close(m_slave);
        m_master = m_slave = -1;
        return false;
    }
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SimServer::readMaster);
    m_tickTimer.start();
    tick();
    printLine(QStringLiteral("port: %1").arg(m_slavePath));
    if (!m_options.linkPath.isEmpty())
        printLine(QStringLiteral("link: %1").arg(m_options.linkPath));
    note(QStringLiteral("port %1 open, fault %2").arg(m_slavePath, m_logger.fault().toString()));
    if (m_logger.fault().kind == SimFault::Kind::Vanish)
        m_vanishTimer.start(m_logger.fault().seconds * 1000);
    return true;
}

void SimServer::close() {
    m_tickTimer.stop();
    m_outTimer.stop();
    m_vanishTimer.stop();
    m_queue.clear();
    delete m_notifier;
    m_notifier = nullptr;
    if (m_master < 0)
        return;
    // The link goes first, while the pty is still ours: once closed, its number can be
    // handed to another simulator, whose link would then look like our own.
    removeLink();
    ::close(m_master);
    ::close(m_slave);
    m_master = m_slave = -1;
}

void SimServer::vanish() {
    if (m_master < 0)
        return;
    note(QStringLiteral("port %1 vanishes").arg(m_slavePath));
    close();
    if (!m_options.reopen) {
        emit finished(0);
        return;
    }
    QTimer::singleShot(m_options.reopenDelayMs, this, [this] {
        QString error;
        if (!open(&error)) {
            std::fprintf(stderr, "quorvel-sim: %s\n", error.toLocal8Bit().constData());
            emit finished(1);
        }
    });
}

void SimServer::readMaster() {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0) {
            m_logger.tick(QDateTime::currentDateTime());
            const qint64 now = m_clock.elapsed();
            qint64 last = m_queue.isEmpty() ? now : m_queue.last().due;
            // Replies keep their order even when one of them is late.
            for (const SimBurst &b : m_logger.feed(QByteArrayView(buf, n))) {
                last = std::max(last, now + b.delayMs);
                m_queue.append({last, b.bytes});
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // With our own slave descriptor open this should not happen; stop a read storm.
        note(QStringLiteral("read from the port failed: %1")
                 .arg(QString::fromLocal8Bit(std::strerror(errno))));
        m_notifier->setEnabled(false);
        break;
    }
    sendDue();
}

void SimServer::tick() {
    m_logger.tick(QDateTime::currentDateTime());
}

// Each burst goes out in one write, so the tool receives it as one chunk.
void SimServer::sendDue() {
    const qint64 now = m_clock.elapsed();
    while (!m_queue.isEmpty() && m_queue.first().due <= now && m_master >= 0) {
        const QByteArray bytes = m_queue.takeFirst().bytes;
        const ssize_t n = ::write(m_master, bytes.constData(), size_t(bytes.size()));
        if (n != bytes.size())
            note(QStringLiteral("port output full: %1 of %2 byte(s) written")
                     .arg(std::max<ssize_t>(n, 0))
                     .arg(bytes.size()));
    }
    if (!m_queue.isEmpty())
        m_outTimer.start(int(std::max<qint64>(0, m_queue.first().due - now)));
}

bool SimServer::makeLink(QString *error) {
    if (m_options.linkPath.isEmpty())
        return true;
    const QByteArray path = QFile::encodeName(m_options.linkPath);
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            *error = QStringLiteral("%1 exists and is not a symbolic link").arg(m_options.linkPath);
            return false;
        }
        ::unlink(path.constData());
    }
    if (::symlink(QFile::encodeName(m_slavePath).constData(), path.constData()) != 0) {
        *error = QStringLiteral("cannot make link %1: %2")
                     .arg(m_options.linkPath, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

// Only our own link: another instance may have taken the path over since.
void SimServer::removeLink() {
    if (m_options.linkPath.isEmpty())
        return;
    const QByteArray path = QFile::encodeName(m_options.linkPath);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.constData(), target, sizeof target - 1);
    if (n > 0 && QByteArray(target, n) == QFile::encodeName(m_slavePath))
        ::unlink(path.constData());
}

void SimServer::note(const QString &text) const {
    if (m_log)
        m_log(text);
}

} // namespace quorvelsim
