// Process-wide logging facade: two asynchronous spdlog loggers (a coloured console in the
// interactive application, a rotating file always) fed through Logger or LogBuilder.
#pragma once

#include <memory>
#include <sstream>
#include <string>

namespace spdlog {
class logger;
}

class Logger {
public:
    enum Level : int { Debug = 0, Info = 1, Warning = 2, Error = 3, Perf = 4 };

    // Ensures initialisation, then writes to both loggers. May throw what spdlog throws.
    static void logUnchecked(int level, const char* text);
    // logUnchecked with every exception swallowed.
    static void log(int level, const char* text) noexcept;
    static void log(int level, const std::string& text) noexcept { log(level, text.c_str()); }
};

// A string stream with a level; its text is logged when the builder is destroyed.
class LogBuilder {
public:
    explicit LogBuilder(int level = Logger::Info) : level_(level) {}
    LogBuilder(const LogBuilder&) = delete;
    LogBuilder& operator=(const LogBuilder&) = delete;
    ~LogBuilder();

    template <typename T>
    LogBuilder& operator<<(const T& value) {
        stream_ << value;
        return *this;
    }
    LogBuilder& operator<<(const char* text) {
        if (text != nullptr) stream_ << text;
        return *this;
    }

private:
    std::ostringstream stream_;
    int level_;
};

extern std::shared_ptr<spdlog::logger> g_console_logger;
extern std::shared_ptr<spdlog::logger> g_file_logger;
extern std::string g_active_log_file_path;
extern bool g_enable_console_sink;
// Set by the entry point before InitializeLogger when the launch may only hand its files to a
// running instance: until EndQuietStart(), the console shows errors only and the start-up lines
// for standard error (ReportStartupMessage) are held back, so such a launch prints nothing but a
// real failure.
extern bool g_quiet_start;

// Sets logging up exactly once per process; later calls do nothing. Never throws.
void InitializeLogger(const std::string& path);
// Spends the once-only set-up on nothing, for a program that must not log (a fuzz target): no
// log file, no start-up lines, and every message is dropped. Does nothing once logging is set up.
void DisableLogging();
// Flushes and releases both loggers and stops spdlog's worker. Never throws.
void ShutdownLogger();
// The program's own log file, for programs that name none (tools, benchmarks): "quorvex.log" in
// the "logs" folder of the application-data folder ($XDG_DATA_HOME, else $HOME/.local/share,
// then "QUORVEX/QUORVEX Ruru"), made on the way; "quorvex.log" when neither variable is set.
std::string GetDefaultLogFilePath();
void EnsureLogDirForFile(const std::string& path);
// The level named by QUORVEX_LOG_LEVEL, as spdlog's level number (spdlog::level::level_enum).
int ParseLogLevelFromEnv();
void ReportLoggerInitMessage(const std::string& text);
// A start-up line for standard error ("[logger] ...", "[crashpad] ..."): written at once, or held
// during a quiet start and written when it ends.
void ReportStartupMessage(const std::string& text);
// Ends a quiet start: the console takes the configured level and the held lines are written.
void EndQuietStart();
