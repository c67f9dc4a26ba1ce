/*
 * Pins down the stored form of a FileInstance: the JSON text it writes, how that text loads again,
 * and how older or damaged entries are treated. Loading fills gaps with defaults, converts older
 * picture settings, limits some values and raises json::type_error where a member has the wrong
 * kind. Since saved libraries depend on this format, a change that breaks these expectations also
 * affects files already on disk. The remaining tests cover source type names and the path form
 * used to identify a clip.
 */
#include "core/file/file_instance.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "tests/support/temp_dir.h"

namespace quorvex::core {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Members get values unlike their defaults so that a dropped one shows up in a comparison. nISO is
// set although it is never written, and 0.1f is chosen because it has no exact binary form.
FileInstance sampleInstance() {
    FileInstance fi;
    fi.filePath = "/clips/A001.qvxc";
    fi.fileName = "A001.qvxc";
    fi.clipId = "6f1c1d1e-0b0a-4c4d-8e8f-123456789abc";
    fi.importedAt = 1700000000;
    fi.sourceImportIndex = 1;
    fi.frameCount = 240;
    fi.recordedFps = 25.0f;
    fi.currentFrame = 12;
    fi.range = {3, 200};
    fi.rangeInitialized = true;
    fi.uiParams.nISO = 800;
    fi.uiParams.fTint = 0.1f;
    fi.uiParams.nWB = 5600;
    fi.uiParams.playbackOrder = 1;
    fi.uiParamsInitialized = true;
    fi.lastOpened = 1700000100;
    return fi;
}

TEST(FileInstanceTest, JsonFormHasSortedMembersAndWidenedFloats) {
    // The text is compared byte for byte. Members are sorted because nlohmann::json keeps objects
    // in an ordered map. The float 0.1f becomes 0.10000000149011612 when widened to double. nISO
    // is absent, and previewAdjustVersion is written as 2, which stops the contrast and saturation
    // conversion on the next load.
    const std::string expected = R"({
    "clipId": "6f1c1d1e-0b0a-4c4d-8e8f-123456789abc",
    "currentFrame": 12,
    "fileName": "A001.qvxc",
    "filePath": "/clips/A001.qvxc",
    "frameCount": 240,
    "importedAt": 1700000000,
    "isPlaying": false,
    "lastOpened": 1700000100,
    "range": {
        "end": 200,
        "start": 3
    },
    "rangeInitialized": true,
    "recordedFps": 25.0,
    "sourceImportIndex": 1,
    "sourceType": "qvxc",
    "uiParams": {
        "anamorphicDirection": 0,
        "anamorphicSqueezeFactor": 1.0,
        "emsubFPS": 0,
        "fContrast": 0.0,
        "fExposureCompensation": 0.0,
        "fFPS": 0.0,
        "fSaturation": 0.0,
        "fTint": 0.10000000149011612,
        "fitRule": 0,
        "nLightness": 0,
        "nWB": 5600,
        "outputHeight": 0,
        "outputWidth": 0,
        "playbackMode": 0,
        "playbackOrder": 1,
        "playbackSpeedFactor": 1.0,
        "previewAdjustVersion": 2,
        "viewOffsetX": 0.0,
        "viewOffsetY": 0.0,
        "viewScale": 1.0
    },
    "uiParamsInitialized": true,
    "wbTintInitializedFromHeader": false
})";
    EXPECT_EQ(sampleInstance().toJson().dump(4), expected);
}

TEST(FileInstanceTest, RoundTripKeepsEverythingButIso) {
    FileInstance fi = sampleInstance();
    fi.uiParams.fExposureCompensation = 2.5f;
    fi.uiParams.fContrast = -12.5f;
    fi.uiParams.viewScale = 3.0f;
    fi.isPlaying = true;
    fi.wbTintInitializedFromHeader = true;
    FileInstance back = FileInstance::fromJson(json::parse(fi.toJson().dump()));
    // ISO is not saved, so it comes back as 0; clearing it here lets everything else be compared
    // in one step.
    fi.uiParams.nISO = 0;
    EXPECT_EQ(back, fi);
}

// A stored entry and the three picture values expected after loading. The name also becomes part
// of the test's name, so it may hold only letters, digits and underscores.
struct MigrationCase {
    const char* name;
    const char* entry;
    float exposure;
    float contrast;
    float saturation;
};

void PrintTo(const MigrationCase& c, std::ostream* os) { *os << c.name; }

class UiParamsMigrationTest : public ::testing::TestWithParam<MigrationCase> {};

