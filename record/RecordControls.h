#pragma once

#include "device/Quorvel.h"
#include "record/Recorder.h"
#include "window/Seams.h"

#include <QFileDialog>
#include <QObject>
#include <QTimer>
#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace record {

// The buttons of recording and export, in the side column of the trend page. Only blocks
// that passed their CRC are recorded or exported.
class RecordControls : public QObject {
    Q_OBJECT
  public:
    // Asks for the name of a file to write (QFileDialog::getSaveFileName by default).
    using AskFileName = std::function<QString(const QString &caption, const QString &filter,
                                              QString *selectedFilter, QFileDialog::Options)>;

    // The buttons go at the end of column; parent owns them and the file dialogs.
    RecordControls(seams::BlockView *blocks, QVBoxLayout *column, QWidget *parent);

    CsvRecorder &recorder() { return m_recorder; }
    void setFileNameAsker(AskFileName ask) { m_askFileName = std::move(ask); }
    // Starts recording to a free name from wanted; a failure is shown in a message box.
    bool startRecording(const QString &wanted);
    // A failure of the last sync is shown in a message box.
    void stopRecording();
    // Exports the last system block that passed its CRC to path, as JSON when it ends
    // with .json, else as CSV; a failure is shown.
    bool exportSystemParameters(const QString &path);

  private:
    void sensorBlockAccepted(const TQuorvelPAR &par);
    void exportClicked();
    void armSync();
    void recordingFailed();
    void showState();

    CsvRecorder m_recorder;
    AskFileName m_askFileName;
    TQuorvelPAR m_pars; // as the last good system block left it
    QTimer m_sync;
    QPushButton *m_record;
    QPushButton *m_export;
    QLabel *m_state;
};

void installRecordControls(seams::BlockView *blocks, QVBoxLayout *column, QWidget *parent);

} // namespace record
