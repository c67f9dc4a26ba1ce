// FFmpegEncoder end to end: small frames encoded with each codec family and container, read
// back with libavformat; picture placement; the user-facing error texts; closing.
#include "core/encoder/ffmpeg_encoder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <filesystem>

#include "core/encoder/encoder_candidates.h"
#include "tests/core/encoder/support_state_scope.h"
#include "tests/core/encoder/video_readback.h"
#include "tests/support/temp_dir.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
}

using namespace quorvex::core;
using quorvex::test::DecodeLuma;
using quorvex::test::FourCC;
using quorvex::test::MakeUniformFrame;
using quorvex::test::ReadVideoInfo;
using quorvex::test::SupportStateScope;
using quorvex::test::TempDir;

namespace {

// Builds the baseline job that the tests start from: 24 fps and 2,000,000 bits per second, written
// to `path`. The other settings keep the defaults of Settings, so a test that depends on a
// profile, crf, aspect or frame count sets it on the returned copy before open.
FFmpegEncoder::Settings settingsFor(FFmpegEncoder::CodecType codec, int w, int h,
                                    const std::filesystem::path& path) {
    FFmpegEncoder::Settings s;
    s.width = w;
    s.height = h;
    s.fps = 24.0;
    s.bitrate = 2000000;
    s.codec = codec;
    s.outputPath = path.string();
    return s;
}

// Shared fixture. The candidate lists are pinned before each test body runs, so results and error
// texts such as "Tried: libx264." do not depend on the hardware encoders of the machine. Encoders
// are locals of the test bodies and are therefore destroyed before `dir`, so none of them still
// holds a file there when the folder goes.
class EncoderTest : public testing::Test {
protected:
    void SetUp() override { scope.pinSoftware(); }
    SupportStateScope scope;
    TempDir dir;
};

// One row of the round trip: the settings to encode with, then what the reader must find in the
// file. Empty profile strings leave the choice to the encoder, as in the H265Mp4TenBit row, which
// must then come out as Main 10.
struct RoundTrip {
    const char* name;
    FFmpegEncoder::CodecType codec;
    const char* file;
    const char* profile;
    const char* proresProfile;
    // The H264MovBitrate row and the ProRes rows pass -1 here; the other H.264 and H.265 rows give
    // a real crf from 18 to 20.
    int crf;
    // Also the layout the test makes its frames in, so a wrong negotiation shows up before the
    // first frame is sent.
    int expectedLayout;  // getNegotiatedFormat
    int codecId;
    int expectedProfile;  // -99: any
    uint32_t codecTag;  // 0: any
    int decodedFormat;  // FFmpeg's ProRes decoder gives 4444 as 12-bit
};

// Each row runs on a fresh fixture object with its own `dir`, which is why several rows can share
// the file names a.mp4 and a.mov.
class EncoderRoundTrip : public EncoderTest, public testing::WithParamInterface<RoundTrip> {};

TEST_P(EncoderRoundTrip, EncodesAndReadsBack) {
    const RoundTrip& c = GetParam();
    const int w = 64, h = 48, frames = 5;
    auto s = settingsFor(c.codec, w, h, dir / c.file);
    s.profile = c.profile;
    s.proresProfile = c.proresProfile;
    s.crf = c.crf;
    s.title = "Clip A001";
    s.frameCount = frames;

    FFmpegEncoder encoder;
    ASSERT_TRUE(encoder.open(s)) << encoder.getLastError();
    EXPECT_EQ(encoder.getNegotiatedFormat(), c.expectedLayout);
    // The 10-bit layouts in the table keep their samples in the low bits of each 16-bit word, so
    // the caller must not shift them up as it would for P010.
    EXPECT_FALSE(encoder.isMSBAligned());
    for (int i = 0; i < frames; ++i) {
        // The five levels are 60, 90, 120, 150 and 180. They lie inside the limited range of 16 to
        // 235 and are far enough apart that a lost, repeated or reordered picture cannot pass the
        // tolerance of 3 used at the end.
        ASSERT_TRUE(encoder.encodeFrame(MakeUniformFrame(c.expectedLayout, w, h, 60 + 30 * i)))
            << encoder.getLastError();
    }
    ASSERT_TRUE(encoder.close()) << encoder.getLastError();
    // The count is read after close, because a codec with lookahead or frame reordering can hold
    // packets back until it is flushed. Read earlier, it could be below the number of frames sent.
    EXPECT_EQ(encoder.getWrittenPackets(), frames);

    auto info = ReadVideoInfo(s.outputPath);
    ASSERT_TRUE(info.opened);
    EXPECT_EQ(info.codecId, c.codecId);
    if (c.expectedProfile != -99) {
        EXPECT_EQ(info.profile, c.expectedProfile);
    }
    if (c.codecTag != 0) {
        EXPECT_EQ(info.codecTag, c.codecTag);
    }
    EXPECT_EQ(info.width, w);
    EXPECT_EQ(info.height, h);
    EXPECT_EQ(info.pixelFormat, c.decodedFormat);
    EXPECT_EQ(info.packets, frames);
    EXPECT_EQ(info.colorPrimaries, AVCOL_PRI_BT709);
    EXPECT_EQ(info.colorTrc, AVCOL_TRC_BT709);
    EXPECT_EQ(info.colorSpace, AVCOL_SPC_BT709);
    EXPECT_EQ(info.colorRange, AVCOL_RANGE_MPEG);
    EXPECT_EQ(info.tags["artist"], "QUORVEX");
    EXPECT_EQ(info.tags["comment"], "Exported with QUORVEX Ruru");
    EXPECT_EQ(info.tags["title"], "Clip A001");

    // The pictures are the frames: a steady luma ramp, 30 steps apart.
    const auto decoded = DecodeLuma(s.outputPath);
    // The size is asserted first because the loop indexes `decoded` by frame number. The levels
    // are compared on the 8-bit scale for the 10-bit rows too, since the same 60 + 30 * i is
    // expected from every row.
    ASSERT_EQ(decoded.size(), static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) EXPECT_NEAR(decoded[i].at(w / 2, h / 2), 60 + 30 * i, 3);
}

// The trailing lambda turns the name of each row into the test's suffix, so names must be unique
// and made of letters, digits or underscores, or GoogleTest rejects the suite. In the
// expectations, "baseline" comes back as Constrained Baseline, and the H.265 rows must carry the
// hvc1 tag in both containers. Each ProRes profile has a tag of its own, for example apch for hq
// and apco for proxy.
INSTANTIATE_TEST_SUITE_P(
    EachCodecAndContainer, EncoderRoundTrip,
    testing::Values(
        RoundTrip{"H264Mp4", FFmpegEncoder::H264, "a.mp4", "", "", 18, kRGBFrameYUV420P,
                  AV_CODEC_ID_H264, -99, FourCC("avc1"), AV_PIX_FMT_YUV420P},
        RoundTrip{"H264MovBitrate", FFmpegEncoder::H264, "a.mov", "baseline", "", -1,
                  kRGBFrameYUV420P, AV_CODEC_ID_H264, FF_PROFILE_H264_CONSTRAINED_BASELINE,
                  FourCC("avc1"), AV_PIX_FMT_YUV420P},
        RoundTrip{"H265Mp4TenBit", FFmpegEncoder::H265, "a.mp4", "", "", 20, kRGBFrameYUV420P10,
                  AV_CODEC_ID_HEVC, FF_PROFILE_HEVC_MAIN_10, FourCC("hvc1"),
                  AV_PIX_FMT_YUV420P10LE},
        RoundTrip{"H265MovMain", FFmpegEncoder::H265, "a.mov", "main", "", 20, kRGBFrameYUV420P,
                  AV_CODEC_ID_HEVC, FF_PROFILE_HEVC_MAIN, FourCC("hvc1"), AV_PIX_FMT_YUV420P},
        RoundTrip{"ProResHqMov", FFmpegEncoder::ProRes, "a.mov", "", "hq", -1,
                  kRGBFrameYUV422P10, AV_CODEC_ID_PRORES, FF_PROFILE_PRORES_HQ, FourCC("apch"),
                  AV_PIX_FMT_YUV422P10LE},
        RoundTrip{"ProResProxyMov", FFmpegEncoder::ProRes, "a.mov", "", "proxy", -1,
                  kRGBFrameYUV422P10, AV_CODEC_ID_PRORES, FF_PROFILE_PRORES_PROXY,
                  FourCC("apco"), AV_PIX_FMT_YUV422P10LE},
        RoundTrip{"ProRes4444Mov", FFmpegEncoder::ProRes, "a.mov", "", "4444", -1,
                  kRGBFrameYUV444P10, AV_CODEC_ID_PRORES, FF_PROFILE_PRORES_4444,
                  FourCC("ap4h"), AV_PIX_FMT_YUV444P12LE},
        RoundTrip{"ProRes4444XqMov", FFmpegEncoder::ProRes, "a.mov", "", "4444xq", -1,
                  kRGBFrameYUV444P10, AV_CODEC_ID_PRORES, FF_PROFILE_PRORES_XQ, FourCC("ap4x"),
                  AV_PIX_FMT_YUV444P12LE}),
    [](const testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

// The software encoders write the profile the job asks for, as ffprobe reports it.
TEST_F(EncoderTest, SoftwareEncodersWriteTheAskedProfile) {
    struct Case {
        FFmpegEncoder::CodecType codec;
        const char* profile;
        // The layout the frames are made in. It follows from the profile: 8-bit 4:2:0 for all but
        // main10, which takes 10-bit samples.
        int layout;
        const char* probed;
    };
    const Case cases[] = {
        {FFmpegEncoder::H264, "high", kRGBFrameYUV420P, "High"},
        {FFmpegEncoder::H264, "main", kRGBFrameYUV420P, "Main"},
        {FFmpegEncoder::H264, "baseline", kRGBFrameYUV420P, "Constrained Baseline"},
        {FFmpegEncoder::H265, "main", kRGBFrameYUV420P, "Main"},
        {FFmpegEncoder::H265, "main10", kRGBFrameYUV420P10, "Main 10"},
    };
    const int w = 64, h = 48, frames = 5;
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        // The counter in the name gives every case its own file. It is advanced here, so further
        // down in the same pass it is already one higher than the case's index.
        auto s = settingsFor(c.codec, w, h, dir / ("p" + std::to_string(i++) + ".mp4"));
        s.profile = c.profile;
        s.crf = 20;
        s.frameCount = frames;
        FFmpegEncoder encoder;
        ASSERT_TRUE(encoder.open(s)) << encoder.getLastError();
        for (int f = 0; f < frames; ++f)
            ASSERT_TRUE(encoder.encodeFrame(MakeUniformFrame(c.layout, w, h, 60 + 30 * f)));
        ASSERT_TRUE(encoder.close()) << encoder.getLastError();
        // The name ffprobe prints for the stream's profile; the program itself once (it starts
        // slowly).
        const auto info = ReadVideoInfo(s.outputPath);
        const char* name = avcodec_profile_name(static_cast<AVCodecID>(info.codecId), info.profile);
        // avcodec_profile_name returns null for a profile it does not know. EXPECT_STREQ accepts
        // null and reports a mismatch, where building a std::string from it would be undefined.
        EXPECT_STREQ(name, c.probed);
        // `i` was advanced when the path was built, so 1 means the first case, H.264 High.
        if (i == 1) {
            EXPECT_EQ(quorvex::test::FfprobeVideoProfile(s.outputPath), c.probed);
        }
    }
}

// Order of precedence for the H.265 bit depth: a named profile decides, and force8Bit counts when
// the profile is empty. So "main10" with force8Bit set still gives 10 bits, while an empty profile
// gives 10 bits by default and 8 when forced. The negotiated layout is known right after open, so
// no frame has to be encoded.
TEST_F(EncoderTest, H265ForcedEightBitAndProfileDecide) {
    struct Case {
        const char* profile;
        bool force8Bit;
        int layout;
    } cases[] = {{"", false, kRGBFrameYUV420P10},
                 {"", true, kRGBFrameYUV420P},
                 {"main", false, kRGBFrameYUV420P},
                 {"main10", true, kRGBFrameYUV420P10}};
    int index = 0;
    for (const auto& c : cases) {
        auto s = settingsFor(FFmpegEncoder::H265, 64, 48, dir / ("d" + std::to_string(index++) + ".mp4"));
        s.profile = c.profile;
        s.force8Bit = c.force8Bit;
        FFmpegEncoder encoder;
        ASSERT_TRUE(encoder.open(s)) << encoder.getLastError();
        EXPECT_EQ(encoder.getNegotiatedFormat(), c.layout) << c.profile << " " << c.force8Bit;
        // The bit depth must agree with the layout, since callers use both to size and fill their
        // frames.
        EXPECT_EQ(encoder.getBitDepth(), c.layout == kRGBFrameYUV420P ? 8 : 10);
        EXPECT_TRUE(encoder.close());
    }
}

// The rate is the fraction of the decimal it stands for, also when it comes as a float (as the
// user's choice and a clip's recorded rate do): 23.976f is 2997/125, not 999991/41708. A rate
// that comes as a double is the fraction FFmpeg's own rate parsing reads its decimal as
// (av_parse_video_rate): precise NTSC rates are n x 1000/1001, and a rate with more decimals than
// a time base holds is fitted as FFmpeg fits it.
TEST_F(EncoderTest, FrameRateFollowsFpsWithTwentyFourAsDefault) {
    struct Case {
        // The field is a double, so the float literals in the table are widened and bring their
        // rounding along: 29.97f arrives as about 29.9699993, yet 2997/100 is expected, the same
        // as for the double 29.97. Zero and negative rates fall back to 24/1. The nine decimals of
        // 23.976023976 are enough to be recognised as 24000/1001.
        double fps;
        int num, den;
    } cases[] = {{0.0, 24, 1},         {-5.0, 24, 1},       {29.97, 2997, 100},      {25.0, 25, 1},
                 {23.976f, 2997, 125}, {29.97f, 2997, 100}, {59.94f, 2997, 50},      {119.88f, 2997, 25},
                 {12.5f, 25, 2},       {24.0f, 24, 1},      {30000.0 / 1001, 30000, 1001},
                 {23.976023976, 24000, 1001}, {29.97002997, 30000, 1001}, {59.94005994, 60000, 1001},
                 {12.3456789, 1000679, 81055}};
    int index = 0;
    for (const auto& c : cases) {
        auto s = settingsFor(FFmpegEncoder::H264, 64, 48, dir / ("r" + std::to_string(index++) + ".mov"));
        s.fps = c.fps;
        FFmpegEncoder encoder;
        ASSERT_TRUE(encoder.open(s));
        // A few frames are written so that the file has timestamps spaced by the rate, not just a
        // header.
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(encoder.encodeFrame(MakeUniformFrame(kRGBFrameYUV420P, 64, 48, 90)));
        }
        ASSERT_TRUE(encoder.close());
        const auto info = ReadVideoInfo(s.outputPath);
        EXPECT_EQ(info.frameRateNum, c.num) << c.fps;
        EXPECT_EQ(info.frameRateDen, c.den) << c.fps;
    }
}

// A second open on a busy encoder must drop the first session completely. One frame goes to each
// file, so a count of 1 in the second shows that no picture, packet or counter was carried over
// from the first.
TEST_F(EncoderTest, OpenAgainWithoutCloseAbandonsTheFirstFile) {
    FFmpegEncoder encoder;
    ASSERT_TRUE(encoder.open(settingsFor(FFmpegEncoder::H264, 64, 48, dir / "first.mp4")));
    ASSERT_TRUE(encoder.encodeFrame(MakeUniformFrame(kRGBFrameYUV420P, 64, 48, 90)));
    ASSERT_TRUE(encoder.open(settingsFor(FFmpegEncoder::H264, 64, 48, dir / "second.mp4")));
    ASSERT_TRUE(encoder.encodeFrame(MakeUniformFrame(kRGBFrameYUV420P, 64, 48, 90)));
    EXPECT_TRUE(encoder.close());
    EXPECT_EQ(ReadVideoInfo((dir / "second.mp4").string()).packets, 1);
}

// Frames in other layouts and sizes go through the converter; RGBA is read as 4 or 8 bytes per
// pixel by its bit depth.
TEST_F(EncoderTest, ConvertsOtherLayoutsAndSizes) {
    const int W = 96, H = 64;
    auto s = settingsFor(FFmpegEncoder::H264, W, H, dir / "convert.mp4");
    // A low crf means fine quantisation, which leaves the tolerance of 3 to the conversion instead
    // of the codec.
    s.crf = 16;
    FFmpegEncoder encoder;
    ASSERT_TRUE(encoder.open(s)) << encoder.getLastError();
    const quorvex::core::RGBFrame frames[] = {
        MakeUniformFrame(kRGBFrameNV12, W, H, 100),
        MakeUniformFrame(kRGBFrameP010, W, H, 100),
        MakeUniformFrame(kRGBFrameP410, W, H, 100),
        MakeUniformFrame(kRGBFrameYUV444P10, W, H, 100),
        MakeUniformFrame(kRGBFramePackedRGBA, W, H, 100, 8),
        MakeUniformFrame(kRGBFramePackedRGBA, W, H, 100, 10),
        MakeUniformFrame(kRGBFrameYUV420P, W / 2, H / 2, 100),  // scaled up
    };
    for (const auto& frame : frames) {
        ASSERT_TRUE(encoder.encodeFrame(frame))
            << "code " << frame.pixelFormat << ": " << encoder.getLastError();
    }
    ASSERT_TRUE(encoder.close());
    const auto decoded = DecodeLuma(s.outputPath);
    ASSERT_EQ(decoded.size(), std::size(frames));
    for (const auto& picture : decoded) {
        EXPECT_NEAR(picture.at(W / 2, H / 2), 100, 3);
        // The half-size frame is 48 x 32, the same 3:2 shape as the output, so it has to fill the
        // picture. A sample near the corner would read about 16 if bars had been added or the
        // scaling had stopped short.
        EXPECT_NEAR(picture.at(2, 2), 100, 3);
    }
}

// Display aspect wider than the picture: bars above and below; narrower frame: bars at the
// sides. Bars are limited-range black.
TEST_F(EncoderTest, LetterboxAndPillarboxGeometry) {
    struct Case {
        const char* file;
        FFmpegEncoder::CodecType codec;
        const char* proresProfile;
        int w, h;
        double aspect;
        int layout;
        // Offsets and sizes are rounded down to what the chroma subsampling can address, so bars
        // may differ in height or width. In the letterbox case the content covers rows 26 to 91,
        // which leaves 26 rows above and 28 below. In the first pillarbox it covers columns 34 to
        // 123, with 34 columns on the left and 36 on the right.
        int x, y, cw, ch;  // expected content rectangle in the 160 x 120 picture
    } cases[] = {
        // 160 x 120 at 2.39: content 160 x 66.9 -> 66, top offset 27 -> 26.
        {"letterbox.mp4", FFmpegEncoder::H264, "", 160, 120, 2.39, kRGBFrameYUV420P, 0, 26, 160, 66},
        // 90 x 120 frame at its own proportions: pillarbox, content 90 wide at 35 -> 34.
        {"pillarbox.mov", FFmpegEncoder::ProRes, "hq", 90, 120, 0.0, kRGBFrameYUV422P10, 34, 0, 90, 120},
        // 4:4:4 keeps odd offsets: 120 x 120 at 1:1 sits at 20.
        {"pillarbox444.mov", FFmpegEncoder::ProRes, "4444", 120, 120, 1.0, kRGBFrameYUV444P10, 20, 0, 120, 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto s = settingsFor(c.codec, 160, 120, dir / c.file);
        s.crf = 10;
        s.proresProfile = c.proresProfile;
        s.displayAspect = c.aspect;
        FFmpegEncoder encoder;
        ASSERT_TRUE(encoder.open(s)) << encoder.getLastError();
        ASSERT_TRUE(encoder.encodeFrame(MakeUniformFrame(c.layout, c.w, c.h, 200)))
            << encoder.getLastError();
        ASSERT_TRUE(encoder.close());
        const auto decoded = DecodeLuma(s.outputPath);
        ASSERT_EQ(decoded.size(), 1u);
        const auto& p = decoded[0];
        // Well inside the content: the frame's level; well inside a bar: black (16).
        EXPECT_NEAR(p.at(c.x + c.cw / 2, c.y + c.ch / 2), 200, 4);
        // These two samples sit three pixels inside opposite corners of the content, for example
        // rows 29 and 88 of the letterbox. A rectangle that is off by more than that puts one of
        // them in a bar. The tolerance is wider than at the centre because lossy coding smears the
        // step from 200 to 16.
        EXPECT_NEAR(p.at(c.x + 3, c.y + 3), 200, 6);
        EXPECT_NEAR(p.at(c.x + c.cw - 4, c.y + c.ch - 4), 200, 6);
        // Bars above and below exist when the content starts below row 0. For the letterbox the
        // samples fall on rows 22, 96, 0 and 119, so both the inner part and the outer edge of
        // each bar are checked.
        if (c.y > 0) {
            EXPECT_NEAR(p.at(80, c.y - 4), 16, 4);
            EXPECT_NEAR(p.at(80, c.y + c.ch + 4), 16, 4);
            EXPECT_NEAR(p.at(80, 0), 16, 4);
            EXPECT_NEAR(p.at(80, 119), 16, 4);
        }
        // The same for side bars. The 90-wide content is sampled at columns 30, 128, 0 and 159.
        if (c.x > 0) {
            EXPECT_NEAR(p.at(c.x - 4, 60), 16, 4);
            EXPECT_NEAR(p.at(c.x + c.cw + 4, 60), 16, 4);
            EXPECT_NEAR(p.at(0, 60), 16, 4);
            EXPECT_NEAR(p.at(159, 60), 16, 4);
        }
    }
}

struct OpenFailure {
    const char* name;
    FFmpegEncoder::CodecType codec;
    int width, height;
    const char* file;
    const char* proresProfile;
    const char* expected;
};

class EncoderOpenFailure : public EncoderTest, public testing::WithParamInterface<OpenFailure> {};

// The text is compared in full because it is what the user reads: size, codec name and list of
// tried encoders included. In the ProResInMp4 row the output is already open when the muxer
// refuses the header, so open has to remove the file it created before it returns false.
TEST_P(EncoderOpenFailure, ReportsTheUserText) {
    const OpenFailure& c = GetParam();
    auto s = settingsFor(c.codec, c.width, c.height, dir / c.file);
    s.proresProfile = c.proresProfile;
    FFmpegEncoder encoder;
    EXPECT_FALSE(encoder.open(s));
    EXPECT_EQ(encoder.getLastError(), c.expected);
    EXPECT_FALSE(std::filesystem::exists(s.outputPath)) << "a failed open leaves no file";
}

// The two size rows separate two texts. Both 4097 and 63 are odd, which 4:2:0 H.264 cannot take,
// but the oversize case must be reported as a resolution problem, with advice to reduce the size,
// and the small one as settings that no encoder accepted.
INSTANTIATE_TEST_SUITE_P(
    ErrorTexts, EncoderOpenFailure,
    testing::Values(
        OpenFailure{"UnknownExtension", FFmpegEncoder::H264, 64, 48, "clip.qqq", "",
                    "Could not derive output format from extension."},
        OpenFailure{"NoExtension", FFmpegEncoder::H264, 64, 48, "clip", "",
                    "Could not derive output format from extension."},
        OpenFailure{"OversizeH264", FFmpegEncoder::H264, 4097, 2160, "big.mp4", "",
                    "Could not start H.264 export at 4097x2160. The current encoder does not "
                    "support this resolution; choose another codec or reduce the export size. "
                    "Tried: libx264."},
        OpenFailure{"OddSizeH264", FFmpegEncoder::H264, 63, 48, "odd.mp4", "",
                    "Could not start H.264 export at 63x48. No available encoder accepted the "
                    "selected settings; try another codec/export size. Tried: libx264."},
        OpenFailure{"UnknownProResProfile", FFmpegEncoder::ProRes, 64, 48, "p.mov", "ultra",
                    "Could not start ProRes export at 64x48. No available encoder accepted the "
                    "selected settings; try another codec/export size. Tried: prores_ks."},
        OpenFailure{"ProResInMp4", FFmpegEncoder::ProRes, 64, 48, "p.mp4", "hq",
                    "Could not write header: Invalid argument"},
        OpenFailure{"MissingFolder", FFmpegEncoder::H264, 64, 48, "missing/clip.mp4", "",
                    "Could not open output file: No such file or directory"}),
    [](const testing::TestParamInfo<OpenFailure>& info) { return std::string(info.param.name); });

TEST_F(EncoderTest, EmptyCandidateListsHaveTheirOwnTexts) {
    // The first argument selects the codec family: 1 empties the list for H.265 and 2 the one for
    // ProRes. With nothing to try, open cannot list any tried encoders, so each family gets a text
    // of its own instead of the "Tried:" form.
    scope.pin(1, {});
    scope.pin(2, {});
    FFmpegEncoder h265;
    EXPECT_FALSE(h265.open(settingsFor(FFmpegEncoder::H265, 64, 48, dir / "a.mp4")));
    EXPECT_EQ(h265.getLastError(),
              "No supported encoder candidates available for selected codec type.");
    FFmpegEncoder prores;
    EXPECT_FALSE(prores.open(settingsFor(FFmpegEncoder::ProRes, 64, 48, dir / "a.mov")));
    EXPECT_EQ(prores.getLastError(),
              "ProRes export is unavailable: no allowed/available encoder candidate "
              "(hardware-only policy or unsupported runtime).");
}

// A file written under a temporary name takes its container from the name it will get.
TEST_F(EncoderTest, ContainerFollowsTheFinalNameOfATemporaryFile) {
    for (const auto& [final, brand] :
         {std::pair{"clip.mov", "qt  "}, std::pair{"clip.mp4", "isom"}}) {
        // The extension .part-1 names no container, so open can succeed here only by looking at
        // containerPath. The bytes still go to outputPath, and the caller renames the file after
        // close, once the trailer is written.
        auto s = settingsFor(FFmpegEncoder::H264, 64, 48, dir / (std::string(final) + ".part-1"));
        s.containerPath = (dir / final).string();
        FFmpegEncoder encoder;
        ASSERT_TRUE(encoder.open(s)) << final << ": " << encoder.getLastError();
        EXPECT_TRUE(encoder.encodeFrame(MakeUniformFrame(kRGBFrameYUV420P, 64, 48, 90)));
        EXPECT_TRUE(encoder.close());
        std::filesystem::rename(s.outputPath, s.containerPath);
        const auto info = ReadVideoInfo(s.containerPath);
        EXPECT_EQ(info.packets, 1) << final;
        // The brand is a four-character code, hence the two trailing spaces in "qt  ". The count
        // check comes first because at() throws on a missing key, and a missing brand should fail
        // as a mismatch instead.
        EXPECT_EQ(info.tags.count("major_brand") ? info.tags.at("major_brand") : "", brand)
            << final;
    }
    // An unknown final extension fails with the same text as an unknown extension in outputPath.
    auto s = settingsFor(FFmpegEncoder::H264, 64, 48, dir / "x.part-1");
    s.containerPath = (dir / "x.qqq").string();
    FFmpegEncoder encoder;
    EXPECT_FALSE(encoder.open(s));
    EXPECT_EQ(encoder.getLastError(), "Could not derive output format from extension.");
}

// Names that look like FFmpeg protocols are plain files in the current folder.
TEST_F(EncoderTest, ProtocolPrefixesInThePathAreFileNames) {
    const auto previous = std::filesystem::current_path();
    // The prefix has to come first in the string to look like a protocol, so the names are passed
    // bare, without the folder. Moving the current folder makes these relative names land in the
    // temporary one.
    std::filesystem::current_path(dir.path());
    for (const char* name : {"pipe:1.mp4", "tcp:localhost.mp4"}) {
        auto s = settingsFor(FFmpegEncoder::H264, 64, 48, name);
        FFmpegEncoder encoder;
        ASSERT_TRUE(encoder.open(s)) << name << ": " << encoder.getLastError();
        EXPECT_TRUE(encoder.encodeFrame(MakeUniformFrame(kRGBFrameYUV420P, 64, 48, 90)));
        EXPECT_TRUE(encoder.close());
        EXPECT_TRUE(std::filesystem::is_regular_file(dir / name)) << name;
        // Read back by full path, so that the name does not begin with a protocol prefix for the
        // reader as well.
        EXPECT_EQ(ReadVideoInfo((dir / name).string()).packets, 1) << name;
    }
    std::filesystem::current_path(previous);
}

TEST_F(EncoderTest, FrameBuffersAreCheckedAgainstTheirLayout) {
    auto s = settingsFor(FFmpegEncoder::H264, 64, 48, dir / "short.mp4");
    FFmpegEncoder encoder;
    ASSERT_TRUE(encoder.open(s));

    auto shortFrame = MakeUniformFrame(kRGBFrameYUV420P, 64, 48, 90);
    // A 64 x 48 picture in 4:2:0 takes 3072 luma bytes and two chroma planes of 768, 4608 in
    // total. One byte less must be refused before anything reads past the end of the buffer.
    shortFrame.data->resize(shortFrame.data->size() - 1);
    EXPECT_FALSE(encoder.encodeFrame(shortFrame));
    EXPECT_EQ(encoder.getLastError(),
              "Frame buffer holds 4607 bytes; a 64x48 frame in layout 3 needs 4608.");

    // 4 bytes per pixel is enough for 8-bit RGBA but not for 16-bit channels.
    auto rgba = MakeUniformFrame(kRGBFramePackedRGBA, 64, 48, 90, 8);
    EXPECT_TRUE(encoder.encodeFrame(rgba));
    // The same 12288 bytes are now declared as 16-bit channels, which need 8 bytes per pixel, or
    // 24576. The needed size thus depends on the bit depth as well as on the layout.
    rgba.bitDepth = 10;
    EXPECT_FALSE(encoder.encodeFrame(rgba));

    // A frame claiming a larger picture than its buffer.
    auto claims = MakeUniformFrame(kRGBFrameYUV420P, 64, 48, 90);
    // A 640 x 48 picture would need 46080 bytes, while the buffer still holds 4608.
    claims.width = 640;
    EXPECT_FALSE(encoder.encodeFrame(claims));
    // Refused frames do not spoil the session: the one accepted RGBA frame is still finished into
    // a file.
    EXPECT_TRUE(encoder.close());
}

TEST_F(EncoderTest, FrameWithoutPixelsFailsWithoutAUserText) {
    FFmpegEncoder encoder;
    EXPECT_FALSE(encoder.encodeFrame(quorvex::core::RGBFrame()));  // not open
    ASSERT_TRUE(encoder.open(settingsFor(FFmpegEncoder::H264, 64, 48, dir / "empty.mp4")));
    quorvex::core::RGBFrame frame;
    frame.width = 64;
    frame.height = 48;
    frame.pixelFormat = kRGBFrameYUV420P;
    // The size and layout are valid, but neither `data` nor externalData is set. The caller learns
    // of the failure from the return value alone and has to cope with an empty error text.
    EXPECT_FALSE(encoder.encodeFrame(frame));
    EXPECT_EQ(encoder.getLastError(), "");
    EXPECT_TRUE(encoder.close());
}

TEST_F(EncoderTest, ExternalDataIsReadInsteadOfTheBuffer) {
    auto s = settingsFor(FFmpegEncoder::H264, 64, 48, dir / "external.mp4");
    FFmpegEncoder encoder;
    ASSERT_TRUE(encoder.open(s));
    const auto source = MakeUniformFrame(kRGBFrameYUV420P, 64, 48, 150);
    quorvex::core::RGBFrame frame;
    frame.width = 64;
    frame.height = 48;
    frame.pixelFormat = kRGBFrameYUV420P;
    // A bare pointer that does not keep the pixels alive. `source` owns them and lives until the
    // end of the test, well past the encodeFrame call.
    frame.externalData = source.data->data();
    ASSERT_TRUE(encoder.encodeFrame(frame));
    ASSERT_TRUE(encoder.close());
    const auto decoded = DecodeLuma(s.outputPath);
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_NEAR(decoded[0].at(32, 24), 150, 3);
}

// The low-bit P010 layout made for planar 10-bit 4:2:0 is split into planes without a shift.
TEST_F(EncoderTest, LowBitP010IsCopiedIntoPlanar420TenBit) {
    // With no profile and no force8Bit, H.265 negotiates planar 10-bit 4:2:0, the one layout for
    // which P010 input is expected in low-bit form.
    auto s = settingsFor(FFmpegEncoder::H265, 64, 48, dir / "p010.mp4");
    s.crf = 10;
    FFmpegEncoder encoder;
    ASSERT_TRUE(encoder.open(s));
    auto frame = MakeUniformFrame(kRGBFrameP010, 64, 48, 120);
    auto& bytes = *frame.data;
    // Standard P010 keeps its 10 bits at the top of each little-endian word; this moves them to
    // the bottom. Level 120 is 480 in 10 bits, stored as 0x7800; shifted right by 6 it becomes
    // 0x01E0, written back as the bytes E0 01. If the encoder shifted once more, 480 would turn
    // into 7 and the picture would decode as black.
    for (size_t i = 0; i < bytes.size() / 2; ++i) {
        uint16_t word = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)) >> 6;
        bytes[2 * i] = static_cast<uint8_t>(word & 0xff);
        bytes[2 * i + 1] = static_cast<uint8_t>(word >> 8);
    }
    ASSERT_TRUE(encoder.encodeFrame(frame));
    ASSERT_TRUE(encoder.close());
    const auto decoded = DecodeLuma(s.outputPath);
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_NEAR(decoded[0].at(32, 24), 120, 3);
}

