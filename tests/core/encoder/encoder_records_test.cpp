// The plain records and pure rules of the encoder: frame layouts, placement of a frame in the
// picture, the quality model, the candidate tables.
#include <gtest/gtest.h>

#include "core/encoder/encoder_candidates.h"
#include "core/encoder/ffmpeg_encoder.h"
#include "core/encoder/frame_placement.h"
#include "core/encoder/rgb_frame.h"
#include "core/encoder/video_quality_model.h"

using namespace quorvex::core;

TEST(RGBFrame, DefaultsDescribeAnEmpty16BitRGBAPicture) {
    RGBFrame frame;
    EXPECT_EQ(frame.width, 0);
    EXPECT_EQ(frame.height, 0);
    EXPECT_EQ(frame.bitDepth, 10);
    EXPECT_EQ(frame.pixelFormat, 0);
    EXPECT_EQ(frame.externalData, nullptr);
    EXPECT_FALSE(frame.data);
}

TEST(RGBFrame, MovingHandsTheBufferShareOver) {
    RGBFrame frame;
    frame.data = std::make_shared<std::vector<uint8_t>>(16);
    // A weak pointer watches the buffer without adding to its count, so a count of 1 after the
    // move shows that the share was handed over, not copied.
    std::weak_ptr<std::vector<uint8_t>> watch = frame.data;
    RGBFrame moved = std::move(frame);
    EXPECT_FALSE(frame.data);
    EXPECT_EQ(watch.use_count(), 1);
    // Assigning an empty frame drops the last share, which must free the buffer at once.
    moved = RGBFrame();
    EXPECT_TRUE(watch.expired());
}

TEST(RGBFrame, LayoutBytesFollowTheLayoutTable) {
    const int w = 64, h = 48;
    // Widened before multiplying, so the product is computed in 64 bits. Here n is 3072, which
    // makes an NV12 or planar 4:2:0 frame 4608 bytes.
    const uint64_t n = static_cast<uint64_t>(w) * h;
    struct Case {
        int code;
        int bitDepth;
        uint64_t bytes;
    } cases[] = {
        {kRGBFrameNV12, 10, n * 3 / 2},     {kRGBFrameYUV420P, 10, n * 3 / 2},
        {kRGBFrameP010, 10, n * 3},         {kRGBFrameP210, 10, n * 4},
        {kRGBFrameYUV422P10, 10, n * 4},    {kRGBFrameP410, 10, n * 6},
        {kRGBFrameYUV420P10, 10, n * 3},    {kRGBFrameYUV444P10, 10, n * 6},
        {kRGBFramePackedRGBA, 8, n * 4},    {kRGBFramePackedRGBA, 10, n * 8},
        {1, 8, n * 4},                      {42, 16, n * 8},
    };
    // Codes 1 and 42 are sized like packed RGBA: 4 bytes a pixel at depth 8, and 8 bytes at depth
    // 10 or 16.
    for (const auto& c : cases) {
        EXPECT_EQ(RGBFrameLayoutBytes(c.code, c.bitDepth, w, h), c.bytes) << "code " << c.code;
    }
    // A zero or negative side gives size 0. Converted to unsigned unchecked, a height of -2 would
    // become a huge byte count.
    EXPECT_EQ(RGBFrameLayoutBytes(kRGBFrameNV12, 10, 0, 48), 0u);
    EXPECT_EQ(RGBFrameLayoutBytes(kRGBFrameNV12, 10, 64, -2), 0u);
}

TEST(EncoderSettings, DefaultsAndConstantQualityZero) {
    FFmpegEncoder::Settings s;
    EXPECT_EQ(s.crf, -1);
    EXPECT_EQ(s.artist, "QUORVEX");
    EXPECT_EQ(s.comment, "Exported with QUORVEX Ruru");
    EXPECT_TRUE(s.title.empty());
    EXPECT_EQ(s.displayAspect, 0.0);
    EXPECT_EQ(s.frameCount, 0u);
    EXPECT_FALSE(s.force8Bit);
    // Zero is a real quality value, distinct from the default of -1, and must survive a copy of
    // the settings.
    s.crf = 0;
    s.proresProfile = "4444xq";
    FFmpegEncoder::Settings copy = s;
    EXPECT_EQ(copy.crf, 0);
    EXPECT_EQ(copy.proresProfile, "4444xq");
}

