/*
 * Connects a SimLogger to the outside world, either through a pseudo-terminal whose slave path
 * (and optional symlink) the tool opens, or through a TCP listener that serves one client at a
 * time, with raw bytes or with RFC 2217 telnet. Bytes from the pty master or the client go to
 * received(), which feeds the logger and turns each returned burst into a queue entry with an
 * absolute due time on m_clock. sendDue() writes every entry that is due and re-arms the
 * single-shot m_outTimer for the next one. A one-second tick timer advances the logger between
 * requests, and the vanish timer or vanish() drops the port or client as a pulled adapter would.
 * open() must come before any traffic; close() stops the timers, empties the queue and releases
 * the descriptors, and may be called again, as the destructor does.
 */
#include "sim/SimServer.h"

#include <QDateTime>
#include <QFile>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>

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

// Period of the tick timer; the logger steps its live values per whole second since its last step,
// so one tick a second keeps them moving while no request arrives.
constexpr int kTickMs = 1000;

// Only the machine-readable lines (port:, link:, line:) go to stdout; notes go through the log
// sink instead.
void printLine(const QString &text) {
    std::fprintf(stdout, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stdout); // the caller may read stdout through a pipe
}

} // namespace

SimServer::SimServer(SimLogger &logger, ServerOptions options,
                     std::function<void(const QString &)> log, QObject *parent)
    : QObject(parent), m_logger(logger), m_options(std::move(options)), m_log(std::move(log)) {
    // m_clock is the time base of every queue entry's due value, so it must run before the first
    // received().
    m_clock.start();
    m_tickTimer.setTimerType(Qt::PreciseTimer);
    m_tickTimer.setInterval(kTickMs);
    connect(&m_tickTimer, &QTimer::timeout, this, &SimServer::tick);
    m_outTimer.setTimerType(Qt::PreciseTimer);
    // Single-shot: sendDue() re-arms it for the earliest pending entry, so at most one wake-up is
    // outstanding.
    m_outTimer.setSingleShot(true);
    connect(&m_outTimer, &QTimer::timeout, this, &SimServer::sendDue);
    m_vanishTimer.setSingleShot(true);
    connect(&m_vanishTimer, &QTimer::timeout, this, &SimServer::vanish);
}

SimServer::~SimServer() {
    close();
}

// With a TCP address the pty is skipped and listen() does the work. Otherwise the slave is put in
// raw mode so bytes pass without line editing or echo, the master is made non-blocking for
// readMaster()'s drain loop, and both descriptors are marked close-on-exec.
bool SimServer::open(QString *error) {
    if (!m_options.tcpAddress.isEmpty())
        return listen(error);
    char name[256] = {};
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        *error =
            QStringLiteral("openpty failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        // Descriptors at -1 make close(), vanish() and sendDue() treat the port as closed.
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
    // A failed link undoes the pty, so a false return leaves nothing open.
    if (!makeLink(error)) {
        ::close(m_master);
        ::close(m_slave);
        m_master = m_slave = -1;
        return false;
    }
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SimServer::readMaster);
    m_tickTimer.start();
    // An immediate tick brings the logger's clock to the wall clock now rather than a second
    // later.
    tick();
    printLine(QStringLiteral("port: %1").arg(m_slavePath));
    if (!m_options.linkPath.isEmpty())
        printLine(QStringLiteral("link: %1").arg(m_options.linkPath));
    note(QStringLiteral("port %1 open, fault %2").arg(m_slavePath, m_logger.fault().toString()));
    // The countdown starts at each open, so with reopen every new port again lives for the fault's
    // seconds.
    if (m_logger.fault().kind == SimFault::Kind::Vanish)
        m_vanishTimer.start(m_logger.fault().seconds * 1000);
    return true;
}

// Pending answers are discarded, not flushed. Repeated calls do nothing more, since the notifier,
// client and descriptors are reset to null or -1.
void SimServer::close() {
    m_tickTimer.stop();
    m_outTimer.stop();
    m_vanishTimer.stop();
    m_queue.clear();
    delete m_notifier;
    m_notifier = nullptr;
    // The listener is closed but not deleted, so m_listener stays non-null and vanish() keeps
    // taking its TCP branch.
    if (m_listener) {
        dropClient(QStringLiteral("simulator stops"));
        m_listener->close();
    }
    if (m_master < 0)
        return;
    // The link goes first, while the pty is still ours: once closed, its number can be
    // handed to another simulator, whose link would then look like our own.
    removeLink();
    ::close(m_master);
    ::close(m_slave);
    m_master = m_slave = -1;
}

