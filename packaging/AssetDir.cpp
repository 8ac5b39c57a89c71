/*
 * Picks the folder the assets are read from. It uses the executable's folder when a marker asset
 * is there, else the relative install folder if that folder exists, else the executable's folder
 * again. The answer ends with a slash.
 */
#include "packaging/AssetDir.h"

#include <QDir>
#include <QFileInfo>

namespace {
// Either file existing as a regular file counts as proof that the assets sit in dir.
bool holdsAssets(const QString &dir) {
    return QFileInfo(dir + QStringLiteral("/img/banner.jpg")).isFile() ||
           QFileInfo(dir + QStringLiteral("/help.htm")).isFile();
}

QString withSlash(QString dir) {
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}
} // namespace

QString AssetFolder(const QString &executableDir) {
    const QString beside = QDir::cleanPath(executableDir);
    if (holdsAssets(beside))
        return withSlash(beside);
    const QString installed =
        QDir::cleanPath(beside + u'/' + QLatin1String(kInstalledAssetsRelative));
    if (QFileInfo(installed).isDir())
        return withSlash(installed);
    return withSlash(beside);
}
