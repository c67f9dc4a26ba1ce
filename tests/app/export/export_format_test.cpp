/*
 * Pins the defaults of an export job, the rules that pick its frame rates, and the table of export
 * formats that jobs refer to by index. Table rows are found either by direct index or by lookup,
 * and both must lead to the same row. The last test covers the input file guard, which here
 * reports that no access is required.
 */
#include "app/export/export_format.h"
#include "app/export/export_item.h"
#include "app/export/input_file_access_guard.h"

#include <gtest/gtest.h>

using namespace quorvex::app::ui;

TEST(ExportItem, Defaults) {
    ExportItem item;
    EXPECT_EQ(item.range.start, 0);
    // An end below the start marks a job without a range, which is why hasRange() is false for 0
    // to -1.
    EXPECT_EQ(item.range.end, -1);
    EXPECT_FALSE(item.hasRange());
    EXPECT_EQ(item.quality, -1);
    EXPECT_EQ(item.uiParams.nWB, 6500);
    EXPECT_EQ(item.uiParams.playbackSpeedFactor, 1.0f);
    EXPECT_EQ(item.uiParams.anamorphicSqueezeFactor, 1.0f);
    EXPECT_EQ(item.uiParams.viewScale, 1.0f);
    EXPECT_EQ(item.formatIndex, 0);
    EXPECT_EQ(item.bitrate, 0);
    EXPECT_EQ(item.plannedFrames, 0u);
    EXPECT_TRUE(item.filePath.empty() && item.id.empty() && item.profile.empty() &&
                item.containerExt.empty() && item.outputName.empty());
}

TEST(ExportItem, FrameRateRules) {
    ExportItem item;
    item.uiParams.emsubFPS = 3;
    EXPECT_EQ(item.outputFps(), 50.0f);
    item.uiParams.emsubFPS = 7;
    EXPECT_EQ(item.outputFps(), 24.0f);
    // emsubFPS is still 7 here, so the 25 shows that a set fFPS wins over the rate picked by
    // emsubFPS.
    item.uiParams.fFPS = 25.0f;
    item.recordedFps = 23.976f;
    EXPECT_EQ(item.sourceFps(), 23.976f);
    EXPECT_EQ(item.outputFps(), 25.0f);
    // Without a recorded rate the source rate falls back to the output rate, 25.
    item.recordedFps = 0.0f;
    EXPECT_EQ(item.sourceFps(), 25.0f);
}

TEST(ExportFormatTable, RowsAndLookups) {
    ASSERT_EQ(kExportFormats.size(), 13u);
    for (int i = 0; i < kExportFormatCount; ++i) {
        // Each id must equal its row's position, because rows are indexed directly as well as
        // looked up by id. Inserting a row in the middle would shift the meaning of stored format
        // indexes.
        EXPECT_EQ(kExportFormats[i].id, i);
        EXPECT_EQ(kExportFormats[i].defaultBitrate, 0);
        EXPECT_EQ(kExportFormats[i].description.isEmpty(), i != 6);
    }
    // With 13 rows the last valid id is 12, so 13 is the first one past the end.
    EXPECT_EQ(FindExportFormat(13), nullptr);
    EXPECT_EQ(FindExportFormat(-1), nullptr);
    const ExportFormat* standardDng = FindExportFormat(5);
    ASSERT_NE(standardDng, nullptr);
    // The lookup also returns rows that are not available, so callers have to test the flag
    // themselves.
    EXPECT_FALSE(standardDng->available);
    EXPECT_EQ(standardDng->target, ExportFormat::DngFolder);
    EXPECT_EQ(kExportFormats[6].description, "Trim the selected frame range into a new QVXC file");
    EXPECT_EQ(kExportFormats[10].profileKey, "4444xq");
    EXPECT_EQ(kExportFormats[12].displayName, "H.265 (MOV)");
    EXPECT_EQ(kExportFormats[12].codec, 2);
    EXPECT_EQ(kExportFormats[kExportFormatLegacyDng].displayName, "DNG Sequence");
}

TEST(InputFileAccessGuard, HoldsNothingAndMovesSafely) {
    quorvex::app::InputFileAccessGuard guard(QStringLiteral("/no/such/file"));
    EXPECT_FALSE(guard.isRequiredAndMissing());
    EXPECT_EQ(quorvex::app::InputBookmarkAccessStateForLog(guard), "not-required");
    quorvex::app::InputFileAccessGuard moved(std::move(guard));
    // Assigning to the moved-from guard must work and must not disturb the one that took over its
    // state.
    guard = quorvex::app::InputFileAccessGuard(QStringLiteral("x"));
    EXPECT_FALSE(moved.isRequiredAndMissing());
    quorvex::app::SaveInputFileBookmarks({QStringLiteral("a")});
}