// Closing must write the trailer even when no frame was sent. In a MOV that is where the index and
// the tags go, so the artist tag can be read although there are no packets.
TEST_F(EncoderTest, CloseRightAfterOpenWritesAPlayableEmptyFile) {
    auto s = settingsFor(FFmpegEncoder::H264, 64, 48, dir / "none.mov");
    FFmpegEncoder encoder;
    ASSERT_TRUE(encoder.open(s));
    EXPECT_TRUE(encoder.close());
    EXPECT_EQ(encoder.getWrittenPackets(), 0);
    auto info = ReadVideoInfo(s.outputPath);
    EXPECT_EQ(info.packets, 0);
    EXPECT_EQ(info.tags["artist"], "QUORVEX");
    EXPECT_TRUE(encoder.close());  // a second close is harmless
}

TEST_F(EncoderTest, CloseFastLeavesNoTrailer) {
    auto s = settingsFor(FFmpegEncoder::H264, 64, 48, dir / "abandoned.mp4");
    FFmpegEncoder encoder;
    ASSERT_TRUE(encoder.open(s));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(encoder.encodeFrame(MakeUniformFrame(kRGBFrameYUV420P, 64, 48, 90)));
    }
    // Gives up the session without the trailer, which is what an MP4 needs to be opened at all.
    // The partial file stays on disk, so deleting it is left to the caller.
    encoder.closeFast();
    EXPECT_TRUE(std::filesystem::exists(s.outputPath));
    EXPECT_FALSE(ReadVideoInfo(s.outputPath).opened) << "an abandoned MP4 has no index";
}

