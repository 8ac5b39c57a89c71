#pragma once

#include "record/Csv.h"

#include <QFile>
#include <QIODevice>
#include <memory>

namespace record {

// Writes whole rows to an open device, each straight through to the system (no buffer of
// ours), so a crash loses at most the row being written. A row the device refuses is
// cut off again where the device allows it (a file), so that no half row stays behind.
class CsvSink {
  public:
    explicit CsvSink(QIODevice *device) : m_device(device) {}
    bool writeRow(const QString &row);
    QString errorString() const { return m_error; }
    qint64 goodSize() const { return m_good; }

  private:
    QIODevice *m_device;
    qint64 m_good = 0;
    QString m_error;
};

// Recording of readings to a CSV file: a new file each time (never one that exists), a
// header with the column names and units, one row per reading. A row that cannot be
// written stops the recording; the file keeps the rows before it.
class CsvRecorder {
  public:
    // Picks a free name from wanted and writes the header; false with errorString() set.
    bool start(const QString &wanted, const QList<Column> &columns);
    // false when not recording or the row was refused (then recording has stopped).
    bool append(const QDateTime &time, const QStringList &values);
    void stop();

    bool isRecording() const { return m_file != nullptr; }
    QString fileName() const { return m_fileName; }
    int rows() const { return m_rows; }
    QString errorString() const { return m_error; }

  private:
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<CsvSink> m_sink;
    QString m_fileName;
    QString m_error;
    int m_rows = 0;
};

} // namespace record
