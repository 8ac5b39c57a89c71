// Request frames, the exchange discipline, polling and the dispatch of register replies.
// Replies are routed by the kind of the last read; an exchange then tells whether what it
// asked for came: a block of its kind for a read, the echo of its frame for a write.
#include "app/MainFrm.h"
#include "app/TApplication.h"
#include "device/Quorvel.h"
#include "link/Gbk.h"
#include "link/PauseMs.h"
#include "link/TComm.h"
#include "protocol/Frames.h"

#include <QApplication>
#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>

namespace {
constexpr int kReplyWaitMs = 1000;
const QString kSending = QStringLiteral("Sending...");
const QString kWriting = QStringLiteral("Writing...");
const QString kDone = QStringLiteral("Done");
const QColor clGreen(0, 128, 0);
const QColor clBlue(0, 0, 255);
} // namespace

QString TForm_Main::OutcomeText(Outcome outcome) {
    switch (outcome) {
    case Outcome::Done:
        return kDone;
    case Outcome::NoReply:
        return tr("无应答");
    case Outcome::BadReply:
        return tr("应答校验错误");
    case Outcome::Sent:
        return tr("已发送");
    case Outcome::PortClosed:
        return tr("端口已关闭");
    }
    return QString();
}

// Green for what was confirmed, blue for sent but unconfirmable, red for a failure.
QColor TForm_Main::OutcomeColor(Outcome outcome) {
    switch (outcome) {
    case Outcome::Done:
        return clGreen;
    case Outcome::Sent:
        return clBlue;
    case Outcome::NoReply:
    case Outcome::BadReply:
    case Outcome::PortClosed:
        break;
    }
    return QColor(Qt::red);
}

void TForm_Main::ShowOutcome(Outcome outcome) {
    SetStatusText(OutcomeText(outcome), OutcomeColor(outcome));
}

void TForm_Main::SendReadRequest(std::uint8_t address, std::int32_t firstRegister,
                                 std::int32_t count) {
    Comm1->WriteBytes(frames::readRequest(address, firstRegister, count));
}

void TForm_Main::SendWriteRequest(std::uint8_t address, std::int32_t reg, std::int32_t value) {
    Comm1->WriteBytes(frames::writeRequest(address, reg, value));
}

bool TForm_Main::SuspendPolling() {
    const bool wasOn = Timer1->Enabled();
    if (wasOn) {
        Timer1->setEnabled(false);
        // A poll reply still on its way lands, as a sensor block, before our request goes.
        PauseMs(2 * Timer1->interval());
    }
    return wasOn;
}

void TForm_Main::RestorePolling(bool wasOn) { Timer1->setEnabled(wasOn); }

TForm_Main::Outcome TForm_Main::WriteRegister(std::uint8_t address, std::int32_t reg,
                                              std::int32_t value) {
    RequirePortOpen();
    SetStatusText(kWriting);
    const bool wasOn = SuspendPolling();
    // The logger answers a write with the echo of the same frame.
    EchoWait echo{frames::writeRequest(address, reg, value)};
    m_echoWaits.append(&echo);
    SendWriteRequest(address, reg, value);
    PauseMs(kReplyWaitMs);
    m_echoWaits.removeOne(&echo);
    RestorePolling(wasOn);
    const Outcome outcome = EchoOutcome(echo);
    ShowOutcome(outcome);
    return outcome;
}

TForm_Main::Outcome TForm_Main::EchoOutcome(const EchoWait &echo) const {
    return !Comm1->isOpen() ? Outcome::PortClosed
           : echo.echoed    ? Outcome::Done
           : echo.damaged   ? Outcome::BadReply
                            : Outcome::NoReply;
}

// The logger defines no answer to a text command: it was sent, nothing more is known.
TForm_Main::Outcome TForm_Main::SendCommand(const QByteArray &text) {
    RequirePortOpen();
    SetStatusText(kSending);
    const bool wasOn = SuspendPolling();
    SendText(text);
    PauseMs(kReplyWaitMs);
    RestorePolling(wasOn);
    const Outcome outcome = Comm1->isOpen() ? Outcome::Sent : Outcome::PortClosed;
    ShowOutcome(outcome);
    return outcome;
}

void TForm_Main::NoteEcho(const QByteArray &chunk) {
    for (EchoWait *wait : std::as_const(m_echoWaits)) {
        const QByteArrayView head = QByteArrayView(wait->frame).first(6);
        for (qsizetype at = chunk.indexOf(head); at >= 0; at = chunk.indexOf(head, at + 1)) {
            if (chunk.mid(at, wait->frame.size()) == wait->frame)
                wait->echoed = true;
            else if (chunk.size() >= at + wait->frame.size())
                wait->damaged = true;
        }
    }
}

