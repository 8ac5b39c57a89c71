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
constexpr int kScrollEvery = 30; // bytes between two scrolls of the log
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

void TForm_Main::AppendToLog(const QByteArray &chunk) {
    const QString current = mmo_RX->toPlainText();
    if (toGbk(current).size() + current.count(u'\n') > kLogLimit) {
        mmo_RX->clear();
        m_logCarry.clear();
        m_logAfterCR = false;
    }
    QTextCursor cursor(mmo_RX->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    m_logCarry.clear();
    m_logAfterCR = false;

    const auto scrollDown = [this] {
        QScrollBar *bar = mmo_RX->verticalScrollBar();
        bar->setValue(bar->maximum());
    };
    // Bytes go in as they come; the scroll follows after byte 0, 30, 60, ... and at the end.
    qsizetype from = 0;
    while (from < chunk.size()) {
        const qsizetype to = from == 0 ? 1 : qMin<qsizetype>(chunk.size(), from + kScrollEvery);
        QByteArray piece = m_logCarry;
        m_logCarry.clear();
        QString text;
        for (qsizetype i = from; i < to; ++i) {
            const char b = chunk[i];
            if (b == '\0')
                continue; // the log holds zero-terminated text
            if (b == '\r' || b == '\n') {
                text += fromGbk(piece);
                piece.clear();
                if (!(b == '\n' && m_logAfterCR))
                    text += u'\n';
                m_logAfterCR = b == '\r';
                continue;
            }
            m_logAfterCR = false;
            piece += b;
        }
        // A GBK lead byte at the end waits for its trail byte in the next piece.
        int lead = 0;
        for (qsizetype i = 0; i < piece.size(); ++i)
            lead = (lead == 0 && static_cast<unsigned char>(piece[i]) > 0x80) ? 1 : 0;
        if (lead) {
            m_logCarry = piece.right(1);
            piece.chop(1);
        }
        text += fromGbk(piece);
        cursor.insertText(text);
        scrollDown();
        from = to;
    }
    if (!m_logCarry.isEmpty()) {
        cursor.insertText(fromGbk(m_logCarry));
        m_logCarry.clear();
    }
    scrollDown();
}
