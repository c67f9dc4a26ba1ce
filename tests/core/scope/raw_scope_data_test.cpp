/*
 * Checks the RAW histogram and waveform builder on planes small enough to count by hand. Results
 * are indexed by scope channel, 0 R, 1 G on red rows, 2 G on blue rows, 3 B, whatever the Bayer
 * pattern, so the first tests pin the step from cell position to channel and the later ones rely
 * on it. Strides count samples, and black levels are passed by channel, not by position. The
 * waveform is ordered by channel, then column, then 256 bins, so an entry sits at (channel *
 * columns + column) * 256 + bin.
 */
#include "core/scope/raw_scope_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace quorvex::core {
namespace {

// The uint64_t start value also sets the type of the running total; a plain 0 would squeeze it
// into an int at each addition.
uint64_t sum(const std::vector<uint64_t>& v) { return std::accumulate(v.begin(), v.end(), uint64_t{0}); }

// Expected channel for each position of the 2x2 cell in reading order; GRBG, for example, is {1,
// 0, 3, 2}.
struct ChannelCase {
    BayerPattern pattern;
    int topLeft, topRight, bottomLeft, bottomRight;  // 0 R, 1 G on red rows, 2 G on blue rows, 3 B
};

class CfaChannel : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(CfaChannel, FollowsThePattern) {
    const ChannelCase c = GetParam();
    // The 2x2 cell repeats, so (2, 4) reads like (0, 0).
    EXPECT_EQ(rawScopeChannel(c.pattern, 0, 0), c.topLeft);
    // Arguments are x, then y, so (1, 0) is the top right sample. Swapping them would exchange the
    // two greens of RGGB, while the checks on the diagonal would still pass.
    EXPECT_EQ(rawScopeChannel(c.pattern, 1, 0), c.topRight);
    EXPECT_EQ(rawScopeChannel(c.pattern, 0, 1), c.bottomLeft);
    EXPECT_EQ(rawScopeChannel(c.pattern, 1, 1), c.bottomRight);
    EXPECT_EQ(rawScopeChannel(c.pattern, 2, 4), c.topLeft);
    EXPECT_EQ(rawScopeChannel(c.pattern, 3, 5), c.bottomRight);
}

INSTANTIATE_TEST_SUITE_P(Patterns, CfaChannel,
                         ::testing::Values(ChannelCase{BayerPattern::RGGB, 0, 1, 2, 3},
                                           ChannelCase{BayerPattern::BGGR, 3, 2, 1, 0},
                                           ChannelCase{BayerPattern::GRBG, 1, 0, 3, 2},
                                           ChannelCase{BayerPattern::GBRG, 2, 3, 0, 1}));

// A plain TEST can share the name because the parameterized suite is registered as
// Patterns/CfaChannel. The -1 is not a usable index, so a caller has to test for it before
// counting.
TEST(CfaChannel, UnknownPatternHasNoChannel) {
    EXPECT_EQ(rawScopeChannel(BayerPattern::Unknown, 0, 0), -1);
}

struct BlackOrderCase {
    BayerPattern pattern;
    std::array<float, 4> byChannel;  // from positions {10, 20, 30, 40} in reading order
};

class BlackLevelOrder : public ::testing::TestWithParam<BlackOrderCase> {};

// Traced for GRBG: the top left 10 belongs to G1, 20 to R, 30 to B and 40 to G2, which in channel
// order R, G1, G2, B gives {20, 10, 40, 30}. An unknown pattern leaves the reading order as it is.
TEST_P(BlackLevelOrder, PositionsBecomeChannels) {
    const float positions[4] = {10, 20, 30, 40};
    EXPECT_EQ(blackLevelsByScopeChannel(positions, GetParam().pattern), GetParam().byChannel);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, BlackLevelOrder,
    ::testing::Values(BlackOrderCase{BayerPattern::RGGB, {10, 20, 30, 40}},
                      BlackOrderCase{BayerPattern::BGGR, {40, 30, 20, 10}},
                      BlackOrderCase{BayerPattern::GRBG, {20, 10, 40, 30}},
                      BlackOrderCase{BayerPattern::GBRG, {30, 40, 10, 20}},
                      BlackOrderCase{BayerPattern::Unknown, {10, 20, 30, 40}}));

TEST(RawScopes, PerPositionBlackLevelsCountBelowBlackInTheRightChannel) {
    // GRBG plane whose every sample is 25: only the positions with black 30 and 40 are below.
    const float positions[4] = {10, 20, 30, 40};  // G1, R, B, G2 in reading order
    const std::array<float, 4> black = blackLevelsByScopeChannel(positions, BayerPattern::GRBG);
    const std::vector<uint16_t> plane(4 * 4, 25);
    const RawScopeData data =
        computeRawScopeHistogram(plane.data(), 4, 4, 4, 10, 1023, black.data(), BayerPattern::GRBG, 2);
    // These code checks matter as much as the counts. Passing `positions` unconverted would give
    // G2 30 and B 40, both still above 25, and R and G1 would stay below it, so the counts alone
    // would not reveal the mix-up.
    EXPECT_EQ(data.blackCode[0], 20u);  // R
    EXPECT_EQ(data.blackCode[1], 10u);  // G1
    EXPECT_EQ(data.blackCode[2], 40u);  // G2
    EXPECT_EQ(data.blackCode[3], 30u);  // B
    // The 4x4 plane holds four samples of each channel, so a channel is either wholly below its
    // black level or not at all: 0 + 0 + 4 + 4 = 8.
    EXPECT_EQ(data.channelBelowBlackCount[0], 0u);
    EXPECT_EQ(data.channelBelowBlackCount[1], 0u);
    EXPECT_EQ(data.channelBelowBlackCount[2], 4u);
    EXPECT_EQ(data.channelBelowBlackCount[3], 4u);
    EXPECT_EQ(data.belowBlackCount, 8u);
}

// One call with a single argument spoiled and the rest describing a valid 4x4 GRBG plane, so a
// failure points at that argument. `name` becomes the test's suffix and must stay unique and
// alphanumeric for GoogleTest.
struct InvalidRawCase {
    const char* name;
    bool nullSamples;
    int width, height, stride, bitDepth;
    float white;
    BayerPattern pattern;
    int step;
};

class InvalidRawInput : public ::testing::TestWithParam<InvalidRawCase> {};

TEST_P(InvalidRawInput, GivesTheEmptyRecord) {
    const InvalidRawCase c = GetParam();
    const std::vector<uint16_t> plane(64, 100);
    // Black levels are null in these cases, which is valid input and so cannot be the cause of the
    // empty record.
    const RawScopeData data =
        computeRawScopeHistogram(c.nullSamples ? nullptr : plane.data(), c.width, c.height,
                                 c.stride, c.bitDepth, c.white, nullptr, c.pattern, c.step);
    // Rejection is reported through the record itself: bitDepth and codeRange of 0 and empty
    // vectors, so a reader must check them before indexing.
    EXPECT_EQ(data.bitDepth, 0);
    EXPECT_EQ(data.codeRange, 0);
    EXPECT_EQ(data.whiteCode, 0u);
    EXPECT_TRUE(data.histogram.empty());
    for (const auto& channel : data.channelHistogram) EXPECT_TRUE(channel.empty());
    EXPECT_EQ(data.waveformColumns, 0);
    EXPECT_EQ(data.sampledRows, 0);
    EXPECT_TRUE(data.waveform.empty());
    EXPECT_EQ(data.clippedCount, 0u);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, InvalidRawInput,
    ::testing::Values(
        InvalidRawCase{"nullSamples", true, 4, 4, 4, 10, 1023, BayerPattern::GRBG, 2},
        InvalidRawCase{"zeroWidth", false, 0, 4, 4, 10, 1023, BayerPattern::GRBG, 2},
        InvalidRawCase{"zeroHeight", false, 4, 0, 4, 10, 1023, BayerPattern::GRBG, 2},
        InvalidRawCase{"shortStride", false, 4, 4, 3, 10, 1023, BayerPattern::GRBG, 2},
        InvalidRawCase{"bitDepth0", false, 4, 4, 4, 0, 1023, BayerPattern::GRBG, 2},
        InvalidRawCase{"bitDepth17", false, 4, 4, 4, 17, 1023, BayerPattern::GRBG, 2},
        InvalidRawCase{"whiteZero", false, 4, 4, 4, 10, 0, BayerPattern::GRBG, 2},
        InvalidRawCase{"whiteNegative", false, 4, 4, 4, 10, -5, BayerPattern::GRBG, 2},
        InvalidRawCase{"whiteNaN", false, 4, 4, 4, 10, kNaN, BayerPattern::GRBG, 2},
        InvalidRawCase{"whiteInfinite", false, 4, 4, 4, 10, kInf, BayerPattern::GRBG, 2},
        InvalidRawCase{"unknownPattern", false, 4, 4, 4, 10, 1023, BayerPattern::Unknown, 2},
        InvalidRawCase{"stepZero", false, 4, 4, 4, 10, 1023, BayerPattern::GRBG, 0},
        InvalidRawCase{"stepNegative", false, 4, 4, 4, 10, 1023, BayerPattern::GRBG, -2}),
    [](const auto& info) { return info.param.name; });

// Input bit depth and white level, then the depth, number of codes and white code expected back.
struct DepthCase {
    int bitDepth;
    float white;
    int depth;
    int range;
    uint32_t whiteCode;
};

class CodeDepth : public ::testing::TestWithParam<DepthCase> {};

// The histogram is sized by the effective range, not by the container, so code that indexes it
// must use codeRange rather than 1 << the depth it passed in.
TEST_P(CodeDepth, FollowsBitDepthAndWhiteLevel) {
    const DepthCase c = GetParam();
    const std::vector<uint16_t> plane(4, 0);
    const RawScopeData data =
        computeRawScopeHistogram(plane.data(), 2, 2, 2, c.bitDepth, c.white, nullptr, BayerPattern::RGGB, 2);
    EXPECT_EQ(data.bitDepth, c.depth);
    EXPECT_EQ(data.codeRange, c.range);
    EXPECT_EQ(data.whiteCode, c.whiteCode);
    EXPECT_EQ(data.histogram.size(), static_cast<size_t>(c.range));
}

// White is rounded, then held between 1 and the top code. For a 16-bit container the depth shrinks
// to the fewest bits that hold it: 1023.4 rounds to 1023 and fits 10 bits, 1024.5 rounds to 1025
// and needs 11, and 0.4 is raised to 1 and needs one bit. White 4095 in a 10-bit frame is cut to
// 1023, and 1e30 ends at 65535.
INSTANTIATE_TEST_SUITE_P(Cases, CodeDepth,
                         ::testing::Values(DepthCase{10, 1023, 10, 1024, 1023},
                                           DepthCase{10, 4095, 10, 1024, 1023},
                                           DepthCase{12, 4095, 12, 4096, 4095},
                                           DepthCase{16, 1000, 10, 1024, 1000},
                                           DepthCase{16, 1023.4f, 10, 1024, 1023},
                                           DepthCase{16, 1024.5f, 11, 2048, 1025},
                                           DepthCase{16, 0.4f, 1, 2, 1},
                                           DepthCase{16, 1e30f, 16, 65536, 65535}));

TEST(RawScopes, BlackCodesRoundAndClampAndNullMeansZero) {
    const std::vector<uint16_t> plane(4, 0);
    const float black[4] = {31.5f, -4.0f, 5000.0f, kNaN};
    const RawScopeData data =
        computeRawScopeHistogram(plane.data(), 2, 2, 2, 10, 1023, black, BayerPattern::RGGB, 2);
    // Halves round up, negatives become 0, values past the range stop at the top code 1023, and
    // NaN counts as 0. The comparison is strict, so the zero samples of G1 and B are not below a
    // black code of 0.
    EXPECT_EQ(data.blackCode[0], 32u);
    EXPECT_EQ(data.blackCode[1], 0u);
    EXPECT_EQ(data.blackCode[2], 1023u);
    EXPECT_EQ(data.blackCode[3], 0u);
    EXPECT_EQ(data.belowBlackCount, 2u);  // the R sample (0 < 32) and the G2 sample (0 < 1023)

    const RawScopeData noBlack =
        computeRawScopeHistogram(plane.data(), 2, 2, 2, 10, 1023, nullptr, BayerPattern::RGGB, 2);
    for (uint32_t code : noBlack.blackCode) EXPECT_EQ(code, 0u);
    EXPECT_EQ(noBlack.belowBlackCount, 0u);
}

// Plane whose sample at (x, y) is x + 16 y, so each code names its position.
std::vector<uint16_t> positionPlane(int width, int height, int stride) {
    // Padding is filled with 1000, far above the largest position code used here (11 + 16 * 11 =
    // 187), so a read past the row end shows up in its own bin. Codes stay unique only while width
    // is at most 16.
    std::vector<uint16_t> plane(static_cast<size_t>(stride) * height, 1000);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) plane[static_cast<size_t>(y * stride + x)] = static_cast<uint16_t>(x + 16 * y);
    return plane;
}

