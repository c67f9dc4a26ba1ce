/*
 * Exercises file replacement and the two moves that must not overwrite, each in its own temporary
 * directory. WriteFileAtomically writes to a temporary file beside the target, named after it with
 * .tmp added, and then commits it over the target, so a failure at either stage leaves the old
 * content. It reports the stage in a status, RenameNoReplace returns false with an error code, and
 * MoveFileAside throws.
 */
#include "core/settings/atomic_file_write.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/settings/move_aside.h"
#include "core/settings/rename_no_replace.h"
#include "tests/support/temp_dir.h"

namespace quorvex::core {
namespace {

namespace fs = std::filesystem;
using quorvex::test::readFileBytes;
using quorvex::test::TempDir;

// The new content arrives in a different file, so the target's owner-only mode has to be carried
// over to it.
TEST(AtomicFileWriteTest, ReplacesTheFileKeepingItsPermissions) {
    TempDir dir;
    const auto target = dir.writeFile("data.json", "old");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    const AtomicWriteResult result = WriteFileAtomically(target, "new bytes");
    ASSERT_TRUE(result.ok()) << result.systemError;
    EXPECT_EQ(readFileBytes(target), "new bytes");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::exists(result.tempPath));
}

// The link occupies the temporary name. Opening it as an ordinary file would follow it and
// overwrite victim.txt.
TEST(AtomicFileWriteTest, StaleTemporaryFilesAndLinksAreReplacedNotFollowed) {
    TempDir dir;
    const auto victim = dir.writeFile("victim.txt", "keep me");
    fs::create_symlink(victim, dir / "data.json.tmp");
    ASSERT_TRUE(WriteFileAtomically(dir / "data.json", "new").ok());
    EXPECT_EQ(readFileBytes(victim), "keep me");
    EXPECT_EQ(readFileBytes(dir / "data.json"), "new");
}

TEST(AtomicFileWriteTest, FailuresLeaveTheTargetUntouched) {
    TempDir dir;
    const auto target = dir.writeFile("data.json", "old");
    // A directory at the temporary name makes the open fail before the target is involved.
    fs::create_directories(dir / "data.json.tmp");
    EXPECT_EQ(WriteFileAtomically(target, "new").status, AtomicWriteResult::Status::OpenFailed);
    fs::remove(dir / "data.json.tmp");

    // A file cannot be renamed over a directory, so this write gets as far as the commit; the
    // temporary file must then be removed.
    fs::create_directories(dir / "folder" / "inner");
    const AtomicWriteResult commit = WriteFileAtomically(dir / "folder", "new");
    EXPECT_EQ(commit.status, AtomicWriteResult::Status::CommitFailed);
    EXPECT_FALSE(commit.systemError.empty());
    EXPECT_FALSE(fs::exists(commit.tempPath));
    EXPECT_EQ(readFileBytes(target), "old");
}

TEST(MoveAsideTest, NeverReplacesAnEarlierCopy) {
    TempDir dir;
    std::vector<fs::path> moved;
    for (int i = 0; i < 3; ++i) {
        const auto source = dir.writeFile("lib.json", "copy " + std::to_string(i));
        // Moves this close together can fall in the same second and want the same stamped name,
        // yet each copy must survive.
        moved.push_back(MoveFileAside(source, "lib.corrupt.", ".json"));
        EXPECT_FALSE(fs::exists(source));
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(readFileBytes(moved[i]), "copy " + std::to_string(i));
    // Only the length is compared, because the stamp depends on the clock: the first move gets
    // prefix, stamp and extension with nothing added.
    EXPECT_EQ(moved[0].filename().string().size(), std::string("lib.corrupt.20260101_000000.json").size());
    EXPECT_THROW(MoveFileAside(dir / "missing.json", "x.", ".json"), fs::filesystem_error);
}

TEST(RenameNoReplaceTest, TakesAFreeNameAndNeverReplacesATakenOne) {
    TempDir dir;
    const auto victim = dir.writeFile("victim.txt", "keep me");
    fs::create_directories(dir / "folder");
    fs::create_symlink(victim, dir / "link");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    // The dangling link is the subtle case: fs::exists follows links and would call that name
    // free.
    for (const char* taken : {"victim.txt", "folder", "link", "dangling"}) {
        // A refused rename leaves new.part in place, and the last one written is the source of the
        // successful rename below.
        const auto source = dir.writeFile("new.part", "new");
        std::error_code error;
        EXPECT_FALSE(RenameNoReplace(source, dir / taken, error)) << taken;
        EXPECT_EQ(error, std::errc::file_exists) << taken;
        EXPECT_EQ(readFileBytes(source), "new") << taken;
    }
    EXPECT_EQ(readFileBytes(victim), "keep me");
    EXPECT_FALSE(fs::exists(dir / "nowhere"));

    std::error_code error;
    ASSERT_TRUE(RenameNoReplace(dir / "new.part", dir / "new.txt", error)) << error.message();
    EXPECT_EQ(readFileBytes(dir / "new.txt"), "new");
    EXPECT_FALSE(fs::exists(dir / "new.part"));
    EXPECT_FALSE(RenameNoReplace(dir / "missing", dir / "other", error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace quorvex::core
