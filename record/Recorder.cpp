#include "record/Recorder.h"

#include <QCoreApplication>
#include <QFileDevice>
#include <QFileInfo>

namespace record {

namespace {
// Spreadsheets on Windows read a CSV file as UTF-8 only when it starts with the BOM.
const QString kBom = QStringLiteral("\uFEFF");
} // namespace

bool CsvSink::writeRow(const QString &row) {
    const QByteArray bytes = row.toUtf8();
    const qint64 written = m_device->write(bytes);
    if (written == bytes.size()) {
        m_good += written;
        return true;
    }
    m_error = m_device->errorString();
    if (m_error.isEmpty() || written >= 0)
        m_error = QCoreApplication::translate("Record", "只写入了 %1 / %2 字节").arg(std::max<qint64>(0, written)).arg(bytes.size());
    // A failed write may still have put part of the row in the file.
    if (auto *file = qobject_cast<QFileDevice *>(m_device); file && file->size() > m_good)
        file->resize(m_good);
    return false;
}

bool CsvRecorder::start(const QString &wanted, const QList<Column> &columns) {
    stop();
    m_error.clear();
    m_rows = 0;
    if (QFileInfo(wanted).isDir()) {
        m_error = QCoreApplication::translate("Record", "这是一个文件夹");
        return false;
    }
    const QString name = freeFileName(wanted, [](const QString &p) { return QFile::exists(p); });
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
    return true;
}

bool CsvRecorder::append(const QDateTime &time, const QStringList &values) {
    if (!m_file)
        return false;
    if (!m_sink->writeRow(csvRow(time, values))) {
        m_error = m_sink->errorString();
        stop();
        return false;
    }
    ++m_rows;
    return true;
}

void CsvRecorder::stop() {
    m_sink.reset();
    if (m_file)
        m_file->close();
    m_file.reset();
}

} // namespace record
