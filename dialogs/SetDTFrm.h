#pragma once

#include "ui_SetDTFrm.h"

#include <QDialog>

// The logger's clock: pick a date and a time (or take the PC's) and write them as BCD.
class TForm_SetDT : public QDialog, public Ui::TForm_SetDT {
    Q_OBJECT
public:
    explicit TForm_SetDT(QWidget *parent = nullptr);

    void Button1Click();     // "当前时间"
    void btn_UpdateDTClick(); // "设置"
};

extern TForm_SetDT *Form_SetDT;
