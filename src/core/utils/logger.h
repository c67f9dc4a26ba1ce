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

// Sets logging up exactly once per process; later calls do nothing. Never throws.
void InitializeLogger(const std::string& path);
// Flushes and releases both loggers and stops spdlog's worker. Never throws.
void ShutdownLogger();
// "$HOME/Library/Logs/QUORVEX/quorvex.log", or "quorvex.log" when HOME is unset or empty.
std::string GetDefaultLogFilePath();
void EnsureLogDirForFile(const std::string& path);
// The level named by QUORVEX_LOG_LEVEL, as spdlog's level number (spdlog::level::level_enum).
int ParseLogLevelFromEnv();
void ReportLoggerInitMessage(const std::string& text);
