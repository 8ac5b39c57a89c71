#pragma once

#include <QByteArray>
#include <QString>

class QFileDevice;

namespace files {

// Why path must not be written, or empty when it may: it is absent, or a regular file (a
// link to one counts as that file). A device, FIFO, socket or folder is refused, so that a
// save neither writes into it nor renames a new file over it.
QString refuseTarget(const QString &path);

// Makes bytes the whole content of path: a temporary file beside it is written, flushed to
// the disk and renamed over the old one. Returns empty on success; otherwise the reason,
// and the old file, if any, is as it was.
QString saveWhole(const QString &path, const QByteArray &bytes);

// Pushes what the file holds in its buffers down to the disk (flush, then fsync). Returns
// empty on success, otherwise the reason.
QString flushToDisk(QFileDevice &file);

// name with suffix (".json") added when its file name has none of its own.
QString withSuffix(const QString &name, const QString &suffix);

} // namespace files
