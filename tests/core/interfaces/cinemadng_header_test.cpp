/*
 * Tests the CinemaDNG header record and the helpers around it. Defaults and constructor arguments
 * are checked field by field, then the getters that put a usable value in place of an unusable
 * stored one. The last test loads a record from raw bytes and follows its text through reading,
 * copying and assignment.
 */
#include "core/interfaces/cinemadng_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

using quorvex::core::BayerPattern;

TEST(CinemaDngHeader, Defaults) {
    CINEMADNG_HEADER h;
    EXPECT_EQ(h.width, 4608u);
    EXPECT_EQ(h.height, 3072u);
    EXPECT_EQ(h.bitDepth, 10);
    EXPECT_EQ(h.blackLevel, 32);
    EXPECT_EQ(h.whiteLevel, 1023);
    EXPECT_EQ(h.fps, 24);
    EXPECT_EQ(h.cfaPhase, 0);
    EXPECT_EQ(h.bayerPattern(), BayerPattern::GRBG);
    EXPECT_EQ(h.iso(), 400u);
    EXPECT_EQ(h.cropWidth, 4608u);
    EXPECT_EQ(h.timeCode[3], 0x18);
    EXPECT_FALSE(isUsableColorMatrix(h.colorMatrix1));
}

TEST(CinemaDngHeader, ValueConstructorTakesHeightFirst) {
    // Height 2160 comes before width 3840, and the crop size is taken from the same two values.
    CINEMADNG_HEADER h(2160, 3840, 12, 1, 2, 0x140, 4095, 25, 0.5f, 1, 0.6f, 0, 1, 1, 2.8f, 1.0f,
                       0.01f, 3, 35, {1e-4, 2e-7}, 5600, 360, 0.5f, {1, 2, 3, 4, 0, 0, 0, 0},
                       {2026, 1, 2, 3, 4, 5}, "unique", "serial", "lens", "comment", "make",
                       "model", std::string(40, 's'));
    EXPECT_EQ(h.width, 3840u);
    EXPECT_EQ(h.height, 2160u);
    EXPECT_EQ(h.blackLevel, 0x40);  // low 8 bits
    EXPECT_EQ(h.cropWidth, 3840u);
    EXPECT_EQ(h.cropHeight, 2160u);
    EXPECT_EQ(h.iso(), 1250u);
    EXPECT_EQ(h.textSlot(CINEMADNG_HEADER::Model), "model");
    // The 40 characters are cut to 31, which leaves the last byte of the 32-byte slot for the
    // terminator.
    EXPECT_EQ(h.textSlot(CINEMADNG_HEADER::Software), std::string(31, 's'));
    EXPECT_EQ(h.textSlot(CINEMADNG_HEADER::FirmwareVersion), "");
    EXPECT_EQ(h.bayerPattern(), BayerPattern::BGGR);
    EXPECT_EQ(h.noiseOffset, 2e-7);
}

TEST(CinemaDngHeader, ConventionsAndIsoTable) {
    CINEMADNG_HEADER h;
    h.nISO = 5;
    EXPECT_EQ(h.iso(), 5u);
    // A bit depth of 20 is not accepted, so the getter answers 10 instead.
    h.bitDepth = 20;
    EXPECT_EQ(h.effectiveBitDepth(), 10);
    h.bitDepth = 12;
    // With no white level stored, the getter derives full scale from the bit depth set above: 2^12
    // - 1 = 4095.
    h.whiteLevel = 0;
    h.blackLevel = 255;
    h.fps = 0;
    h.colorTemperature = 0;
    EXPECT_EQ(h.effectiveWhiteLevel(), 4095u);
    EXPECT_EQ(h.effectiveBlackLevel(), 128u);
    EXPECT_EQ(h.effectiveFps(), 24u);
    EXPECT_EQ(h.effectiveColorTemperature(), 6500u);
    for (uint8_t phase = 0; phase < 4; ++phase) {
        // Phases 0 to 3 must survive the trip to a pattern and back; 9 is out of range and maps to
        // Unknown.
        EXPECT_EQ(cfaPhaseFromBayerPattern(bayerPatternFromCfaPhase(phase)), phase);
    }
    EXPECT_EQ(bayerPatternFromCfaPhase(9), BayerPattern::Unknown);
    // One entry as small as 2e-6 makes the matrix usable, yet a single infinite entry rules it out
    // again.
    float m[9] = {0, 0, 0, 0, 2e-6f, 0, 0, 0, 0};
    EXPECT_TRUE(isUsableColorMatrix(m));
    m[0] = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(isUsableColorMatrix(m));
}

TEST(CinemaDngHeader, CopyBoundsUnterminatedTextFromFileBytes) {
    // Bytes as a hostile file could hold them: every text slot and the clip name full, unterminated.
    std::vector<uint8_t> bytes(CINEMADNG_HEADER::kRecordSize, 'x');
    CINEMADNG_HEADER fromFile;
    ASSERT_TRUE(fromFile.readFrom(bytes.data(), bytes.size()));
    // The text stops at 31 characters, and the clip name at 63, although the bytes hold no
    // terminator.
    EXPECT_EQ(fromFile.textSlot(0), std::string(31, 'x'));
    EXPECT_EQ(fromFile.clipNameText(), std::string(63, 'x'));
    EXPECT_FALSE(fromFile.readFrom(bytes.data(), 599));

    CINEMADNG_HEADER copy(fromFile);
    EXPECT_EQ(copy.text[3][31], '\0');
    EXPECT_EQ(copy.clipName[63], '\0');
    EXPECT_EQ(copy.width, fromFile.width);
    CINEMADNG_HEADER assigned;
    assigned = fromFile;
    // Building a string from the raw slot reads up to a zero byte, so it depends on the assignment
    // having written one at index 31.
    EXPECT_EQ(std::string(assigned.text[7]), std::string(31, 'x'));
    EXPECT_EQ(std::memcmp(&assigned.colorMatrix3, &fromFile.colorMatrix3, 36), 0);
}
