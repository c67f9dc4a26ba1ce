/*
 * Checks the lossless JPEG encoder both by decoding its streams with LibRaw and by looking at the
 * bytes of the stream itself. Round-trip tests encode repeatable noise or hand-made samples and
 * compare the decoded samples exactly. A single stream goes through decodeOneStream, which wraps
 * it as a DNG first, while dhtCodeCount and scanStart find segments for the byte-level checks. The
 * refusal tests pin the exact exception texts.
 */
#include "video_codec/qvx_dng_writer/source/Lib/lossless_jpeg_encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

#include "tests/video_codec/expect_throw_text.h"
#include "tests/video_codec/libraw_probe.h"

using quorvex::test::expectThrowText;
using quorvex::test::readWithLibRaw;
using quorvex::test::wrapTilesAsDng;
using QVX::ljpeg::encodeLosslessJpeg;
using QVX::ljpeg::encodeLosslessJpegTiles;

namespace {

// A fixed seed gives the same samples on each run, so a failure can be repeated. The mask keeps
// them in range: 10 bits gives 1023.
std::vector<uint16_t> noise(size_t count, uint32_t bits, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint16_t> v(count);
    const uint32_t mask = (1u << bits) - 1;
    for (auto& s : v) s = static_cast<uint16_t>(rng() & mask);
    return v;
}

// Number of Huffman codes in the DHT segment of component `index`.
int dhtCodeCount(const std::vector<uint8_t>& stream, int index) {
    // After the marker FF C4 come two length bytes, then the table number at i + 4, then sixteen
    // counts of codes by length from 1 to 16 bits. Their sum is the number of codes; -1 means no
    // such table.
    for (size_t i = 0; i + 4 < stream.size(); ++i) {
        if (stream[i] == 0xFF && stream[i + 1] == 0xC4 && stream[i + 4] == index) {
            int codes = 0;
            for (int k = 0; k < 16; ++k) codes += stream[i + 5 + k];
            return codes;
        }
    }
    return -1;
}

// Finds the first entropy-coded byte. The SOS length includes its own two bytes, so marker
// position + 2 + length lands just past the header: a length of 8 gives i + 10. Without an SOS
// marker the result is the stream size.
size_t scanStart(const std::vector<uint8_t>& stream) {
    for (size_t i = 0; i + 3 < stream.size(); ++i) {
        if (stream[i] == 0xFF && stream[i + 1] == 0xDA) return i + 2 + (stream[i + 2] << 8 | stream[i + 3]);
    }
    return stream.size();
}

// LibRaw refuses images below 22 x 22, so the stream is repeated as every tile of a large
// enough DNG and the first tile is read back.
std::vector<uint16_t> decodeOneStream(const std::vector<uint8_t>& stream, uint32_t pixelsWide,
                                      uint32_t lines, uint32_t bits) {
    // Rounds up so the image reaches 22 pixels both ways: tiles 16 wide need 2 across (32 pixels),
    // tiles 2 wide need 11.
    const uint32_t across = (22 + pixelsWide - 1) / pixelsWide;
    const uint32_t down = (22 + lines - 1) / lines;
    const uint32_t width = across * pixelsWide, height = down * lines;
    std::vector<std::vector<uint8_t>> tiles(size_t{across} * down, stream);
    auto image = readWithLibRaw(wrapTilesAsDng(tiles, width, height, pixelsWide, lines, bits));
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed read is recorded
    // here and an empty vector goes back to the caller.
    EXPECT_TRUE(image.ok) << image.error;
    std::vector<uint16_t> first;
    if (!image.ok) return first;
    for (uint32_t y = 0; y < lines; ++y)
        for (uint32_t x = 0; x < pixelsWide; ++x) first.push_back(image.samples[size_t{y} * width + x]);
    return first;
}

}  // namespace

// The parameter is the sample depth in bits.
class LjpegRoundTrip : public ::testing::TestWithParam<uint32_t> {};

TEST_P(LjpegRoundTrip, NoisyTilesDecodeExactlyThroughLibRaw) {
    const uint32_t bits = GetParam();
    const uint32_t width = 200, height = 90;  // 4 x 3 tiles of 64 x 32, partly covered at the edges
    const auto frame = noise(size_t{width} * height, bits, 1000 + bits);
    const auto tiles = encodeLosslessJpegTiles(frame, width, height, width, height, bits, 64, 32, 3);
    ASSERT_EQ(tiles.tilesAcross, 4u);
    ASSERT_EQ(tiles.tilesDown, 3u);
    const auto image = readWithLibRaw(wrapTilesAsDng(tiles.tiles, width, height, 64, 32, bits));
    ASSERT_TRUE(image.ok) << image.error;
    ASSERT_EQ(image.rawWidth, width);
    ASSERT_EQ(image.rawHeight, height);
    EXPECT_EQ(image.samples, frame);
}

