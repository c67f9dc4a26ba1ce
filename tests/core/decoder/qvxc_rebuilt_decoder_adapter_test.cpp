/*
 * Drives the adapter over small synthetic clips in a temporary directory and checks what reaches
 * its caller: frames, metadata, seeking and a numeric failure reason. A clip is opened, frames are
 * pulled in order with decodeNextFrame, and seek moves the position. The reason is state that
 * outlives a call: in these tests 0 follows success, 1 the end of the clip, 2 a failed open, and 4
 * a decode that failed or was tried after close. The last two tests cover the static header
 * conversions, read-ahead and caller-owned output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/decoder/qvxc_rebuilt_decoder_adapter.h"
#include "tests/support/clip_synth.h"
#include "tests/support/temp_dir.h"

namespace quorvex::core {
namespace {

using quorvex::test::SyntheticPattern;
using quorvex::test::TempDir;

TEST(QvxcRebuiltDecoderAdapter, DecodesFramesThenReportsTheEndAndSeeksBack) {
    TempDir dir;
    const auto path = (dir / "clip.qvxc").string();
    const auto expected = quorvex::test::writeSyntheticClip(path, 32, 16, 3, SyntheticPattern::Bars);
    QvxcRebuiltDecoderAdapter adapter;
    ASSERT_TRUE(adapter.open(path));
    EXPECT_EQ(adapter.getWidth(), 32);
    EXPECT_EQ(adapter.getHeight(), 16);
    EXPECT_EQ(adapter.getFrameCount(), 3);
    EXPECT_EQ(adapter.getBitDepth(), 10);
    EXPECT_DOUBLE_EQ(adapter.getFPS(), 24.0);
    EXPECT_FALSE(adapter.hasAudio());
    EXPECT_STREQ(adapter.backendName(), "rebuilt");
    EXPECT_EQ(adapter.getFilePath(), path);
    EXPECT_EQ(adapter.getHeader().width, 32u);

    RawFrame frame;
    // Frame i is stamped i / 24 s, cut down to whole microseconds: 0, 41666 and 83333. The stride
    // counts samples, so it equals the width, and sourceData is the same buffer as data.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(adapter.decodeNextFrame(frame));
        EXPECT_EQ(adapter.getLastDecodeFailureReason(), 0);
        ASSERT_TRUE(frame.data);
        EXPECT_EQ(*frame.data, expected[i]);
        EXPECT_EQ(frame.sourceData, frame.data);
        EXPECT_EQ(frame.frameIndex, i);
        EXPECT_EQ(frame.stride, 32u);
        EXPECT_EQ(frame.timestampUs, static_cast<int64_t>(i * 1000000 / 24));
        EXPECT_EQ(frame.metadata.bayerPattern, BayerPattern::GRBG);
    }
    EXPECT_FALSE(adapter.decodeNextFrame(frame));
    EXPECT_EQ(adapter.getLastDecodeFailureReason(), 1);
    // Seeks outside 0 to 2 are refused and leave the earlier reason in place; a seek that succeeds
    // resets it to 0.
    EXPECT_FALSE(adapter.seek(-1));
    EXPECT_FALSE(adapter.seek(3));
    EXPECT_EQ(adapter.getLastDecodeFailureReason(), 1);
    ASSERT_TRUE(adapter.seek(0));
    EXPECT_EQ(adapter.getLastDecodeFailureReason(), 0);
    ASSERT_TRUE(adapter.decodeNextFrame(frame));
    EXPECT_EQ(frame.frameIndex, 0);
    EXPECT_EQ(*frame.data, expected[0]);

    // Frames keep their samples after close.
    adapter.close();
    EXPECT_EQ(*frame.data, expected[0]);
    EXPECT_EQ(adapter.getFrameCount(), 0);
    EXPECT_TRUE(adapter.getFilePath().empty());
    // Decoding after close gives 4 and not 1, so a closed adapter can be told from the end of a
    // clip. The failed call also drops the frame's sourceData.
    EXPECT_FALSE(adapter.decodeNextFrame(frame));
    EXPECT_EQ(adapter.getLastDecodeFailureReason(), 4);
    EXPECT_FALSE(frame.sourceData);
    adapter.clearLastDecodeFailureReason();
    EXPECT_EQ(adapter.getLastDecodeFailureReason(), 0);
}

TEST(QvxcRebuiltDecoderAdapter, OpenFailuresAreReasonTwo) {
    TempDir dir;
    // A width of 12 is refused because sizes must be multiples of 8; with 8192 bytes the file is
    // long enough not to fail for being short.
    auto bad = quorvex::test::syntheticClipHeader(12, 16);
    std::string bytes(8192, '\0');
    std::memcpy(bytes.data(), &bad, sizeof(bad));
    QvxcRebuiltDecoderAdapter adapter;
    for (const std::string& path : {(dir / "missing.qvxc").string(),
                                    dir.writeFile("bad.qvxc", bytes).string(),
                                    dir.writeFile("short.qvxc", "abc").string()}) {
        EXPECT_FALSE(adapter.open(path));
        EXPECT_EQ(adapter.getLastDecodeFailureReason(), 2) << path;
        EXPECT_EQ(adapter.getWidth(), 0);
    }
}

TEST(QvxcRebuiltDecoderAdapter, MetadataFromTheHeader) {
    TempDir dir;
    struct Case {
        uint8_t bitDepth, blackLevel, cfaPhase;
        uint16_t whiteLevel, fps, colorTemperature;
        float neutralRed, neutralBlue;
        uint32_t nISO;
        int32_t wantBits;
        float wantBlack, wantWhite, wantRedGain, wantBlueGain;
        BayerPattern wantPattern;
        int32_t wantIso;
        double wantFps;
        uint32_t wantTemperature;
    };
    // A black level of 0 or 255 gives the default, 32 at 10 bits and 128 at 12. Bit depth 7 falls
    // back to 10, and zeros in the white level, frame rate and temperature give 2^bits - 1, 24 and
    // 6500. nISO 0, 1, 2 and 4 become 400, 640, 800 and 1600, while 3200 is taken as it is.
    const Case cases[] = {
        {12, 255, 0, 4095, 25, 5600, 0.5f, 0.25f, 2, 12, 128, 4095, 2.0f, 4.0f, BayerPattern::GRBG, 800, 25, 5600},
        {7, 255, 1, 0, 0, 0, 0.01f, 0.0f, 4, 10, 32, 1023, 64.0f, 1.0f, BayerPattern::RGGB, 1600, 24, 6500},
        {10, 0, 2, 1000, 30, 6500, 1.0f, 2.0f, 3200, 10, 32, 1000, 1.0f, 0.5f, BayerPattern::BGGR, 3200, 30, 6500},
        {10, 64, 3, 1023, 24, 6500, 1.0f, 1.0f, 0, 10, 64, 1023, 1.0f, 1.0f, BayerPattern::GBRG, 400, 24, 6500},
        {16, 40, 9, 0, 24, 6500, 1.0f, 1.0f, 1, 16, 40, 65535, 1.0f, 1.0f, BayerPattern::RGGB, 640, 24, 6500},
    };
    int n = 0;
    for (const Case& c : cases) {
        auto header = quorvex::test::syntheticClipHeader(16, 8);
        header.bitDepth = c.bitDepth;
        header.blackLevel = c.blackLevel;
        header.cfaPhase = c.cfaPhase;
        header.whiteLevel = c.whiteLevel;
        header.fps = c.fps;
        header.colorTemperature = c.colorTemperature;
        header.asShotNeutral[0] = c.neutralRed;
        header.asShotNeutral[2] = c.neutralBlue;
        header.nISO = c.nISO;
        header.tint = 3.5f;
        const auto path = dir / ("meta" + std::to_string(n++) + ".qvxc");
        // With 25 frames, frame 24 is the last one. Its time depends on the reported rate: 1000000
        // us at 24 fps, 960000 at 25 and 800000 at 30.
        ASSERT_EQ(quorvex::test::writeSyntheticClip(path, header, 25).size(), 25u);
        QvxcRebuiltDecoderAdapter adapter;
        ASSERT_TRUE(adapter.open(path.string()));
        EXPECT_DOUBLE_EQ(adapter.getFPS(), c.wantFps);
        EXPECT_EQ(adapter.getBitDepth(), c.wantBits);
        RawFrame frame;
        ASSERT_TRUE(adapter.seek(24));
        ASSERT_TRUE(adapter.decodeNextFrame(frame));
        const ImageMetadata& m = frame.metadata;
        SCOPED_TRACE(n);
        EXPECT_EQ(m.bitDepth, c.wantBits);
        for (float black : m.blackLevel) EXPECT_FLOAT_EQ(black, c.wantBlack);
        EXPECT_FLOAT_EQ(m.whiteLevel, c.wantWhite);
        // The first and last gains stay at 1; the red and blue ones between them are reciprocals
        // of the as-shot neutral, such as 1 / 0.25 = 4.
        EXPECT_FLOAT_EQ(m.wbGains[0], 1.0f);
        EXPECT_FLOAT_EQ(m.wbGains[1], c.wantRedGain);
        EXPECT_FLOAT_EQ(m.wbGains[2], c.wantBlueGain);
        EXPECT_FLOAT_EQ(m.wbGains[3], 1.0f);
        EXPECT_EQ(m.bayerPattern, c.wantPattern);
        EXPECT_EQ(m.iso, c.wantIso);
        EXPECT_EQ(m.colorTemperature, c.wantTemperature);
        EXPECT_FLOAT_EQ(m.tint, 3.5f);
        EXPECT_EQ(frame.timestampUs, static_cast<int64_t>(24 * 1000000.0 / c.wantFps));
    }
}

TEST(QvxcRebuiltDecoderAdapter, FileCutShortWhileOpenIsADecodeError) {
    TempDir dir;
    const auto path = (dir / "cut.qvxc").string();
    const auto expected = quorvex::test::writeSyntheticClip(path, 16, 8, 3, SyntheticPattern::Noise);
    QvxcRebuiltDecoderAdapter adapter;
    ASSERT_TRUE(adapter.open(path));
    // A 16 x 8 frame takes 128 bytes, so the file keeps frame 0 and 10 bytes of frame 1. The loss
    // comes after open, so it must show as a decode error and not as the end of the clip.
    std::filesystem::resize_file(path, 4096 + quorvex::test::syntheticFrameSizeBytes(16, 8) + 10);
    RawFrame frame;
    ASSERT_TRUE(adapter.decodeNextFrame(frame));
    EXPECT_FALSE(adapter.decodeNextFrame(frame));
    EXPECT_EQ(adapter.getLastDecodeFailureReason(), 4);
    EXPECT_FALSE(adapter.decodeNextFrame(frame));
    ASSERT_TRUE(adapter.seek(0));
    ASSERT_TRUE(adapter.decodeNextFrame(frame));
    EXPECT_EQ(frame.frameIndex, 0);
    EXPECT_EQ(*frame.data, expected[0]);
}

TEST(QvxcRebuiltDecoderAdapter, StaticHelpers) {
    EXPECT_EQ(QvxcRebuiltDecoderAdapter::mapHeaderBayerPattern(0), BayerPattern::GRBG);
    EXPECT_EQ(QvxcRebuiltDecoderAdapter::mapHeaderBayerPattern(1), BayerPattern::RGGB);
    EXPECT_EQ(QvxcRebuiltDecoderAdapter::mapHeaderBayerPattern(2), BayerPattern::BGGR);
    EXPECT_EQ(QvxcRebuiltDecoderAdapter::mapHeaderBayerPattern(3), BayerPattern::GBRG);
    // Unknown comes from this helper alone; the metadata test expects RGGB for phase 9, so that
    // substitution is made outside it.
    EXPECT_EQ(QvxcRebuiltDecoderAdapter::mapHeaderBayerPattern(4), BayerPattern::Unknown);
    // The reciprocal is capped at 64, so 0.01 gives 64 and not 100. Zero, negative and NaN inputs
    // give the neutral gain 1, as does 1e7, whose reciprocal is next to nothing.
    EXPECT_FLOAT_EQ(QvxcRebuiltDecoderAdapter::safeReciprocalGain(0.01f), 64.0f);
    EXPECT_FLOAT_EQ(QvxcRebuiltDecoderAdapter::safeReciprocalGain(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(QvxcRebuiltDecoderAdapter::safeReciprocalGain(-2.0f), 1.0f);
    EXPECT_FLOAT_EQ(QvxcRebuiltDecoderAdapter::safeReciprocalGain(NAN), 1.0f);
    EXPECT_FLOAT_EQ(QvxcRebuiltDecoderAdapter::safeReciprocalGain(4.0f), 0.25f);
    EXPECT_FLOAT_EQ(QvxcRebuiltDecoderAdapter::safeReciprocalGain(1e7f), 1.0f);
}

TEST(QvxcRebuiltDecoderAdapter, ExtrasPassThroughWhileOpen) {
    TempDir dir;
    const auto path = (dir / "clip.qvxc").string();
    const auto expected = quorvex::test::writeSyntheticClip(path, 16, 8, 6, SyntheticPattern::Noise);
    QvxcRebuiltDecoderAdapter adapter;
    EXPECT_EQ(adapter.warmupSequentialReads(4), 0);
    ASSERT_TRUE(adapter.open(path));
    EXPECT_EQ(adapter.warmupSequentialReads(0), 0);
    ASSERT_TRUE(adapter.seek(4));
    // Ten frames are asked for, but only 4 and 5 remain. The position stays put: the decode below
    // still delivers frame 4.
    EXPECT_EQ(adapter.warmupSequentialReads(10), 2);

    SampleBuffer external(16 * 8);
    // While a caller's buffer is set, samples go there and frame.data stays null; once it is
    // cleared, frame 5 arrives in frame.data again.
    adapter.setExternalOutputBuffer(external.data(), external.size());
    RawFrame frame;
    ASSERT_TRUE(adapter.decodeNextFrame(frame));
    EXPECT_FALSE(frame.data);
    EXPECT_EQ(external, expected[4]);
    adapter.clearExternalOutputBuffer();
    ASSERT_TRUE(adapter.decodeNextFrame(frame));
    EXPECT_EQ(*frame.data, expected[5]);
    EXPECT_EQ(adapter.getLastFailureLocation().pass, 0u);
}

}  // namespace
}  // namespace quorvex::core
