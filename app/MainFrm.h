#pragma once

#include "app/Widgets.h"
#include "ui_MainFrm.h"
#include "window/Seams.h"

#include <QByteArray>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>

class TComm;
class TForm_SetDT;
class TForm_GPRS;
class QPainter;

extern QString AppPath;       // the executable's folder, with a trailing separator
extern std::uint8_t DevAddr;  // 255: first byte of every frame, required of every reply
extern std::int32_t ReadKind; // 0: system block asked for last, 100: sensor block

class TForm_Main : public QWidget,
                   public Ui::TForm_Main,
                   public seams::Exchange,
                   public seams::Host {
    Q_OBJECT
public:
    // appPath: where the assets are; empty means the executable's folder.
    explicit TForm_Main(const QString &appPath = QString(), QWidget *parent = nullptr);
    ~TForm_Main() override;

    TComm *Comm1;
    TTimer *Timer1;    // the sensor poll, 1000 ms
    TTimer *tmr_TxLed; // 1 ms lamp timers
    TTimer *tmr_RxLed;

    // Application shell
    void FormCreate();
    void lbl_HelpClick();
    void lbl_AboutClick();
    void lbl_ExitClick();
    void StatusBar1DrawPanel(QPainter &canvas, int panel, const QRect &rect);
    void SetStatusText(const QString &text); // panel 5, green
    void SetStatusText(const QString &text, const QColor &color);
    QColor StatusColor() const { return m_statusColor; }
    static QString AboutText();
    // The status-bar captions panels 0-4 start with, in the language shown.
    static QStringList StartCaptions();

    // Serial link
    void btn_ConnectClick();
    void SendText(const QByteArray &text);
    void tmr_TxLedTimer();
    void tmr_RxLedTimer();
    void Comm1ReceiveData(const QByteArray &buffer);
    // The port failed under us: said once, and shown closed.
    void Comm1PortLost(const QString &reason);
    // Refuses (throws, with a message) a request while the port is closed.
    void RequirePortOpen();
    // The open-failure message: the original words, the system's reason, and for a
    // permission problem the line that fixes it.
    static QString OpenFailureText(const QString &portText, const QString &reason,
                                   bool permissionDenied);

    // Frames and exchanges
    void SendReadRequest(std::uint8_t address, std::int32_t firstRegister, std::int32_t count);
    void SendWriteRequest(std::uint8_t address, std::int32_t reg, std::int32_t value);
    bool SuspendPolling();           // returns whether polling was on
    void RestorePolling(bool wasOn); // Timer1 back to that state
    // How an exchange ended, and what panel 5 said of it.
    using Outcome = seams::Outcome;
    Outcome WriteRegister(std::uint8_t address, std::int32_t reg, std::int32_t value);
    Outcome SendCommand(const QByteArray &text);
    void ShowOutcome(Outcome outcome);
    static QString OutcomeText(Outcome outcome);
    static QColor OutcomeColor(Outcome outcome);
    void btn_ReadSysParsClick();
    void btn_ReadSensorClick();
    void Timer1Timer();
    void chk_AutoReadClick();
    void btn_ConnectOstrelClick();
    void btn_SendClick();
    void DispatchReply(const QByteArray &chunk);
    // Good (CRC-checked) blocks of each kind decoded so far, and damaged ones.
    int SystemBlocksSeen() const { return m_systemBlocks; }
    int SensorBlocksSeen() const { return m_sensorBlocks; }
    // Whether the block of that kind shown last passed its CRC (false before the first).
    bool LastSystemBlockGood() const { return m_lastSystemGood; }
    bool LastSensorBlockGood() const { return m_lastSensorGood; }
    // Readings older than kStalePolls missed polls are greyed until the next reply.
    static constexpr int kStalePolls = 3;
    bool ReadingsStale() const { return m_stale; }
    void SetReadingsStale(bool stale);

    // Parameter record: decode and show, writes
    // True when the chunk held the whole block and it is shown.
    bool DecodeSystemBlock(const QByteArray &frame, int length);
    bool DecodeSensorBlock(const QByteArray &frame, int length);
    void WriteEditRegister(QLineEdit *edit, int reg);
    void WriteListIndexRegister(QComboBox *list, int reg);
    void WriteListTextRegister(QComboBox *list, int reg);
    void WritePhoneNumber(QLineEdit *edit, int firstReg);
    void btn_Write_SMSCClick();
    void btn_PulsTo0Click();
    void lbl_PulsDblClick();
    void lbl_RcdNumDblClick();
    void btn_SaveParsClick();

    // Clock dialog and pass-through
    void lbl_DateTimeDblClick();
    void sbtn_U0ToU0Click();
    void sbtn_U0ToU1Click();
    void sbtn_U0ToU2Click();
    void sbtn_GPRSClick();
    enum class PassMode { Off, Module, Rs485 };
    void ShowPassMode(PassMode mode);

    // What the features beyond the original window see of it.
    seams::BlockView *blockView() const { return m_blockView; }
    seams::LineEvents *lineEvents() override { return m_lineEvents; }
    bool isOpen() const override;
    QString portName() const override;
    int baudRate() const override;
    Outcome writeRegister(int reg, int value) override;
    void sendText(const QByteArray &text) override { SendText(text); }
    Outcome sendCommand(const QByteArray &text) override;
    void requestRegisters(int first, int count) override;
    Outcome readSystemBlock() override;
    Outcome readSystemBlockUntilAnswered() override;
    void requestSensorBlock() override;
    bool suspendPolling() override { return SuspendPolling(); }
    bool suspendPollingUntilQuiet() override;
    void restorePolling(bool wasOn) override { RestorePolling(wasOn); }
    bool pollingWanted() const override;
    void showOutcome(Outcome outcome) override { ShowOutcome(outcome); }
    QString outcomeText(Outcome outcome) const override { return OutcomeText(outcome); }
    std::uint8_t address() const override { return DevAddr; }
    QWidget *hostWidget() override { return this; }
    QTabWidget *pages() override;
    QWidget *systemPage() override;
    QPlainTextEdit *receivedLog() override;
    QPlainTextEdit *commandBox() override;
    QComboBox *portBox() override;
    QComboBox *speedBox() override;

    // A field whose value was refused: focused, its text selected, before the message shows.
    static void MarkField(QWidget *field);

signals:
    // A block was decoded into DevPar and shown.
    void systemBlockShown();
    void sensorBlockShown();
    // A block that passed its CRC was decoded into DevPar and shown: only these are data
    // (recorded, plotted, read back, saved); a damaged block is shown and nothing more.
    void systemBlockAccepted();
    void sensorBlockAccepted();

protected:
    // A close asked for while a handler waits is put off until the handlers have returned,
    // so that what they still have to send goes out whole.
    void closeEvent(QCloseEvent *event) override;

private:
    void connectHandlers();
    void LoadPicture(QLabel *picture, const QString &relativePath);
    void AppendToLog(const QByteArray &chunk);
    // The connect button's caption, in the language shown, kept on a switch of language.
    void ShowConnectCaption(bool open);

    // A register write waits for the logger's echo of its frame.
    struct EchoWait {
        QByteArray frame;
        bool echoed = false;
        bool damaged = false;
    };
    void NoteEcho(const QByteArray &chunk);
    // What a write came to once its wait is over.
    Outcome EchoOutcome(const EchoWait &echo) const;

    void installFeatures();

    seams::BlockView *m_blockView;
    seams::LineEvents *m_lineEvents;
    QString m_appPathOverride;
    QColor m_statusColor;
    QList<EchoWait *> m_echoWaits;
    int m_systemBlocks = 0;
    int m_sensorBlocks = 0;
    int m_badBlocks = 0;
    bool m_lastSystemGood = false;
    bool m_lastSensorGood = false;
    bool m_captionOpen = false;
    int m_missedPolls = 0;
    bool m_stale = false;
    bool m_closePending = false;
    bool m_closeNow = false;
    // How long a lamp holds its flash colour. Not a nested wait: at 256000 baud a chunk comes
    // every 80 ms, so each flash would nest inside the previous one's 100 ms without end.
    QTimer m_txLampHold;
    QTimer m_rxLampHold;
};

extern TForm_Main *Form_Main;

// Creates Form_Main, then Form_SetDT and Form_GPRS, hidden; DestroyForms undoes it.
void CreateForms(const QString &appPath = QString());
void DestroyForms();
