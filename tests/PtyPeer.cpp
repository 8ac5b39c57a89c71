/*
 * Plays the far end of a raw pseudo-terminal for tests. The constructor opens the pair, makes the
 * slave raw and the master non-blocking, and hooks a read notifier. readMaster drains each
 * readable burst into timestamped pieces and emits them. write pushes bytes out, retrying while
 * the buffer is full, and vanish closes both ends. requestFrames turns recorded pieces back into
 * checksummed 8-byte frames, each stamped with the arrival time of its first byte.
 */
#include "PtyPeer.h"

#include "protocol/Unit_CRC32.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PtyPeer::PtyPeer() {
    // Started before anything can fail, so piece times and elapsed() count from construction even
    // when openpty fails.
    m_clock.start();
    char name[256] = {};
    // On failure both descriptors become -1, which isOpen() and write() test, and no notifier is
    // created.
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        m_master = m_slave = -1;
        return;
    }
    m_slavePath = QString::fromLocal8Bit(name);
    termios tio{};
    tcgetattr(m_slave, &tio);
    // Raw mode on the slave turns off echo and line editing, so binary frames pass through byte
    // for byte.
    cfmakeraw(&tio);
    tcsetattr(m_slave, TCSANOW, &tio);
    // Non-blocking, so the drain loop in readMaster ends on EAGAIN instead of stalling the event
    // loop.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PtyPeer::readMaster);
}

PtyPeer::~PtyPeer() { vanish(); }

void PtyPeer::vanish() {
    if (m_notifier) {
        m_notifier->setEnabled(false);
        delete m_notifier;
        m_notifier = nullptr;
    }
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = m_slave = -1;
}

void PtyPeer::write(const QByteArray &bytes) {
    if (m_master < 0)
        return;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // A full pty buffer: wait 1 ms and retry the rest. Any other error silently drops the
            // remainder.
            QThread::msleep(1);
        } else {
            return;
        }
    }
}

void PtyPeer::readMaster() {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0) {
            const QByteArray bytes(buf, int(n));
            m_received.append({m_clock.elapsed(), bytes});
            emit bytesReceived(bytes);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // End of file or a real error disables the notifier, so a hung-up master stops firing.
        // EAGAIN only means the data is drained.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            m_notifier->setEnabled(false);
        return;
    }
}

QByteArray PtyPeer::receivedBytes() const {
    QByteArray all;
    for (const auto &p : m_received)
        all += p.bytes;
    return all;
}

bool PtyPeer::waitForBytes(int n, int ms) {
    QDeadlineTimer deadline(ms);
    // The concatenation is rebuilt on every pass. processEvents is what lets the notifier run
    // readMaster at all.
    while (receivedBytes().size() < n) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

QList<TimedFrame> requestFrames(const QList<PtyPeer::Piece> &pieces) {
    QByteArray all;
    QList<qint64> times;
    for (const auto &p : pieces) {
        all += p.bytes;
        for (qsizetype i = 0; i < p.bytes.size(); ++i)
            times.append(p.ms);
    }
    QList<TimedFrame> frames;
    qsizetype i = 0;
    // Slides an 8-byte window. A match needs function 3 or 6 in byte 1 and the CRC-16/Modbus of
    // bytes 0..5 in bytes 6..7, low byte first; otherwise the window moves one byte. E.g. "AB" at
    // 5 ms followed by a frame at 9 ms gives one frame stamped 9, taken from times[2].
    while (i + 8 <= all.size()) {
        const auto *b = reinterpret_cast<const std::uint8_t *>(all.constData() + i);
        const std::uint16_t crc = crc16Modbus(b, 6);
        if ((b[1] == 3 || b[1] == 6) && b[6] == (crc & 0xFF) && b[7] == (crc >> 8)) {
            frames.append({times[i], all.mid(i, 8)});
            i += 8;
        } else {
            ++i;
        }
    }
    return frames;
}
