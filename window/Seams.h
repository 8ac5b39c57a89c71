#pragma once

// What a feature beyond the original window gets from it: the blocks it decoded, the line
// to the logger, and the places to sit in. The window implements these; a feature sees
// nothing else of it.

#include "device/Quorvel.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QComboBox;
class QPlainTextEdit;
class QTabWidget;
class QWidget;

namespace seams {

// How an exchange ended.
enum class Outcome { Done, NoReply, BadReply, Sent, PortClosed };

// The last blocks the window decoded. Only blocks that passed their CRC are data: they
// alone change system() and sensor() and raise the *Accepted signals.
class BlockView : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    const TQuorvelPAR &system() const { return m_system; }
    const TQuorvelPAR &sensor() const { return m_sensor; }
    int systemBlocks() const { return m_systemBlocks; }
    int sensorBlocks() const { return m_sensorBlocks; }
    // Good and damaged system blocks shown so far.
    int systemBlocksShown() const { return m_systemShown; }
    // Whether the system block shown last passed its CRC (false before the first).
    bool lastSystemGood() const { return m_lastSystemGood; }

    // Fed by the window as it decodes: a system block is shown, then accepted if good.
    void systemBlockShown();
    void acceptSystem(const TQuorvelPAR &par);
    void acceptSensor(const TQuorvelPAR &par);

  signals:
    void systemAccepted();
    void sensorAccepted();
    void systemShown();

  private:
    TQuorvelPAR m_system;
    TQuorvelPAR m_sensor;
    int m_systemBlocks = 0;
    int m_sensorBlocks = 0;
    int m_systemShown = 0;
    bool m_lastSystemGood = false;
};

// The line's traffic, as it passes.
class LineEvents : public QObject {
    Q_OBJECT
  public:
    explicit LineEvents(QObject *parent = nullptr);
    // Whether bytes went out after the last chunk came in (or the port opened): their answer
    // may still be on its way.
    bool awaitingChunk() const { return m_awaiting; }
  signals:
    void received(const QByteArray &chunk);
    void sent(const QByteArray &bytes);
    void opened();

  private:
    bool m_awaiting = false;
};

// Requests to the logger at the window's address, each waited for in a nested event loop,
// and their outcome.
class Exchange {
  public:
    virtual ~Exchange() = default;

    virtual LineEvents *lineEvents() = 0;
    virtual bool isOpen() const = 0;
    // The port and speed opened last.
    virtual QString portName() const = 0;
    virtual int baudRate() const = 0;

    // A register write, done when the logger echoes its frame.
    virtual Outcome writeRegister(int reg, int value) = 0;
    // Text as it is, nothing waited for (a piece of "$SETP=").
    virtual void sendText(const QByteArray &text) = 0;
    // A text command; the logger defines no answer, so at best it is Sent.
    virtual Outcome sendCommand(const QByteArray &text) = 0;
    // A read of registers the window does not decode; the reply arrives as received().
    virtual void requestRegisters(int first, int count) = 0;
    // The blocks the window decodes, into the BlockView.
    virtual Outcome readSystemBlock() = 0;
    virtual void requestSensorBlock() = 0;

    // The system read of 读取系统参数, ended by its block (good or damaged, it is the answer);
    // the window's second stays the most it waits.
    virtual Outcome readSystemBlockUntilAnswered() = 0;

    // Polling off for a run of exchanges; returns whether it was on.
    virtual bool suspendPolling() = 0;
    // The same, but its wait ends once the exchange under way has: a chunk came back after the
    // last request (a chunk ends after 100 ms of silence, so the line is quiet). The wait
    // suspendPolling() makes stays the limit.
    virtual bool suspendPollingUntilQuiet() = 0;
    virtual void restorePolling(bool wasOn) = 0;
    // Whether the user wants polling (连续读取).
    virtual bool pollingWanted() const = 0;

    virtual void showOutcome(Outcome outcome) = 0;
    virtual QString outcomeText(Outcome outcome) const = 0;
    virtual std::uint8_t address() const = 0;
};

// The places of the window a feature sits in.
class Host {
  public:
    virtual ~Host() = default;
    // Parent of dialogs and owner of the features' objects.
    virtual QWidget *hostWidget() = 0;
    virtual QTabWidget *pages() = 0;
    virtual QWidget *systemPage() = 0;
    // The received log of the port-debug page and the command box below it.
    virtual QPlainTextEdit *receivedLog() = 0;
    virtual QPlainTextEdit *commandBox() = 0;
    virtual QComboBox *portBox() = 0;
    virtual QComboBox *speedBox() = 0;
};

} // namespace seams
