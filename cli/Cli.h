#pragma once

#include <QStringList>

namespace cli {

// Exit codes that scripts can rely on.
// profile diff --exit-code: kDiffers when something differs, kUsage when it cannot compare.
// profile apply --check: kWouldChange when something would be written.
enum Exit { kDone = 0, kLogger = 1, kDiffers = 1, kUsage = 2, kWouldChange = 3 };

// The whole program: arguments without the program name; prints to stdout and stderr.
int run(const QStringList &args);

// Flushes and closes stdout and says so when anything written to it was lost (a full disk):
// the exit code, 1 for a run that would have ended well.
int finishOutput(int code);

} // namespace cli
