/*
 * Pins down how an export item and the source size become encoder settings. BuildEncoderSettings
 * picks the codec from formatIndex and settles output size, rate control, frame rate and display
 * aspect; the functions for the quality factor, aspect ratio and desqueezed size are also tested
 * on their own with plain numbers. Items come from job(), which sets 25 fps, and each test changes
 * only the fields it is about.
 */
#include "app/video/encoder_settings.h"

#include <gtest/gtest.h>

namespace {

using quorvex::app::BuildEncoderSettings;
using quorvex::app::CodecTypeToString;
using quorvex::app::ComputeDesqueezedOriginalResolution;
using quorvex::app::ComputeEffectiveAspectRatio;
using quorvex::app::EffectiveCrfForQuality;
using quorvex::core::FFmpegEncoder;

ExportItem job(int formatIndex) {
    ExportItem item;
    item.formatIndex = formatIndex;
    item.uiParams.fFPS = 25.0f;
    return item;
}

TEST(EncoderSettings, RateFactorTable) {
    // Lower factors mean higher quality. The two level 2 rows differ only in frame rate: 60 gives
    // 19 and 100 gives 18. Levels -1 and 9 must yield a factor too.
    struct Case { bool h264; int level, width; double fps; int crf; };
    const Case cases[] = {
        {true, 0, 1920, 25, 14},  {false, 3, 4096, 30, 28}, {true, 0, 1280, 120, 12},
        {false, -1, 3840, 30, 18}, {true, 2, 1280, 60, 19},  {true, 2, 1280, 100, 18},
        {true, 9, 1920, 24, 24},  {true, 0, 640, 120, 12},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EffectiveCrfForQuality(c.h264, c.level, c.width, c.fps), c.crf)
            << c.h264 << " level " << c.level << " width " << c.width << " fps " << c.fps;
    }
}

TEST(EncoderSettings, AspectAndDesqueezedSize) {
    EXPECT_DOUBLE_EQ(ComputeEffectiveAspectRatio(0, 1080, 0, 1.0), 1.0);
    // Direction 2 stretches the width and 1 the height. The limit of 2.5 applies to the squeeze
    // factor, not to the ratio: here 8192 / 2160 is about 3.79 and passes, while the factor of 3
    // on the square frame below counts as 2.5.
    EXPECT_DOUBLE_EQ(ComputeEffectiveAspectRatio(4096, 2160, 2, 2.0), 4096.0 * 2 / 2160);
    EXPECT_DOUBLE_EQ(ComputeEffectiveAspectRatio(4096, 2160, 1, 2.0), 4096.0 / (2160 * 2));
    EXPECT_DOUBLE_EQ(ComputeEffectiveAspectRatio(4096, 2160, 2, 0.5), 4096.0 / 2160);  // below 1
    EXPECT_DOUBLE_EQ(ComputeEffectiveAspectRatio(1000, 1000, 2, 3.0), 2.5);             // above 2.5
    // 4096 * 1.33 is 5447.68, which becomes the even 5448. A 1 x 1 source grows to 2 x 2 so that
    // both sides are even, but a zero side gives 0 x 0.
    EXPECT_EQ(ComputeDesqueezedOriginalResolution(4096, 2160, 2, 1.33), std::make_pair(5448, 2160));
    EXPECT_EQ(ComputeDesqueezedOriginalResolution(1, 1, 0, 1.0), std::make_pair(2, 2));
    EXPECT_EQ(ComputeDesqueezedOriginalResolution(0, 1080, 0, 1.0), std::make_pair(0, 0));
    EXPECT_EQ(ComputeDesqueezedOriginalResolution(1920, 1080, 1, 1.5), std::make_pair(1920, 1620));
}