INSTANTIATE_TEST_SUITE_P(Depths, LjpegRoundTrip, ::testing::Values(10u, 12u, 16u));

TEST(LosslessJpegEncoder, CentredAreaTilesHoldDataThenZeros) {
    // The active area is centred, so it starts at (110 - 100) / 2 = 5 columns and (70 - 60) / 2 =
    // 5 rows. Covering 100 x 60 takes 2 x 2 tiles of 64 x 32.
    const uint32_t width = 110, height = 70, activeWidth = 100, activeHeight = 60;
    const auto frame = noise(size_t{width} * height, 12, 7);
    const auto tiles = encodeLosslessJpegTiles(frame, width, height, activeWidth, activeHeight, 12, 64, 32, 0);
    ASSERT_EQ(tiles.tiles.size(), 4u);
    for (uint32_t t = 0; t < 4; ++t) {
        const uint32_t x0 = (t % 2) * 64, y0 = (t / 2) * 32;
        // Reading the tile through decodeOneStream shows its padding too, which a reader of the
        // 100 x 60 image would cut off.
        const auto decoded = decodeOneStream(tiles.tiles[t], 64, 32, 12);
        ASSERT_EQ(decoded.size(), 64u * 32u);
        for (uint32_t y = 0; y < 32; ++y) {
            for (uint32_t x = 0; x < 64; ++x) {
                // In tile 3 (x0 64, y0 32) real data ends at x 36 and y 28; the rest must be zero.
                const bool inside = x0 + x < activeWidth && y0 + y < activeHeight;
                const uint16_t expected = inside ? frame[(5 + y0 + y) * width + 5 + x0 + x] : 0;
                ASSERT_EQ(decoded[y * 64 + x], expected) << "tile " << t << " x " << x << " y " << y;
            }
        }
    }
}

TEST(LosslessJpegEncoder, ThreadCountDoesNotChangeTheStreams) {
    // 256 x 128 in tiles of 64 x 64 makes eight tiles, so the second call can spread them over its
    // eight threads.
    const auto frame = noise(256 * 128, 10, 3);
    const auto one = encodeLosslessJpegTiles(frame, 256, 128, 256, 128, 10, 64, 64, 1);
    const auto many = encodeLosslessJpegTiles(frame, 256, 128, 256, 128, 10, 64, 64, 8);
    EXPECT_EQ(one.tiles, many.tiles);
}

TEST(LosslessJpegEncoder, MostNegativeDifferenceIsCategorySixteen) {
    // The first sample is predicted as half scale, 32768, so a 0 gives the difference -32768.
    // Differences count modulo 65536, where this equals 32768, the one value of category 16, which
    // carries no extra bits.
    const std::vector<uint16_t> samples = {0, 65535, 1, 0};
    const auto stream = encodeLosslessJpeg(samples.data(), 2, 2, 1, 16, 2, 1);
    EXPECT_EQ(decodeOneStream(stream, 2, 2, 16), samples);
}

TEST(LosslessJpegEncoder, ConstantImageCodesOnlyTwoCategories) {
    // Only the first sample differs from its prediction: 700 - 512 = 188, which is in category 8
    // (128 to 255). The other 127 differences are zero.
    const std::vector<uint16_t> samples(16 * 8, 700);
    const auto stream = encodeLosslessJpeg(samples.data(), 8, 16, 1, 10, 16, 1);
    EXPECT_EQ(dhtCodeCount(stream, 0), 2);  // category 0 and that of 700 - 512
    EXPECT_EQ(decodeOneStream(stream, 16, 8, 10), samples);
}

