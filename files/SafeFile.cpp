/*
 * Saves a file so that a failed save leaves the old content as it was. saveWhole first asks
 * refuseTarget whether the path may be written, then writes the bytes into a QSaveFile, pushes
 * them to the disk with flushToDisk, and renames over the old file only after both succeeded. Each
 * function returns an empty string on success and a readable reason otherwise, so callers test
 * isEmpty(). withSuffix stands apart and adds a default extension to a name that has none.
 */
#include "files/SafeFile.h"

#include <QCoreApplication>
#include <QFileDevice>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace files {

QString refuseTarget(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        // A link that points nowhere would be replaced by the rename, not followed.
        if (info.isSymLink())
            return QCoreApplication::translate("Files", "是一个指向不存在目标的链接");
        return QString();
    }
    if (info.isDir())
        return QCoreApplication::translate("Files", "这是一个文件夹");
    if (!info.isFile())
        return QCoreApplication::translate("Files", "不是普通文件（设备、管道或套接字）");
    return QString();
}

QString flushToDisk(QFileDevice &file) {
    if (!file.flush())
        return file.errorString();
    const int fd = file.handle();
    // A negative handle means there is no descriptor to sync, so only the flush is checked then.
    if (fd >= 0 && ::fsync(fd) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QString();
}

QString saveWhole(const QString &path, const QByteArray &bytes) {
    if (const QString refused = refuseTarget(path); !refused.isEmpty())
        return refused;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    // QSaveFile's commit flushes but ignores a failed sync: do both here, checked.
    if (const QString error = flushToDisk(file); !error.isEmpty()) {
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return QString();
}

QString withSuffix(const QString &name, const QString &suffix) {
    // An empty name stays empty rather than becoming a bare suffix; "log" becomes "log.json",
    // while "log.txt" keeps its own suffix.
    if (name.isEmpty() || !QFileInfo(name).suffix().isEmpty())
        return name;
    return name + suffix;
}

} // namespace files