TEST_P(UiParamsMigrationTest, OldEntriesAreMigrated) {
    const FileInstance fi = FileInstance::fromJson(json::parse(GetParam().entry));
    EXPECT_FLOAT_EQ(fi.uiParams.fExposureCompensation, GetParam().exposure);
    EXPECT_FLOAT_EQ(fi.uiParams.fContrast, GetParam().contrast);
    EXPECT_FLOAT_EQ(fi.uiParams.fSaturation, GetParam().saturation);
    // Holds for every case: an old ISO is turned into exposure and then not kept.
    EXPECT_EQ(fi.uiParams.nISO, 0);
}

// Exposure is log2(ISO / 100): 800 gives 3, 400 gives 2, and 0 is counted as 1, giving -6.643856.
// A stored exposure takes precedence over ISO. Below version 2, contrast and saturation were
// multipliers and become (x - 1) * 100, so 1.2 gives 20 and 0.5 gives -50. A missing version
// counts as old, and a missing multiplier as 0, hence the -100 in Iso800.
INSTANTIATE_TEST_SUITE_P(
    Entries, UiParamsMigrationTest,
    ::testing::Values(
        MigrationCase{"NoUiParams", "{}", 0.0f, 0.0f, 0.0f},
        MigrationCase{"Iso800", R"({"uiParams": {"nISO": 800}})", 3.0f, -100.0f, -100.0f},
        MigrationCase{"Iso400", R"({"uiParams": {"nISO": 400, "previewAdjustVersion": 2}})", 2.0f,
                      0.0f, 0.0f},
        MigrationCase{"IsoZeroCountsAsOne",
                      R"({"uiParams": {"nISO": 0, "previewAdjustVersion": 2}})", -6.643856f, 0.0f,
                      0.0f},
        MigrationCase{"NoIso", R"({"uiParams": {"previewAdjustVersion": 2}})", 0.0f, 0.0f, 0.0f},
        MigrationCase{"ExposureWins",
                      R"({"uiParams": {"nISO": 800, "fExposureCompensation": -1.5,
                          "previewAdjustVersion": 2}})",
                      -1.5f, 0.0f, 0.0f},
        MigrationCase{"Multipliers",
                      R"({"uiParams": {"fContrast": 1.2, "fSaturation": 0.5,
                          "previewAdjustVersion": 1}})",
                      0.0f, 20.0f, -50.0f},
        MigrationCase{"Version2Kept",
                      R"({"uiParams": {"fContrast": 1.2, "fSaturation": 0.5,
                          "previewAdjustVersion": 2}})",
                      0.0f, 1.2f, 0.5f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileInstanceTest, MissingMembersGiveFreshValuesAndNoMigration) {
    const FileInstance fi = FileInstance::fromJson(json::object());
    EXPECT_EQ(fi.sourceType, "");
    // An end before the start marks a range with no frames, as no clip has been opened yet.
    EXPECT_EQ(fi.range, (MyPoint{0, -1}));
    EXPECT_FALSE(fi.rangeInitialized);
    EXPECT_FALSE(fi.uiParamsInitialized);
    // Without a uiParams object no conversion runs; otherwise contrast and saturation would come
    // out as -100.
    EXPECT_EQ(fi.uiParams, UIParams{});
}

// Speed is held within 1 to 16, so 0.5 becomes 1 and 40 becomes 16. A squeeze factor of 3 is cut
// to 2.5, and a negative output width becomes 0.
TEST(FileInstanceTest, LoadClampsSpeedRatioAndOutputSize) {
    const FileInstance low = FileInstance::fromJson(json::parse(
        R"({"uiParams": {"playbackSpeedFactor": 0.5, "anamorphicSqueezeFactor": 3,
            "outputWidth": -8, "outputHeight": 0, "viewScale": 40, "previewAdjustVersion": 2}})"));
    EXPECT_FLOAT_EQ(low.uiParams.playbackSpeedFactor, 1.0f);
    EXPECT_FLOAT_EQ(low.uiParams.anamorphicSqueezeFactor, 2.5f);
    EXPECT_EQ(low.uiParams.outputWidth, 0);
    EXPECT_FLOAT_EQ(low.uiParams.viewScale, 40.0f);  // not clamped here
    const FileInstance high = FileInstance::fromJson(
        json::parse(R"({"uiParams": {"playbackSpeedFactor": 40, "previewAdjustVersion": 2}})"));
    EXPECT_FLOAT_EQ(high.uiParams.playbackSpeedFactor, 16.0f);
}

// Fractions are cut off, not rounded: 12.9 loads as 12 and 4999.9 as 4999, while true counts as 1.
// A range that has only a start keeps the default end of -1.
TEST(FileInstanceTest, NumbersAcceptAnyNumericKindAndBooleans) {
    const FileInstance fi = FileInstance::fromJson(json::parse(
        R"({"frameCount": 12.9, "currentFrame": true, "range": {"start": 2.5},
            "uiParams": {"nWB": 4999.9, "previewAdjustVersion": 2}})"));
    EXPECT_EQ(fi.frameCount, 12);
    EXPECT_EQ(fi.currentFrame, 1);
    EXPECT_EQ(fi.range, (MyPoint{2, -1}));
    EXPECT_EQ(fi.uiParams.nWB, 4999);
}