TEST(RawScopes, StepTwoCountsEverySampleOnceEvenWithOddSizes) {
    const int width = 5, height = 3, stride = 7;
    const std::vector<uint16_t> plane = positionPlane(width, height, stride);
    const RawScopeData data =
        computeRawScopeHistogram(plane.data(), width, height, stride, 10, 1023, nullptr, BayerPattern::RGGB, 2);
    // 5 * 3 samples: the partial quads at the right and bottom edges must contribute the samples
    // they have and nothing else.
    EXPECT_EQ(sum(data.histogram), 15u);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) EXPECT_EQ(data.histogram[static_cast<size_t>(x + 16 * y)], 1u);
    EXPECT_EQ(data.histogram[1000], 0u);  // stride padding is never read
    // Columns and rows follow whole quads: width 5 gives three quads, and height 3 gives two quad
    // rows, counted as 4 rows although the plane has only 3.
    EXPECT_EQ(data.waveformColumns, 3);
    EXPECT_EQ(data.sampledRows, 4);
    // The last column's quads (x = 4) only hold left samples: R on even rows, G2 on odd ones.
    EXPECT_EQ(data.channelHistogram[0][4], 1u);
    EXPECT_EQ(data.channelHistogram[0][4 + 32], 1u);
    EXPECT_EQ(data.channelHistogram[2][4 + 16], 1u);
    // R sits at x 0, 2, 4 on rows 0 and 2, so 6; G1 at x 1, 3 on the same rows, so 4; G2 has three
    // samples on row 1 and B two. Together they make 15.
    EXPECT_EQ(sum(data.channelHistogram[0]), 6u);
    EXPECT_EQ(sum(data.channelHistogram[1]), 4u);
    EXPECT_EQ(sum(data.channelHistogram[2]), 3u);
    EXPECT_EQ(sum(data.channelHistogram[3]), 2u);
}