// An aspect of 0 means the frame's own width to height; any other value replaces it. In the
// anamorphic case 2.4 overrides 960 / 800 = 1.2, so the height is 1920 / 2.4 = 800 and the top bar
// (1080 - 800) / 2 = 140. In the 4:4:4 case the height limits the square to 101 x 101, leaving
// (161 - 101) / 2 = 30 on the left.
TEST(FramePlacement, LetterboxPillarboxAndDirectCases) {
    struct Case {
        int w, h, W, H;
        double aspect;
        bool hSub, vSub;
        FramePlacement expected;
    } cases[] = {
        // 2.39:1 into 1080p NV12: 1920 x 803 rounds down to even, top offset 139 down to 138.
        {1920, 1080, 1920, 1080, 2.39, true, true, {0, 138, 1920, 802, true}},
        // 4:3 into 16:9 P010: pillarbox at 240.
        {1440, 1080, 1920, 1080, 4.0 / 3.0, true, true, {240, 0, 1440, 1080, true}},
        // The frame's own proportions: no bars.
        {1920, 1080, 1920, 1080, 16.0 / 9.0, true, true, {0, 0, 1920, 1080, false}},
        {1920, 1080, 1920, 1080, 0.0, true, true, {0, 0, 1920, 1080, false}},
        // Half size, no aspect: scaled up to fill.
        {960, 540, 1920, 1080, 0.0, true, true, {0, 0, 1920, 1080, false}},
        // 4:4:4 keeps odd sizes and offsets.
        {100, 100, 161, 101, 0.0, false, false, {30, 0, 101, 101, true}},
        // Anamorphic 2x squeeze shown at 2.4:1 in a 1920 x 1080 picture.
        {960, 800, 1920, 1080, 2.4, true, true, {0, 140, 1920, 800, true}},
    };
    for (const auto& c : cases) {
        const FramePlacement p =
            ComputeFramePlacement(c.w, c.h, c.W, c.H, c.aspect, c.hSub, c.vSub);
        EXPECT_EQ(p.x, c.expected.x) << c.w << "x" << c.h << " @" << c.aspect;
        EXPECT_EQ(p.y, c.expected.y) << c.w << "x" << c.h << " @" << c.aspect;
        EXPECT_EQ(p.width, c.expected.width) << c.w << "x" << c.h << " @" << c.aspect;
        EXPECT_EQ(p.height, c.expected.height) << c.w << "x" << c.h << " @" << c.aspect;
        EXPECT_EQ(p.bars, c.expected.bars) << c.w << "x" << c.h << " @" << c.aspect;
    }
}

// Fitting 1000 x 1 into 64 columns leaves 0.064 of a row, which would round to nothing. Vertical
// subsampling shares one chroma row between two luma rows, so the height is raised to 2. Centring
// gives (48 - 2) / 2 = 23, an odd row, so the offset has to move to an even one.
TEST(FramePlacement, TinyContentKeepsTheSubsamplingMinimum) {
    const FramePlacement p = ComputeFramePlacement(1000, 1, 64, 48, 0.0, true, true);
    EXPECT_EQ(p.width, 64);
    EXPECT_EQ(p.height, 2);
    EXPECT_EQ(p.y % 2, 0);
}

