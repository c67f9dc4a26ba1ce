/*
 * Exercises the clip list of FileInstanceManager: adding, removing and selecting entries, storing
 * playback state, and keeping the recent-file and legacy-folder lists. Each test gets a fresh
 * manager, a temporary folder with small placeholder clips and a clock it sets itself. Entries are
 * addressed by position, so much of the checking concerns how indices and the current selection
 * behave as the list changes. Paths are deliberately spelled in different ways to show when two
 * spellings count as the same file or folder.
 */
#include "core/file/file_instance_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "tests/support/temp_dir.h"

namespace quorvex::core {
namespace {

namespace fs = std::filesystem;
using quorvex::test::TempDir;

class FileInstanceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager.setTimeSource([this] { return clock; });
    }

    // Creates the file on disk as well as naming it, because adding a path that does not exist is
    // refused.
    std::string clip(const std::string& name) { return dir.writeFile(name, "clip").string(); }

    void addClips(int n) {
        for (int i = 0; i < n; ++i) {
            std::string error;
            ASSERT_EQ(manager.addFile(clip("c" + std::to_string(i) + ".qvxc"), error), i) << error;
        }
    }

    TempDir dir;
    std::time_t clock = 1000;
    // Declared after clock, so it is destroyed before the value its time source reads.
    FileInstanceManager manager;  // no config directory: nothing is persisted
};

// addFileInstance accepts a file that is already in the list and numbers the copies 0, 1, 2
// through sourceImportIndex, each with its own clipId. addFile refuses the same path.
TEST_F(FileInstanceManagerTest, SameFileAddedThreeTimesIsNumbered) {
    const std::string path = clip("A001.qvxc");
    std::string error;
    std::set<std::string> ids;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(manager.addFileInstance(path, error), i);
        EXPECT_TRUE(error.empty());
        const FileInstance* fi = manager.getFileInstance(i);
        EXPECT_EQ(fi->sourceImportIndex, i);
        EXPECT_EQ(fi->sourceType, "qvxc");
        EXPECT_EQ(fi->fileName, "A001.qvxc");
        EXPECT_EQ(fi->filePath, fs::canonical(path).string());
        EXPECT_EQ(fi->importedAt, 1000u);
        EXPECT_EQ(fi->lastOpened, 1000u);
        // 36 characters is the length of a UUID in its usual hyphenated form; the next check
        // demands lower case.
        EXPECT_EQ(fi->clipId.size(), 36u);
        EXPECT_EQ(fi->clipId, [&] {
            std::string lower = fi->clipId;
            std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
            return lower;
        }());
        ids.insert(fi->clipId);
    }
    EXPECT_EQ(ids.size(), 3u);
    // Three imports of one file leave a single recent entry, stored under its canonical path.
    EXPECT_EQ(manager.getRecentFiles(), std::vector<std::string>{fs::canonical(path).string()});
    // Adding does not select anything; a current clip exists only after setCurrentFile.
    EXPECT_EQ(manager.getCurrentIndex(), -1);

    EXPECT_EQ(manager.addFile(path, error), -1);
    EXPECT_EQ(error, "File is already open");
    int32_t index = -1;
    // The extra "." is resolved before comparing, and of the three matching entries the first
    // index is reported.
    EXPECT_TRUE(manager.isFileOpen((dir / "." / "A001.qvxc").string(), index));
    EXPECT_EQ(index, 0);
}

TEST_F(FileInstanceManagerTest, UnsupportedOrMissingSourcesChangeNothing) {
    std::string error;
    // A wrong extension, a missing file and a plain folder all give the same error text.
    for (const std::string& path : {clip("movie.mov"), (dir / "gone.qvxc").string(), dir.path().string()}) {
        EXPECT_EQ(manager.addFile(path, error), -1) << path;
        EXPECT_EQ(error, "Unsupported source type");
    }
    EXPECT_EQ(manager.getFileCount(), 0);
    EXPECT_TRUE(manager.getRecentFiles().empty());
}

TEST_F(FileInstanceManagerTest, FileSystemErrorsAreReportedNotRaised) {
    // A 300-character name exceeds the 255-byte limit of common file systems, so path queries fail
    // with a real error and not merely with "not found".
    const std::string tooLong = (dir / std::string(300, 'x')).string() + ".qvxc";
    std::string error;
    EXPECT_EQ(manager.addFile(tooLong, error), -1);
    EXPECT_FALSE(error.empty());
    // Starts at 7 to show that a failed lookup overwrites the index with -1.
    int32_t index = 7;
    EXPECT_FALSE(manager.isFileOpen(tooLong, index));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(manager.normalizePath(tooLong), tooLong);
    manager.addToRecentFiles(tooLong);
    manager.removeFromRecentFiles(tooLong);
    EXPECT_TRUE(manager.getRecentFiles().empty());
}

