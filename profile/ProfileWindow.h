#pragma once

#include "profile/Profile.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

class QPushButton;
class QTableWidget;
class QDialogButtonBox;
class QLabel;
class TForm_Main;

// The differences a profile would make, shown before anything is written: field, value
// last read, value in the file. Accept to write them.
class TForm_ProfileDiff : public QDialog {
    Q_OBJECT
  public:
    explicit TForm_ProfileDiff(QWidget *parent = nullptr);
    void ShowDifferences(const QString &file, const QList<profile::Difference> &differences);

    QLabel *lbl_File;
    QTableWidget *grd_Diff;
    QDialogButtonBox *btns;
};

// 保存配置 and 载入配置 on the system page: save what was last read, and load a profile, show
// its differences against the last read and, once agreed, write them through the window's
// own exchanges, then read back and show the result.
class ProfileButtons : public QObject {
    Q_OBJECT
  public:
    explicit ProfileButtons(TForm_Main *form);

    QPushButton *btn_SaveProfile;
    QPushButton *btn_LoadProfile;
    TForm_ProfileDiff *Form_ProfileDiff;

    // The two clicks without their file dialogs, for tests and for the handlers below.
    void SaveProfileTo(const QString &path);
    void LoadProfileFrom(const QString &path);

    void btn_SaveProfileClick();
    void btn_LoadProfileClick();

    bool sensorsRead() const { return m_sensorsRead; }

  private:
    // Writes the steps, one exchange each; false when the user cancelled.
    bool WriteSteps(const QList<profile::Step> &steps, int *written);
    void ReadBack(bool withSensors);

    TForm_Main *m_form;
    bool m_sensorsRead = false;
    bool m_busy = false;
    int m_systemReads = 0; // system blocks shown so far, to tell whether a read-back came
};

// Adds the buttons to the window; one line in the window's constructor.
ProfileButtons *AddProfileButtons(TForm_Main *form);
