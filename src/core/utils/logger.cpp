/*
 * Sends log lines to a rotating file and, if enabled, to the console, through two asynchronous
 * spdlog loggers that share one worker thread. The first log call or InitializeLogger() sets
 * everything up once; the loggers are then published through atomic shared pointers, which the
 * logging calls load and ShutdownLogger() clears. Messages about the set-up itself go to standard
 * error, and while a quiet start lasts the routine ones are held until EndQuietStart() prints
 * them. Logging failures are swallowed, so a log call does not throw into the program.
 */
#include "core/utils/logger.h"

#include <spdlog/async.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <vector>

#include "core/utils/app_identity.h"

std::shared_ptr<spdlog::logger> g_console_logger;
std::shared_ptr<spdlog::logger> g_file_logger;
std::string g_active_log_file_path;
// Read once during initialisation; changing it afterwards has no effect.
bool g_enable_console_sink = true;
bool g_quiet_start = false;

namespace {

std::mutex g_quiet_mutex;  // guards g_quiet_start (after start-up) and g_held_lines
std::vector<std::string> g_held_lines;

// Shared by InitializeLogger() and DisableLogging(): whichever runs first decides whether there
// will be logging.
std::once_flag g_init_once;
constexpr std::size_t kQueueSize = 8192;
constexpr std::size_t kMaxFileBytes = 10485760;
constexpr std::size_t kMaxFiles = 5;
constexpr std::chrono::seconds kFlushInterval{1};

// Runs one group of initialisation steps; an exception ends the initialisation where it is.
template <typename Step>
bool guarded(Step&& step) {
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        ReportLoggerInitMessage(std::string("[logger] init failed: ") + e.what());
    } catch (...) {
        ReportLoggerInitMessage("[logger] init failed: unknown exception");
    }
    return false;
}

// The steps run in groups, and a failed group ends the set-up but keeps what was already
// published. If the file logger fails after the console logger was stored, console output still
// works.
void initializeOnce(const std::string& requestedPath) {
    std::string path;
    std::shared_ptr<spdlog::sinks::rotating_file_sink_mt> fileSink;
    std::shared_ptr<spdlog::logger> console;
    std::shared_ptr<spdlog::logger> file;

    if (!guarded([&] {
            // The environment variable wins over the caller's path, which wins over the default
            // location.
            const char* env = std::getenv("QUORVEX_LOG_FILE");
            if (env != nullptr && env[0] != '\0') {
                path = env;
            } else if (!requestedPath.empty()) {
                path = requestedPath;
            } else {
                path = GetDefaultLogFilePath();
            }
            g_active_log_file_path = path;
            ReportStartupMessage("[logger] initializing file=" + path);
            EnsureLogDirForFile(path);
            // Must exist before the asynchronous loggers below, which are built on it. A single
            // worker keeps the lines in order.
            spdlog::init_thread_pool(kQueueSize, 1);
        }))
        return;
    if (!guarded([&] {
            // Opened before the console logger is made: if the file cannot be opened, neither
            // logger is published.
            fileSink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(path, kMaxFileBytes,
                                                                             kMaxFiles, false);
            if (g_enable_console_sink) {
                auto consoleSink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(
                    spdlog::color_mode::automatic);
                // When the queue is full the oldest entries are dropped, so a logging thread is
                // not held up by slow output.
                console = std::make_shared<spdlog::async_logger>(
                    "quorvex_console", consoleSink, spdlog::thread_pool(),
                    spdlog::async_overflow_policy::overrun_oldest);
                std::atomic_store(&g_console_logger, console);
            }
        }))
        return;
    if (!guarded([&] {
            if (console) console->set_pattern("%Y-%m-%d %H:%M:%S.%e [pid:%P] [%t] %^%l%$ %v");
        }))
        return;
    if (!guarded([&] {
            file = std::make_shared<spdlog::async_logger>(
                "quorvex_file", fileSink, spdlog::thread_pool(),
                spdlog::async_overflow_policy::overrun_oldest);
            std::atomic_store(&g_file_logger, file);
        }))
        return;
    if (!guarded([&] {
            // One comma-separated record per line, which is why logUnchecked() removes line breaks
            // from the file's text.
            file->set_pattern("%Y-%m-%d %H:%M:%S.%e,%P,%t,%l,%v");
            // Registration is what lets spdlog::set_level() and the periodic flush below reach a
            // logger.
            if (console) spdlog::register_logger(console);
        }))
        return;
    if (!guarded([&] { spdlog::register_logger(file); })) return;
    guarded([&] {
        const auto level = static_cast<spdlog::level::level_enum>(ParseLogLevelFromEnv());
        if (console) console->set_level(level);
        file->set_level(level);
        // Sets the level of every registered logger, so it has to come before the quiet start
        // raises the console's level; the other way round it would undo that.
        spdlog::set_level(level);
        {
            // EndQuietStart() clears the flag under the same lock before restoring the level, so a
            // quiet start that ends during initialisation does not leave the console stuck at
            // errors only.
            std::lock_guard<std::mutex> lock(g_quiet_mutex);
            if (console && g_quiet_start) console->set_level(std::max(level, spdlog::level::err));
        }
        // The file's stream holds what it was given until its buffer fills: a quiet program
        // would leave its last lines, or half of one, out of the file for minutes.
        spdlog::flush_every(kFlushInterval);
        // Takes g_quiet_mutex itself, so the lock above must already be released or this would
        // deadlock.
        ReportStartupMessage("[logger] init success file=" + path);
    });
}