TEST_F(EncoderTest, FullDiskAtTheHeaderFailsOpenAndKeepsTheExistingPath) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // Writes to /dev/full fail with ENOSPC. The link gives the device a name ending in .mov,
    // because open needs an extension to choose the container.
    const auto link = dir / "full.mov";
    std::filesystem::create_symlink("/dev/full", link);
    FFmpegEncoder encoder;
    EXPECT_FALSE(encoder.open(settingsFor(FFmpegEncoder::H264, 64, 48, link)));
    EXPECT_EQ(encoder.getLastError(), "Could not write header: No space left on device");
    // The system error is kept next to the text, so callers can recognise a full disk without
    // parsing a message.
    EXPECT_EQ(FFmpegEncoder::SystemErrorOf(encoder.getLastErrorCode()), ENOSPC);
    // Unlike the failed opens in the table above, where the file was new and must be gone
    // afterwards, this path was there before open and belongs to someone else.
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << "a path that existed is not removed";
}

// A file-size limit makes every write after the header fail, as a full disk would.
TEST_F(EncoderTest, WriteFailuresReachCloseAndLastError) {
    auto s = settingsFor(FFmpegEncoder::ProRes, 320, 240, dir / "limited.mov");
    s.proresProfile = "hq";
    FFmpegEncoder encoder;
    ASSERT_TRUE(encoder.open(s));
    struct rlimit previous {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // The default action of SIGXFSZ ends the process. With the signal ignored, a write beyond the
    // limit returns EFBIG instead, which is the error the encoder has to pass on.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = previous;
    // Just the soft limit is lowered, since an unprivileged process could not raise the hard one
    // again. It is set after open, so the header is already through.
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // Noise compresses badly: every packet is tens of kilobytes.
    auto noisy = MakeUniformFrame(kRGBFrameYUV422P10, 320, 240, 100);
    uint32_t seed = 7;
    for (size_t i = 0; i < noisy.data->size(); i += 2) {
        // A linear congruential generator with a fixed seed gives the same noise on every run. The
        // samples are taken from the upper half of the state because the low bits of such a
        // generator repeat quickly. The values run from 64 to 939, inside the 10-bit limited
        // range.
        seed = seed * 1664525u + 1013904223u;
        const uint16_t value = static_cast<uint16_t>(64 + (seed >> 16) % 876);
        (*noisy.data)[i] = static_cast<uint8_t>(value & 0xff);
        (*noisy.data)[i + 1] = static_cast<uint8_t>(value >> 8);
    }
    bool encoded = true;
    for (int i = 0; i < 20 && encoded; ++i) encoded = encoder.encodeFrame(noisy);
    const bool closed = encoder.close();
    // Limit and signal handler belong to the whole process, so both are restored before the
    // checks. No failure report or later test then runs under them.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(encoded) << "write failures do not stop encoding";
    EXPECT_FALSE(closed);
    EXPECT_NE(encoder.getLastError().find("File too large"), std::string::npos)
        << encoder.getLastError();
    EXPECT_EQ(FFmpegEncoder::SystemErrorOf(encoder.getLastErrorCode()), EFBIG);
    // Packets that could not be written are not counted, so the number stays below the 20 frames
    // sent.
    EXPECT_LT(encoder.getWrittenPackets(), 20);
    EXPECT_TRUE(std::filesystem::exists(s.outputPath)) << "close never deletes";
}

}  // namespace

