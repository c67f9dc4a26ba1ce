/*
 * Drives PresetStore against real files in a temporary folder and checks the returned result, the
 * list in memory and the bytes of presets.json. The usual path is to build a store on a folder,
 * call load(), change the list with upsert, erase or replaceAll, then read the file raw or through
 * a second store. load() has to come first when a file exists, because a store refuses to write
 * over one it has not loaded. The failure tests also check that a failed write leaves the list in
 * memory as it was.
 */
#include "core/settings/preset_store.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/settings/atomic_file_write.h"
#include "tests/support/temp_dir.h"

namespace quorvex::core {
namespace {

namespace fs = std::filesystem;
using quorvex::test::readFileBytes;
using quorvex::test::TempDir;

// createdAtMs is fixed at 1000 and the name follows from the id, so two records differ just in
// what the arguments say. The tests also pass modification times below 1000, and the store takes
// them.
PresetRecord makeRecord(const std::string& id, uint64_t modifiedAtMs, int32_t wb = 6500) {
    PresetRecord r;
    r.id = id;
    r.name = "Preset " + id;
    r.createdAtMs = 1000;
    r.modifiedAtMs = modifiedAtMs;
    r.settings.wb = wb;
    return r;
}

// Keeps the order of the list, so one comparison of the result checks membership, count and order
// together.
std::vector<std::string> ids(const std::vector<PresetRecord>& list) {
    std::vector<std::string> out;
    for (const auto& r : list) out.push_back(r.id);
    return out;
}

// Clears the crash simulation even when an assertion fails.
struct InterruptGuard {
    // An empty function removes the hook. The hook is set through a free function, not on a store,
    // so without this it would stay on after the test and interrupt the writes of later tests in
    // the same process.
    ~InterruptGuard() { SetAtomicWriteInterruptForTesting({}); }
};

TEST(PresetStoreTest, WritesTheDocumentedLayout) {
    TempDir dir;
    PresetStore store(dir.path().string());
    ASSERT_TRUE(store.load().ok);
    PresetRecord r = makeRecord("b1", 2000, 5600);
    r.name = "Día";
    // 0.1f has no exact binary form. Widened to double it prints as 0.10000000149011612, which is
    // the number the expected text holds.
    r.settings.tint = 0.1f;
    r.settings.anamorphicSqueezeFactor = 1.5f;
    ASSERT_TRUE(store.upsert(r).ok);

    // The comparison is byte for byte: keys in alphabetical order, four spaces of indentation, the
    // accented letter unescaped and no newline at the end. A change of serializer settings fails
    // here even if the data still loads.
    const std::string expected = R"({
    "presets": [
        {
            "createdAtMs": 1000,
            "id": "b1",
            "modifiedAtMs": 2000,
            "name": "Día",
            "settings": {
                "anamorphicDirection": 0,
                "anamorphicSqueezeFactor": 1.5,
                "contrast": 0.0,
                "exposureCompensation": 0.0,
                "fitRule": 0,
                "lightness": 0,
                "outputHeight": 0,
                "outputWidth": 0,
                "saturation": 0.0,
                "tint": 0.10000000149011612,
                "wb": 5600
            }
        }
    ],
    "schemaVersion": 1
})";
    EXPECT_EQ(readFileBytes(dir / "presets.json"), expected);
    EXPECT_FALSE(fs::exists(dir / "presets.json.tmp"));

    // A second store has nothing in memory, so equality with r shows that the values survive the
    // trip through the file, including 0.1f written as a double.
    PresetStore reread(dir.path().string());
    ASSERT_TRUE(reread.load().ok);
    ASSERT_EQ(reread.records().size(), 1u);
    EXPECT_EQ(reread.records()[0], r);
}

