#pragma once

#include <QString>

// Where the program's assets (img/banner.jpg, the status pictures, the help pages) are:
// beside the executable when it runs from the build folder, else in the share folder of the
// prefix it is installed under (<prefix>/bin/quorvel-config -> <prefix>/share/quorvel/).
// When neither holds them, the executable's folder, so that the missing-asset error names
// the file beside the program as before. The result ends with '/'.
QString AssetFolder(const QString &executableDir);

// The install folder of the assets, relative to the executable's folder.
inline constexpr char kInstalledAssetsRelative[] = "../share/quorvel";