void TForm_Main::btn_ReadSysParsClick() {
    RequirePortOpen();
    for (QLineEdit *edit : {edt_EquAddr, edt_EquId, edt_INTE, edt_Time1, edt_Time2})
        edit->clear();
    cbb_RM->setCurrentIndex(-1);
    cbb_DataPro->setCurrentIndex(-1);
    for (QLineEdit *edit : {edt_SMSC, edt_GSM_SEVPH1, edt_GSM_SEVPH2, edt_GSM_SEVPH3,
                            edt_GSM_SEVPH4, edt_GSM_SETPH1, edt_GSM_SETPH2, edt_GSM_SETPH3,
                            edt_GSM_SETPH4})
        edit->clear();
    SetStatusText(kSending);
    const bool wasOn = SuspendPolling();
    const int good = m_systemBlocks;
    const int bad = m_badBlocks;
    ReadKind = quorvel::kSystemFirst;
    SendReadRequest(DevAddr, quorvel::kSystemFirst, quorvel::kSystemCount);
    PauseMs(kReplyWaitMs);
    RestorePolling(wasOn);
    ShowOutcome(!Comm1->isOpen()        ? Outcome::PortClosed
                : m_systemBlocks > good ? Outcome::Done
                : m_badBlocks > bad     ? Outcome::BadReply
                                        : Outcome::NoReply);
}

void TForm_Main::btn_ReadSensorClick() {
    RequirePortOpen();
    ReadKind = quorvel::kSensorFirst;
    SendReadRequest(DevAddr, quorvel::kSensorFirst, quorvel::kSensorCount);
}

void TForm_Main::Timer1Timer() {
    if (!chk_AutoRead->isChecked())
        return;
    // Counted until a sensor block arrives; a closed port (its loss already told) gets no
    // request, and the readings age all the same.
    if (++m_missedPolls > kStalePolls)
        SetReadingsStale(true);
    if (!Comm1->isOpen())
        return;
    ReadKind = quorvel::kSensorFirst;
    SendReadRequest(DevAddr, quorvel::kSensorFirst, quorvel::kSensorCount);
}

void TForm_Main::chk_AutoReadClick() { Timer1->setEnabled(chk_AutoRead->isChecked()); }

void TForm_Main::btn_ConnectOstrelClick() {
    btn_ReadSysParsClick();
    Timer1->setEnabled(true);
    GroupBox2->setEnabled(true);
}

void TForm_Main::btn_SendClick() {
    if (Timer1->Enabled()) {
        TApplication::ShowMessage(tr("请先关闭[传感器]先项卡内的\"连续读取\""));
        return;
    }
    // The lines as typed, joined by CR LF, nothing added after the last one. The blocks'
    // own text, not toPlainText(), which turns a non-breaking space into a plain one.
    QStringList lines;
    for (QTextBlock block = mmo_TX->document()->begin(); block.isValid(); block = block.next())
        lines << block.text();
    QString text = lines.join(QStringLiteral("\r\n"));
    text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    SendCommand(toGbk(text));
}

// A block with a wrong CRC is still decoded and shown, as always; it just does not count
// as an answer.
void TForm_Main::DispatchReply(const QByteArray &chunk) {
    const bool crcOk = frames::replyCrcOk(chunk);
    switch (frames::routeReply(chunk, DevAddr, ReadKind)) {
    case frames::Route::SystemBlock:
        if (DecodeSystemBlock(chunk, int(chunk.size()))) {
            ++(crcOk ? m_systemBlocks : m_badBlocks);
            m_lastSystemGood = crcOk;
            if (crcOk)
                emit systemBlockAccepted();
        }
        break;
    case frames::Route::SensorBlock:
        if (DecodeSensorBlock(chunk, int(chunk.size()))) {
            m_lastSensorGood = crcOk;
            if (crcOk) {
                ++m_sensorBlocks;
                m_missedPolls = 0;
                SetReadingsStale(false);
                emit sensorBlockAccepted();
            } else {
                ++m_badBlocks;
            }
        }
        break;
    case frames::Route::None:
        break;
    }
}

void TForm_Main::SetReadingsStale(bool stale) {
    if (stale == m_stale)
        return;
    m_stale = stale;
    const QColor grey(Qt::gray);
    for (int panel = 0; panel < 5; ++panel)
        StatusBar1->setPanelTextColor(panel, stale ? grey : QColor());
    for (QLabel *label : findChildren<QLabel *>()) {
        const QString name = label->objectName();
        if (!(name.startsWith(QLatin1String("lbl_ADC")) ||
              name.startsWith(QLatin1String("lbl_DS")) ||
              name.startsWith(QLatin1String("lbl_VRef")) || label == lbl_Puls ||
              label == lbl_RcdNum))
            continue;
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText,
                     stale ? grey : QApplication::palette(label).color(QPalette::WindowText));
        label->setPalette(pal);
    }
}