TEST(QualityModel, ReferencePointsAndLimits) {
    // This is 0.32 bits per pixel: 1920 x 1080 x 24 = 49766400 pixels a second, times 0.32. Family
    // 1 uses 0.22 at the same quality.
    EXPECT_EQ(QualityModelBitrate(0, 1920, 1080, 24.0, 20), 15925248);
    EXPECT_EQ(QualityModelBitrate(0, 1920, 1080, 0.0, 20), 15925248);  // fps 0 counts as 24
    // The formula alone would give about 23600 bits a second for so small a picture, so the
    // minimum decides.
    EXPECT_EQ(QualityModelBitrate(0, 64, 48, 24.0, 20), 12000000);     // H.264 minimum
    EXPECT_EQ(QualityModelBitrate(1, 64, 48, 24.0, 20), 8000000);      // H.265 minimum
    EXPECT_EQ(QualityModelBitrate(1, 1920, 1080, 24.0, 20), static_cast<int64_t>(0.22 * 1920 * 1080 * 24));
    // The quality multiplier stops at 1.75 and the large-frame H.264 limit applies.
    EXPECT_EQ(QualityModelBitrate(0, 8192, 4320, 120.0, -100), 800000000);
    // The limit depends on the frame rate. At 60 fps the formula gives 2123366400 x 0.32 x 1.75,
    // about 1.19 billion, which is cut to 480 million; at 120 fps the cut comes at 800 million.
    EXPECT_EQ(QualityModelBitrate(0, 8192, 4320, 60.0, -100), 480000000);
}

// The order is the order of preference, and each list ends in a software encoder as the fallback.
// Codec numbers outside 0 to 2, negative ones included, are treated as family 0.
TEST(EncoderCandidates, HardwareFirstThenSoftware) {
    EXPECT_EQ(CodecCandidates(0), (std::vector<std::string>{"h264_videotoolbox", "h264_nvenc",
                                                            "h264_qsv", "libx264"}));
    EXPECT_EQ(CodecCandidates(1), (std::vector<std::string>{"hevc_videotoolbox", "hevc_nvenc",
                                                            "hevc_qsv", "libx265"}));
    EXPECT_EQ(CodecCandidates(2),
              (std::vector<std::string>{"prores_videotoolbox", "prores_ks"}));
    EXPECT_EQ(CodecCandidates(7), CodecCandidates(0));
    EXPECT_EQ(CodecFamilyIndex(3), 0);
    EXPECT_EQ(CodecFamilyIndex(-1), 0);
}

TEST(EncoderCandidates, NameTests) {
    for (const char* name : {"h264_videotoolbox", "hevc_qsv", "h264_nvenc", "h264_amf", "hevc_vaapi"}) {
        EXPECT_TRUE(IsHardwareEncoderName(name)) << name;
    }
    // Matching is case-sensitive, so the upper-case NVENC name is refused, and the Media
    // Foundation name does not count as hardware here.
    for (const char* name : {"libx264", "libx265", "prores_ks", "h264_mf", "H264_NVENC"}) {
        EXPECT_FALSE(IsHardwareEncoderName(name)) << name;
    }
    // The name has to end in "_mf": a trailing digit or a missing underscore is enough to fail.
    EXPECT_TRUE(IsMediaFoundationName("h264_mf"));
    EXPECT_FALSE(IsMediaFoundationName("h264_mf2"));
    EXPECT_FALSE(IsMediaFoundationName("mf"));
    // The probe format follows the encoder's family and kind: ProRes gets 10-bit 4:2:2,
    // semi-planar for VideoToolbox and planar for prores_ks, while libx265 gets plain planar
    // 4:2:0.
    EXPECT_EQ(ProbePixelFormat("hevc_videotoolbox"), AV_PIX_FMT_P010LE);
    EXPECT_EQ(ProbePixelFormat("prores_videotoolbox"), AV_PIX_FMT_P210LE);
    EXPECT_EQ(ProbePixelFormat("h264_nvenc"), AV_PIX_FMT_NV12);
    EXPECT_EQ(ProbePixelFormat("prores_ks"), AV_PIX_FMT_YUV422P10LE);
    EXPECT_EQ(ProbePixelFormat("libx265"), AV_PIX_FMT_YUV420P);
}
