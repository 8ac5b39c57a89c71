#pragma once

#include "record/Csv.h"

#include <QFile>
#include <QIODevice>
#include <functional>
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
// written stops the recording; the file keeps the rows before it. The rows reach the disk
// itself (fsync) at least every kSyncMs and at the stop, so a power cut loses no more.
class CsvRecorder {
  public:
    static constexpr qint64 kSyncMs = 10000;
    using Clock = std::function<qint64()>;                // milliseconds, never going back
    using Syncer = std::function<QString(QFileDevice &)>; // empty or why it failed

    CsvRecorder();
    // For tests: the clock that times the syncs, and the sync (files::flushToDisk).
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setSyncer(Syncer sync) { m_syncer = std::move(sync); }

    // Picks a free name from wanted and writes the header; false with errorString() set.
    bool start(const QString &wanted, const QList<Column> &columns);
    // false when not recording or the row was refused (then recording has stopped). The
    // file removed or renamed since the last row refuses the row too (fileLost()).
    bool append(const QDateTime &time, const QStringList &values);
    // Syncs the rows written since the last sync when kSyncMs have passed since it; false
    // when the sync failed (then recording has stopped).
    bool syncIfDue();
    // Milliseconds until syncIfDue() has work, -1 when every row is on the disk.
    qint64 msUntilSyncDue() const;
    // Syncs and closes; false when the sync failed (errorString() says why). The recording
    // has stopped either way.
    bool stop();

    bool isRecording() const { return m_file != nullptr; }
    QString fileName() const { return m_fileName; }
    int rows() const { return m_rows; }
    bool fileLost() const { return m_lost; }
    QString errorString() const { return m_error; }

  private:
    bool sameFileStillThere() const;
    bool sync();
    void close();

    std::unique_ptr<QFile> m_file;
    std::unique_ptr<CsvSink> m_sink;
    Clock m_clock;
    Syncer m_syncer;
    QString m_fileName;
    QString m_error;
    int m_rows = 0;
    bool m_lost = false;
    bool m_dirty = false; // rows written since the last sync
    qint64 m_lastSync = 0;
};

} // namespace record