// An odd step would land on a different cell position each time and mix the channels, so 1 acts as
// 2 and 3 as 4.
TEST(RawScopes, OddStepsRoundUpToEven) {
    const std::vector<uint16_t> plane = positionPlane(12, 12, 12);
    const auto at = [&](int step) {
        return computeRawScopeHistogram(plane.data(), 12, 12, 12, 10, 1023, nullptr, BayerPattern::GRBG, step);
    };
    const RawScopeData one = at(1), two = at(2), three = at(3), four = at(4);
    EXPECT_EQ(one.histogram, two.histogram);
    EXPECT_EQ(one.waveform, two.waveform);
    EXPECT_EQ(three.histogram, four.histogram);
    EXPECT_EQ(three.waveform, four.waveform);
    // Three quad rows of two sample rows each, not the 12 rows of the plane.
    EXPECT_EQ(three.sampledRows, 6);
    // Step 4 visits quads at 0, 4, 8 in both directions: 4 of every 16 samples.
    EXPECT_EQ(sum(four.histogram), 36u);
    // x 4, y 8 starts a visited quad, while x 2, y 0 falls in the gap between the quads at 0 and
    // 4.
    EXPECT_EQ(four.histogram[4 + 16 * 8], 1u);
    EXPECT_EQ(four.histogram[2 + 16 * 0], 0u);
}

