#pragma once

#include "record/Recorder.h"

#include <QObject>

class QLabel;
class QPushButton;
class TForm_Main;

namespace record {

// The buttons of recording and export, in the side column of the trend page.
class RecordControls : public QObject {
    Q_OBJECT
  public:
    explicit RecordControls(TForm_Main *form);

    CsvRecorder &recorder() { return m_recorder; }
    // Starts recording to a free name from wanted; a failure is shown in a message box.
    bool startRecording(const QString &wanted);
    void stopRecording();
    // Exports to path, as JSON when it ends with .json, else as CSV; a failure is shown.
    bool exportSystemParameters(const QString &path);

  private:
    void sensorBlockShown();
    void showState();

    TForm_Main *m_form;
    CsvRecorder m_recorder;
    QPushButton *m_record;
    QPushButton *m_export;
    QLabel *m_state;
};

void installRecordControls(TForm_Main *form);

} // namespace record
