/*
 * Reads and writes the GPRS module's APN, host and port while the logger is in mode 1, and sets
 * the logger's mode from the main window. sbtn_GPRSClick sends mode 1 and runs the dialog modally.
 * 读取 sends three AT+GETP queries half a second apart, and the answer chunks passed to
 * ReadAnswerLine fill the fields and set bits. 写入 sends three AT+SETP lines and AT+SAVE only once
 * every bit is set. Closing the dialog sends mode 0.
 */
#include "dialogs/GPRS.h"

#include "app/MainFrm.h"
#include "app/TApplication.h"
#include "dialogs/AnswerLine.h"
#include "link/Gbk.h"
#include "link/PauseMs.h"
#include "link/TComm.h"

#include <QKeyEvent>
#include <QPair>

TForm_GPRS *Form_GPRS = nullptr;

namespace {
constexpr int kModulePaceMs = 500;
// One bit per field: 1 for APN, 2 for host and 4 for port, so all three answered makes 7.
constexpr int kAllFields = 1 | 2 | 4;
const QColor clRed(255, 0, 0);
} // namespace

TForm_GPRS::TForm_GPRS(QWidget *parent) : QDialog(parent) {
    setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(276, 102);
    // Enter in a field must not press 读取 or 写入.
    for (QPushButton *button : {Button1, Button2}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(Button1, &QPushButton::clicked, this, [this] { Guard([&] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { Guard([&] { Button2Click(); }); });
}

// The dialog stays up, and modal, until "@STTN=0\r" has gone out and its exchange ended.
void TForm_GPRS::done(int result) {
    // A done() that arrives while FormClose is still running returns at once, so "@STTN=0\r" goes
    // out once per close. A dialog that is not shown closes without sending it.
    if (m_closing)
        return;
    if (isVisible()) {
        m_closing = true;
        Guard([&] { FormClose(); });
        m_closing = false;
    }
    QDialog::done(result);
}

void TForm_GPRS::keyPressEvent(QKeyEvent *event) {
    // Escape is accepted and dropped here, so that key does not close the dialog; other keys go on
    // to QDialog.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm_GPRS::Button1Click() {
    Form_Main->RequirePortOpen();
    edt_APN->clear();
    edt_Host->clear();
    edt_Port->clear();
    // Both masks start empty, so answers from an earlier read cannot make this read look complete
    // or allow a write.
    m_readFields = 0;
    m_answered = 0;
    Form_Main->SetStatusText(QStringLiteral("Sending..."));
    const bool wasOn = Form_Main->SuspendPolling();
    for (const char *query : {"AT+GETP=125\r\n", "AT+GETP=158\r\n", "AT+GETP=174\r\n"}) {
        Form_Main->SendText(QByteArray(query));
        PauseMs(kModulePaceMs);
    }
    Form_Main->RestorePolling(wasOn);
    // Done only when the module answered all three.
    using O = TForm_Main::Outcome;
    // Example: answers for APN and port only give m_answered = 5, not 7, so the outcome is
    // NoReply.
    Form_Main->ShowOutcome(!Form_Main->Comm1->isOpen() ? O::PortClosed
                           : m_answered == kAllFields  ? O::Done
                                                       : O::NoReply);
}

// Writing empty or never-read values would erase the module's settings, and AT+SAVE
// would keep them.
void TForm_GPRS::Button2Click() {
    QLineEdit *const fields[] = {edt_APN, edt_Host, edt_Port};
    // Bit k of m_readFields matches fields[k]. The first field that was never read or is empty
    // gets marked, and the error is thrown before the port is touched.
    for (int k = 0; k < 3; ++k)
        if (!(m_readFields & (1 << k)) || fields[k]->text().isEmpty()) {
            TForm_Main::MarkField(fields[k]);
            throw EQuorvelError(
                tr("请先点击“读取”读出模块的参数：APN、HOST、PORT 都读到且不为空后才能写入。"
                   "没有发送任何内容。"));
        }
    Form_Main->RequirePortOpen();
    Form_Main->SetStatusText(QStringLiteral("Sending..."));
    const bool wasOn = Form_Main->SuspendPolling();
    // Each field is read as its line goes out: an answer line or a nested 读取 may change
    // the later fields during the waits.
    const QPair<QByteArray, QLineEdit *> settings[] = {
        {QByteArray("AT+SETP=125,"), edt_APN},
        {QByteArray("AT+SETP=158,"), edt_Host},
        {QByteArray("AT+SETP=174,"), edt_Port},
    };
    for (const auto &[command, field] : settings) {
        Form_Main->SendText(command + toGbk(field->text()) + "\r\n");
        PauseMs(kModulePaceMs);
    }
    Form_Main->SendText(QByteArray("AT+SAVE") + "\r\n");
    PauseMs(kModulePaceMs);
    Form_Main->RestorePolling(wasOn);
    // The module's answers to a setting are not defined: sent, not confirmed.
    Form_Main->ShowOutcome(Form_Main->Comm1->isOpen() ? TForm_Main::Outcome::Sent
                                                      : TForm_Main::Outcome::PortClosed);
}

void TForm_GPRS::FormClose() {
    // Off is shown for any outcome except PortClosed, so a close with the port shut leaves the
    // shown mode as it was.
    if (Form_Main->SendCommand(QByteArrayLiteral("@STTN=0\r")) != TForm_Main::Outcome::PortClosed)
        Form_Main->ShowPassMode(TForm_Main::PassMode::Off);
}

void TForm_GPRS::ReadAnswerLine(const QByteArray &chunk) {
    const quorvel::AnswerLine line = quorvel::readAnswerLine(chunk);
    const QString value = fromGbk(line.value);
    int bit = 0;
    switch (line.key) {
    case quorvel::AnswerKey::Apn:
        edt_APN->setText(value);
        bit = 1;
        break;
    case quorvel::AnswerKey::Host:
        edt_Host->setText(value);
        bit = 2;
        break;
    case quorvel::AnswerKey::Port:
        edt_Port->setText(value);
        bit = 4;
        break;
    case quorvel::AnswerKey::None:
        break;
    }
    // An empty value still lands in its field but sets no bit, so 写入 stays refused and the read
    // counts as unanswered.
    if (bit && !value.isEmpty()) {
        m_readFields |= bit;
        m_answered |= bit;
    }
}

void TForm_Main::ShowPassMode(PassMode mode) {
    const QColor text = palette().color(QPalette::WindowText);
    // Mode 1 lights both the GPRS and the U0ToU1 buttons, since both send "@STTN=1\r".
    sbtn_GPRS->setFontColor(mode == PassMode::Module ? clRed : text);
    sbtn_U0ToU0->setFontColor(mode == PassMode::Off ? clRed : text);
    sbtn_U0ToU1->setFontColor(mode == PassMode::Module ? clRed : text);
    sbtn_U0ToU2->setFontColor(mode == PassMode::Rs485 ? clRed : text);
}

// The mode shown is one the logger was sent: with the port closed nothing changes.
void TForm_Main::sbtn_U0ToU0Click() {
    if (SendCommand(QByteArrayLiteral("@STTN=0\r")) != Outcome::PortClosed)
        ShowPassMode(PassMode::Off);
}

void TForm_Main::sbtn_U0ToU1Click() {
    RequirePortOpen();
    // Auto read is unchecked before the mode command and stays unchecked even if the command finds
    // the port closed.
    chk_AutoRead->setChecked(false);
    if (SendCommand(QByteArrayLiteral("@STTN=1\r")) != Outcome::PortClosed)
        ShowPassMode(PassMode::Module);
}

void TForm_Main::sbtn_U0ToU2Click() {
    RequirePortOpen();
    chk_AutoRead->setChecked(false);
    if (SendCommand(QByteArrayLiteral("@STTN=2\r")) != Outcome::PortClosed)
        ShowPassMode(PassMode::Rs485);
}

void TForm_Main::sbtn_GPRSClick() {
    RequirePortOpen();
    chk_AutoRead->setChecked(false);
    if (SendCommand(QByteArrayLiteral("@STTN=1\r")) == Outcome::PortClosed)
        return;
    ShowPassMode(PassMode::Module);
    // Runs modally; the dialog's done() sends "@STTN=0\r" before it closes.
    Form_GPRS->exec();
}
