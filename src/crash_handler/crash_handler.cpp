/*
 * Sets crash reporting up and takes it down again. initCrashHandler() checks the report folder and
 * the handler program, opens the report database, thins out old records, writes the metadata file
 * and installs the signal handlers last. A failed check or installation logs a warning and returns
 * false. g_crashpadClient is set only after the installation succeeds, and shutdownCrashHandler()
 * takes it as the sign that there are handlers to remove.
 */
#include "crash_handler/crash_handler.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdlib>

#include "core/utils/logger.h"
#include "crash_handler/crash_report_database.h"
#include "crash_handler/crash_signal_handler.h"

#ifndef QUORVEX_SOURCE_COMMIT
#define QUORVEX_SOURCE_COMMIT "00000000"
#endif

namespace quorvex::utils {

CrashReporterClient* g_crashpadClient = nullptr;

namespace {

// Records whose temporary file is older than a day belong to no running handler.
constexpr int64_t kStaleRecordSeconds = 86400;

// Returns the path even when the file cannot be opened, so missing metadata does not stop the
// set-up. Each start overwrites the file; its timestamp is the time of the set-up, not of a crash.
QString writeMetadataFile(const QString& dumpPath) {
    const QString path = dumpPath + QStringLiteral("/metadata.txt");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return path;
    QTextStream out(&file);
    out << "version=" << kCrashReportVersion << "\n"
        << "commit=" << crashReportCommit() << "\n"
        << "product=" << kCrashReportProduct << "\n"
        << "company=" << kCrashReportCompany << "\n"
        << "timestamp=" << QDateTime::currentDateTime().toString(Qt::ISODate) << "\n"
        << "platform=" << kCrashReportPlatform << "\n";
    // The stream buffers its text, which must reach the file before close().
    out.flush();
    file.close();
    LogBuilder(Logger::Info) << "Metadata file created at: " << path.toStdString();
    return path;
}

}  // namespace

const char* crashReportCommit() { return QUORVEX_SOURCE_COMMIT; }

bool initCrashHandler(const CrashHandlerConfig& config) {
    // Trimming serves this test only: a path of blanks counts as empty, any other is used as
    // given.
    if (config.dumpPath.trimmed().isEmpty()) {
        LogBuilder(Logger::Warning) << "Crashpad dump path is empty";
        return false;
    }
    if (!QDir(config.dumpPath).exists() && !QDir().mkpath(config.dumpPath)) {
        LogBuilder(Logger::Warning) << "Failed to create dump directory:" << config.dumpPath.toStdString();
        return false;
    }
    // applicationDirPath() needs the QCoreApplication object, so the set-up has to run after that
    // is constructed.
    const QString handlerPath =
        QCoreApplication::applicationDirPath() + QStringLiteral("/quorvex_crashpad_handler");
    if (!QFileInfo(handlerPath).isFile()) {
        LogBuilder(Logger::Warning) << "Crashpad handler not found at:" << handlerPath.toStdString();
        LogBuilder(Logger::Warning)
            << "Please ensure quorvex_crashpad_handler is in the same directory as the executable.";
        return false;
    }
    auto database = CrashReportDatabase::Initialize(config.dumpPath.toStdString());
    if (!database) {
        LogBuilder(Logger::Warning) << "Failed to initialize crash report database";
        return false;
    }
    LogBuilder(Logger::Info) << "Crashpad retention config: maxReports=" << config.maxReports
                             << " maxTotalBytes=" << config.maxTotalBytes
                             << " cleanOrphaned=" << (config.cleanOnStart ? "1" : "0");
    // Stale records go before the retention limits are applied, so that they do not take the place
    // of reports worth keeping.
    if (config.cleanOnStart) {
        const int cleaned = database->CleanDatabase(kStaleRecordSeconds);
        if (cleaned > 0) LogBuilder(Logger::Info) << "Crashpad cleaned stale records count=" << cleaned;
    }
    PruneCrashReports(*database, CrashRetention{config.maxReports, config.maxTotalBytes});
    const QString metadataPath = writeMetadataFile(config.dumpPath);

    // Comes after the metadata file is written, because the handlers are given its path.
    if (!installCrashSignalHandlers(config.dumpPath.toStdString(), handlerPath.toStdString(),
                                    metadataPath.toStdString())) {
        LogBuilder(Logger::Warning) << "Failed to start Crashpad handler";
        return false;
    }
    // A repeated set-up replaces the earlier record instead of leaking it; deleting null does
    // nothing.
    delete g_crashpadClient;
    g_crashpadClient = new CrashReporterClient{config.dumpPath, handlerPath};
    LogBuilder(Logger::Info) << "Crashpad initialized successfully";
    LogBuilder(Logger::Info) << "Crash dumps will be saved to:" << config.dumpPath.toStdString();
    LogBuilder(Logger::Info) << "Handler path:" << handlerPath.toStdString();
    return true;
}

void shutdownCrashHandler() {
    // Does nothing when the set-up never succeeded or the handlers were already removed.
    if (g_crashpadClient == nullptr) return;
    removeCrashSignalHandlers();
    delete g_crashpadClient;
    g_crashpadClient = nullptr;
}

bool shouldTriggerCrashExperimentOnClose() { return false; }

void triggerCrashExperiment(const char* reason) {
    // The temporary builder logs at the end of this statement, so the message is handed to the
    // loggers before abort() raises SIGABRT; abort() itself runs no destructors.
    LogBuilder(Logger::Error) << "Crash experiment triggered: " << (reason != nullptr ? reason : "unspecified");
    std::abort();
}

}  // namespace quorvex::utils
