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

protected:
    // Escape does not close this dialog: closing it switches pass-through off.
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_closing = false;
    // Fields filled by the module's answer lines since the last 读取 emptied them
    // (bit 0 APN, 1 host, 2 port), and those answered during the running 读取.
    int m_readFields = 0;
    int m_answered = 0;
};

extern TForm_GPRS *Form_GPRS;
