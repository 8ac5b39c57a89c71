#include "record/Recorder.h"

#include "files/SafeFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDevice>
#include <QFileInfo>

#include <sys/stat.h>

namespace record {

namespace {
// Spreadsheets on Windows read a CSV file as UTF-8 only when it starts with the BOM.
const QString kBom = QStringLiteral("\uFEFF");

qint64 monotonicMs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

// A link counts as taken even when it points nowhere: the exclusive open would fail on it.
bool taken(const QString &path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}
} // namespace

bool CsvSink::writeRow(const QString &row) {
    const QByteArray bytes = row.toUtf8();
    // A short write is tried on, so that the system says why it takes no more (a full disk).
    qint64 written = 0, step = 0;
    while (written < bytes.size()) {
        step = m_device->write(bytes.constData() + written, bytes.size() - written);
        if (step <= 0)
            break;
        written += step;
    }
    if (written == bytes.size()) {
        m_good += written;
        return true;
    }
    m_error = step < 0 ? m_device->errorString() : QString();
    if (m_error.isEmpty())
        m_error = QCoreApplication::translate("Record", "只写入了 %1 / %2 字节")
                      .arg(written)
                      .arg(bytes.size());
    // A failed write may still have put part of the row in the file.
    if (auto *file = qobject_cast<QFileDevice *>(m_device); file && file->size() > m_good)
        file->resize(m_good);
    return false;
}

CsvRecorder::CsvRecorder() : m_clock(monotonicMs), m_syncer(files::flushToDisk) {}

bool CsvRecorder::start(const QString &wanted, const QList<Column> &columns) {
    stop();
    m_error.clear();
    m_rows = 0;
    m_lost = false;
    if (const QString refused = files::refuseTarget(wanted); !refused.isEmpty()) {
        m_error = refused;
        return false;
    }
    const QString name = freeFileName(wanted, taken);
    auto file = std::make_unique<QFile>(name);
    // NewOnly: should the name be taken meanwhile, the open fails rather than overwrite.
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        m_error = file->errorString();
        return false;
    }
    auto sink = std::make_unique<CsvSink>(file.get());
    if (!sink->writeRow(kBom + csvHeader(columns))) {
        m_error = sink->errorString();
        file->close();
        file->remove(); // nothing of it is of use
        return false;
    }
    m_fileName = name;
    m_file = std::move(file);
    m_sink = std::move(sink);
    m_dirty = true;
    m_lastSync = m_clock();
    return true;
}

bool CsvRecorder::sameFileStillThere() const {
    struct stat open {};
    struct stat named {};
    if (::fstat(m_file->handle(), &open) != 0 || open.st_nlink == 0)
        return false;
    return ::stat(QFile::encodeName(m_fileName).constData(), &named) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

bool CsvRecorder::append(const QDateTime &time, const QStringList &values) {
    if (!m_file)
        return false;
    // Rows written on into a file that is gone would be lost without a word.
    if (!sameFileStillThere()) {
        m_lost = true;
        m_error = QCoreApplication::translate("Record", "文件已被删除或改名");
        close();
        return false;
    }
    if (!m_sink->writeRow(csvRow(time, values))) {
        m_error = m_sink->errorString();
        m_syncer(*m_file); // the rows before it, as far as the disk takes them
        close();
        return false;
    }
    ++m_rows;
    m_dirty = true;
    return syncIfDue();
}

qint64 CsvRecorder::msUntilSyncDue() const {
    if (!m_file || !m_dirty)
        return -1;
    return std::max<qint64>(0, m_lastSync + kSyncMs - m_clock());
}

bool CsvRecorder::syncIfDue() {
    if (msUntilSyncDue() != 0)
        return true;
    if (sync())
        return true;
    close();
    return false;
}

bool CsvRecorder::sync() {
    if (const QString error = m_syncer(*m_file); !error.isEmpty()) {
        m_error = error;
        return false;
    }
    m_dirty = false;
    m_lastSync = m_clock();
    return true;
}

bool CsvRecorder::stop() {
    if (!m_file)
        return true;
    const bool synced = !m_dirty || sync();
    close();
    return synced;
}

void CsvRecorder::close() {
    m_sink.reset();
    if (m_file)
        m_file->close();
    m_file.reset();
    m_dirty = false;
}

} // namespace record