// Starting from c0 to c4 with c3 current, removing index 1 shifts the selection from 3 to 2.
// Removing index 3, now c4, lies behind it and changes nothing. Removing index 2 takes c3 itself
// and clears the selection. Out-of-range indices are ignored.
TEST_F(FileInstanceManagerTest, RemovingShiftsCurrentIndex) {
    addClips(5);
    ASSERT_TRUE(manager.setCurrentFile(3));
    manager.removeFile(1);
    EXPECT_EQ(manager.getFileCount(), 4);
    EXPECT_EQ(manager.getCurrentIndex(), 2);
    EXPECT_EQ(manager.getCurrentFile()->fileName, "c3.qvxc");
    manager.removeFile(3);
    EXPECT_EQ(manager.getCurrentIndex(), 2);
    manager.removeFile(2);
    EXPECT_EQ(manager.getCurrentIndex(), -1);
    EXPECT_EQ(manager.getCurrentFile(), nullptr);
    manager.removeFile(7);
    manager.removeFile(-1);
    EXPECT_EQ(manager.getFileCount(), 2);
    EXPECT_EQ(manager.getFileInstance(2), nullptr);
    EXPECT_EQ(manager.getFileInstance(-1), nullptr);
}

TEST_F(FileInstanceManagerTest, SetCurrentFileStampsOnlyOnChange) {
    addClips(2);
    EXPECT_FALSE(manager.setCurrentFile(-1));
    EXPECT_FALSE(manager.setCurrentFile(2));
    clock = 2000;
    EXPECT_TRUE(manager.setCurrentFile(1));
    EXPECT_EQ(manager.getFileInstance(1)->lastOpened, 2000u);
    clock = 3000;
    // Selecting the clip that is already current succeeds but keeps the time from the real change,
    // 2000.
    EXPECT_TRUE(manager.setCurrentFile(1));
    EXPECT_EQ(manager.getFileInstance(1)->lastOpened, 2000u);
}

TEST_F(FileInstanceManagerTest, UpdateCurrentFileStateStoresEverything) {
    addClips(2);
    UIParams params;
    params.nWB = 4300;
    params.viewScale = 2.0f;
    manager.updateCurrentFileState(5, {1, 9}, params, true);  // no current file: ignored
    EXPECT_FALSE(manager.getFileInstance(0)->rangeInitialized);

    ASSERT_TRUE(manager.setCurrentFile(1));
    manager.updateCurrentFileState(5, {1, 9}, params, true);
    const FileInstance* fi = manager.getFileInstance(1);
    EXPECT_EQ(fi->currentFrame, 5);
    EXPECT_EQ(fi->range, (MyPoint{1, 9}));
    // The caller passes no flags: storing a range and settings marks both as initialized, which
    // keeps a later decoder open from replacing the settings with header values.
    EXPECT_TRUE(fi->rangeInitialized);
    EXPECT_EQ(fi->uiParams, params);
    EXPECT_TRUE(fi->uiParamsInitialized);
    EXPECT_TRUE(fi->isPlaying);
}

TEST_F(FileInstanceManagerTest, RecentFilesKeepTenNewestFirst) {
    std::vector<std::string> paths;
    for (int i = 0; i < 11; ++i) {
        // Canonical form, so the strings can be compared directly with what the list stores.
        paths.push_back(fs::canonical(clip("r" + std::to_string(i) + ".qvxc")).string());
        manager.addToRecentFiles(paths.back());
    }
    auto recent = manager.getRecentFiles();
    ASSERT_EQ(recent.size(), 10u);
    EXPECT_EQ(recent.front(), paths[10]);
    // r0 was the oldest of eleven and fell off, leaving r1 at the end.
    EXPECT_EQ(recent.back(), paths[1]);

    // Adding a listed path moves it to the front; the list neither grows nor holds it twice.
    manager.addToRecentFiles(paths[5]);
    recent = manager.getRecentFiles();
    EXPECT_EQ(recent.size(), 10u);
    EXPECT_EQ(recent.front(), paths[5]);
    EXPECT_EQ(std::count(recent.begin(), recent.end(), paths[5]), 1);

    manager.removeFromRecentFiles((dir / "." / "r5.qvxc").string());
    EXPECT_EQ(manager.getRecentFiles().size(), 9u);
}

TEST_F(FileInstanceManagerTest, LegacyFoldersAreRegisteredOnce) {
    const std::string config = (dir / "config").string();
    // Set first so that the later "config/." can be recognised as the active folder and skipped.
    manager.setConfigDir(config);
    manager.addLegacyConfigDir("");
    manager.addLegacyConfigDir((dir / "legacy").string());
    manager.addLegacyConfigDir((dir / "x" / ".." / "legacy").string());
    manager.addLegacyConfigDir((dir / "legacy/").string() + "/");
    manager.addLegacyConfigDir(config + "/.");
    // New after normalising, so it is kept, but in the spelling given: ".." is collapsed for
    // comparison only.
    manager.addLegacyConfigDir((dir / "other" / ".." / "old").string());
    EXPECT_EQ(manager.getLegacyConfigDirs(),
              (std::vector<std::string>{(dir / "legacy").string(),
                                        (dir / "other" / ".." / "old").string()}));
    manager.setConfigDir("");  // nothing to save on destruction
}

}  // namespace
}  // namespace quorvex::core