TEST(LosslessJpegEncoder, TooLongOptimalCodeFallsBackToFlatTable) {
    // Category k occurs Fibonacci(k) times, so the optimal code would reach 17 bits.
    std::vector<int> counts(17);
    counts[0] = 1;
    counts[1] = 1;
    // Gives 1, 1, 2, 3, 5 and so on up to 1597 for category 16, 4180 samples in all. JPEG allows
    // Huffman codes of at most 16 bits.
    for (int k = 2; k < 17; ++k) counts[k] = counts[k - 1] + counts[k - 2];
    std::vector<uint16_t> line;
    uint16_t value = 32768;
    bool up = true;
    for (int k = 16; k >= 0; --k) {
        for (int i = 0; i < counts[k]; ++i) {
            // Uses the smallest difference of category k, 2^(k - 1). Alternating its sign makes
            // value swing between two levels, and the cast wraps modulo 65536: 32768 steps to 0
            // and back, both in category 16. Starting value at 32768, the first prediction, makes
            // the first sample count as well.
            const int diff = k == 0 ? 0 : (k == 16 ? 32768 : (1 << (k - 1)));
            value = static_cast<uint16_t>(value + (up ? diff : -diff));
            up = !up;
            line.push_back(value);
        }
    }
    const uint32_t n = static_cast<uint32_t>(line.size());
    // All samples sit on one line so that each is predicted from its left neighbour, as the loop
    // above assumes.
    const auto stream = encodeLosslessJpeg(line.data(), 1, n, 1, 16, static_cast<int>(n), 1);
    EXPECT_EQ(dhtCodeCount(stream, 0), 17);
    EXPECT_EQ(decodeOneStream(stream, n, 1, 16), line);
}

TEST(LosslessJpegEncoder, EveryFfInTheScanIsStuffed) {
    const auto samples = noise(64 * 64, 16, 11);
    const auto stream = encodeLosslessJpeg(samples.data(), 64, 32, 2, 16, 64, 2);
    const size_t start = scanStart(stream);
    ASSERT_GE(stream.size(), start + 2);
    // Checks the closing EOI marker first, because its FF is followed by D9 and the loop below has
    // to stop before it.
    ASSERT_EQ(stream[stream.size() - 2], 0xFF);
    ASSERT_EQ(stream[stream.size() - 1], 0xD9);
    int stuffed = 0;
    for (size_t i = start; i + 2 < stream.size(); ++i) {
        if (stream[i] == 0xFF) {
            ASSERT_EQ(stream[i + 1], 0x00) << "at " << i;
            ++stuffed;
            // Steps over the stuffed zero, so the next byte looked at is coded data again.
            ++i;
        }
    }
    // Without at least one FF in the scan the loop would have proved nothing.
    EXPECT_GT(stuffed, 0);
}

TEST(LosslessJpegEncoder, StreamHeaderFollowsTheLayout) {
    const auto samples = noise(8 * 4, 10, 5);
    const auto s = encodeLosslessJpeg(samples.data(), 4, 4, 2, 10, 8, 2);
    // SOI, then SOF3 with length 14 (8 + 2 components of 3 bytes), precision 10, 4 lines and 4
    // samples per line. The width counts samples per component, so a row of 8 values with 2
    // components is 4 wide.
    const std::vector<uint8_t> head = {0xFF, 0xD8, 0xFF, 0xC3, 0, 14, 10, 0, 4, 0, 4, 2, 0, 0x11, 0, 1, 0x11, 0};
    ASSERT_GE(s.size(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), s.begin()));
}

TEST(LosslessJpegEncoder, RefusesBadArgumentsWithFixedTexts) {
    const uint16_t px[4] = {};
    struct Case {
        const uint16_t* data;
        uint32_t lines, perLine, comps, precision;
        int rowStride, pixelStride;
        const char* text;
    };
    // Each row spoils one argument and leaves the others valid, so the text shows which check
    // fired. px holds four samples, so 65536 lines must be refused before the data is read.
    const Case cases[] = {
        {nullptr, 1, 1, 1, 10, 1, 1, "lossless JPEG source data is null"},
        {px, 0, 1, 1, 10, 1, 1, "lossless JPEG dimensions must be positive"},
        {px, 1, 0, 1, 10, 1, 1, "lossless JPEG dimensions must be positive"},
        {px, 65536, 1, 1, 10, 1, 1, "lossless JPEG tile dimensions must fit in 16 bits"},
        {px, 1, 1, 0, 10, 1, 1, "lossless JPEG channel count must be in range 1..4"},
        {px, 1, 1, 5, 10, 1, 1, "lossless JPEG channel count must be in range 1..4"},
        {px, 1, 1, 1, 1, 1, 1, "lossless JPEG bit depth must be in range 2..16"},
        {px, 1, 1, 1, 17, 1, 1, "lossless JPEG bit depth must be in range 2..16"},
        {px, 1, 1, 1, 10, 0, 1, "lossless JPEG source steps must be positive"},
        {px, 1, 1, 1, 10, 1, -1, "lossless JPEG source steps must be positive"},
    };
    for (const Case& c : cases) {
        expectThrowText(
            [&] {
                encodeLosslessJpeg(c.data, c.lines, c.perLine, c.comps, c.precision, c.rowStride,
                                   c.pixelStride);
            },
            c.text);
    }
}