// JSON has no NaN or infinity, and the library writes them as null. Loading therefore has to
// accept null for these floats and use the member's default, which is 1 for the squeeze factor and
// 0 for the others, or one bad value would make the entry unreadable.
TEST(FileInstanceTest, NonFiniteFloatsReadBackAsDefaults) {
    FileInstance fi = sampleInstance();
    fi.recordedFps = std::numeric_limits<float>::quiet_NaN();
    fi.uiParams.fExposureCompensation = std::numeric_limits<float>::infinity();
    fi.uiParams.anamorphicSqueezeFactor = std::numeric_limits<float>::quiet_NaN();
    const std::string text = fi.toJson().dump();
    const FileInstance back = FileInstance::fromJson(json::parse(text));
    EXPECT_EQ(back.recordedFps, 0.0f);
    EXPECT_EQ(back.uiParams.fExposureCompensation, 0.0f);
    EXPECT_EQ(back.uiParams.anamorphicSqueezeFactor, 1.0f);
    EXPECT_EQ(back.filePath, fi.filePath);
}

class FileInstanceTypeErrorTest : public ::testing::TestWithParam<const char*> {};

TEST_P(FileInstanceTypeErrorTest, WrongKindsRaiseTheJsonTypeError) {
    const json j = json::parse(GetParam());
    EXPECT_THROW(FileInstance::fromJson(j), json::type_error) << GetParam();
}

// Leniency has limits. Booleans may stand in for frame numbers, but not for importedAt, and a
// number is not accepted as a boolean. Null is refused for strings and flags, although it is
// allowed for floats.
INSTANTIATE_TEST_SUITE_P(
    Entries, FileInstanceTypeErrorTest,
    ::testing::Values("[]", "3", R"({"filePath": 3})", R"({"clipId": null})",
                      R"({"frameCount": "12"})", R"({"importedAt": true})",
                      R"({"lastOpened": "x"})", R"({"isPlaying": 1})",
                      R"({"rangeInitialized": "yes"})", R"({"uiParams": 5})",
                      R"({"uiParams": {"nWB": "6500"}})", R"({"range": 4})",
                      R"({"sourceType": 1})", R"({"uiParamsInitialized": null})"));

TEST(FileInstanceTest, KnownSourceTypesAreCaseSensitive) {
    EXPECT_TRUE(IsKnownFileSourceType("qvxc"));
    EXPECT_TRUE(IsKnownFileSourceType("dng"));
    EXPECT_TRUE(IsKnownFileSourceType("dng_sequence"));
    EXPECT_FALSE(IsKnownFileSourceType("QVXC"));
    EXPECT_FALSE(IsKnownFileSourceType("unsupported"));
    EXPECT_FALSE(IsKnownFileSourceType(""));
    EXPECT_STREQ(FileSourceTypeName(SourceType::DngSequence), "dng_sequence");
    // A value outside the enumeration still yields a printable name, and that name is itself not a
    // known type.
    EXPECT_STREQ(FileSourceTypeName(static_cast<SourceType>(9)), "unsupported");
}

// An existing path is fully resolved, so a symlink and a detour through ".." both lead to the real
// file. A missing path is only made absolute, with its "." and ".." left as written.
TEST(FileInstanceTest, CanonicalPathResolvesExistingAndKeepsMissingUnresolved) {
    quorvex::test::TempDir dir;
    const fs::path real = dir.writeFile("real.qvxc", "x");
    fs::create_symlink(real, dir / "link.qvxc");
    fs::create_directories(dir / "sub");
    EXPECT_EQ(FileInstance::canonicalPath((dir / "link.qvxc").string()), fs::canonical(real).string());
    EXPECT_EQ(FileInstance::canonicalPath((dir / "sub" / ".." / "real.qvxc").string()),
              fs::canonical(real).string());

    // Nothing exists here to resolve against, so the current folder is put in front and the text
    // is otherwise untouched.
    EXPECT_EQ(FileInstance::canonicalPath("missing/../x.qvxc"),
              (fs::current_path() / "missing/../x.qvxc").string());
    EXPECT_EQ(FileInstance::canonicalPath("/no/such/./clip.qvxc"), "/no/such/./clip.qvxc");
    // A path through a regular file is simply not there.
    EXPECT_EQ(FileInstance::canonicalPath((real / "inner").string()), (real / "inner").string());
}

}  // namespace
}  // namespace quorvex::core