spdlog::level::level_enum consoleLevel(int level) {
    switch (level) {
        case Logger::Debug: return spdlog::level::debug;
        case Logger::Warning: return spdlog::level::warn;
        case Logger::Error: return spdlog::level::err;
        // Every other level, unknown numbers included, is written as info.
        default: return spdlog::level::info;
    }
}

}  // namespace

void InitializeLogger(const std::string& path) {
    try {
        // Only the first call's path counts. Since a log call also initialises, with an empty
        // path, a specific path has to be given before anything is logged.
        std::call_once(g_init_once, [&] { initializeOnce(path); });
    } catch (...) {
    }
}

void DisableLogging() {
    try {
        // Uses up the once flag with an empty step, so later initialisation does nothing and the
        // loggers stay null. It has no effect once initialisation has run.
        std::call_once(g_init_once, [] {});
    } catch (...) {
    }
}

void Logger::logUnchecked(int level, const char* text) {
    InitializeLogger(std::string());
    const std::string message = text != nullptr ? std::string(text) : std::string();
    // Loaded atomically: ShutdownLogger may release the loggers while another thread logs.
    const auto console = std::atomic_load(&g_console_logger);
    if (console) {
        if (level == Perf) {
            // The message is passed as an argument, not as the format, so braces in it are printed
            // as they are.
            console->log(spdlog::level::info, "[PERF] {}", message);
        } else {
            console->log(consoleLevel(level), "{}", message);
        }
    }
    const auto file = std::atomic_load(&g_file_logger);
    if (file) {
        // The console keeps line breaks; the file gets a space for each one, so "a\r\nb" becomes
        // "a", two spaces and "b".
        std::string oneLine = level == Perf ? "[PERF] " + message : message;
        std::replace(oneLine.begin(), oneLine.end(), '\r', ' ');
        std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
        file->log(consoleLevel(level), spdlog::string_view_t(oneLine));
    }
}

void Logger::log(int level, const char* text) noexcept {
    try {
        logUnchecked(level, text);
    } catch (...) {
    }
}

// Writes the text collected in the stream when the builder is destroyed; an empty one writes
// nothing. Exceptions stop here because one leaving a destructor would end the program.
LogBuilder::~LogBuilder() {
    try {
        const std::string text = stream_.str();
        if (!text.empty()) Logger::logUnchecked(level_, text.c_str());
    } catch (...) {
    }
}

