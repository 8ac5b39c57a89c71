#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QRandomGenerator>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace quorvelsim {

// What the simulated logger does wrong, for tests and for training.
struct SimFault {
    enum class Kind {
        None,
        Silent,  // no reply at all
        Late,    // the whole reply after ms
        Split,   // first half at once, second half after ms (> 100 ms splits the tool's chunk)
        BadCrc,  // register frames with a damaged CRC; text answers unchanged
        Garbage, // count random bytes before the reply
        Noise,   // count random bytes (0: as many as the reply has) instead of the reply
        Vanish,  // the port disappears after seconds (handled by the program, not the logic)
        // Function 6 answered by an exception reply, nothing written (count: the register,
        // -1 for every one).
        RefuseWrite,
    };
    Kind kind = Kind::None;
    int ms = 0;
    int count = 0;
    int seconds = 0;

    // "none", "silent", "late:MS", "split[:MS]", "badcrc", "garbage[:N]", "noise[:N]",
    // "vanish:SEC", "refuse-write[:REG]"; nullopt for anything else.
    static std::optional<SimFault> parse(const QString &text);
    QString toString() const;
};

// One write to the port, due delayMs after the request that caused it.
struct SimBurst {
    int delayMs = 0;
    QByteArray bytes;
};

class SimLogger {
  public:
    static constexpr int kRegisterCount = 170; // the map is 0..169
    static constexpr std::uint8_t kAddress = 255;
    static constexpr int kMaxReadCount = 125; // byte count must fit in one byte
    static constexpr int kMaxLine = 256;      // longest text command kept while waiting for CR
    static constexpr int kDefaultSplitMs = 250;
    static constexpr int kDefaultGarbageBytes = 7;

    enum class PassThrough { Off = 0, Module = 1, Rs485 = 2 };

    explicit SimLogger(const QDateTime &now = QDateTime::currentDateTime(), quint32 seed = 1);

    // Bytes from the line, in any pieces; returns what goes back, in order.
    QList<SimBurst> feed(QByteArrayView bytes);
    // Advances the clock and, per whole second since the last step, the live values.
    void tick(const QDateTime &now);

    void setFault(const SimFault &fault) { m_fault = fault; }
    const SimFault &fault() const { return m_fault; }
    void setLogSink(std::function<void(const QString &)> sink) { m_log = std::move(sink); }
    // Whether "$SETP=", "$SAVE" and "@STTN=" are answered "OK\r\n". The logger's documentation
    // defines no answer to them, so by default there is none.
    void setTextAnswers(bool on) { m_textAnswers = on; }
    // Answers leave at the pace of a line at baud (a byte is 10 bits: start, 8 data, stop):
    // each byte of a reply is due one byte time after the one before, from the end of the
    // request's own bytes. 0: all at once.
    void setPace(int baud) { m_paceBaud = baud; }
    int pace() const { return m_paceBaud; }
    bool textAnswers() const { return m_textAnswers; }

    std::uint16_t reg(int r) const { return m_image.at(r); }
    void setReg(int r, std::uint16_t v);
    std::uint16_t savedReg(int r) const { return m_saved.at(r); }
    PassThrough passThrough() const { return m_passThrough; }
    QByteArray moduleParam(int number) const;
    QByteArray savedModuleParam(int number) const;
    qsizetype pendingInput() const { return m_input.size(); }
    QDateTime loggerClock() const;

    // A function-3 reply for registers first..first+count-1 of the image, CRC included.
    QByteArray readReply(int first, int count) const;

  private:
    enum class Step { Wait, Drop, Frame, Line };
    Step nextStep(qsizetype pos, qsizetype *lineEnd) const;
    QByteArray handleFrame(QByteArrayView frame);
    QByteArray handleLine(const QByteArray &line);
    QByteArray handleLoggerCommand(const QByteArray &line);
    QByteArray loggerOk() const;
    QByteArray handleModuleCommand(const QByteArray &line);
    QList<SimBurst> withFault(const QByteArray &reply, bool isFrame);
    QList<SimBurst> paced(const QList<SimBurst> &bursts, qsizetype requestBytes) const;
    void writeText(int firstReg, int regCount, QByteArrayView text);
    void clockWritten(int index); // index 0..2: register 8..10
    void writeClock();
    void stepLiveValues();
    void drift(int r, int maxStep, int lo, int hi);
    std::uint32_t pair(int highReg) const;
    void setPair(int highReg, std::uint32_t v);
    QByteArray randomBytes(int n);
    void log(const QString &text) const;

    std::array<std::uint16_t, kRegisterCount> m_image{};
    std::array<std::uint16_t, kRegisterCount> m_saved{};
    QByteArray m_input;
    PassThrough m_passThrough = PassThrough::Off;
    struct ModuleParams {
        QByteArray apn, host, port;
    };
    ModuleParams m_module, m_moduleSaved;
    SimFault m_fault;
    bool m_textAnswers = false;
    int m_paceBaud = 0;
    QRandomGenerator m_random;
    QDateTime m_now;
    QDateTime m_lastStep;
    qint64 m_clockOffsetSecs = 0;
    std::array<std::optional<std::uint16_t>, 3> m_clockPending{}; // written, waiting for a date
    int m_secsSinceRecord = 0;
    std::function<void(const QString &)> m_log;
};

} // namespace quorvelsim
