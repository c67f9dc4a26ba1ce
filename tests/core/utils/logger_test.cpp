/*
 * Checks the log level taken from the environment, the default log path, and the lines that reach
 * the log file. The level and path tests call their functions directly under changed variables.
 * The file test goes through one full life of the logger: initialise, log, shut down, then read
 * the file back as text.
 */
#include "core/utils/logger.h"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <QCoreApplication>
#include <QStandardPaths>

#include <regex>

#include "tests/support/temp_dir.h"

using quorvex::test::ScopedEnv;
using quorvex::test::TempDir;

TEST(LoggerLevel, ParsedFromEnvironment) {
    // Unset gives info, but set and empty gives debug, as does an unknown word such as "verbose".
    // Case is ignored, and both the short and the long names of warning and error work.
    struct Case {
        const char* value;
        int expected;
    } cases[] = {{nullptr, spdlog::level::info},   {"", spdlog::level::debug},
                 {"WaRnInG", spdlog::level::warn}, {"WARN", spdlog::level::warn},
                 {"error", spdlog::level::err},    {"Err", spdlog::level::err},
                 {"INFO", spdlog::level::info},    {"debug", spdlog::level::debug},
                 {"verbose", spdlog::level::debug}};
    for (const auto& c : cases) {
        ScopedEnv env("QUORVEX_LOG_LEVEL", c.value);
        EXPECT_EQ(ParseLogLevelFromEnv(), c.expected) << (c.value ? c.value : "(unset)");
    }
}

// Tools and benchmarks, which name no log file, log where the program does: the "logs" folder of
// Qt's application-data folder for the program's identity.
TEST(LoggerPaths, DefaultPathIsTheProgramsLogFolder) {
    // The program's identity, as its entry point sets it.
    QCoreApplication::setOrganizationName(QStringLiteral("QUORVEX"));
    QCoreApplication::setApplicationName(QStringLiteral("QUORVEX Ruru"));
    TempDir dir;
    struct Case {
        const char* name;
        std::string home;
        std::string dataHome;  // empty: unset
    } cases[] = {{"data home set", (dir / "home").string(), (dir / "data").string()},
                 {"home only", (dir / "home").string(), ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With both variables replaced, the log folder is created inside the temporary folder and
        // not in the user's own home.
        ScopedEnv home("HOME", c.home.c_str());
        ScopedEnv dataHome("XDG_DATA_HOME", c.dataHome.empty() ? nullptr : c.dataHome.c_str());
        // Must be asked after the variables are set, since Qt derives the location from them at
        // the time of the call.
        const std::string expected =
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString() + "/logs";
        EXPECT_EQ(GetDefaultLogFilePath(), expected + "/quorvex.log");
        // Asking for the path also creates the folder, so a caller can open the file at once.
        EXPECT_TRUE(std::filesystem::is_directory(expected));
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "home/Library"));
    ScopedEnv home("HOME", nullptr);
    ScopedEnv dataHome("XDG_DATA_HOME", nullptr);
    // With neither variable there is no folder to use, and the bare name is relative to the
    // working directory.
    EXPECT_EQ(GetDefaultLogFilePath(), "quorvex.log");
}

// The facade initialises once per process, so one test covers the file's whole life.
TEST(LoggerFile, LinesLevelsAndShutdown) {
    TempDir dir;
    // The "nested" folder does not exist yet, so the logger has to create it. This path also wins
    // over the one passed to InitializeLogger.
    const auto envPath = dir / "nested/env.log";
    ScopedEnv file("QUORVEX_LOG_FILE", envPath.c_str());
    ScopedEnv level("QUORVEX_LOG_LEVEL", "debug");
    // Has to be set before InitializeLogger, which then creates no console logger; the captured
    // stdout must stay empty.
    g_enable_console_sink = false;

    testing::internal::CaptureStdout();
    InitializeLogger((dir / "argument.log").string());
    InitializeLogger((dir / "second.log").string());  // ignored: already initialised
    EXPECT_EQ(g_active_log_file_path, envPath.string());
    EXPECT_FALSE(g_console_logger);

    // The carriage return and the line feed each become a space, hence the two spaces in the
    // pattern below. This keeps one message on one line.
    Logger::log(Logger::Info, "two\r\nwords");
    Logger::log(Logger::Perf, "decode ms=3");
    // The message is text and not a format string, so its braces come out unchanged.
    Logger::log(Logger::Warning, "braces {} kept");
    // A null message is logged as an empty one and still gets its line.
    Logger::log(Logger::Error, static_cast<const char*>(nullptr));
    { LogBuilder empty(Logger::Error); }
    LogBuilder(Logger::Debug) << "builder " << 42 << ' ' << static_cast<const char*>(nullptr) << "end";
    // Comes before the file is read, so that the lines are complete on disk.
    ShutdownLogger();
    Logger::log(Logger::Info, "after shutdown");  // dropped silently
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    const std::string text = quorvex::test::readFileBytes(envPath);
    const std::regex line(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3},\d+,\d+,info,two  words\n)");
    EXPECT_TRUE(std::regex_search(text, line)) << text;
    // Perf has no level name of its own in the file: it appears as info with a [PERF] prefix.
    EXPECT_NE(text.find(",info,[PERF] decode ms=3\n"), std::string::npos) << text;
    EXPECT_NE(text.find(",warning,braces {} kept\n"), std::string::npos) << text;
    EXPECT_NE(text.find(",error,\n"), std::string::npos) << text;
    // The null pointer in the builder chain adds nothing, so "end" follows directly after the
    // space.
    EXPECT_NE(text.find(",debug,builder 42 end\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("after shutdown"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "argument.log"));
    // Five messages, one line each (the empty builder logged nothing).
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << text;
}
