// Request frames, the exchange discipline, polling and the dispatch of register replies.
// Replies are never matched to requests: they are routed by the kind of the last read.
#include "app/MainFrm.h"
#include "app/TApplication.h"
#include "device/Quorvel.h"
#include "link/Gbk.h"
#include "link/PauseMs.h"
#include "link/TComm.h"
#include "protocol/Frames.h"

namespace {
constexpr int kReplyWaitMs = 1000;
const QString kSending = QStringLiteral("Sending...");
const QString kWriting = QStringLiteral("Writing...");
const QString kDone = QStringLiteral("Done");
} // namespace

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

void TForm_Main::WriteRegister(std::uint8_t address, std::int32_t reg, std::int32_t value) {
    SetStatusText(kWriting);
    const bool wasOn = SuspendPolling();
    SendWriteRequest(address, reg, value);
    PauseMs(kReplyWaitMs);
    RestorePolling(wasOn);
    SetStatusText(kDone);
}

void TForm_Main::SendCommand(const QByteArray &text) {
    SetStatusText(kSending);
    const bool wasOn = SuspendPolling();
    SendText(text);
    PauseMs(kReplyWaitMs);
    RestorePolling(wasOn);
    SetStatusText(kDone);
}

void TForm_Main::btn_ReadSysParsClick() {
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
    ReadKind = quorvel::kSystemFirst;
    SendReadRequest(DevAddr, quorvel::kSystemFirst, quorvel::kSystemCount);
    PauseMs(kReplyWaitMs);
    RestorePolling(wasOn);
    SetStatusText(kDone);
}

void TForm_Main::btn_ReadSensorClick() {
    ReadKind = quorvel::kSensorFirst;
    SendReadRequest(DevAddr, quorvel::kSensorFirst, quorvel::kSensorCount);
}

void TForm_Main::Timer1Timer() {
    if (!chk_AutoRead->isChecked())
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
        TApplication::ShowMessage(QStringLiteral("请先关闭[传感器]先项卡内的\"连续读取\""));
        return;
    }
    // The lines as typed, joined by CR LF, nothing added after the last one.
    QString text = mmo_TX->toPlainText();
    text.replace(u'\n', QStringLiteral("\r\n"));
    SendCommand(toGbk(text));
}

void TForm_Main::DispatchReply(const QByteArray &chunk) {
    switch (frames::routeReply(chunk, DevAddr, ReadKind)) {
    case frames::Route::SystemBlock:
        DecodeSystemBlock(chunk, int(chunk.size()));
        break;
    case frames::Route::SensorBlock:
        DecodeSensorBlock(chunk, int(chunk.size()));
        break;
    case frames::Route::None:
        break;
    }
}
