#pragma once

#include "ui_GPRS.h"

#include <QByteArray>
#include <QDialog>

// The wireless module's APN, server address and port, through the logger's pass-through.
class TForm_GPRS : public QDialog, public Ui::TForm_GPRS {
    Q_OBJECT
public:
    explicit TForm_GPRS(QWidget *parent = nullptr);

    void Button1Click(); // "读取"
    void Button2Click(); // "写入"
    void FormClose();
    // Called with every received chunk, open or not: fills at most one field.
    void ReadAnswerLine(const QByteArray &chunk);

    void done(int result) override;
};

extern TForm_GPRS *Form_GPRS;
