// The window's side of the seams the features beyond it use, and the lines that wire them in.
#include "app/MainFrm.h"

#include "device/Quorvel.h"
#include "i18n/LanguageSwitch.h"
#include "link/PauseMs.h"
#include "link/TComm.h"
#include "ports/PortBox.h"
#include "profile/ProfileWindow.h"
#include "protocol/Frames.h"
#include "record/RecordControls.h"
#include "traffic/TrafficView.h"
#include "trend/TrendPage.h"

#include <QElapsedTimer>

namespace {
// The window's own second for an answer. The waits here look every few milliseconds, so
// that an exchange ends within them of its answer's chunk.
constexpr int kReplyWaitMs = 1000;
constexpr int kSliceMs = 2;
} // namespace

void TForm_Main::installFeatures() {
    connect(this, &TForm_Main::systemBlockShown, m_blockView, &seams::BlockView::systemBlockShown);
    connect(this, &TForm_Main::systemBlockAccepted, m_blockView,
            [this] { m_blockView->acceptSystem(DevPar); });
    connect(this, &TForm_Main::sensorBlockAccepted, m_blockView,
            [this] { m_blockView->acceptSensor(DevPar); });
    connect(Comm1, &TComm::OnReceiveData, m_lineEvents, &seams::LineEvents::received);
    connect(Comm1, &TComm::BytesSent, m_lineEvents, &seams::LineEvents::sent);
    connect(Comm1, &TComm::Opened, m_lineEvents, &seams::LineEvents::opened);

    AddProfileButtons(*this, *this, m_blockView);
    traffic::installTrafficView(*this, m_lineEvents);
    trend::TrendPage *trendPage = trend::installTrendPage(*this, m_blockView);
    record::installRecordControls(m_blockView, trendPage->sideColumn(), this);
    LanguageSwitch::attach(
        {this, Panel1, lbl_Help, {lbl_Exit, lbl_About, lbl_Help}, WebBrowser1, AppPath});
    ports::AttachPortList(*this, *this);
}

bool TForm_Main::isOpen() const {
    return Comm1->isOpen();
}

QString TForm_Main::portName() const {
    return Comm1->CommName;
}

int TForm_Main::baudRate() const {
    return int(Comm1->BaudRate);
}

TForm_Main::Outcome TForm_Main::writeRegister(int reg, int value) {
    RequirePortOpen();
    SetStatusText(QStringLiteral("Writing..."));
    const bool wasOn = suspendPollingUntilQuiet();
    // Done when the logger echoes the frame (its chunk ends after 100 ms of silence, so the
    // line is quiet again); the window's own second is the most it waits.
    EchoWait echo{frames::writeRequest(DevAddr, reg, value)};
    m_echoWaits.append(&echo);
    SendWriteRequest(DevAddr, reg, value);
    QElapsedTimer clock;
    clock.start();
    while (!echo.echoed && !echo.damaged && Comm1->isOpen() && clock.elapsed() < kReplyWaitMs)
        PauseMs(kSliceMs);
    m_echoWaits.removeOne(&echo);
    RestorePolling(wasOn);
    const Outcome outcome = EchoOutcome(echo);
    ShowOutcome(outcome);
    return outcome;
}

TForm_Main::Outcome TForm_Main::sendCommand(const QByteArray &text) {
    return SendCommand(text);
}

void TForm_Main::requestRegisters(int first, int count) {
    // Routed to neither decoder: the reply reaches only whoever listens to the line.
    ReadKind = first;
    SendReadRequest(DevAddr, first, count);
}

TForm_Main::Outcome TForm_Main::readSystemBlock() {
    const int good = m_blockView->systemBlocks();
    const int shown = m_blockView->systemBlocksShown();
    btn_ReadSysParsClick();
    return !Comm1->isOpen()                           ? Outcome::PortClosed
           : m_blockView->systemBlocks() > good       ? Outcome::Done
           : m_blockView->systemBlocksShown() > shown ? Outcome::BadReply
                                                      : Outcome::NoReply;
}

TForm_Main::Outcome TForm_Main::readSystemBlockUntilAnswered() {
    RequirePortOpen();
    // Emptied first, as 读取系统参数 does: a read without an answer leaves no value looking read.
    for (QLineEdit *edit : {edt_EquAddr, edt_EquId, edt_INTE, edt_Time1, edt_Time2})
        edit->clear();
    cbb_RM->setCurrentIndex(-1);
    cbb_DataPro->setCurrentIndex(-1);
    for (QLineEdit *edit :
         {edt_SMSC, edt_GSM_SEVPH1, edt_GSM_SEVPH2, edt_GSM_SEVPH3, edt_GSM_SEVPH4, edt_GSM_SETPH1,
          edt_GSM_SETPH2, edt_GSM_SETPH3, edt_GSM_SETPH4})
        edit->clear();
    SetStatusText(QStringLiteral("Sending..."));
    const bool wasOn = suspendPollingUntilQuiet();
    const int good = m_blockView->systemBlocks();
    const int shown = m_blockView->systemBlocksShown();
    ReadKind = quorvel::kSystemFirst;
    SendReadRequest(DevAddr, quorvel::kSystemFirst, quorvel::kSystemCount);
    // A block is shown once its chunk has ended: the line is quiet again.
    QElapsedTimer clock;
    clock.start();
    while (m_blockView->systemBlocksShown() == shown && Comm1->isOpen() &&
           clock.elapsed() < kReplyWaitMs)
        PauseMs(kSliceMs);
    RestorePolling(wasOn);
    const Outcome outcome = !Comm1->isOpen()                           ? Outcome::PortClosed
                            : m_blockView->systemBlocks() > good       ? Outcome::Done
                            : m_blockView->systemBlocksShown() > shown ? Outcome::BadReply
                                                                       : Outcome::NoReply;
    ShowOutcome(outcome);
    return outcome;
}

void TForm_Main::requestSensorBlock() {
    btn_ReadSensorClick();
}

bool TForm_Main::suspendPollingUntilQuiet() {
    const bool wasOn = Timer1->Enabled();
    if (wasOn) {
        Timer1->setEnabled(false);
        // A poll still under way: its reply lands, as a sensor block, before our request goes.
        // The original's two intervals are the most a reply that never comes is waited for.
        QElapsedTimer clock;
        clock.start();
        while (m_lineEvents->awaitingChunk() && Comm1->isOpen() &&
               clock.elapsed() < 2 * Timer1->interval())
            PauseMs(kSliceMs);
    }
    return wasOn;
}

bool TForm_Main::pollingWanted() const {
    return chk_AutoRead->isChecked();
}

QTabWidget *TForm_Main::pages() {
    return PageControl1;
}
QWidget *TForm_Main::systemPage() {
    return TabSheet1;
}
QPlainTextEdit *TForm_Main::receivedLog() {
    return mmo_RX;
}
QPlainTextEdit *TForm_Main::commandBox() {
    return mmo_TX;
}
QComboBox *TForm_Main::portBox() {
    return cbb_Port;
}
QComboBox *TForm_Main::speedBox() {
    return cbb_Baud;
}