TEST(EncoderSettings, OutputSizeChoiceAndRounding) {
    ExportItem item = job(2);
    item.outputHeight = 1080;  // only one side: ignored
    auto s = BuildEncoderSettings(item, 4095, 2161, 1920, 0);
    EXPECT_EQ(s.width, 4094);
    EXPECT_EQ(s.height, 2160);
    s = BuildEncoderSettings(job(1), 4095, 2161, 0, 0);
    EXPECT_EQ(s.width, 4096);  // H.264 widths are multiples of 4
    EXPECT_EQ(s.height, 2160);
    s = BuildEncoderSettings(job(1), 1922, 1080, 0, 0);
    EXPECT_EQ(s.width, 1924);
    // The item's own size comes first, then the pair passed in, then the source size; a pair
    // counts only when both sides are set.
    s = BuildEncoderSettings(job(3), 4096, 2160, 1280, 720);
    EXPECT_EQ(s.width, 1280);
    EXPECT_EQ(s.height, 720);
    item = job(3);
    item.outputWidth = 640;
    item.outputHeight = 360;
    s = BuildEncoderSettings(item, 4096, 2160, 1280, 720);
    EXPECT_EQ(s.width, 640);
    EXPECT_EQ(s.height, 360);
}

TEST(EncoderSettings, RateControlByCodec) {
    ExportItem item = job(1);
    // A bitrate on the H.264 item turns the quality factor off, shown as -1. The H.265 item below
    // has a quality level and no bitrate, so it gets a factor and its bitrate stays 0.
    item.bitrate = 8000000;
    auto s = BuildEncoderSettings(item, 1920, 1080, 0, 0);
    EXPECT_EQ(s.codec, FFmpegEncoder::H264);
    EXPECT_EQ(s.bitrate, 8000000);
    EXPECT_EQ(s.crf, -1);

    item = job(12);
    item.quality = 3;
    s = BuildEncoderSettings(item, 4096, 2160, 0, 0);
    EXPECT_EQ(s.codec, FFmpegEncoder::H265);
    EXPECT_EQ(s.crf, 28);
    EXPECT_EQ(s.bitrate, 0);

    // For ProRes the row selects the profile, the item's bitrate is dropped and no quality factor
    // is set. The first entry spells out std::pair because bare braces alone give the compiler no
    // type to deduce.
    for (auto [row, profile] : {std::pair{9, "4444"}, {8, "standard"}, {3, "hq"}, {4, "lt"},
                                {7, "proxy"}, {10, "4444xq"}}) {
        item = job(row);
        item.bitrate = 8000000;
        s = BuildEncoderSettings(item, 1920, 1080, 0, 0);
        EXPECT_EQ(s.codec, FFmpegEncoder::ProRes);
        EXPECT_EQ(s.proresProfile, profile) << row;
        EXPECT_EQ(s.bitrate, 0);
        EXPECT_EQ(s.crf, -1);
    }
}

TEST(EncoderSettings, RateAspectProfileAndDefaults) {
    ExportItem item = job(1);
    // With fFPS at 0 the rate comes from emsubFPS, where 4 yields 60.
    item.uiParams.fFPS = 0.0f;
    item.uiParams.emsubFPS = 4;
    item.profile = "high";
    item.uiParams.anamorphicDirection = 2;
    item.uiParams.anamorphicSqueezeFactor = 2.0f;
    const auto s = BuildEncoderSettings(item, 2000, 1000, 0, 0);
    EXPECT_DOUBLE_EQ(s.fps, 60.0);
    EXPECT_EQ(s.profile, "high");
    EXPECT_DOUBLE_EQ(s.displayAspect, 4.0);
    EXPECT_TRUE(s.outputPath.empty());
    EXPECT_EQ(s.frameCount, 0u);
    EXPECT_FALSE(s.force8Bit);
    EXPECT_EQ(s.artist, "QUORVEX");
    EXPECT_EQ(s.comment, "Exported with QUORVEX Ruru");
    // No video codec on the row: a fixed bitrate by width.
    EXPECT_EQ(BuildEncoderSettings(job(0), 1920, 1080, 0, 0).bitrate, 12000000);
    EXPECT_EQ(BuildEncoderSettings(job(0), 3840, 2160, 0, 0).bitrate, 120000000);
    EXPECT_EQ(CodecTypeToString(FFmpegEncoder::H264), "h264");
    EXPECT_EQ(CodecTypeToString(FFmpegEncoder::H265), "h265");
    EXPECT_EQ(CodecTypeToString(FFmpegEncoder::ProRes), "prores");
    EXPECT_EQ(CodecTypeToString(static_cast<FFmpegEncoder::CodecType>(7)), "unknown");
}

}  // namespace
