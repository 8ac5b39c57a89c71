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
constexpr int kEchoWaitMs = 1000;
constexpr int kEchoSliceMs = 10;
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
    const bool wasOn = SuspendPolling();
    // Done when the logger echoes the frame (its chunk ends after 100 ms of silence, so the
    // line is quiet again); the window's own second is the most it waits.
    EchoWait echo{frames::writeRequest(DevAddr, reg, value)};
    m_echoWaits.append(&echo);
    SendWriteRequest(DevAddr, reg, value);
    QElapsedTimer clock;
    clock.start();
    while (!echo.echoed && !echo.damaged && Comm1->isOpen() && clock.elapsed() < kEchoWaitMs)
        PauseMs(kEchoSliceMs);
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

void TForm_Main::requestSensorBlock() {
    btn_ReadSensorClick();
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
