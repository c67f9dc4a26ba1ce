// Crash reporting: the report folder's retention and a real crash. The crash runs in a child
// process (this program started again with --crash-child), whose report the handler program
// must leave symbolised in "completed" with the metadata attached.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/utils/logger.h"
#include "crash_handler/crash_handler.h"
#include "crash_handler/crash_report_database.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace quorvex::utils;
using quorvex::test::TempDir;
using quorvex::test::readFileBytes;

namespace {

// Set in main before the tests run; the crash test starts this same binary again from it as its
// child.
std::string g_programPath;

// The report is searched for this name, so the function must keep a frame of its own (noinline)
// and an unmangled symbol (extern "C"). The volatile target keeps the compiler from dropping the
// store.
extern "C" __attribute__((noinline)) void quorvexCrashTestFault(volatile int* target) { *target = 7; }

// Returns only when no crash happened: 3 if the handler did not start, 4 if the write through null
// came back. Either is a normal exit, which the parent's CrashExit check tells apart from a death
// by signal.
int runCrashChild(int argc, char** argv, const char* folder) {
    QCoreApplication app(argc, argv);
    CrashHandlerConfig config;
    config.dumpPath = QString::fromLocal8Bit(folder);
    if (!initCrashHandler(config)) return 3;
    volatile int* nowhere = nullptr;
    quorvexCrashTestFault(nowhere);
    return 4;
}

void writeReport(const fs::path& folder, const std::string& name, size_t bytes, time_t modified) {
    fs::create_directories(folder);
    const fs::path path = folder / (name + ".report");
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'r');
    // The stream above is a temporary, closed at the end of its statement, so no late flush can
    // replace the modification time set here.
    struct utimbuf times {modified, modified};
    ::utime(path.c_str(), &times);
}

size_t reportCount(const fs::path& folder) {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) count += entry.path().extension() == ".report";
    return count;
}

TEST(CrashReportDatabase, HumanReadableSizes) {
    EXPECT_EQ(FormatBytesHumanReadable(0), "0.00 B");
    EXPECT_EQ(FormatBytesHumanReadable(1023), "1023.00 B");
    EXPECT_EQ(FormatBytesHumanReadable(1536), "1.50 KB");
    EXPECT_EQ(FormatBytesHumanReadable(1ULL << 30), "1.00 GB");
}

TEST(CrashReportDatabase, PruningDeletesTheOldestUntilBothLimitsHold) {
    TempDir dir;
    auto database = CrashReportDatabase::Initialize(dir.path());
    ASSERT_TRUE(database);
    // Modified at 1000, 1010, up to 1050. With p0 at 1005 the age order is c0, p0, c1, so cutting
    // seven reports to five must take one from each folder.
    for (int i = 0; i < 6; ++i) writeReport(dir / "completed", "c" + std::to_string(i), 100, 1000 + 10 * i);
    writeReport(dir / "pending", "p0", 100, 1005);  // second oldest
    // Zero means no limit: 500 bytes stay under a byte limit of 0 here, and two reports stay under
    // a count limit of 0 below.
    PruneCrashReports(*database, CrashRetention{5, 0});
    EXPECT_EQ(reportCount(dir / "completed") + reportCount(dir / "pending"), 5u);
    EXPECT_FALSE(fs::exists(dir / "completed" / "c0.report"));
    EXPECT_FALSE(fs::exists(dir / "pending" / "p0.report"));

    // 5 x 100 bytes over a 250-byte budget: three go.
    PruneCrashReports(*database, CrashRetention{0, 250});
    // 500 bytes shrink to 400, 300, then 200, the first total within 250, which leaves c4 and c5.
    EXPECT_EQ(reportCount(dir / "completed"), 2u);
    EXPECT_TRUE(fs::exists(dir / "completed" / "c5.report"));
}

TEST(CrashReportDatabase, CleaningRemovesOnlyStaleTemporaryFiles) {
    TempDir dir;
    auto database = CrashReportDatabase::Initialize(dir.path());
    ASSERT_TRUE(database);
    // Time 1000 is far more than the 86400 seconds allowed below, while "fresh" is dated now.
    writeReport(dir / "new", "old", 10, 1000);
    writeReport(dir / "new", "fresh", 10, time(nullptr));
    EXPECT_EQ(database->CleanDatabase(86400), 1);
    EXPECT_TRUE(fs::exists(dir / "new" / "fresh.report"));
}

TEST(CrashHandler, CrashLeavesASymbolisedReportWithMetadata) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer owns the fatal-signal handlers in this build";
#endif
    TempDir dir;
    const fs::path folder = dir / "crashes";
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QString::fromStdString(g_programPath),
                {QStringLiteral("--crash-child"), QString::fromStdString(folder.string())});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAll().toStdString();

    ASSERT_TRUE(fs::exists(folder / "completed"));
    // Looked at once, without polling: the report must already be in "completed" when the child
    // has ended.
    ASSERT_EQ(reportCount(folder / "completed"), 1u) << child.readAll().toStdString();
    EXPECT_EQ(reportCount(folder / "pending"), 0u);
    std::string report;
    for (const auto& entry : fs::directory_iterator(folder / "completed")) report = readFileBytes(entry.path());
    EXPECT_NE(report.find("signal=SIGSEGV (11)"), std::string::npos) << report;
    EXPECT_NE(report.find("quorvexCrashTestFault"), std::string::npos) << report;
    EXPECT_NE(report.find("crash_handler_test.cpp:"), std::string::npos) << report;
    EXPECT_NE(report.find("attachment metadata.txt:\nversion=0.5.2.26101201\n"), std::string::npos) << report;
    const std::string metadata = readFileBytes(folder / "metadata.txt");
    // rfind from position 0 matches only at the start, so the version must be the first line.
    EXPECT_EQ(metadata.rfind("version=0.5.2.26101201\ncommit=", 0), 0u) << metadata;
    EXPECT_NE(metadata.find("\nproduct=QUORVEX Ruru\ncompany=Quorvex\ntimestamp="), std::string::npos);
}

// A path of blanks counts as no folder. The null client check relies on no other test starting the
// handler in this process; the crash test does so in its child.
TEST(CrashHandler, MissingFolderOrHandlerNeverStopsTheProgram) {
    CrashHandlerConfig config;
    config.dumpPath = QStringLiteral("   ");
    EXPECT_FALSE(initCrashHandler(config));
    EXPECT_EQ(g_crashpadClient, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    // Handled before GoogleTest starts, so the child crashes without running any tests.
    if (argc == 3 && std::strcmp(argv[1], "--crash-child") == 0) return runCrashChild(argc, argv, argv[2]);
    g_programPath = fs::read_symlink("/proc/self/exe").string();
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    ShutdownLogger();
    return result;
}
