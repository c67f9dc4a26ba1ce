/*
 * Checks the conversions around an export draft: the format matrix and its lookups, a draft turned
 * into an ExportItem and back, drafts built from clip entries, and the labels shown for an item.
 * An item stores format, container and part of the profile as one formatIndex, so much of the
 * checking pins which index stands for which combination. Several tests change one item step by
 * step, so fields set earlier still hold in later checks.
 */
#include "app/export/render_task_draft.h"

#include <gtest/gtest.h>

using namespace quorvex::app;

TEST(FormatMatrix, FamiliesAndLookups) {
    const auto& matrix = GetFormatMatrix();
    // An assertion, not an expectation, because the next line indexes the matrix and must not run
    // on a shorter one.
    ASSERT_EQ(matrix.size(), 5u);
    EXPECT_STREQ(matrix[1].name, "H.265 / HEVC");
    const FormatDefinition* prores = FindFormat(FormatType::ProRes);
    ASSERT_NE(prores, nullptr);
    EXPECT_EQ(FindContainer(*prores, ContainerType::Mp4), nullptr);
    ASSERT_NE(FindProfile(*prores, ProfileType::ProRes4444XQ), nullptr);
    EXPECT_STREQ(FindProfile(*prores, ProfileType::ProRes4444XQ)->label, "4444 XQ");
    // DngLegacy is absent from the matrix, yet a draft holding it still converts: the cases below
    // give it row 0.
    EXPECT_EQ(FindProfile(*FindFormat(FormatType::Raw), ProfileType::DngLegacy), nullptr);
    EXPECT_EQ(FindFormat(static_cast<FormatType>(9)), nullptr);
}

TEST(RenderTaskDraft, ToExportItemRows) {
    struct Case {
        FormatType format;
        ContainerType container;
        ProfileType profile;
        // The expected formatIndex. The container can change it (H.264 is 1 in MP4, 11 in MOV),
        // and so can the profile (ProRes 422 LT is 4, 4444 XQ is 10). A ProRes draft with an H.264
        // profile gets 3, and an unknown format gets 0.
        int32_t row;
        const char* ext;
        // The text follows the profile alone: H264High gives "high" even under ProRes or an
        // unknown format. The DNG, ProRes and Qvxc profiles here give an empty text, so the row
        // must tell them apart.
        const char* profileText;
    } cases[] = {
        {FormatType::Raw, ContainerType::Dng, ProfileType::DngStandard, 5, ".dng", ""},
        {FormatType::Raw, ContainerType::Dng, ProfileType::DngLegacy, 0, ".dng", ""},
        {FormatType::H264, ContainerType::Mov, ProfileType::H264Main, 11, ".mov", "main"},
        {FormatType::H264, ContainerType::Mp4, ProfileType::H264Baseline, 1, ".mp4", "baseline"},
        {FormatType::H265, ContainerType::Mov, ProfileType::H265Main10, 12, ".mov", "main10"},
        {FormatType::ProRes, ContainerType::Mov, ProfileType::ProRes4444XQ, 10, ".mov", ""},
        {FormatType::ProRes, ContainerType::Mov, ProfileType::ProRes422LT, 4, ".mov", ""},
        {FormatType::ProRes, ContainerType::Mov, ProfileType::H264High, 3, ".mov", "high"},
        {FormatType::Qvxc, ContainerType::Qvxc, ProfileType::QvxcClip, 6, ".qvxc", ""},
        {static_cast<FormatType>(9), ContainerType::Mp4, ProfileType::H264High, 0, ".mp4", "high"},
    };
    for (const auto& c : cases) {
        RenderTaskDraft draft;
        draft.format = c.format;
        draft.container = c.container;
        draft.profile = c.profile;
        draft.quality = 5;
        draft.fps = 23.976f;
        const ExportItem item = draft.toExportItem();
        EXPECT_EQ(item.formatIndex, c.row) << static_cast<int>(c.format);
        EXPECT_EQ(item.containerExt, c.ext);
        EXPECT_EQ(item.profile, c.profileText);
        EXPECT_EQ(item.quality, 5);
        // Exact float comparison holds because the rate is passed through unchanged, without
        // rounding.
        EXPECT_EQ(item.recordedFps, 23.976f);
        EXPECT_TRUE(item.id.empty());
    }
}

