#pragma once

#include "profile/Profile.h"
#include "window/Seams.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QCheckBox;
class QPushButton;
class QTableWidget;
class QDialogButtonBox;
class QLabel;

// The differences a profile would make, shown before anything is written: field, value
// last read, value in the file. Accept to write them.
class TForm_ProfileDiff : public QDialog {
    Q_OBJECT
  public:
    explicit TForm_ProfileDiff(QWidget *parent = nullptr);
    void ShowDifferences(const QString &file, const QList<profile::Difference> &differences);

    QLabel *lbl_File;
    QTableWidget *grd_Diff;
    // The logger keeps written values over a power loss only once told to save them.
    QCheckBox *chk_SaveAfter;
    QDialogButtonBox *btns;
};

// 保存配置 and 载入配置 on the system page: save what was last read, and load a profile, show
// its differences against the last read and, once agreed, write them through the window's
// exchange, then read back and show the result. Only blocks that passed their CRC count
// as read: a damaged one is shown by the window and nothing more.
class ProfileButtons : public QObject {
    Q_OBJECT
  public:
    ProfileButtons(seams::Host &host, seams::Exchange &line, seams::BlockView *blocks);

    QPushButton *btn_SaveProfile;
    QPushButton *btn_LoadProfile;
    // Made when first needed: its standard buttons look their icons up in the icon theme,
    // a seventh of the window's start-up.
    TForm_ProfileDiff *ProfileDiff();

    // The two clicks without their file dialogs, for tests and for the handlers below.
    void SaveProfileTo(const QString &path);
    void LoadProfileFrom(const QString &path);

    void btn_SaveProfileClick();
    void btn_LoadProfileClick();

    bool sensorsRead() const { return m_sensorsRead; }

  private:
    using Outcome = seams::Outcome;
    TForm_ProfileDiff *m_diff = nullptr;
    struct Run {
        int sent = 0;                // steps written, from the first
        int confirmed = 0;           // of those, proven
        std::optional<Outcome> stop; // why the run ended before the last step
        bool cancelled = false;
    };
    // Writes the steps in order and stops at the first it cannot prove, at a closed port or
    // at a cancel.
    Run WriteSteps(const QList<profile::Step> &steps);
    // "$SETP=" has no answer of its own: the field's registers are read until they hold the
    // new text.
    Outcome WriteTextField(int firstReg, const QByteArray &text);
    // What the logger held after the writes, from good blocks only; false when none came.
    bool ReadBack(bool withSensors, bool *sensorsBack, QString *why);
    // "$SAVE\r"; the text for the result.
    QString SaveToLogger();
    // Refuses (throws) before the first system block that passed its CRC.
    void RequireGoodRead() const;
    // The last good system block, with the sensor fields of the last good sensor block.
    TQuorvelPAR lastGoodRead() const;
    // Waits with the event loop running until done() holds or ms pass.
    bool waitFor(const std::function<bool()> &done, int ms);

    QWidget *m_window;
    seams::Exchange &m_line;
    seams::BlockView *m_blocks;
    bool m_sensorsRead = false;
    bool m_busy = false;
    int m_systemReads = 0; // good system blocks so far, to tell whether a read-back came
    int m_systemShown = 0; // damaged ones too
    int m_sensorReads = 0;
    TQuorvelPAR m_goodSystem;
    TQuorvelPAR m_goodSensor;
    bool m_listening = false; // collecting what the logger sends, into m_heard
    QByteArray m_heard;
};

// Adds the buttons to the window; one line in the window's constructor.
ProfileButtons *AddProfileButtons(seams::Host &host, seams::Exchange &line,
                                  seams::BlockView *blocks);
