#pragma once

#include <QStringList>

namespace cli {

// Exit codes that scripts can rely on.
enum Exit { kDone = 0, kLogger = 1, kUsage = 2 };

// The whole program: arguments without the program name; prints to stdout and stderr.
int run(const QStringList &args);

} // namespace cli