// On TCP only the current client is dropped and the listener keeps accepting; with no client
// connected this does nothing.
void SimServer::vanish() {
    if (m_listener) {
        dropClient(QStringLiteral("connection closed by the simulator"));
        return;
    }
    // Already closed, for example by a second vanish before the reopen delay has run out.
    if (m_master < 0)
        return;
    note(QStringLiteral("port %1 vanishes").arg(m_slavePath));
    close();
    if (!m_options.reopen) {
        emit finished(0);
        return;
    }
    // open() creates a new pty whose slave path may differ, and makeLink() points the link at it;
    // a failure ends the program with exit code 1.
    QTimer::singleShot(m_options.reopenDelayMs, this, [this] {
        QString error;
        if (!open(&error)) {
            std::fprintf(stderr, "quorvel-sim: %s\n", error.toLocal8Bit().constData());
            emit finished(1);
        }
    });
}

// The notifier fires once per readiness, not per byte, so the loop drains the master until EAGAIN;
// each piece goes to received() as it comes, and answers already due leave in one sendDue() at the
// end.
void SimServer::readMaster() {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0) {
            received(QByteArrayView(buf, n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // With our own slave descriptor open this should not happen; stop a read storm.
        note(QStringLiteral("read from the port failed: %1")
                 .arg(QString::fromLocal8Bit(std::strerror(errno))));
        // With the notifier disabled the port receives nothing more until a reopen creates a new
        // one.
        m_notifier->setEnabled(false);
        break;
    }
    sendDue();
}

void SimServer::received(QByteArrayView bytes) {
    // Ticking first makes the logger's clock and live values current when it builds the answer.
    m_logger.tick(QDateTime::currentDateTime());
    const qint64 now = m_clock.elapsed();
    // Example: an entry is still due 500 ms ahead and a new answer is due at once; last starts at
    // the old entry's due, so the new answer goes out after it, not before.
    qint64 last = m_queue.isEmpty() ? now : m_queue.last().due;
    // Replies keep their order even when one of them is late.
    for (const SimBurst &b : m_logger.feed(bytes)) {
        last = std::max(last, now + b.delayMs);
        m_queue.append({last, b.bytes});
    }
}

// Splits at the last colon so bracketed IPv6 hosts keep their inner colons; the brackets are then
// stripped for QHostAddress. Example: "[::1]:0" gives host ::1 and port 0, and the port the system
// picks is printed afterwards from serverPort().
bool SimServer::listen(QString *error) {
    const QString text = m_options.tcpAddress;
    const qsizetype colon = text.lastIndexOf(u':');
    QString host = text.left(std::max<qsizetype>(colon, 0));
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    bool portOk = false;
    const uint port = colon < 0 ? 0 : text.mid(colon + 1).toUInt(&portOk);
    if (colon < 0 || host.isEmpty() || !portOk || port > 65535) {
        *error = QStringLiteral("--tcp needs HOST:PORT (PORT 0..65535, 0: any free one), not '%1'")
                     .arg(text);
        return false;
    }
    QHostAddress address;
    // Not a literal address: a blocking name lookup follows, and the first address found is used.
    if (!address.setAddress(host)) {
        const QList<QHostAddress> found = QHostInfo::fromName(host).addresses();
        if (found.isEmpty()) {
            *error = QStringLiteral("cannot resolve '%1'").arg(host);
            return false;
        }
        address = found.first();
    }
    m_listener = new QTcpServer(this);
    if (!m_listener->listen(address, quint16(port))) {
        *error = QStringLiteral("cannot listen on %1: %2").arg(text, m_listener->errorString());
        delete m_listener;
        m_listener = nullptr;
        return false;
    }
    connect(m_listener, &QTcpServer::newConnection, this, &SimServer::acceptClient);
    m_tickTimer.start();
    tick();
    const QHostAddress bound = m_listener->serverAddress();
    // IPv6 addresses are printed in brackets so the URL can again be split at its last colon.
    const QString shown = bound.protocol() == QAbstractSocket::IPv6Protocol
                              ? u'[' + bound.toString() + u']'
                              : bound.toString();
    const QString url =
        QStringLiteral("%1://%2:%3")
            .arg(m_options.rfc2217 ? QStringLiteral("rfc2217") : QStringLiteral("tcp"), shown)
            .arg(m_listener->serverPort());
    printLine(QStringLiteral("port: %1").arg(url));
    note(QStringLiteral("listening on %1, fault %2").arg(url, m_logger.fault().toString()));
    return true;
}

// One client at a time: another one is let in and sent away at once, so it does not hang.
void SimServer::acceptClient() {
    // Looping matters because one newConnection signal can stand for several queued connections.
    while (QTcpSocket *socket = m_listener->nextPendingConnection()) {
        const QString peer = socket->peerAddress().toString();
        if (m_client) {
            note(QStringLiteral("client %1 turned away: another one is connected").arg(peer));
            socket->disconnectFromHost();
            socket->deleteLater();
            continue;
        }
        m_client = socket;
        // Each client starts with fresh telnet state and no answers left from the last one, while
        // the logger's registers carry over.
        m_telnet = {};
        m_queue.clear();
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::readyRead, this, &SimServer::readClient);
        connect(socket, &QTcpSocket::disconnected, this,
                [this] { dropClient(QStringLiteral("client left")); });
        note(QStringLiteral("client %1 connected").arg(peer));
        if (m_logger.fault().kind == SimFault::Kind::Vanish)
            m_vanishTimer.start(m_logger.fault().seconds * 1000);
    }
}