TEST(RenderTaskDraft, RoundTripsAndNames) {
    RenderTaskDraft legacy;
    legacy.format = FormatType::Raw;
    legacy.profile = ProfileType::DngLegacy;
    // DngLegacy exports an empty profile text, so only row 0 can bring it back.
    EXPECT_EQ(RenderTaskDraft::fromExportItem(legacy.toExportItem()).profile, ProfileType::DngLegacy);

    RenderTaskDraft named;
    named.useOutputName = true;
    // The flag is exported only together with a name: set with an empty outputName, it comes out
    // false.
    EXPECT_FALSE(named.toExportItem().useOutputName);
    named.outputName = "name";
    EXPECT_TRUE(named.toExportItem().useOutputName);

    ExportItem item;
    item.formatIndex = 2;
    // Quality was not set on this item, and row 2 yields 1; the explicit 3 below is kept.
    EXPECT_EQ(RenderTaskDraft::fromExportItem(item).quality, 1);
    EXPECT_EQ(RenderTaskDraft::fromExportItem(item).profile, ProfileType::H265Main10);
    item.quality = 3;
    item.profile = "main";
    EXPECT_EQ(RenderTaskDraft::fromExportItem(item).quality, 3);
    EXPECT_EQ(RenderTaskDraft::fromExportItem(item).profile, ProfileType::H265Main);
    item.formatIndex = 12;
    item.profile = "high";
    // The profile text wins over the row: 12 is the H.265 MOV row, yet "high" gives H264High,
    // while the container still comes from the row.
    EXPECT_EQ(RenderTaskDraft::fromExportItem(item).profile, ProfileType::H264High);
    EXPECT_EQ(RenderTaskDraft::fromExportItem(item).container, ContainerType::Mov);
    item.formatIndex = 11;
    item.profile = "main";
    EXPECT_EQ(RenderTaskDraft::fromExportItem(item).profile, ProfileType::H264Main);
    item.formatIndex = 6;
    item.quality = -1;
    const RenderTaskDraft clip = RenderTaskDraft::fromExportItem(item);
    EXPECT_EQ(clip.format, FormatType::Qvxc);
    // A negative quality is replaced by 5 for this format.
    EXPECT_EQ(clip.quality, 5);
    item.formatIndex = 42;
    // An index with no row falls back to H.264.
    EXPECT_EQ(RenderTaskDraft::fromExportItem(item).format, FormatType::H264);
    item.recordedFps = 0.0f;
    item.uiParams.emsubFPS = 1;
    // With a recorded rate of zero, an emsubFPS of 1 gives 25 fps.
    EXPECT_EQ(RenderTaskDraft::fromExportItem(item).fps, 25.0f);
}

TEST(RenderTaskDraft, FromClipLibraryEntries) {
    quorvex::core::FileInstance clip;
    clip.clipId = "id";
    clip.frameCount = 300;
    clip.uiParams.outputWidth = 1920;
    const RenderTaskDraft draft = BuildDraftFromInstance(clip, "/out", FormatType::H265);
    EXPECT_EQ(draft.range.start, 0);
    // The range end is inclusive, so 300 frames run from 0 to 299.
    EXPECT_EQ(draft.range.end, 299);
    EXPECT_TRUE(draft.rangeInitialized);
    EXPECT_EQ(draft.fps, 24.0f);
    EXPECT_EQ(draft.profile, ProfileType::H265Main10);
    EXPECT_EQ(draft.quality, 1);
    EXPECT_EQ(draft.outputWidth, 1920);
    EXPECT_EQ(draft.outputDir, "/out");

    quorvex::core::FileInstance single;
    single.frameCount = 1;
    single.range = {0, 0};
    single.recordedFps = 25.0f;
    const RenderTaskDraft one = BuildDraftFromInstance(single, "", FormatType::ProRes);
    EXPECT_EQ(one.range.end, 0);
    // A one-frame clip starts and ends at 0, and its range does not count as initialized, unlike
    // the 300-frame clip's.
    EXPECT_FALSE(one.rangeInitialized);
    EXPECT_EQ(one.fps, 25.0f);
    EXPECT_EQ(one.container, ContainerType::Mov);
    EXPECT_EQ(one.quality, 4);

    // The null entry is skipped, so three pointers make two drafts.
    EXPECT_EQ(BuildDraftsFromInstances({&clip, nullptr, &single}, "", FormatType::Raw).size(), 2u);
}

TEST(ExportTaskDisplayInfo, Labels) {
    ExportItem item;
    item.formatIndex = 13;
    item.sourceWidth = 4096;
    item.sourceHeight = 2160;
    item.outputHeight = 1080;
    item.uiParams.fFPS = 23.976f;
    ExportTaskDisplayInfo info = ExportTaskDisplayInfo::fromExportItem(item);
    EXPECT_EQ(info.formatLabel, "Unknown");
    EXPECT_EQ(info.containerLabel, "Unknown");
    // Width and height fall back separately: no output width is set, so the source's 4096 shows,
    // while the output height 1080 replaces 2160.
    EXPECT_EQ(info.width, 4096);
    EXPECT_EQ(info.height, 1080);
    EXPECT_EQ(info.fps, 24);
    EXPECT_EQ(info.rangeStart, -1);
    EXPECT_EQ(info.status, "waiting");
    item.formatIndex = 11;
    item.profile = "baseline";
    item.uiParams.fFPS = 29.97f;
    item.range = {3, 9};
    info = ExportTaskDisplayInfo::fromExportItem(item);
    // The label comes from the row, not the profile text: row 11 reads "H.264 High" although the
    // item says "baseline".
    EXPECT_EQ(info.formatLabel, "H.264 High");
    EXPECT_EQ(info.containerLabel, "MOV");
    // Rates are rounded to the nearest whole number: 29.97 shows as 30, where truncation would
    // give 29.
    EXPECT_EQ(info.fps, 30);
    EXPECT_EQ(info.rangeEnd, 9);
}
