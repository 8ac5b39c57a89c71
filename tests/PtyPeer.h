#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

class QSocketNotifier;

// The far end of a pseudo-terminal: the test plays the logger on the master side while the
// tool opens the slave path as its serial port. A pty has no baud timing, so the test paces
// bytes itself. The peer keeps its own slave descriptor open so that the master never sees
// a hang-up while the tool has the port closed.
class PtyPeer : public QObject {
    Q_OBJECT
public:
    struct Piece {
        qint64 ms; // since the peer was created
        QByteArray bytes;
    };

    PtyPeer();
    ~PtyPeer() override;

    bool isOpen() const { return m_master >= 0; }
    QString slavePath() const { return m_slavePath; }
    qint64 elapsed() const { return m_clock.elapsed(); }

    void write(const QByteArray &bytes);
    // Everything the tool wrote so far, in the pieces read, with their arrival times.
    const QList<Piece> &received() const { return m_received; }
    QByteArray receivedBytes() const;
    void clearReceived() { m_received.clear(); }
    // Waits (running the event loop) until at least n bytes in all arrived or ms passed.
    bool waitForBytes(int n, int ms);

    // The port vanishes: master and slave closed, as when an adapter is pulled out.
    void vanish();

signals:
    void bytesReceived(const QByteArray &bytes);

private:
    void readMaster();

    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
    QSocketNotifier *m_notifier = nullptr;
    QElapsedTimer m_clock;
    QList<Piece> m_received;
};

// Frames of 8 bytes that the tool wrote, with the arrival time of their first byte. Text
// commands and anything else are skipped byte by byte, so mixed traffic still yields frames.
struct TimedFrame {
    qint64 ms;
    QByteArray bytes;
};
QList<TimedFrame> requestFrames(const QList<PtyPeer::Piece> &pieces);
