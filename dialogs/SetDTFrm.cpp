#include "dialogs/SetDTFrm.h"

#include "app/MainFrm.h"
#include "app/StrToInt.h"
#include "app/TApplication.h"
#include "dialogs/ClockBcd.h"
#include "link/PauseMs.h"

#include <QDateTime>

TForm_SetDT *Form_SetDT = nullptr;

TForm_SetDT::TForm_SetDT(QWidget *parent) : QDialog(parent) {
    setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(344, 231);
    MonthCalendar1->setSelectedDate(QDate(2013, 12, 21));
    DateTimePicker1->setTime(QTime(14, 9, 4));
    connect(Button1, &QPushButton::clicked, this, [this] { Guard([&] { Button1Click(); }); });
    connect(btn_UpdateDT, &QPushButton::clicked, this,
            [this] { Guard([&] { btn_UpdateDTClick(); }); });
}

void TForm_SetDT::Button1Click() {
    const QDateTime now = QDateTime::currentDateTime();
    MonthCalendar1->setSelectedDate(now.date());
    DateTimePicker1->setTime(now.time());
}

void TForm_SetDT::btn_UpdateDTClick() {
    const QDate date = MonthCalendar1->selectedDate();
    const QTime time = DateTimePicker1->time();
    // Two BCD digits hold the year within the century; anything else would be written wrong.
    if (!quorvel::clockYearSupported(date.year()))
        throw EQuorvelError(
            QStringLiteral("年份 %1 超出记录仪时钟范围 2000..2099，未发送").arg(date.year()));
    const auto regs = quorvel::clockRegisters(date, time);
    Label1->setText(QStringLiteral("正在写入新的日期时间..."));
    const bool wasOn = Form_Main->SuspendPolling();
    Form_Main->WriteRegister(DevAddr, 8, regs[0]);
    Form_Main->WriteRegister(DevAddr, 9, regs[1]);
    Form_Main->WriteRegister(DevAddr, 10, regs[2]);
    PauseMs(1000);
    Form_Main->RestorePolling(wasOn);
    Label1->setText(QStringLiteral("更新完毕，请在主窗口内再次读取验证"));
}

void TForm_Main::lbl_DateTimeDblClick() { Form_SetDT->exec(); }
