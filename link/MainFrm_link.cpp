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
// The layout file's captions, in the language shown.
QString connectCaption() { return QCoreApplication::translate("TForm_Main", "连接端口"); }
QString disconnectCaption() { return QCoreApplication::translate("TForm_Main", "断开端口"); }
constexpr int kLogLimit = 1000;  // bytes of GBK text, a line break counting two
constexpr int kFlashMs = 100;
} // namespace

// The port's state decides, not the caption: translations change the caption.
void TForm_Main::btn_ConnectClick() {
    if (Comm1->isOpen()) {
        Comm1->ClosePort();
        shp_led->setBrushColor(Qt::black);
        ShowConnectCaption(false);
        return;
    }
    Comm1->ClosePort();
    Comm1->CommName = cbb_Port->currentText();
    const QString speedText = cbb_Baud->currentText();
    qint32 speed = 0;
    try {
        speed = StrToInt(speedText);
    } catch (const EQuorvelError &) {
        MarkField(cbb_Baud);
        throw;
    }
    // A speed is a positive number of bits per second: anything else is the speed's fault,
    // not the port's.
    if (speed <= 0) {
        MarkField(cbb_Baud);
        throw EQuorvelError(
            tr("波特率“%1”不是串口能用的速度，请从列表中选择一个速度（例如 9600）。")
                .arg(speedText));
    }
    Comm1->BaudRate = speed;
    Comm1->ReadIntervalTimeout = 100;
    Comm1->Inx_XonXoffFlow = false;
    Comm1->Outx_XonXoffFlow = false;
    try {
        Comm1->OpenPort();
        ShowConnectCaption(true);
        shp_led->setBrushColor(Qt::red);
    } catch (const ECommsError &e) {
        TApplication::ShowMessage(
            OpenFailureText(cbb_Port->currentText(), e.reason(),
                            e.cause() == ECommsError::Cause::PermissionDenied));
    } catch (const std::exception &) {
        TApplication::ShowMessage(OpenFailureText(cbb_Port->currentText(), QString(), false));
    }
}

void TForm_Main::ShowConnectCaption(bool open) {
    m_captionOpen = open;
    btn_Connect->setText(open ? disconnectCaption() : connectCaption());
}

QString TForm_Main::OpenFailureText(const QString &portText, const QString &reason,
                                    bool permissionDenied) {
    // Line feed then carriage return, as the message has always been laid out.
    QString text = portText + tr("打开错误") + QStringLiteral("\n\r") +
                   tr("请确认存在此端口或未被其它程序占用");
    if (!reason.isEmpty())
        text += QStringLiteral("\n\r") + tr("原因：%1").arg(reason);
    if (permissionDenied)
        text += QStringLiteral("\n\r") +
                tr("当前用户没有使用串口的权限：请执行 sudo usermod -aG dialout $USER 把用户加入 "
                   "dialout 组，然后注销并重新登录。");
    return text;
}

void TForm_Main::Comm1PortLost(const QString &reason) {
    shp_led->setBrushColor(Qt::black);
    ShowConnectCaption(false);
    SetReadingsStale(true);
    TApplication::ShowMessage(
        tr("端口 %1 已断开，不再发送任何内容。\n原因：%2\n请检查连接，然后重新点击“连接端口”。")
            .arg(Comm1->CommName, reason));
}

void TForm_Main::RequirePortOpen() {
    if (Comm1->isOpen())
        return;
    ShowOutcome(Outcome::PortClosed);
    throw EQuorvelError(tr("端口没有打开，没有发送任何内容。请先点击“连接端口”。"));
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
    NoteEcho(chunk);
    if (Form_GPRS)
        Form_GPRS->ReadAnswerLine(chunk);
    DispatchReply(chunk);
}
