// Crash reporting of the program: a report folder with retention limits, a metadata file that
// goes with every report, and fatal-signal handlers whose reports the handler program
// "quorvex_crashpad_handler" (installed beside the program) symbolises. Failing to set it up
// never stops the program.
#pragma once

#include <QString>

#include <cstdint>

namespace quorvex::utils {

struct CrashHandlerConfig {
    QString dumpPath;            // report folder; also holds "metadata.txt"
    int32_t maxReports = 50;     // below 1: no count limit
    uint64_t maxTotalBytes = 0;  // 0: no size limit
    bool cleanOnStart = true;    // remove stale unfinished records first
};

// What the program keeps of a running crash reporter.
struct CrashReporterClient {
    QString databasePath;
    QString handlerPath;
};

// Set once the signal handlers are installed; null before and after a failed start.
extern CrashReporterClient* g_crashpadClient;

// Build constants written into reports.
inline constexpr const char* kCrashReportVersion = "0.5.2.26101201";
inline constexpr const char* kCrashReportProduct = "QUORVEX Ruru";
inline constexpr const char* kCrashReportCompany = "Quorvex";
inline constexpr const char* kCrashReportPlatform = "Linux";
// Eight lower-case hexadecimal digits of the source revision ("00000000" outside a checkout).
const char* crashReportCommit();

// True once reports will be written; every failure is a warning in the log.
bool initCrashHandler(const CrashHandlerConfig& config);
// Removes the handlers and clears g_crashpadClient.
void shutdownCrashHandler();
bool shouldTriggerCrashExperimentOnClose();
// Logs "Crash experiment triggered: <reason>" and aborts, so that a report is written.
[[noreturn]] void triggerCrashExperiment(const char* reason);

}  // namespace quorvex::utils