TEST(RawScopes, CodesAboveTheRangeCountAsTopCodeAndClipped) {
    // 10-bit frame holding 12-bit codes; one sample exactly at white.
    const std::vector<uint16_t> plane = {4000, 1023, 512, 0};
    const RawScopeData data =
        computeRawScopeHistogram(plane.data(), 2, 2, 2, 10, 1023, nullptr, BayerPattern::RGGB, 2);
    // 4000 is held at 1023 and joins the sample already there. Both count as clipped, because
    // reaching white is enough. Without the clamp, 4000 would index past the 1024 bins.
    EXPECT_EQ(data.histogram[1023], 2u);
    EXPECT_EQ(data.clippedCount, 2u);
    EXPECT_EQ(data.channelClippedCount[0], 1u);
    EXPECT_EQ(data.channelClippedCount[1], 1u);
    // Waveform bins: code * 256 / 1024.
    const auto wave = [&](int channel, int bin) {
        // A width of 2 is one quad and so one column, which is why the column term is absent from
        // this index.
        return data.waveform[static_cast<size_t>(channel) * 256 + static_cast<size_t>(bin)];
    };
    // 1023 * 256 / 1024 is 255.75, cut to 255; 512 lands in 128.
    EXPECT_EQ(wave(0, 255), 1u);
    EXPECT_EQ(wave(1, 255), 1u);
    EXPECT_EQ(wave(2, 128), 1u);
    EXPECT_EQ(wave(3, 0), 1u);
    EXPECT_EQ(data.maxWaveformCount, 1u);
}

