/*
 * Checks how FileInstanceManager stores its clip list as JSON in a config directory and restores
 * it. Most tests write a library by hand or let one manager save it, load it with a fresh manager,
 * and then compare the clip list, the library's bytes, the copies moved aside and the temporary
 * file. A manager also saves when it is destroyed, so inner scopes stand for a program run, and an
 * empty config directory set beforehand turns that last save off. The tests separate three
 * outcomes: a foreign file is left alone, a corrupt one is moved aside, and a bad entry costs only
 * itself.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <limits>

#include "core/file/file_instance_manager.h"
#include "core/settings/atomic_file_write.h"
#include "tests/support/fake_decoder.h"
#include "tests/support/temp_dir.h"

namespace quorvex::core {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quorvex::test::readFileBytes;
using quorvex::test::TempDir;

// The search resumes behind the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty, because an empty string is found at every
// position and the loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Gives each test its own directory, a clock that stands still and managers with a fake decoder.
// The managers' time source reads the fixture's clock through this, so no manager may outlive the
// fixture.
class ClipLibraryFileTest : public ::testing::Test {
protected:
    // Returns a manager that has not loaded anything; a test calls loadFromSettings itself, so it
    // can add clips or legacy folders first.
    std::unique_ptr<FileInstanceManager> makeManager() {
        auto manager = std::make_unique<FileInstanceManager>();
        manager->setTimeSource([this] { return clock; });
        manager->setDecoderCreator(
            [](const std::string&) { return std::make_shared<quorvex::test::FakeDecoder>(); });
        manager->setConfigDir(configDir.string());
        return manager;
    }

    // Creates the clip and returns its canonical path, so comparisons with stored paths hold even
    // when the temporary directory is reached through a link. The path can only be resolved while
    // the file exists, so tests that need a missing clip create it first and then remove it.
    std::string clip(const std::string& name) {
        return fs::canonical(dir.writeFile("clips/" + name, "clip")).string();
    }

    fs::path libraryPath() const { return configDir / "file_instances_v2.json"; }

    // Puts text on disk behind the manager's back, replacing any library that is there.
    void writeLibrary(const std::string& text) {
        fs::create_directories(configDir);
        dir.writeFile("config/file_instances_v2.json", text);
    }

    std::vector<fs::path> backups() const {
        std::vector<fs::path> found;
        // Iterating a missing directory would throw, and a test may ask before anything has been
        // saved.
        if (!fs::exists(configDir)) return found;
        for (const auto& entry : fs::directory_iterator(configDir)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("file_instances.corrupt.", 0) == 0) found.push_back(entry.path());
        }
        // Directory order is unspecified, so the result is sorted.
        std::sort(found.begin(), found.end());
        return found;
    }

    TempDir dir;
    // Initialised from dir, so it has to stay declared after it.
    fs::path configDir = dir / "config";
    std::time_t clock = 1700000000;
};

// Compares the whole file byte by byte, so key order, indentation and number format are part of
// the contract. A new or renamed field has to be added to the expected text.
TEST_F(ClipLibraryFileTest, SavesTheDocumentedLayout) {
    const std::string path = clip("A001.qvxc");
    {
        auto manager = makeManager();
        std::string error;
        ASSERT_EQ(manager->addFile(path, error), 0);
        // A fixed id makes the expected text predictable.
        manager->getFileInstance(0)->clipId = "11111111-2222-3333-4444-555555555555";
        ASSERT_TRUE(manager->setCurrentFile(0));
        ASSERT_TRUE(manager->saveToSettingsChecked());
        // Keeps the destructor from saving again, so the bytes compared below are those of the
        // explicit save.
        manager->setConfigDir("");
    }
    const std::string expected = R"({
    "currentClipId": "11111111-2222-3333-4444-555555555555",
    "currentFileIndex": 0,
    "fileInstances": [
        {
            "clipId": "11111111-2222-3333-4444-555555555555",
            "currentFrame": 0,
            "fileName": "A001.qvxc",
            "filePath": "@PATH@",
            "frameCount": 0,
            "importedAt": 1700000000,
            "isPlaying": false,
            "lastOpened": 1700000000,
            "range": {
                "end": -1,
                "start": 0
            },
            "rangeInitialized": false,
            "recordedFps": 0.0,
            "sourceImportIndex": 0,
            "sourceType": "qvxc",
            "uiParams": {
                "anamorphicDirection": 0,
                "anamorphicSqueezeFactor": 1.0,
                "emsubFPS": 0,
                "fContrast": 0.0,
                "fExposureCompensation": 0.0,
                "fFPS": 0.0,
                "fSaturation": 0.0,
                "fTint": 0.0,
                "fitRule": 0,
                "nLightness": 0,
                "nWB": 6500,
                "outputHeight": 0,
                "outputWidth": 0,
                "playbackMode": 0,
                "playbackOrder": 0,
                "playbackSpeedFactor": 1.0,
                "previewAdjustVersion": 2,
                "viewOffsetX": 0.0,
                "viewOffsetY": 0.0,
                "viewScale": 1.0
            },
            "uiParamsInitialized": false,
            "wbTintInitializedFromHeader": false
        }
    ],
    "format": "quorvex.file-instances",
    "recentFiles": [
        "@PATH@"
    ],
    "schemaRevision": 0,
    "schemaVersion": 2
})";
    EXPECT_EQ(readFileBytes(libraryPath()), replaceAll(expected, "@PATH@", path));
    EXPECT_FALSE(fs::exists(AtomicWriteTempPath(libraryPath())));
}

// With an empty list the index is saved as -1 and the id key is absent, not empty. Nothing in the
// test creates the config directory, so the manager has to.
TEST_F(ClipLibraryFileTest, NoCurrentClipLeavesTheIdOut) {
    auto manager = makeManager();
    ASSERT_TRUE(manager->saveToSettingsChecked());
    const json saved = json::parse(readFileBytes(libraryPath()));
    EXPECT_FALSE(saved.contains("currentClipId"));
    EXPECT_EQ(saved["currentFileIndex"], -1);
}

TEST_F(ClipLibraryFileTest, StateSurvivesARestart) {
    const std::string a = clip("a.qvxc");
    const std::string b = clip("b.qvxc");
    std::vector<FileInstance> before;
    {
        auto manager = makeManager();
        std::string error;
        manager->addFile(a, error);
        manager->addFile(b, error);
        // A second instance of the same path: the list grows to three clips, while the recent
        // files below name this path only once.
        manager->addFileInstance(a, error);
        ASSERT_TRUE(manager->setCurrentFile(1));
        UIParams params;
        params.fExposureCompensation = 1.25f;
        params.nWB = 3200;
        params.playbackOrder = 1;
        manager->updateCurrentFileState(4, {2, 8}, params, true);
        ASSERT_NE(manager->getDecoder(1), nullptr);  // learns 10 frames at 24 fps
        // Copied by value because the manager is destroyed with the scope, and only after
        // getDecoder, which fills in the frame count and rate that must survive as well.
        for (int i = 0; i < 3; ++i) before.push_back(*manager->getFileInstance(i));
    }  // saved on destruction
    auto manager = makeManager();
    manager->loadFromSettings();
    ASSERT_EQ(manager->getFileCount(), 3);
    // Compares whole instances, so a field covered by operator== that is not saved or not loaded
    // shows up here.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(*manager->getFileInstance(i), before[i]) << i;
    EXPECT_EQ(manager->getCurrentIndex(), 1);
    EXPECT_EQ(manager->getRecentFiles(), (std::vector<std::string>{a, b}));
    EXPECT_FALSE(manager->isLibraryReadOnly());
}

// Builds the manager directly because makeManager would set a config directory. Without one a save
// reports false and a load leaves the list empty.
TEST_F(ClipLibraryFileTest, NoConfigDirectoryTurnsPersistenceOff) {
    FileInstanceManager manager;
    EXPECT_FALSE(manager.saveToSettingsChecked());
    manager.loadFromSettings();
    EXPECT_EQ(manager.getFileCount(), 0);
}

// Each parameter is the text of a library file, with @PATH@ standing for a clip that exists.
class ForeignLibraryTest : public ClipLibraryFileTest, public ::testing::WithParamInterface<const char*> {};

// A file this build does not understand is left exactly as it is, even by later saves.
TEST_P(ForeignLibraryTest, IsIgnoredAndNeverOverwritten) {
    // The path leads to a real clip, so the entry cannot have been skipped merely because its file
    // is missing.
    const std::string text = replaceAll(GetParam(), "@PATH@", clip("a.qvxc"));
    writeLibrary(text);
    {
        auto manager = makeManager();
        std::string error;
        // Added before the load: finding exactly this clip afterwards shows that a refused library
        // neither replaces nor extends the list in memory.
        manager->addFile(clip("b.qvxc"), error);
        manager->loadFromSettings();
        EXPECT_EQ(manager->getFileCount(), 1);
        EXPECT_EQ(manager->getFileInstance(0)->fileName, "b.qvxc");
        EXPECT_TRUE(manager->isLibraryReadOnly());
        EXPECT_FALSE(manager->saveToSettingsChecked());
    }
    // Checked after the scope, so it covers the refused explicit save and the one on destruction.
    EXPECT_EQ(readFileBytes(libraryPath()), text);
    EXPECT_TRUE(backups().empty());
    EXPECT_FALSE(fs::exists(AtomicWriteTempPath(libraryPath())));
}

// The cases are a schema version above the 2 that this code writes, a version below the 1 of the
// legacy file, and another format name. The first and third carry an entry that would otherwise
// load.
INSTANTIATE_TEST_SUITE_P(
    Files, ForeignLibraryTest,
    ::testing::Values(R"({"schemaVersion": 3, "fileInstances": [{"filePath": "@PATH@"}]})",
                      R"({"schemaVersion": 0})",
                      R"({"format": "other.app", "fileInstances": [{"filePath": "@PATH@"}]})"));

// The text stops in the middle of an entry. Unlike a foreign file, one that cannot be parsed is
// moved aside and the library stays writable.
TEST_F(ClipLibraryFileTest, CorruptLibrarySurvivesALoadSaveCycle) {
    const std::string corrupt = "{\"fileInstances\": [ {\"filePath\": ";
    writeLibrary(corrupt);
    {
        auto manager = makeManager();
        manager->loadFromSettings();
        EXPECT_FALSE(manager->isLibraryReadOnly());
        // The file is moved and not just copied, which frees the name for the next save.
        EXPECT_FALSE(fs::exists(libraryPath()));
        std::string error;
        manager->addFile(clip("a.qvxc"), error);
        EXPECT_TRUE(manager->saveToSettingsChecked());
    }
    const auto copies = backups();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(readFileBytes(copies[0]), corrupt);
    const std::string name = copies[0].filename().string();
    // The prefix "file_instances.corrupt." has 23 characters and ".json" has 5, so more than 28
    // means that something stands between them to tell copies apart.
    EXPECT_GT(name.size(), 28u);
    EXPECT_EQ(name.substr(name.size() - 5), ".json");
    EXPECT_EQ(json::parse(readFileBytes(libraryPath()))["fileInstances"].size(), 1u);
}

// Both loads see the same clock value, yet the second copy must not take the name of the first.
// After that the limit of five copies is checked.
TEST_F(ClipLibraryFileTest, EverySecondFailureIsMovedAsideTooAndFiveCopiesAreKept) {
    writeLibrary("not json");
    makeManager()->loadFromSettings();
    // This is valid JSON, but a root that is not an object counts as corrupt too.
    writeLibrary("[\"root is not an object\"]");
    makeManager()->loadFromSettings();
    auto copies = backups();
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_NE(readFileBytes(copies[0]), readFileBytes(copies[1]));

    // Five older copies, the oldest made first.
    for (const auto& copy : copies) fs::remove(copy);
    const auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < 5; ++i) {
        const auto copy = dir.writeFile("config/file_instances.corrupt.2020010" + std::to_string(i + 1) +
                                            "_000000.json",
                                        "old " + std::to_string(i));
        // The ages run from 10 days for i = 0 down to 6 days for i = 4. Names and file times give
        // the same order, so the result does not depend on which of them decides what is oldest.
        fs::last_write_time(copy, now - std::chrono::hours(24 * (10 - i)));
    }
    // Well-formed, but recentFiles has the wrong type. Its copy would be the sixth, so the one
    // from 20200101 has to go and the one from 20200102 stays.
    const std::string newest = "{\"recentFiles\": 7}";
    writeLibrary(newest);
    makeManager()->loadFromSettings();
    copies = backups();
    ASSERT_EQ(copies.size(), 5u);
    EXPECT_FALSE(fs::exists(configDir / "file_instances.corrupt.20200101_000000.json"));
    EXPECT_TRUE(fs::exists(configDir / "file_instances.corrupt.20200102_000000.json"));
    bool foundNewest = false;
    // The newest copy is found by its content, since the test does not know the name it was given.
    for (const auto& copy : copies) foundNewest |= readFileBytes(copy) == newest;
    EXPECT_TRUE(foundNewest);
}

// Shows that a save which stops halfway loses only the new changes: after the restart clip a is
// there and b is not.
TEST_F(ClipLibraryFileTest, InterruptedSaveLeavesTheOldLibraryIntact) {
    const std::string a = clip("a.qvxc");
    {
        auto manager = makeManager();
        std::string error;
        manager->addFile(a, error);
        ASSERT_TRUE(manager->saveToSettingsChecked());
        const std::string before = readFileBytes(libraryPath());

        manager->addFile(clip("b.qvxc"), error);
        // The hook ends the write when the temporary file exists but has not yet replaced the
        // library, as the two checks below confirm.
        SetAtomicWriteInterruptForTesting([](const fs::path&) { return true; });
        EXPECT_FALSE(manager->saveToSettingsChecked());
        // The hook is not tied to one manager, so it must be cleared or the later save in this
        // test would be interrupted too.
        SetAtomicWriteInterruptForTesting({});
        EXPECT_EQ(readFileBytes(libraryPath()), before);
        EXPECT_TRUE(fs::exists(AtomicWriteTempPath(libraryPath())));
        manager->setConfigDir("");  // the "crash": nothing else is written
    }
    auto restarted = makeManager();
    restarted->loadFromSettings();
    ASSERT_EQ(restarted->getFileCount(), 1);
    EXPECT_EQ(restarted->getFileInstance(0)->filePath, a);
    EXPECT_TRUE(backups().empty());
    // The temporary file left by the interrupted save must not block this one, and it is gone
    // afterwards.
    EXPECT_TRUE(restarted->saveToSettingsChecked());
    EXPECT_FALSE(fs::exists(AtomicWriteTempPath(libraryPath())));
}

// Provokes two failures: first the temporary file cannot be opened, then the config directory
// cannot be created. Both must be reported as false.
TEST_F(ClipLibraryFileTest, FailedWritesReportFalseAndKeepTheOldFile) {
    auto manager = makeManager();
    ASSERT_TRUE(manager->saveToSettingsChecked());
    const std::string before = readFileBytes(libraryPath());
    // A directory under the temporary name makes opening a file there fail.
    fs::create_directories(AtomicWriteTempPath(libraryPath()));  // temporary name is taken
    std::string error;
    manager->addFile(clip("a.qvxc"), error);
    EXPECT_FALSE(manager->saveToSettingsChecked());
    EXPECT_EQ(readFileBytes(libraryPath()), before);
    // Removed so that only the next obstacle is left.
    fs::remove(AtomicWriteTempPath(libraryPath()));

    dir.writeFile("blocker", "x");
    // The parent of this directory is a regular file, so the directory cannot be created.
    manager->setConfigDir((dir / "blocker" / "config").string());
    EXPECT_FALSE(manager->saveToSettingsChecked());
    manager->setConfigDir("");
}

// A library without format and schemaVersion is accepted as a current one. Recent files that are
// empty, missing or unreachable are dropped without treating the library as corrupt.
TEST_F(ClipLibraryFileTest, DefaultsFormatAndVersionAndRestoresRecentFiles) {
    const std::string a = clip("a.qvxc");
    const std::string gone = clip("gone.qvxc");
    fs::remove(gone);
    json root;
    // A name this long makes the file system report an error instead of a plain "not found", and
    // that must not abort the load.
    const std::string unreachable = (dir / std::string(300, 'x')).string();  // name too long
    root["recentFiles"] = {"", gone, unreachable, a};
    root["fileInstances"] = json::array({json{{"filePath", a}, {"sourceType", "qvxc"}}});
    writeLibrary(root.dump());
    auto manager = makeManager();
    manager->loadFromSettings();
    EXPECT_EQ(manager->getRecentFiles(), std::vector<std::string>{a});
    EXPECT_EQ(manager->getFileCount(), 1);
    EXPECT_TRUE(backups().empty());
}

// Nine entries go in and four come out. A bad entry is skipped alone, and the kept ones are
// numbered without gaps, as the remarks beside them show.
TEST_F(ClipLibraryFileTest, RestoreRulesSkipFillInAndCount) {
    const std::string a = clip("a.qvxc");
    const std::string b = clip("b.qvxc");
    const std::string gone = clip("gone.qvxc");
    fs::remove(gone);
    const std::string mov = clip("movie.mov");
    json entries = json::array({
        json{{"filePath", a}, {"lastOpened", 1234}},                          // 0: index 0
        json{{"filePath", a}, {"clipId", "keep-me"}},                          // 1: index 1
        json{{"filePath", ""}},                                                // dropped silently
        json{{"filePath", 3}},                                                 // invalid entry
        json{{"filePath", gone}, {"sourceType", "qvxc"}, {"currentFrame", 9},  // 2: kept, missing
             {"uiParams", {{"fExposureCompensation", 0.7}}}},
        json{{"filePath", b}, {"sourceType", "QVXC"}},                         // unknown type
        json{{"filePath", b}, {"sourceType", "dng"}},                          // mismatch
        json{{"filePath", mov}},                                               // unsupported
        json{{"filePath", b}, {"sourceImportIndex", 5}, {"importedAt", 77}},  // 3: kept as stored
    });
    writeLibrary(json{{"fileInstances", entries}}.dump());
    auto manager = makeManager();
    manager->loadFromSettings();
    ASSERT_EQ(manager->getFileCount(), 4);
    const FileInstance* first = manager->getFileInstance(0);
    // Entry 0 stored no type, so it was filled in on load.
    EXPECT_EQ(first->sourceType, "qvxc");
    EXPECT_EQ(first->sourceImportIndex, 0);
    // An entry without importedAt takes lastOpened, here 1234. The second entry has neither and
    // takes the file's modification time; the missing file has no such time and gets the manager's
    // clock.
    EXPECT_EQ(first->importedAt, 1234u);
    // A missing id is generated; 36 is the length of a UUID in text form, 32 hex digits and 4
    // hyphens.
    EXPECT_EQ(first->clipId.size(), 36u);
    const FileInstance* second = manager->getFileInstance(1);
    // The same path for the second time, so the count goes on from 0 to 1.
    EXPECT_EQ(second->sourceImportIndex, 1);
    EXPECT_EQ(second->clipId, "keep-me");
    const auto mtime = fs::last_write_time(a);
    // The file clock's epoch depends on the implementation, so the time is converted to the system
    // clock before seconds are counted.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::file_clock::to_sys(mtime).time_since_epoch());
    EXPECT_EQ(second->importedAt, static_cast<uint64_t>(seconds.count()));
    // A clip whose file is away keeps its place and its settings until the file returns.
    const FileInstance* away = manager->getFileInstance(2);
    EXPECT_EQ(away->filePath, gone);
    EXPECT_EQ(away->currentFrame, 9);
    EXPECT_FLOAT_EQ(away->uiParams.fExposureCompensation, 0.7f);
    EXPECT_EQ(away->importedAt, static_cast<uint64_t>(clock));
    const FileInstance* third = manager->getFileInstance(3);
    // A stored index is kept even though this is the only instance of b that was loaded; only
    // missing ones are counted.
    EXPECT_EQ(third->sourceImportIndex, 5);
    EXPECT_EQ(third->importedAt, 77u);
    // The library names no current clip, and none is chosen in its place.
    EXPECT_EQ(manager->getCurrentIndex(), -1);
}

// The entry of a clip whose file is away survives a load and a save, and works again once the
// file is back.
TEST_F(ClipLibraryFileTest, ClipWhoseFileIsAwayIsKeptThroughLoadAndSave) {
    const std::string away = clip("away.qvxc");
    {
        auto manager = makeManager();
        std::string error;
        ASSERT_EQ(manager->addFileInstance(away, error), 0) << error;
        UIParams params;
        params.fExposureCompensation = 0.7f;
        manager->setCurrentFile(0);
        manager->updateCurrentFileState(9, MyPoint{2, 20}, params, false);
        ASSERT_TRUE(manager->saveToSettingsChecked());
    }
    // Kept so that the same file can be put back later under the same path.
    const std::string bytes = readFileBytes(away);
    fs::remove(away);
    {
        auto manager = makeManager();
        manager->loadFromSettings();
        ASSERT_EQ(manager->getFileCount(), 1);
        EXPECT_EQ(manager->getCurrentIndex(), 0);
        // This save runs while the clip is missing. Dropping the entry here would lose its frame,
        // range and exposure for good.
        ASSERT_TRUE(manager->saveToSettingsChecked());
    }
    const json saved = json::parse(readFileBytes(libraryPath()));
    ASSERT_EQ(saved["fileInstances"].size(), 1u);
    EXPECT_EQ(saved["fileInstances"][0]["filePath"], away);
    EXPECT_EQ(saved["fileInstances"][0]["currentFrame"], 9);
    EXPECT_FLOAT_EQ(saved["fileInstances"][0]["uiParams"]["fExposureCompensation"].get<float>(), 0.7f);

    dir.writeFile("clips/away.qvxc", bytes);
    auto manager = makeManager();
    manager->loadFromSettings();
    ASSERT_EQ(manager->getFileCount(), 1);
    EXPECT_EQ(manager->getFileInstance(0)->range, (MyPoint{2, 20}));
    // Once the file is back, the restored entry can be opened again.
    EXPECT_NE(manager->getDecoder(0), nullptr);
}

// Loads the same three entries with different hints about the current clip. The managers live
// until the end of the test, so none of them saves over a library written for a later step.
TEST_F(ClipLibraryFileTest, CurrentClipIsFoundByIdElseBySavedPath) {
    const std::string a = clip("a.qvxc");
    const std::string b = clip("b.qvxc");
    const std::string gone = clip("gone.qvxc");
    fs::remove(gone);
    const json entries = json::array({json{{"filePath", a}, {"clipId", "id-a"}},
                                      json{{"filePath", gone}, {"clipId", "id-gone"}, {"sourceType", "qvxc"}},
                                      json{{"filePath", b}, {"clipId", "id-b"}}});

    // The id matches no entry. The result is no current clip, although index 0 would have been
    // valid: a saved id rules out the fallback.
    writeLibrary(json{{"fileInstances", entries}, {"currentFileIndex", 0}, {"currentClipId", "id-dropped"}}.dump());
    auto byDroppedId = makeManager();
    byDroppedId->loadFromSettings();
    EXPECT_EQ(byDroppedId->getCurrentIndex(), -1);

    // A clip whose file is away stays current.
    writeLibrary(json{{"fileInstances", entries}, {"currentFileIndex", 0}, {"currentClipId", "id-gone"}}.dump());
    auto byMissingId = makeManager();
    byMissingId->loadFromSettings();
    EXPECT_EQ(byMissingId->getCurrentIndex(), 1);

    // Id and index disagree, and the id wins: index 0 would be a, but b at index 2 becomes
    // current.
    writeLibrary(json{{"fileInstances", entries}, {"currentFileIndex", 0}, {"currentClipId", "id-b"}}.dump());
    auto byId = makeManager();
    byId->loadFromSettings();
    EXPECT_EQ(byId->getCurrentIndex(), 2);

    // Without an id, the saved index picks the entry whose clip becomes current.
    writeLibrary(json{{"fileInstances", entries}, {"currentFileIndex", 2}}.dump());
    auto byPath = makeManager();
    byPath->loadFromSettings();
    EXPECT_EQ(byPath->getCurrentIndex(), 2);
    EXPECT_EQ(byPath->getCurrentFile()->filePath, b);
}

// Covers the older file name with schema version 1. The load only copies it to the new name, the
// next save rewrites that copy as version 2, and the legacy file itself keeps its bytes.
TEST_F(ClipLibraryFileTest, LegacyFileIsCopiedAndLoadedThenReplacedByTheNextSave) {
    const std::string a = clip("a.qvxc");
    const std::string legacyText =
        json{{"schemaVersion", 1}, {"fileInstances", json::array({json{{"filePath", a}}})}}.dump();
    const auto legacy = dir.writeFile("config/file_instances.json", legacyText);
    {
        auto manager = makeManager();
        manager->loadFromSettings();
        EXPECT_EQ(manager->getFileCount(), 1);
        // Checked before any save: the copy is byte for byte the legacy text, not a converted one.
        EXPECT_EQ(readFileBytes(libraryPath()), legacyText);
        ASSERT_TRUE(manager->saveToSettingsChecked());
    }
    EXPECT_EQ(json::parse(readFileBytes(libraryPath()))["schemaVersion"], 2);
    EXPECT_EQ(readFileBytes(legacy), legacyText);
}

TEST_F(ClipLibraryFileTest, LegacyFolderIsSearchedAfterTheConfigDirectory) {
    const std::string a = clip("a.qvxc");
    const std::string text = json{{"fileInstances", json::array({json{{"filePath", a}}})}}.dump();
    const auto legacy = dir.writeFile("old/file_instances_v2.json", text);
    auto manager = makeManager();
    // An empty folder name must do no harm to the search.
    manager->addLegacyConfigDir("");
    manager->addLegacyConfigDir((dir / "old").string());
    manager->loadFromSettings();
    EXPECT_EQ(manager->getFileCount(), 1);
    EXPECT_EQ(readFileBytes(libraryPath()), text);

    // A corrupt legacy file is never moved; only the copy in the config directory is.
    fs::remove(libraryPath());
    // With the library removed, the next manager has to turn to the legacy folder again, this time
    // finding a file that cannot be parsed.
    dir.writeFile("old/file_instances_v2.json", "{broken");
    auto second = makeManager();
    second->addLegacyConfigDir((dir / "old").string());
    second->loadFromSettings();
    EXPECT_EQ(readFileBytes(legacy), "{broken");
    // The broken text was first copied into the config directory, and that copy is what was moved
    // aside.
    EXPECT_EQ(backups().size(), 1u);
}

// JSON has no NaN or infinity, so such values cannot be stored as numbers. They must come back as
// 0 while the rest of the entry survives, which the white balance of 4000 shows. The first manager
// saves on destruction.
TEST_F(ClipLibraryFileTest, NonFiniteParametersDoNotCostTheEntry) {
    const std::string a = clip("a.qvxc");
    {
        auto manager = makeManager();
        std::string error;
        manager->addFile(a, error);
        manager->getFileInstance(0)->uiParams.fExposureCompensation =
            std::numeric_limits<float>::quiet_NaN();
        manager->getFileInstance(0)->uiParams.fTint = std::numeric_limits<float>::infinity();
        manager->getFileInstance(0)->uiParams.nWB = 4000;
    }
    auto manager = makeManager();
    manager->loadFromSettings();
    ASSERT_EQ(manager->getFileCount(), 1);
    EXPECT_EQ(manager->getFileInstance(0)->uiParams.fExposureCompensation, 0.0f);
    EXPECT_EQ(manager->getFileInstance(0)->uiParams.fTint, 0.0f);
    EXPECT_EQ(manager->getFileInstance(0)->uiParams.nWB, 4000);
}

TEST_F(ClipLibraryFileTest, PathThatIsNotUtf8DoesNotFailTheSave) {
    const std::string good = clip("good.qvxc");
    // The bytes 0xff and 0xfe never occur in valid UTF-8, and the JSON library by default throws
    // when it writes such a string.
    const std::string bad = clip("bad\xff\xfe.qvxc");
    {
        auto manager = makeManager();
        std::string error;
        ASSERT_EQ(manager->addFile(good, error), 0);
        ASSERT_EQ(manager->addFile(bad, error), 1) << error;
        EXPECT_TRUE(manager->saveToSettingsChecked());
    }
    auto manager = makeManager();
    manager->loadFromSettings();
    // At least one, because the test leaves open what becomes of the undecodable path. The good
    // clip before it has to be loaded either way.
    ASSERT_GE(manager->getFileCount(), 1);
    EXPECT_EQ(manager->getFileInstance(0)->filePath, good);
}

// A number among the recent files is a type error at the top level, so the whole file is moved
// aside, whereas a bad entry in fileInstances is only skipped. Saving must still work afterwards.
TEST_F(ClipLibraryFileTest, TopLevelTypeErrorsMoveTheFileAside) {
    const std::string text = R"({"recentFiles": [3], "fileInstances": []})";
    writeLibrary(text);
    auto manager = makeManager();
    manager->loadFromSettings();
    ASSERT_EQ(backups().size(), 1u);
    EXPECT_EQ(readFileBytes(backups()[0]), text);
    EXPECT_TRUE(manager->saveToSettingsChecked());
}

}  // namespace
}  // namespace quorvex::core
