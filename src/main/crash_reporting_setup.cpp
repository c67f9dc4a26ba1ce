/*
 * Builds the crash handler's configuration from environment variables and starts it.
 * InitializeCrashHandler takes the folder from DetermineCrashDumpPath, puts the variables over
 * built-in defaults and reports the outcome twice, as a start-up message and in the log. A failed
 * start is only reported, and the caller goes on.
 */
#include "main/crash_reporting_setup.h"

#include <QStandardPaths>

#include <cstdio>

#include "core/utils/logger.h"
#include "crash_handler/crash_handler.h"

namespace quorvex::app {
namespace {

bool environmentInt(const char* name, int& value) {
    bool ok = false;
    const int parsed = qEnvironmentVariableIntValue(name, &ok);
    // Written only on success, so the caller's default survives an unset or unreadable variable.
    if (ok) value = parsed;
    return ok;
}

}  // namespace

QString DetermineCrashDumpPath(bool headless) {
    if (headless) {
        const QString dir = qEnvironmentVariable("QUORVEX_HEADLESS_CRASH_DUMP_DIR");
        if (!dir.trimmed().isEmpty()) return dir;
    }
    const QString dir = qEnvironmentVariable("QUORVEX_CRASH_DUMP_DIR");
    if (!dir.trimmed().isEmpty()) return dir;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/crashes");
}

void InitializeCrashHandler(bool headless) {
    utils::CrashHandlerConfig config;
    config.dumpPath = DetermineCrashDumpPath(headless);
    int maxReports = 50;
    environmentInt("QUORVEX_CRASH_MAX_REPORTS", maxReports);
    config.maxReports = maxReports;
    int megabytes = 1024;
    environmentInt("QUORVEX_CRASH_MAX_TOTAL_MB", megabytes);
    // Widened before the multiplication, since 4096 MB is 4294967296 bytes and past the range of a
    // 32-bit int. Values below 1 give 0.
    config.maxTotalBytes = megabytes >= 1 ? static_cast<uint64_t>(megabytes) * 1048576ULL : 0;
    int clean = 1;
    // Only a readable 0 turns cleaning off; an unset or unreadable variable leaves it on.
    config.cleanOnStart = !environmentInt("QUORVEX_CRASH_CLEAN_ON_START", clean) || clean != 0;

    const QByteArray path = config.dumpPath.toUtf8();
    ReportStartupMessage("[crashpad] init start path=" + path.toStdString());
    const bool started = utils::initCrashHandler(config);
    if (started) {
        ReportStartupMessage("[crashpad] init success path=" + path.toStdString());
    } else {
        ReportLoggerInitMessage("[crashpad] init failed path=" + path.toStdString());  // a failure: at once
    }
    if (started) {
        LogBuilder(Logger::Info) << "Crash handler initialized. Dumps at: " << path.toStdString();
    } else {
        LogBuilder(Logger::Warning) << "Failed to initialize crash handler.";
    }
}

}  // namespace quorvex::app
