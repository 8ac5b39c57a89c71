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
    // Enter in the time picker must not press 当前时间 (nor 设置).
    for (QPushButton *button : {Button1, btn_UpdateDT}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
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
            tr("年份 %1 超出记录仪时钟范围 2000..2099，未发送").arg(date.year()));
    const auto regs = quorvel::clockRegisters(date, time);
    Form_Main->RequirePortOpen();
    Label1->setText(tr("正在写入新的日期时间..."));
    const bool wasOn = Form_Main->SuspendPolling();
    using O = TForm_Main::Outcome;
    int confirmed = 0;
    O last = O::Done;
    for (int k = 0; k < 3 && last != O::PortClosed; ++k) {
        last = Form_Main->WriteRegister(DevAddr, 8 + k, regs[k]);
        confirmed += last == O::Done;
    }
    if (last != O::PortClosed)
        PauseMs(1000);
    Form_Main->RestorePolling(wasOn);
    // "更新完毕" only when the logger echoed all three registers.
    if (confirmed == 3)
        Label1->setText(tr("更新完毕，请在主窗口内再次读取验证"));
    else if (last == O::PortClosed)
        Label1->setText(tr("端口已关闭，时间没有全部写入。"));
    else
        Label1->setText(tr("记录仪没有确认写入，请检查连接后重试。"));
}

// The dialog opens on the PC's date and time, so that 设置 never writes a date left over
// from the layout or an earlier opening.
void TForm_Main::lbl_DateTimeDblClick() {
    Form_SetDT->Button1Click();
    Form_SetDT->exec();
}