TEST(RawScopes, WaveformColumnsAreCappedAndSpreadAcrossTheWidth) {
    const int width = 2048, height = 2;
    const std::vector<uint16_t> plane(static_cast<size_t>(width) * height, 100);
    const RawScopeData data =
        computeRawScopeHistogram(plane.data(), width, height, width, 10, 1023, nullptr, BayerPattern::RGGB, 2);
    EXPECT_EQ(data.waveformColumns, 512);
    EXPECT_EQ(data.waveform.size(), 4u * 512 * 256);
    // 1024 quads over 512 columns: two quads, so two red samples, per column.
    const size_t bin = 100 * 256 / 1024;
    // Red is channel 0, so its columns start at the front of the waveform. First, middle and last
    // column are checked to show that the quads reach the full width; 100 falls in bin 25.
    for (int column : {0, 255, 511})
        EXPECT_EQ(data.waveform[static_cast<size_t>(column) * 256 + bin], 2u) << column;
    EXPECT_EQ(data.maxWaveformCount, 2u);
}

// Changes one vector element and clears a whole channel, so storage shared between the records
// would show in the copy.
TEST(RawScopes, CopiesAreIndependentAndSelfAssignmentKeepsTheRecord) {
    const std::vector<uint16_t> plane = positionPlane(4, 4, 4);
    RawScopeData original =
        computeRawScopeHistogram(plane.data(), 4, 4, 4, 10, 1023, nullptr, BayerPattern::RGGB, 2);
    const RawScopeData copy = original;
    original.histogram[0] = 77;
    original.channelHistogram[3].clear();
    EXPECT_EQ(copy.histogram[0], 1u);
    EXPECT_EQ(copy.channelHistogram[3].size(), 1024u);
    RawScopeData& alias = original;
    // Assigning through the alias is a true self-assignment; an operator that freed its storage
    // before copying would lose the 77.
    original = alias;
    EXPECT_EQ(original.histogram[0], 77u);
    EXPECT_EQ(original.codeRange, 1024);
}

}  // namespace
}  // namespace quorvex::core