TEST(LosslessJpegEncoder, TileEncoderRefusesBadGeometry) {
    const std::vector<uint16_t> frame(64 * 32, 0);
    expectThrowText([&] { encodeLosslessJpegTiles(frame, 0, 32, 0, 32, 10, 64, 32, 1); },
                    "lossless JPEG image dimensions must be positive");
    expectThrowText([&] { encodeLosslessJpegTiles(frame, 64, 31, 64, 31, 10, 64, 32, 1); },
                    "lossless JPEG pixel count does not match width * height");
    expectThrowText([&] { encodeLosslessJpegTiles(frame, 64, 32, 64, 32, 10, 0, 32, 1); },
                    "lossless JPEG tile size must be positive");
    expectThrowText([&] { encodeLosslessJpegTiles(frame, 64, 32, 64, 32, 10, 63, 32, 1); },
                    "lossless JPEG CFA tile width must be divisible by 2");
    expectThrowText([&] { encodeLosslessJpegTiles(frame, 64, 32, 66, 32, 10, 64, 32, 1); },
                    "lossless JPEG active area must fit inside the image");
    // A bad depth must reach the caller as the same exception text when two threads are asked for.
    expectThrowText([&] { encodeLosslessJpegTiles(frame, 64, 32, 64, 32, 1, 64, 32, 2); },
                    "lossless JPEG bit depth must be in range 2..16");
    // An active width of zero is no error: the result just holds no tiles.
    EXPECT_TRUE(encodeLosslessJpegTiles(frame, 64, 32, 0, 32, 10, 64, 32, 1).tiles.empty());
}

TEST(LosslessJpegEncoder, PlaneHeldElsewhereCodesLikeAVectorAndEveryTileLikeItsOwnImage) {
    // 150 x 70 with a centred 140 x 60 area in tiles of 64 x 32: whole tiles are coded where they
    // lie in the frame, the right and bottom ones from padded copies; all must code as the tile
    // alone would.
    const uint32_t width = 150, height = 70, activeWidth = 140, activeHeight = 60;
    const auto frame = noise(size_t{width} * height, 10, 11);
    const auto fromVector =
        encodeLosslessJpegTiles(frame, width, height, activeWidth, activeHeight, 10, 64, 32, 2);
    const auto fromPointer = encodeLosslessJpegTiles(frame.data(), frame.size(), width, height,
                                                     activeWidth, activeHeight, 10, 64, 32, 2);
    EXPECT_EQ(fromPointer.tiles, fromVector.tiles);
    ASSERT_EQ(fromVector.tiles.size(), 6u);
    // 140 x 60 needs 3 x 2 tiles. Each expected tile starts as zeros and receives the samples
    // inside the active area, which begins at offset 5, 5.
    for (uint32_t t = 0; t < 6; ++t) {
        const uint32_t x0 = (t % 3) * 64, y0 = (t / 3) * 32;
        std::vector<uint16_t> tile(64 * 32, 0);
        for (uint32_t y = 0; y < 32 && y0 + y < activeHeight; ++y)
            for (uint32_t x = 0; x < 64 && x0 + x < activeWidth; ++x)
                tile[y * 64 + x] = frame[(5 + y0 + y) * width + 5 + x0 + x];
        // A 64-wide tile is coded as 32 pixels of 2 components, so neighbouring columns become
        // separate components and same-coloured samples predict each other.
        EXPECT_EQ(fromVector.tiles[t], encodeLosslessJpeg(tile.data(), 32, 32, 2, 10, 64, 2)) << t;
    }
    expectThrowText(
        [&] {
            encodeLosslessJpegTiles(frame.data(), frame.size() - 1, width, height, width, height,
                                    10, 64, 32, 1);
        },
        "lossless JPEG pixel count does not match width * height");
    // A null plane reports the pixel count text here, not the null source text of
    // encodeLosslessJpeg.
    expectThrowText(
        [&] {
            encodeLosslessJpegTiles(nullptr, frame.size(), width, height, width, height, 10, 64, 32,
                                    1);
        },
        "lossless JPEG pixel count does not match width * height");
}
