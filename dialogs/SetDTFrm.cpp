#include "dialogs/SetDTFrm.h"

#include "app/MainFrm.h"
#include "app/StrToInt.h"
#include "app/TApplication.h"
#include "device/Quorvel.h"
#include "dialogs/ClockBcd.h"
#include "i18n/Retranslate.h"
#include "link/PauseMs.h"
#include "link/TComm.h"

#include <QDateTime>
#include <QScopeGuard>

#include <algorithm>

TForm_SetDT *Form_SetDT = nullptr;

TForm_SetDT::TForm_SetDT(QWidget *parent) : QDialog(parent) {
    setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(344, 264);
    MonthCalendar1->setSelectedDate(QDate(2013, 12, 21));
    DateTimePicker1->setTime(QTime(14, 9, 4));
    // Enter in the time picker must not press 当前时间 (nor 设置).
    for (QPushButton *button : {Button1, btn_UpdateDT, btn_SyncPC}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(Button1, &QPushButton::clicked, this, [this] { Guard([&] { Button1Click(); }); });
    connect(btn_UpdateDT, &QPushButton::clicked, this,
            [this] { Guard([&] { btn_UpdateDTClick(); }); });
    connect(btn_SyncPC, &QPushButton::clicked, this, [this] { Guard([&] { btn_SyncPCClick(); }); });
    // A status longer than the layout's one line (most of them in English) wraps.
    Label1->setWordWrap(true);
    i18n::keepTranslated(Label1, [this] {
        if (m_status)
            Label1->setText(m_status());
        FitStatus();
    });
}

// The dialog grows by the lines a status needs beyond the layout's one, and shrinks back;
// a status of one line leaves the layout as it was.
void TForm_SetDT::FitStatus() {
    constexpr int kLabelTop = 208, kLabelHeight = 17, kSyncTop = 232, kHeight = 264;
    // Lines beyond the first: a text whose one line is a pixel taller than the layout's
    // label (a fallback font for the Chinese) is still one line.
    constexpr int kWide = 10000;
    const int oneLine = std::max(kLabelHeight, Label1->heightForWidth(kWide));
    const int extra = std::max(0, Label1->heightForWidth(Label1->width()) - oneLine);
    Label1->setGeometry(Label1->x(), kLabelTop, Label1->width(), oneLine + extra);
    btn_SyncPC->move(btn_SyncPC->x(), kSyncTop + extra);
    setFixedSize(width(), kHeight + extra);
}

void TForm_SetDT::setClock(std::function<QDateTime()> clock) {
    m_clock = std::move(clock);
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
    ShowStatus([] { return tr("正在写入新的日期时间..."); });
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
        ShowStatus([] { return tr("更新完毕，请在主窗口内再次读取验证"); });
    else if (last == O::PortClosed)
        ShowStatus([] { return tr("端口已关闭，时间没有全部写入。"); });
    else
        ShowStatus([] { return tr("记录仪没有确认写入，请检查连接后重试。"); });
}

namespace {
// The logger's clock against the PC's after a sync; a whole second either way is what a
// clock of whole seconds, set one register at a time, can promise.
QString syncResultText(qint64 ahead) {
    if (ahead == 0)
        return TForm_SetDT::tr("已同步，记录仪时钟与电脑相差 0 秒");
    if (qAbs(ahead) <= 1)
        return ahead < 0 ? TForm_SetDT::tr("已同步，记录仪时钟比电脑慢 %1 秒").arg(-ahead)
                         : TForm_SetDT::tr("已同步，记录仪时钟比电脑快 %1 秒").arg(ahead);
    return ahead < 0 ? TForm_SetDT::tr("未同步：记录仪时钟比电脑慢 %1 秒").arg(-ahead)
                     : TForm_SetDT::tr("未同步：记录仪时钟比电脑快 %1 秒").arg(ahead);
}
} // namespace

void TForm_SetDT::btn_SyncPCClick() {
    const auto now = [this] { return m_clock ? m_clock() : QDateTime::currentDateTime(); };
    if (const int year = now().date().year(); !quorvel::clockYearSupported(year))
        throw EQuorvelError(tr("年份 %1 超出记录仪时钟范围 2000..2099，未发送").arg(year));
    Form_Main->RequirePortOpen();
    // A second sync inside this one's waits would put its frames between ours.
    btn_SyncPC->setEnabled(false);
    const auto enable = qScopeGuard([this] { btn_SyncPC->setEnabled(true); });
    ShowStatus([] { return tr("正在写入新的日期时间..."); });
    const bool wasOn = Form_Main->SuspendPolling();
    using O = TForm_Main::Outcome;
    // Registers 8, 9, 10 in this order, each packed from the PC's time as it goes out, so
    // the seconds, in 10, are the last thing set.
    std::array<int, 3> written{};
    bool confirmed = true;
    bool yearOut = false;
    bool checked = false;
    O last = O::Done;
    for (int k = 0; k < 3 && last != O::PortClosed;) {
        const QDateTime t = now();
        if (!quorvel::clockYearSupported(t.date().year())) {
            yearOut = true;
            break;
        }
        const auto regs = quorvel::clockRegisters(t.date(), t.time());
        // The hour (or day, month, year) turned since 8 or 9 went out: what they hold is
        // behind the minute about to be written, so they go out again first. Once is enough;
        // a clock that jumps again shows in the read-back.
        if (k == 2 && !checked) {
            checked = true;
            if (regs[0] != written[0] || regs[1] != written[1]) {
                k = regs[0] != written[0] ? 0 : 1;
                continue;
            }
        }
        last = Form_Main->WriteRegister(DevAddr, 8 + k, regs[k]);
        written[k] = regs[k];
        confirmed = confirmed && last == O::Done;
        ++k;
    }
    if (last != O::PortClosed && !yearOut)
        PauseMs(1000);

    // The system block read as the window reads it; the PC's time is taken around it.
    bool readBack = false;
    std::optional<QDateTime> loggerClock;
    QDateTime sentAt;
    QDateTime receivedAt;
    if (confirmed && !yearOut && Form_Main->Comm1->isOpen()) {
        ShowStatus([] { return tr("正在读回记录仪时钟..."); });
        const QMetaObject::Connection accepted =
            connect(Form_Main, &TForm_Main::systemBlockAccepted, this, [&] {
                receivedAt = now();
                readBack = true;
                loggerClock = quorvel::clockDateTime(DevPar.ClockYearMonth, DevPar.ClockDayHour,
                                                     DevPar.ClockMinSec);
            });
        const auto drop = qScopeGuard([&] { disconnect(accepted); });
        sentAt = now();
        Form_Main->btn_ReadSysParsClick();
    }
    Form_Main->RestorePolling(wasOn);

    if (last == O::PortClosed)
        ShowStatus([] { return tr("端口已关闭，时间没有全部写入。"); });
    else if (yearOut)
        ShowStatus([] { return tr("年份超出 2000..2099，时间没有全部写入。"); });
    else if (!confirmed)
        ShowStatus([] { return tr("记录仪没有确认写入，请检查连接后重试。"); });
    else if (!readBack)
        ShowStatus([] { return tr("已写入，但没有读回记录仪时钟，无法核对。"); });
    else if (!loggerClock)
        ShowStatus([] { return tr("已写入，但读回的记录仪时钟无效。"); });
    else
        {
        const qint64 ahead = quorvel::clockOffsetSecs(*loggerClock, sentAt, receivedAt);
        ShowStatus([ahead] { return syncResultText(ahead); });
    }
}

void TForm_SetDT::ShowStatus(std::function<QString()> text) {
    m_status = std::move(text);
    Label1->setText(m_status());
    FitStatus();
}

// The dialog opens on the PC's date and time, so that 设置 never writes a date left over
// from the layout or an earlier opening.
void TForm_Main::lbl_DateTimeDblClick() {
    Form_SetDT->Button1Click();
    Form_SetDT->exec();
}
