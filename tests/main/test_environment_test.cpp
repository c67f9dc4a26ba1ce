// The folders tests run with: a temporary folder (TMPDIR) and a runtime folder of the test
// program's own in the build, which the programs the tests start inherit, so that whatever a
// program a test kills leaves is never in the machine's /tmp; and the window's single-instance
// socket must fit in the runtime folder (local socket paths are limited to 107 bytes), or a second
// launch opens a second window instead of handing its files over.
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "tests/main/hooked_program.h"
#include "tests/main/program_runner.h"
#include "tests/support/clip_synth.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace quorvex::test;
namespace fs = std::filesystem;

fs::path resolved(const fs::path& path) {
    std::error_code error;
    const fs::path real = fs::canonical(path, error);
    return error ? path : real;
}

bool isInside(const fs::path& path, const fs::path& folder) {
    const std::string outer = resolved(folder).string() + "/";
    return resolved(path).string().rfind(outer, 0) == 0;
}

std::set<fs::path> entriesOf(const fs::path& folder) {
    std::set<fs::path> found;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        found.insert(it->path());
    return found;
}

TEST(TestEnvironment, TheTemporaryFolderIsAnExistingOneOfTheProgramsOwnInTheBuild) {
    const fs::path folder = qEnvironmentVariable("TMPDIR").toStdString();
    ASSERT_FALSE(folder.empty()) << "TMPDIR is not set: the tests share the machine's temporary folder";
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
    EXPECT_TRUE(isInside(folder, QUORVEX_BUILD_DIR)) << folder;
    const std::string program = fs::read_symlink("/proc/self/exe").filename().string();
    EXPECT_NE(folder.string().find(program), std::string::npos) << folder << " is not " << program << "'s own";
    EXPECT_EQ(resolved(QDir::tempPath().toStdString()), resolved(folder));
}

// The real window started in the tests' environment: it listens in their runtime folder and a
// second launch hands its clip over; killed, it leaves nothing in the temporary folder (its
// recoloured icons are kept in memory) and nothing in the runtime folder but its socket and the
// empty lock file beside it (removing a lock file races with the next launch taking it). The only
// test of this program that starts a window: its hook and the entries it counts are in folders the
// program's tests share.
TEST(TestEnvironment, AWindowTakesHandOversInTheRuntimeFolderAndKilledLeavesNothingBehind) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs the X server";
    const fs::path runtime = qEnvironmentVariable("XDG_RUNTIME_DIR").toStdString();
    ASSERT_FALSE(runtime.empty());
    EXPECT_TRUE(isInside(runtime, QUORVEX_BUILD_DIR)) << runtime;
    const TempDir dir;
    const fs::path clip = dir.path() / "A001_C001.qvxc";
    ASSERT_FALSE(writeSyntheticClip(clip, 64, 32, 4).empty());
    const fs::path temporary = QDir::tempPath().toStdString();
    const std::set<fs::path> before = entriesOf(temporary);
    const std::set<fs::path> runtimeBefore = entriesOf(runtime);

    HookedProgram program(dir.path() / "home", runtime, QStringLiteral("light"));
    ASSERT_TRUE(program.start({})) << program.output().toStdString();
    EXPECT_TRUE(fs::exists(runtime / "QUORVEX_Vado_Single_Instance_quorvex-tour"))
        << "the window does not listen in " << runtime;
    const ProgramResult second =
        runProgram({QString::fromStdString(clip.string())}, dir.path(), program.environment(), 30000);
    EXPECT_EQ(second.exitCode, 0) << second.log;
    EXPECT_TRUE(program.waitFor([&] {
        return program.ask(QStringLiteral("list listWidget_import"))[QStringLiteral("rows")].toArray().size() == 1;
    })) << "the clip was not handed over";

    ASSERT_TRUE(program.signal(SIGKILL));
    EXPECT_EQ(program.waitForEnd(), -1);
    const fs::path socket = runtime / "QUORVEX_Vado_Single_Instance_quorvex-tour";
    const fs::path lock = runtime / "QUORVEX_Vado_Single_Instance_quorvex-tour.lock";
    EXPECT_TRUE(!fs::exists(lock) || fs::file_size(lock) == 0) << lock;
    std::vector<fs::path> left;
    for (const fs::path& entry : entriesOf(temporary))
        if (!before.count(entry)) left.push_back(entry);
    for (const fs::path& entry : entriesOf(runtime))
        if (!runtimeBefore.count(entry) && entry != socket && entry != lock && entry != runtime / "hook")
            left.push_back(entry);
    EXPECT_TRUE(left.empty()) << "left behind: " << ::testing::PrintToString(left);
    std::error_code error;
    for (const fs::path& entry : left) fs::remove_all(entry, error);
}

}  // namespace