void ShutdownLogger() {
    try {
        const auto console = std::atomic_load(&g_console_logger);
        const auto file = std::atomic_load(&g_file_logger);
        // The flush is requested before shutdown() stops the worker, so lines still queued reach
        // their sinks.
        if (console) console->flush();
        if (file) file->flush();
        spdlog::shutdown();
    } catch (...) {
    }
    // Outside the try block, so the pointers are cleared even when the shutdown throws. The once
    // flag stays used, so after a finished initialisation later log calls find null and do
    // nothing.
    std::atomic_store(&g_console_logger, std::shared_ptr<spdlog::logger>());
    std::atomic_store(&g_file_logger, std::shared_ptr<spdlog::logger>());
}

std::string GetDefaultLogFilePath() {
    // Qt's application-data location for the program's identity on Linux, which the program's
    // entry point logs to.
    std::filesystem::path data;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // An empty variable counts as unset. With only HOME=/home/u the result is
    // /home/u/.local/share/QUORVEX/QUORVEX Ruru/logs/quorvex.log; with neither, a bare name in the
    // working directory.
    if (xdg != nullptr && xdg[0] != '\0') {
        data = xdg;
    } else if (home != nullptr && home[0] != '\0') {
        data = std::filesystem::path(home) / ".local" / "share";
    } else {
        return "quorvex.log";
    }
    const std::filesystem::path dir =
        data / quorvex::core::kOrganizationName / quorvex::core::kApplicationName / "logs";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return (dir / "quorvex.log").string();
}

void EnsureLogDirForFile(const std::string& path) {
    try {
        const std::filesystem::path parent = std::filesystem::path(path).parent_path();
        // A bare file name has no folder to create.
        if (parent.empty()) return;
        std::error_code ec;
        // An error is ignored here; opening the file afterwards is what reports the problem.
        std::filesystem::create_directories(parent, ec);
    } catch (...) {
    }
}

int ParseLogLevelFromEnv() {
    const char* env = std::getenv("QUORVEX_LOG_LEVEL");
    // Unset means info, while an empty or unrecognised value ends at the last line and means
    // debug. Case does not matter: "WARN" works like "warn".
    if (env == nullptr) return spdlog::level::info;
    std::string value(env);
    for (char& c : value) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (value == "debug") return spdlog::level::debug;
    if (value == "info") return spdlog::level::info;
    if (value == "warn" || value == "warning") return spdlog::level::warn;
    if (value == "err" || value == "error") return spdlog::level::err;
    return spdlog::level::debug;
}

// Writes to standard error directly, because it reports on loggers that may not exist yet.
// Failures come straight here and so appear even during a quiet start.
void ReportLoggerInitMessage(const std::string& text) {
    std::cerr << text << '\n';
    std::cerr.flush();
}

void ReportStartupMessage(const std::string& text) {
    {
        // The flag is tested and the line stored under one lock, so a line cannot be added after
        // EndQuietStart() has collected them.
        std::lock_guard<std::mutex> lock(g_quiet_mutex);
        if (g_quiet_start) {
            g_held_lines.push_back(text);
            return;
        }
    }
    ReportLoggerInitMessage(text);
}

void EndQuietStart() {
    std::vector<std::string> held;
    {
        std::lock_guard<std::mutex> lock(g_quiet_mutex);
        // A second call, or one without a quiet start, does nothing.
        if (!g_quiet_start) return;
        g_quiet_start = false;
        // Taken out under the lock and printed after it, in their original order, so other threads
        // do not wait for the output.
        held.swap(g_held_lines);
    }
    if (const auto console = std::atomic_load(&g_console_logger)) {
        // Undoes the errors-only level set during initialisation. If the console logger does not
        // exist yet, initialisation will see the cleared flag and keep the normal level.
        console->set_level(static_cast<spdlog::level::level_enum>(ParseLogLevelFromEnv()));
    }
    for (const std::string& line : held) ReportLoggerInitMessage(line);
}