// errorPrefix is the start of the expected message, since the text after "corrupt: " varies with
// the parse error. count is the list size after the load: for a refused file it is 1, the record
// that was there before.
struct LoadCase {
    const char* name;
    const char* content;  // null: no file
    bool ok;
    const char* errorPrefix;
    size_t count;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class PresetLoadTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(PresetLoadTest, LoadsOrRefusesKeepingThePreviousList) {
    const LoadCase& c = GetParam();
    TempDir dir;
    PresetStore store(dir.path().string());
    ASSERT_TRUE(store.load().ok);
    // Puts one record in memory, so a refused load that cleared the list would show up as a count
    // of 0.
    ASSERT_TRUE(store.upsert(makeRecord("previous", 1)).ok);
    // The upsert has just written this file. It must go, or the "Missing" case would load the
    // "previous" record from disk.
    fs::remove(dir / "presets.json");
    if (c.content != nullptr) dir.writeFile("presets.json", c.content);

    const PresetStoreResult result = store.load();
    EXPECT_EQ(result.ok, c.ok) << result.error;
    // rfind with position 0 can match just at the start, so a result of 0 means "begins with". An
    // empty prefix matches whatever the error is.
    EXPECT_EQ(result.error.rfind(c.errorPrefix, 0), 0u) << result.error;
    EXPECT_EQ(store.records().size(), c.count);
    if (!c.ok) {
        // A count of 1 could also come from one entry taken out of the refused file; the id rules
        // that out.
        EXPECT_EQ(ids(store.records()), std::vector<std::string>{"previous"});
    }
}

// "SecondLacksSettings" has a good first entry, yet the list still holds just "previous": a load
// takes the whole file or nothing. A missing file counts as an empty list, so the count drops from
// 1 to 0 with ok set. A value of the wrong type, such as a numeric id, is reported as corrupt in
// the same way as broken syntax, while a null setting is accepted.
INSTANTIATE_TEST_SUITE_P(
    Files, PresetLoadTest,
    ::testing::Values(
        LoadCase{"Missing", nullptr, true, "", 0}, LoadCase{"EmptyObject", "{}", true, "", 0},
        LoadCase{"NewerSchema", R"({"schemaVersion": 2})", false,
                 "preset file uses a newer schema version", 1},
        LoadCase{"Syntax", "{\"presets\": [", false, "preset file is corrupt: ", 1},
        LoadCase{"RootArray", "[]", false, "preset file root is not an object", 1},
        LoadCase{"ListNotArray", R"({"presets": {}})", false, "preset list is not an array", 1},
        LoadCase{"EntryNotObject", R"({"presets": [3]})", false, "preset entry is not an object", 1},
        LoadCase{"MissingId", R"({"presets": [{"settings": {}}]})", false,
                 "preset entry missing id", 1},
        LoadCase{"SecondLacksSettings",
                 R"({"presets": [{"id": "a", "settings": {}}, {"id": "b"}]})", false,
                 "preset entry missing settings", 1},
        LoadCase{"NumericId", R"({"presets": [{"id": 7, "settings": {}}]})", false,
                 "preset file is corrupt: ", 1},
        LoadCase{"StringWb", R"({"presets": [{"id": "a", "settings": {"wb": "x"}}]})", false,
                 "preset file is corrupt: ", 1},
        LoadCase{"TwoEntries",
                 R"({"schemaVersion": 1, "presets": [{"id": "a", "settings": {}},
                    {"id": "b", "settings": {"tint": null}}]})",
                 true, "", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A null member is treated like an absent one: contrast becomes 0.0 while lightness keeps its 5.
// The file also has no schemaVersion and no createdAtMs; it still loads, and the time reads as 0.
TEST(PresetStoreTest, MissingSettingsMembersTakeTheirDefaults) {
    TempDir dir;
    dir.writeFile("presets.json",
                  R"({"presets": [{"id": "a", "settings": {"lightness": 5, "contrast": null}}]})");
    PresetStore store(dir.path().string());
    ASSERT_TRUE(store.load().ok);
    const VadoSettings s = store.records().at(0).settings;
    EXPECT_EQ(s.wb, 6500);
    EXPECT_EQ(s.anamorphicSqueezeFactor, 1.0f);
    EXPECT_EQ(s.lightness, 5);
    EXPECT_EQ(s.contrast, 0.0f);
    EXPECT_EQ(s.exposureCompensation, 0.0f);
    EXPECT_EQ(store.records().at(0).createdAtMs, 0u);
}

// A file with a newer schema is neither overwritten nor moved aside. The refusal in load() stays
// with the store, so upsert, erase and even replaceAll with an empty list fail afterwards. The
// "extra" member would be lost in a rewrite, which the byte comparison would show.
TEST(PresetStoreTest, RefusedNewerFileSurvivesUpsertByteForByte) {
    TempDir dir;
    const std::string newer =
        R"({"schemaVersion": 2, "presets": [{"id": "x", "settings": {}, "extra": 1}]})";
    dir.writeFile("presets.json", newer);
    PresetStore store(dir.path().string());
    EXPECT_FALSE(store.load().ok);

    const PresetStoreResult upserted = store.upsert(makeRecord("new", 5));
    EXPECT_FALSE(upserted.ok);
    EXPECT_NE(upserted.error.find("refusing to overwrite"), std::string::npos);
    EXPECT_FALSE(store.erase("x").ok);
    EXPECT_FALSE(store.replaceAll({}).ok);
    EXPECT_EQ(readFileBytes(dir / "presets.json"), newer);
    EXPECT_TRUE(store.records().empty());
    EXPECT_TRUE(store.movedAsidePath().empty());
}

TEST(PresetStoreTest, CorruptFileIsMovedAsideBeforeTheNextWrite) {
    TempDir dir;
    const std::string corrupt = R"({"presets": [{"id": "a", "settings": {}}, {"id": "b"}]})";
    dir.writeFile("presets.json", corrupt);
    PresetStore store(dir.path().string());
    EXPECT_FALSE(store.load().ok);
    // The move has already happened inside load(), before any write. It frees the name
    // presets.json, so the upsert below can start a new file.
    const fs::path aside = store.movedAsidePath();
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(aside.parent_path(), dir.path());
    EXPECT_EQ(aside.filename().string().rfind("presets.corrupt.", 0), 0u);
    EXPECT_EQ(readFileBytes(aside), corrupt);

    ASSERT_TRUE(store.upsert(makeRecord("new", 5)).ok);
    // The later write must not touch the copy, which still holds the readable entry "a".
    EXPECT_EQ(readFileBytes(aside), corrupt);
    PresetStore reread(dir.path().string());
    ASSERT_TRUE(reread.load().ok);
    EXPECT_EQ(ids(reread.records()), std::vector<std::string>{"new"});
}

TEST(PresetStoreTest, ExistingFileIsNotOverwrittenBeforeItWasLoaded) {
    TempDir dir;
    dir.writeFile("presets.json", R"({"presets": [{"id": "a", "settings": {}}]})");
    PresetStore store(dir.path().string());
    // The store knows nothing of "a" yet, so writing its own list now would drop that record from
    // disk.
    EXPECT_FALSE(store.upsert(makeRecord("b", 1)).ok);
    ASSERT_TRUE(store.load().ok);
    ASSERT_TRUE(store.upsert(makeRecord("b", 1)).ok);
    EXPECT_EQ(store.records().size(), 2u);
}

// An upsert of a known id replaces the record in its place, and a new id goes to the end, so the
// file order is c, a, b, d. records() sorts by modifiedAtMs, newest first: c at 50, a and b tied
// at 30, d at 1.
TEST(PresetStoreTest, UpsertKeepsPositionsAndRecordsSortByModification) {
    TempDir dir;
    PresetStore store(dir.path().string());
    ASSERT_TRUE(store.load().ok);
    ASSERT_TRUE(store.replaceAll({makeRecord("c", 10), makeRecord("a", 30), makeRecord("b", 30)}).ok);
    ASSERT_TRUE(store.upsert(makeRecord("c", 50, 3200)).ok);
    ASSERT_TRUE(store.upsert(makeRecord("d", 1)).ok);
    EXPECT_EQ(ids(store.records()), (std::vector<std::string>{"c", "a", "b", "d"}));
    EXPECT_EQ(store.records()[0].settings.wb, 3200);

    PresetStore reread(dir.path().string());
    ASSERT_TRUE(reread.load().ok);
    ASSERT_TRUE(reread.replaceAll(reread.records()).ok);  // file order now the sorted order
    // Replaces the store with a fresh one, so the order checked next comes from the file alone.
    store = PresetStore(dir.path().string());
    ASSERT_TRUE(store.load().ok);
    EXPECT_EQ(ids(store.records()), (std::vector<std::string>{"c", "a", "b", "d"}));

    EXPECT_FALSE(store.upsert(makeRecord("", 1)).ok);
    EXPECT_EQ(store.upsert(makeRecord("", 1)).error, "preset id is empty");
}

TEST(PresetStoreTest, FileOrderIsInsertionOrder) {
    TempDir dir;
    PresetStore store(dir.path().string());
    ASSERT_TRUE(store.load().ok);
    ASSERT_TRUE(store.upsert(makeRecord("z", 5)).ok);
    ASSERT_TRUE(store.upsert(makeRecord("y", 9)).ok);
    // The time of 1 puts z behind y in records(), but its place in the file stays first. The
    // quoted search text matches the id and not the name, which reads "Preset z".
    ASSERT_TRUE(store.upsert(makeRecord("z", 1)).ok);
    const std::string text = readFileBytes(dir / "presets.json");
    EXPECT_LT(text.find("\"z\""), text.find("\"y\""));
}

TEST(PresetStoreTest, EraseOfUnknownIdRewritesUnchanged) {
    TempDir dir;
    PresetStore store(dir.path().string());
    ASSERT_TRUE(store.load().ok);
    ASSERT_TRUE(store.upsert(makeRecord("a", 1)).ok);
    const std::string before = readFileBytes(dir / "presets.json");
    // Erasing an unknown id counts as success. The file stays identical because its content
    // depends on the records alone, not on the time of writing.
    EXPECT_TRUE(store.erase("nothing").ok);
    EXPECT_EQ(readFileBytes(dir / "presets.json"), before);
    EXPECT_TRUE(store.erase("a").ok);
    EXPECT_TRUE(store.records().empty());
}

TEST(PresetStoreTest, InterruptedWriteLeavesTheOldFileAndList) {
    TempDir dir;
    PresetStore store(dir.path().string());
    ASSERT_TRUE(store.load().ok);
    ASSERT_TRUE(store.upsert(makeRecord("a", 1)).ok);
    const std::string before = readFileBytes(dir / "presets.json");

    InterruptGuard guard;
    // Returning true makes the write stop as a crash would, before the new content takes the place
    // of the old file.
    SetAtomicWriteInterruptForTesting([](const fs::path&) { return true; });
    EXPECT_FALSE(store.upsert(makeRecord("b", 2)).ok);
    SetAtomicWriteInterruptForTesting({});

    EXPECT_EQ(readFileBytes(dir / "presets.json"), before);
    // The temporary file stays behind, as after a real crash. The reread below shows that load()
    // is not disturbed by it, and the last upsert shows that the next write gets past it.
    EXPECT_TRUE(fs::exists(dir / "presets.json.tmp"));
    EXPECT_EQ(ids(store.records()), std::vector<std::string>{"a"});
    PresetStore reread(dir.path().string());
    ASSERT_TRUE(reread.load().ok);
    EXPECT_EQ(ids(reread.records()), std::vector<std::string>{"a"});
    ASSERT_TRUE(store.upsert(makeRecord("b", 2)).ok);
    EXPECT_FALSE(fs::exists(dir / "presets.json.tmp"));
}

TEST(PresetStoreTest, WriteFailuresAreReportedAndChangeNothing) {
    TempDir dir;
    EXPECT_EQ(PresetStore("").filePath(), "");
    EXPECT_EQ(PresetStore("").load().error, "config directory is empty");
    EXPECT_EQ(PresetStore("").upsert(makeRecord("a", 1)).error, "config directory is empty");

    // A file where the folder should be.
    dir.writeFile("blocked", "x");
    // "blocked" is a regular file, so no folder can be created beneath it. load() still succeeds
    // because it finds no preset file there; the problem first shows when upsert needs the folder.
    PresetStore blocked((dir / "blocked" / "sub").string());
    ASSERT_TRUE(blocked.load().ok);
    const PresetStoreResult r = blocked.upsert(makeRecord("a", 1));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.rfind("failed to create config directory: ", 0), 0u) << r.error;
    EXPECT_TRUE(blocked.records().empty());

    // A folder where the temporary file should be.
    PresetStore store(dir.path().string());
    ASSERT_TRUE(store.load().ok);
    // A folder under the temporary name makes opening it for writing fail, so the write ends
    // before presets.json is created.
    fs::create_directories(dir / "presets.json.tmp");
    const PresetStoreResult t = store.upsert(makeRecord("a", 1));
    EXPECT_EQ(t.error, "failed to open temp file for writing: " + (dir / "presets.json.tmp").string());
    EXPECT_FALSE(fs::exists(dir / "presets.json"));

    // A folder where the file should be: the rename fails.
    fs::remove(dir / "presets.json.tmp");
    // Created after load(), so the store goes on to write its temporary file and fails at the
    // rename.
    fs::create_directories(dir / "presets.json" / "inner");
    const PresetStoreResult c = store.upsert(makeRecord("a", 1));
    EXPECT_EQ(c.error.rfind("failed to commit preset file: ", 0), 0u) << c.error;
    // A failed rename removes the temporary file, unlike the simulated crash, which leaves it.
    EXPECT_FALSE(fs::exists(dir / "presets.json.tmp"));
    EXPECT_TRUE(store.records().empty());
}

}  // namespace
}  // namespace quorvex::core