void SimServer::readClient() {
    if (!m_client)
        return;
    const QByteArray wire = m_client->readAll();
    if (!m_options.rfc2217) {
        received(wire);
    } else {
        // A change in settingsTaken() means the client set line parameters; the line is printed
        // once per change, with codes out of the tables' range shown as ?.
        const int taken = m_telnet.settingsTaken();
        QByteArray reply;
        const QByteArray data = m_telnet.feed(wire, &reply);
        if (!reply.isEmpty())
            m_client->write(reply);
        if (m_telnet.settingsTaken() != taken) {
            const auto &line = m_telnet.line();
            static const char parity[] = "?NOEMS";
            static const char *const stop[] = {"?", "1", "2", "1.5"};
            static const char *const flow[] = {"?", "none", "xon/xoff", "hardware"};
            printLine(QStringLiteral("line: %1 %2%3%4, flow %5")
                          .arg(line.baud)
                          .arg(line.dataSize)
                          .arg(QLatin1Char(line.parity < 6 ? parity[line.parity] : '?'))
                          .arg(QLatin1String(line.stopSize < 4 ? stop[line.stopSize] : "?"))
                          .arg(QLatin1String(line.control < 4 ? flow[line.control] : "?")));
        }
        // Telnet negotiation alone yields no data, so nothing reaches the logger.
        if (data.isEmpty())
            return;
        received(data);
    }
    sendDue();
}

void SimServer::dropClient(const QString &why) {
    if (!m_client)
        return;
    note(QStringLiteral("client %1: %2").arg(m_client->peerAddress().toString(), why));
    m_vanishTimer.stop();
    m_outTimer.stop();
    m_queue.clear();
    // The socket's connections to this object are cut before disconnectFromHost(), so its
    // disconnected lambda cannot re-enter dropClient; deleteLater() is needed because this may run
    // inside that socket's own signal.
    QTcpSocket *client = std::exchange(m_client, nullptr);
    client->disconnect(this);
    client->disconnectFromHost();
    client->deleteLater();
}

void SimServer::tick() {
    m_logger.tick(QDateTime::currentDateTime());
}

// Each burst goes out in one write, so the tool receives it as one chunk.
void SimServer::sendDue() {
    const qint64 now = m_clock.elapsed();
    // Only one target is ever set in a run: m_client on TCP, m_master on a pty, so only one of the
    // two loops can send.
    while (!m_queue.isEmpty() && m_queue.first().due <= now && m_client) {
        const QByteArray bytes = m_queue.takeFirst().bytes;
        // On RFC 2217 the payload is escaped so data bytes equal to the telnet command byte are
        // not read as commands.
        m_client->write(m_options.rfc2217 ? client::rfc2217::escape(bytes) : bytes);
    }
    while (!m_queue.isEmpty() && m_queue.first().due <= now && m_master >= 0) {
        const QByteArray bytes = m_queue.takeFirst().bytes;
        const ssize_t n = ::write(m_master, bytes.constData(), size_t(bytes.size()));
        // A short write to a full master is only noted; the rest of that burst is lost, not
        // retried.
        if (n != bytes.size())
            note(QStringLiteral("port output full: %1 of %2 byte(s) written")
                     .arg(std::max<ssize_t>(n, 0))
                     .arg(bytes.size()));
    }
    // A due time already passed gives 0 ms, so sendDue() runs again from the event loop.
    if (!m_queue.isEmpty())
        m_outTimer.start(int(std::max<qint64>(0, m_queue.first().due - now)));
}

// Replaces only an existing symbolic link; a file or directory at the path makes open() fail.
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
    // readlink adds no terminator; one byte is kept spare and n bounds the comparison.
    const ssize_t n = ::readlink(path.constData(), target, sizeof target - 1);
    if (n > 0 && QByteArray(target, n) == QFile::encodeName(m_slavePath))
        ::unlink(path.constData());
}

void SimServer::note(const QString &text) const {
    if (m_log)
        m_log(text);
}

} // namespace quorvelsim
