#pragma once

#include "ui_SetDTFrm.h"

#include <QDateTime>
#include <QDialog>

#include <functional>

// The logger's clock: pick a date and a time (or take the PC's) and write them as BCD.
class TForm_SetDT : public QDialog, public Ui::TForm_SetDT {
    Q_OBJECT
public:
    explicit TForm_SetDT(QWidget *parent = nullptr);

    void Button1Click();     // "当前时间"
    void btn_UpdateDTClick(); // "设置"
    // "同步电脑时间": each register takes the PC's time as it goes out, then the clock is
    // read back and compared.
    void btn_SyncPCClick();

    // The PC's clock as btn_SyncPCClick reads it; empty: the system's.
    void setClock(std::function<QDateTime()> clock);

    // The status line, made again in the language shown after a switch.
    void ShowStatus(std::function<QString()> text);

private:
    void FitStatus();
    std::function<QDateTime()> m_clock;
    std::function<QString()> m_status;
};

extern TForm_SetDT *Form_SetDT;
