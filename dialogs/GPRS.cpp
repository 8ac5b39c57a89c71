#include "dialogs/GPRS.h"

#include "app/MainFrm.h"
#include "app/TApplication.h"
#include "dialogs/AnswerLine.h"
#include "link/Gbk.h"
#include "link/PauseMs.h"

TForm_GPRS *Form_GPRS = nullptr;

namespace {
constexpr int kModulePaceMs = 500;
const QColor clRed(255, 0, 0);
} // namespace

TForm_GPRS::TForm_GPRS(QWidget *parent) : QDialog(parent) {
    setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(276, 102);
    connect(Button1, &QPushButton::clicked, this, [this] { Guard([&] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { Guard([&] { Button2Click(); }); });
}

void TForm_GPRS::done(int result) {
    const bool wasVisible = isVisible();
    QDialog::done(result);
    if (wasVisible)
        Guard([&] { FormClose(); });
}

void TForm_GPRS::Button1Click() {
    edt_APN->clear();
    edt_Host->clear();
    edt_Port->clear();
    Form_Main->SetStatusText(QStringLiteral("Sending..."));
    const bool wasOn = Form_Main->SuspendPolling();
    for (const char *query : {"AT+GETP=125\r\n", "AT+GETP=158\r\n", "AT+GETP=174\r\n"}) {
        Form_Main->SendText(QByteArray(query));
        PauseMs(kModulePaceMs);
    }
    Form_Main->RestorePolling(wasOn);
    Form_Main->SetStatusText(QStringLiteral("Done"));
}

void TForm_GPRS::Button2Click() {
    Form_Main->SetStatusText(QStringLiteral("Sending..."));
    const bool wasOn = Form_Main->SuspendPolling();
    const QByteArray lines[] = {
        QByteArray("AT+SETP=125,") + toGbk(edt_APN->text()) + "\r\n",
        QByteArray("AT+SETP=158,") + toGbk(edt_Host->text()) + "\r\n",
        QByteArray("AT+SETP=174,") + toGbk(edt_Port->text()) + "\r\n",
        QByteArray("AT+SAVE") + "\r\n",
    };
    for (const QByteArray &line : lines) {
        Form_Main->SendText(line);
        PauseMs(kModulePaceMs);
    }
    Form_Main->RestorePolling(wasOn);
    Form_Main->SetStatusText(QStringLiteral("Done"));
}

void TForm_GPRS::FormClose() {
    Form_Main->SendCommand(QByteArrayLiteral("@STTN=0\r"));
    Form_Main->ShowPassMode(TForm_Main::PassMode::Off);
}

void TForm_GPRS::ReadAnswerLine(const QByteArray &chunk) {
    const quorvel::AnswerLine line = quorvel::readAnswerLine(chunk);
    const QString value = fromGbk(line.value);
    switch (line.key) {
    case quorvel::AnswerKey::Apn:
        edt_APN->setText(value);
        break;
    case quorvel::AnswerKey::Host:
        edt_Host->setText(value);
        break;
    case quorvel::AnswerKey::Port:
        edt_Port->setText(value);
        break;
    case quorvel::AnswerKey::None:
        break;
    }
}

void TForm_Main::ShowPassMode(PassMode mode) {
    const QColor text = palette().color(QPalette::WindowText);
    sbtn_GPRS->setFontColor(mode == PassMode::Module ? clRed : text);
    sbtn_U0ToU0->setFontColor(mode == PassMode::Off ? clRed : text);
    sbtn_U0ToU1->setFontColor(mode == PassMode::Module ? clRed : text);
    sbtn_U0ToU2->setFontColor(mode == PassMode::Rs485 ? clRed : text);
}

void TForm_Main::sbtn_U0ToU0Click() {
    SendCommand(QByteArrayLiteral("@STTN=0\r"));
    ShowPassMode(PassMode::Off);
}

void TForm_Main::sbtn_U0ToU1Click() {
    chk_AutoRead->setChecked(false);
    SendCommand(QByteArrayLiteral("@STTN=1\r"));
    ShowPassMode(PassMode::Module);
}

void TForm_Main::sbtn_U0ToU2Click() {
    chk_AutoRead->setChecked(false);
    SendCommand(QByteArrayLiteral("@STTN=2\r"));
    ShowPassMode(PassMode::Rs485);
}

void TForm_Main::sbtn_GPRSClick() {
    chk_AutoRead->setChecked(false);
    SendCommand(QByteArrayLiteral("@STTN=1\r"));
    ShowPassMode(PassMode::Module);
    Form_GPRS->exec();
}
