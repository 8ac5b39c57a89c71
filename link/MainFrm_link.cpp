// Serial link: the connect toggle, the text sender, the lamps and the receive log.
#include "app/MainFrm.h"
#include "app/StrToInt.h"
#include "app/TApplication.h"
#include "dialogs/GPRS.h"
#include "link/Gbk.h"
#include "link/PauseMs.h"
#include "link/TComm.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTime>

namespace {
const QColor clGreen(0, 128, 0);
const QColor clOlive(128, 128, 0);
const QString kConnectCaption = QStringLiteral("连接端口");
const QString kDisconnectCaption = QStringLiteral("断开端口");
constexpr int kLogLimit = 1000;  // bytes of GBK text, a line break counting two
constexpr int kFlashMs = 100;
} // namespace

void TForm_Main::btn_ConnectClick() {
    if (btn_Connect->text() != kConnectCaption) {
        Comm1->ClosePort();
        shp_led->setBrushColor(Qt::black);
        btn_Connect->setText(kConnectCaption);
        return;
    }
    Comm1->ClosePort();
    Comm1->CommName = cbb_Port->currentText();
    Comm1->BaudRate = StrToInt(cbb_Baud->currentText());
    Comm1->ReadIntervalTimeout = 100;
    Comm1->Inx_XonXoffFlow = false;
    Comm1->Outx_XonXoffFlow = false;
    try {
        Comm1->OpenPort();
        btn_Connect->setText(kDisconnectCaption);
        shp_led->setBrushColor(Qt::red);
    } catch (const std::exception &) {
        // Line feed then carriage return, as the message has always been laid out.
        TApplication::ShowMessage(cbb_Port->currentText() + QStringLiteral("打开错误") +
                                  QStringLiteral("\n\r") +
                                  QStringLiteral("请确认存在此端口或未被其它程序占用"));
    }
}

void TForm_Main::SendText(const QByteArray &text) {
    tmr_TxLed->setEnabled(true);
    // Up to the first zero byte; the write length is 16 bits.
    qsizetype length = text.indexOf('\0');
    if (length < 0)
        length = text.size();
    Comm1->WriteBytes(text.constData(), quint16(qMin<qsizetype>(length, 0xFFFF)));
}

void TForm_Main::tmr_TxLedTimer() {
    tmr_TxLed->setEnabled(false);
    shp_TX->setBrushColor(clGreen);
    m_txLampHold.start(kFlashMs);
}

void TForm_Main::tmr_RxLedTimer() {
    tmr_RxLed->setEnabled(false);
    shp_RX->setBrushColor(Qt::blue);
    m_rxLampHold.start(kFlashMs);
}

void TForm_Main::Comm1ReceiveData(const QByteArray &buffer) {
    const QByteArray chunk = buffer;
    tmr_RxLed->setEnabled(true);
    // Events waiting now run first; a later chunk may be logged and dispatched before this.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    AppendToLog(chunk);
    if (Form_GPRS)
        Form_GPRS->ReadAnswerLine(chunk);
    DispatchReply(chunk);
}
