// What the benchmark programs share: CPU and memory of this process, a raw pty that plays
// the logger's port, a thread that pours random bytes into it, and a probe of how late the
// UI thread answers.
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace bench {

// User + system time of RUSAGE_SELF (the process) or RUSAGE_THREAD (the calling thread).
inline double cpuSeconds(int who = RUSAGE_SELF) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}

// VmRSS of this process now, -1 when /proc cannot tell.
inline long rssKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// A pty in raw mode: the window opens `name`, the benchmark writes to `master`.
struct RawPty {
    int master = -1;
    int slave = -1;
    char name[256] = {};

    bool open() {
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
            std::perror("openpty");
            return false;
        }
        termios tio{};
        tcgetattr(slave, &tio);
        cfmakeraw(&tio);
        tcsetattr(slave, TCSANOW, &tio);
        return true;
    }
    ~RawPty() {
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
    }
};

// The "logger" of a flood: `bytesPerPiece` random bytes every 10 ms into `fd`, from a
// thread of its own, until stop().
class RandomFlood {
  public:
    RandomFlood(int fd, int bytesPerPiece)
        : m_thread([this, fd, bytesPerPiece] {
              QRandomGenerator rng(42);
              QByteArray buf(bytesPerPiece, '\0');
              auto next = std::chrono::steady_clock::now();
              while (!m_stop) {
                  for (char &c : buf)
                      c = char(rng.bounded(256));
                  qsizetype done = 0;
                  while (done < buf.size() && !m_stop) {
                      const ssize_t n =
                          ::write(fd, buf.constData() + done, size_t(buf.size() - done));
                      if (n > 0)
                          done += n;
                      else
                          std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  }
                  next += std::chrono::milliseconds(10);
                  std::this_thread::sleep_until(next);
              }
          }) {}
    ~RandomFlood() { stop(); }
    void stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

  private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// How late a 20 ms precise timer fires on the UI thread.
class LatenessProbe {
  public:
    LatenessProbe() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 late = std::max<qint64>(0, m_clock.elapsed() - m_expected);
            m_late.append(late);
            if (late >= 10)
                m_lateAt.append({m_clock.elapsed(), late});
            m_expected = m_clock.elapsed() + 20;
        });
        m_clock.start();
        m_timer.start();
    }
    // Stops the probe and sorts what it saw; then percentile() and max() answer.
    void stop() {
        m_timer.stop();
        std::sort(m_late.begin(), m_late.end());
    }
    long long percentile(double p) const {
        return m_late.isEmpty() ? 0 : m_late[qsizetype(p * double(m_late.size() - 1))];
    }
    long long max() const { return m_late.isEmpty() ? 0 : m_late.last(); }
    // When (ms since the probe started) it fired 10 ms or more late, and by how much.
    const QList<QPair<qint64, qint64>> &lateAt() const { return m_lateAt; }

  private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_expected = 20;
    QList<qint64> m_late;
    QList<QPair<qint64, qint64>> m_lateAt;
};

} // namespace bench