namespace {

// A planar 4:2:2 10-bit picture with detail that moves with `index`.
RGBFrame detailedProResFrame(int width, int height, int index) {
    RGBFrame frame;
    frame.width = width;
    frame.height = height;
    frame.bitDepth = 10;
    frame.pixelFormat = kRGBFrameYUV422P10;
    frame.data = std::make_shared<std::vector<uint8_t>>(RGBFrameLayoutBytes(frame.pixelFormat, 10, width, height));
    auto* words = reinterpret_cast<uint16_t*>(frame.data->data());
    const size_t luma = static_cast<size_t>(width) * height;
    uint32_t seed = 11u + static_cast<uint32_t>(index);
    // In 4:2:2 the two chroma planes together hold as many samples as the luma plane, so luma * 2
    // words cover the picture. Luma runs from 64 to 954 and chroma from 448 to 582, around the
    // neutral 512. For chroma, x is a position in rows of full width that span both half-width
    // planes, which is enough for a pattern.
    for (size_t p = 0; p < luma * 2; ++p) {
        seed = seed * 1664525u + 1013904223u;
        const int x = static_cast<int>(p % width), y = static_cast<int>(p / width);
        words[p] = static_cast<uint16_t>(p < luma ? 64 + (x * 7 + y * 3 + 40 * index) % 876 + ((seed >> 27) & 15)
                                                  : 448 + ((x + index) % 128) + ((seed >> 28) & 7));
    }
    return frame;
}

// Returns the coded packets in file order without decoding them. A file that cannot be opened
// gives an empty list, which the caller's size check reports.
std::vector<std::vector<uint8_t>> packetsOfFile(const std::string& path) {
    std::vector<std::vector<uint8_t>> packets;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return packets;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        // The bytes are copied out because the unref that follows releases the packet's memory.
        packets.emplace_back(packet->data, packet->data + packet->size);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return packets;
}

// prores_ks coding the frames on one thread, with the options the encoder opens it with.
std::vector<std::vector<uint8_t>> singleThreadedProRes(const std::vector<RGBFrame>& frames, int width, int height) {
    std::vector<std::vector<uint8_t>> packets;
    const AVCodec* codec = avcodec_find_encoder_by_name("prores_ks");
    // A build without prores_ks gives a null codec and so a null context, and the function returns
    // an empty list.
    AVCodecContext* ctx = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    if (ctx == nullptr) return packets;
    ctx->width = width;
    ctx->height = height;
    ctx->framerate = AVRational{24, 1};
    ctx->time_base = AVRational{1, 24};
    ctx->sample_aspect_ratio = AVRational{1, 1};
    ctx->pix_fmt = AV_PIX_FMT_YUV422P10LE;
    // QSCALE makes the encoder use global_quality, which is given in lambda units, hence the
    // factor FF_QP2LAMBDA. These options have to match those of FFmpegEncoder: a difference in any
    // that affects coding would change the bytes and look like a threading problem.
    ctx->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_GLOBAL_HEADER;
    ctx->global_quality = ProResQuantiser("hq") * FF_QP2LAMBDA;
    ctx->color_primaries = AVCOL_PRI_BT709;
    ctx->color_trc = AVCOL_TRC_BT709;
    ctx->colorspace = AVCOL_SPC_BT709;
    ctx->color_range = AVCOL_RANGE_MPEG;
    ctx->thread_count = 1;
    // A private option of the codec, which must be set before avcodec_open2 reads it.
    av_opt_set(ctx->priv_data, "profile", "hq", 0);
    AVFrame* picture = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // Takes packets until the codec returns a negative code, which means either that it wants more
    // input or that it has been drained.
    auto drain = [&] {
        while (avcodec_receive_packet(ctx, packet) >= 0) {
            packets.emplace_back(packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
    };
    if (avcodec_open2(ctx, codec, nullptr) >= 0) {
        for (size_t i = 0; i < frames.size(); ++i) {
            picture->format = ctx->pix_fmt;
            picture->width = width;
            picture->height = height;
            // prores_ks writes the colour description of each picture into its frame header.
            picture->color_primaries = ctx->color_primaries;
            picture->color_trc = ctx->color_trc;
            picture->colorspace = ctx->colorspace;
            picture->color_range = ctx->color_range;
            // Points the picture's planes into the frame's own tightly packed buffer (alignment 1)
            // without copying. The picture does not own that memory, so av_frame_free leaves it
            // alone, and `frames` has to outlive the loop.
            av_image_fill_arrays(picture->data, picture->linesize, frames[i].data->data(), ctx->pix_fmt, width,
                                 height, 1);
            picture->pts = static_cast<int64_t>(i);
            if (avcodec_send_frame(ctx, picture) < 0) break;
            drain();
        }
        // A null frame tells the codec that the input has ended, so the drain after it also
        // returns packets still held back.
        avcodec_send_frame(ctx, nullptr);
        drain();
    }
    av_packet_free(&packet);
    av_frame_free(&picture);
    avcodec_free_context(&ctx);
    return packets;
}

}  // namespace

// prores_ks codes every frame on its own, so the frame threads the encoder opens it with (fewer
// for large pictures, to bound their memory) change how fast a file is written, never its bytes:
// the file's packets equal a single-threaded coding of the same pictures with the same options.
TEST_F(EncoderTest, ProResFrameThreadsLeaveTheBytesAsTheyAre) {
    constexpr int kW = 128, kH = 64;
    std::vector<RGBFrame> frames;
    for (int i = 0; i < 5; ++i) frames.push_back(detailedProResFrame(kW, kH, i));
    auto s = settingsFor(FFmpegEncoder::ProRes, kW, kH, dir / "threads.mov");
    s.proresProfile = "hq";
    FFmpegEncoder encoder;
    ASSERT_TRUE(encoder.open(s)) << encoder.getLastError();
    for (const RGBFrame& frame : frames) ASSERT_TRUE(encoder.encodeFrame(frame)) << encoder.getLastError();
    ASSERT_TRUE(encoder.close()) << encoder.getLastError();

    const auto written = packetsOfFile(s.outputPath);
    const auto reference = singleThreadedProRes(frames, kW, kH);
    ASSERT_EQ(written.size(), frames.size());
    ASSERT_EQ(reference.size(), frames.size());
    // Compared inside EXPECT_TRUE so that a mismatch prints the frame number and not two dumps of
    // several thousand bytes.
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_TRUE(written[i] == reference[i]) << "frame " << i;
}

// Two threads' buffers per picture within the budget, as many as the cores, at least two.
TEST(ProResFrameThreads, BoundedByTheirMemory) {
    struct Case {
        int width, height, cores, threads;
    };
    const Case cases[] = {{4608, 3072, 8, 2}, {3840, 2160, 8, 5}, {1920, 1080, 8, 8}, {1920, 1080, 1, 2},
                          {8192, 4320, 8, 2}};
    for (const Case& c : cases) {
        // Two samples per pixel at two bytes each make 4 bytes per pixel, so 3840 x 2160 takes
        // 33,177,600 bytes. The first factor is widened so that the product is computed in 64
        // bits.
        const int64_t picture = int64_t{c.width} * c.height * 4;  // 4:2:2 10-bit
        EXPECT_EQ(ProResFrameThreads(picture, c.cores), c.threads) << c.width << "x" << c.height << " " << c.cores;
    }
}
