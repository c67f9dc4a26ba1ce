/*
 * Checks how BuildDngHeader fills a DNG header from a frame and, where there is one, the header of
 * the clip. Given a clip header, its fields win over the frame's metadata, but matrices and crop
 * are replaced and levels that count as not given are derived from the bit depth. Without one, the
 * frame's metadata is converted and clamped to what the header fields can hold. The tests work on
 * values in memory and need no clip files.
 */
#include "app/dng/dng_header_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using quorvex::app::BuildDngHeader;
using quorvex::core::BayerPattern;
using quorvex::core::RawFrame;

namespace {

// Sets the geometry with rows back to back and attaches no samples, so the header has to come from
// sizes and metadata alone.
RawFrame frameOf(uint32_t width, uint32_t height) {
    RawFrame f;
    f.width = width;
    f.height = height;
    f.stride = width;
    return f;
}

void expectProgramMatrices(const CINEMADNG_HEADER& h) {
    // Compares the bytes of the whole matrix. sizeof sees the member array itself, so it covers
    // all elements and not the size of a pointer.
    EXPECT_EQ(std::memcmp(h.colorMatrix1, quorvex::app::kColorMatrix1, sizeof h.colorMatrix1), 0);
    EXPECT_EQ(std::memcmp(h.colorMatrix2, quorvex::app::kColorMatrix2, sizeof h.colorMatrix2), 0);
}

TEST(DngHeaderBuilder, ClipHeaderKeepsItsFieldsButNotItsMatricesOrCrop) {
    CINEMADNG_HEADER source;
    source.width = 4608;
    source.height = 3072;
    // Smaller than the frame on purpose: the result must carry the full 4608x3072 instead.
    source.cropWidth = 4096;
    source.cropHeight = 2160;
    source.blackLevel = 60;
    source.cfaPhase = 2;
    source.nISO = 1250;
    source.matrixFlag = 1;
    // A value that would stand out if the clip's matrix were copied. The flag set above has to
    // come back as 0 as well.
    source.colorMatrix1[0] = 9.0f;
    source.setTextSlot(CINEMADNG_HEADER::Make, "Maker");
    auto frame = frameOf(4608, 3072);
    frame.metadata.blackLevel[0] = 10.0f;  // the clip header wins
    const auto h = BuildDngHeader(frame, &source);
    EXPECT_EQ(h.width, 4608u);
    EXPECT_EQ(h.cropWidth, 4608u);
    EXPECT_EQ(h.cropHeight, 3072u);
    EXPECT_EQ(h.blackLevel, 60);
    EXPECT_EQ(h.cfaPhase, 2);
    EXPECT_EQ(h.nISO, 1250u);
    EXPECT_EQ(h.matrixFlag, 0);
    EXPECT_EQ(h.textSlot(CINEMADNG_HEADER::Make), "Maker");
    expectProgramMatrices(h);
}

TEST(DngHeaderBuilder, ClipHeaderLevelsAreTakenAsTheDecoderReadsThem) {
    struct Case {
        uint8_t bits;
        uint16_t white;
        uint8_t black;
        uint8_t expectBits;
        uint16_t expectWhite;
        uint8_t expectBlack;
    };
    // The derived black level is 32 at 10 bits and 128 at 12. In the fourth case the depth is
    // replaced but 900 and 60 stay, so each field is judged by itself.
    const Case cases[] = {
        {10, 1023, 0, 10, 1023, 32},  // black 0: not given
        {12, 0, 255, 12, 4095, 128},  // black 255: not given; white 0: full scale
        {7, 0, 0, 10, 1023, 32},      // bit depth outside 8..16 is 10
        {17, 900, 60, 10, 900, 60},   // given levels stay
        {16, 0, 40, 16, 65535, 40},   //
        {14, 0, 0, 14, 16383, 0},     // nominal black 512 does not fit the byte
    };
    for (const Case& c : cases) {
        CINEMADNG_HEADER source;
        source.bitDepth = c.bits;
        source.whiteLevel = c.white;
        source.blackLevel = c.black;
        const auto h = BuildDngHeader(frameOf(64, 32), &source);
        // The cast prints the depth as a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(h.bitDepth, c.expectBits) << int{c.bits};
        EXPECT_EQ(h.whiteLevel, c.expectWhite) << int{c.bits};
        EXPECT_EQ(h.blackLevel, c.expectBlack) << int{c.bits};
    }
}

TEST(DngHeaderBuilder, WithoutAClipHeaderTheFrameDescribesItself) {
    auto frame = frameOf(640, 480);
    // The neutral value is the reciprocal of the gain: 1 / 2 = 0.5.
    frame.metadata.wbGains[1] = 2.0f;
    frame.metadata.wbGains[2] = 0.0f;  // not above 0: neutral 1
    // This and the two levels below lie above what their fields take: 20 is cut to 16, 70000.5 to
    // 65535 and 300.7 to 255.
    frame.metadata.bitDepth = 20;
    frame.metadata.whiteLevel = 70000.5f;
    frame.metadata.blackLevel[0] = 300.7f;
    frame.metadata.bayerPattern = BayerPattern::GBRG;
    frame.metadata.iso = 0;
    const auto h = BuildDngHeader(frame, nullptr);
    EXPECT_EQ(h.width, 640u);
    EXPECT_EQ(h.cropHeight, 480u);
    EXPECT_FLOAT_EQ(h.asShotNeutral[0], 0.5f);
    EXPECT_FLOAT_EQ(h.asShotNeutral[1], 1.0f);
    EXPECT_FLOAT_EQ(h.asShotNeutral[2], 1.0f);
    EXPECT_EQ(h.fNumber, 0.0f);
    EXPECT_EQ(h.maxApertureValue, 0.0f);
    EXPECT_EQ(h.exposureTime, 0.0f);
    EXPECT_EQ(h.bitDepth, 16);
    EXPECT_EQ(h.whiteLevel, 65535);
    EXPECT_EQ(h.blackLevel, 255);
    EXPECT_EQ(h.cfaPhase, 3);
    EXPECT_EQ(h.nISO, 0u);
    EXPECT_EQ(h.textSlot(CINEMADNG_HEADER::Make), "QUORVEX");
    EXPECT_EQ(h.textSlot(CINEMADNG_HEADER::Model), "KIVRA");
    EXPECT_EQ(h.textSlot(CINEMADNG_HEADER::UniqueCameraModel), "QUORVEX KIVRA");
    expectProgramMatrices(h);

    // GBRG gave 3 above, and these are the remaining patterns. An unknown pattern falls back to 0,
    // the same phase as GRBG.
    const std::pair<BayerPattern, uint8_t> phases[] = {
        {BayerPattern::RGGB, 1}, {BayerPattern::BGGR, 2}, {BayerPattern::GRBG, 0}, {BayerPattern::Unknown, 0}};
    for (const auto& [pattern, phase] : phases) {
        frame.metadata.bayerPattern = pattern;
        // Below the lower limit this time, so it is raised to 8. Other metadata stays as set
        // above.
        frame.metadata.bitDepth = 4;
        frame.metadata.iso = 800;
        const auto p = BuildDngHeader(frame, nullptr);
        EXPECT_EQ(p.cfaPhase, phase);
        EXPECT_EQ(p.bitDepth, 8);
        EXPECT_EQ(p.nISO, 800u);
    }
}

TEST(DngHeaderBuilder, SizesBeyondSigned32BitsBecomeZero) {
    // 0x80000000 is 2147483648, one more than a signed 32-bit integer holds. Width and crop width
    // become 0, while the valid height is kept.
    const auto h = BuildDngHeader(frameOf(0x80000000u, 64), nullptr);
    EXPECT_EQ(h.width, 0u);
    EXPECT_EQ(h.cropWidth, 0u);
    EXPECT_EQ(h.height, 64u);
}

}  // namespace
