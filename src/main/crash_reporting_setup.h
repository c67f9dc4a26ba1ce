// Where crash reports go and how many are kept, from the environment and the run mode.
#pragma once

#include <QString>

namespace quorvex::app {

// QUORVEX_HEADLESS_CRASH_DUMP_DIR (headless modes only), else QUORVEX_CRASH_DUMP_DIR, else the
// application-data folder + "/crashes". Blank values count as unset; others are used as set.
QString DetermineCrashDumpPath(bool headless);

// Reads the retention variables, starts crash reporting and reports the outcome on standard
// error and in the log. Never stops start-up.
void InitializeCrashHandler(bool headless);

}  // namespace quorvex::app
