/*
 * Checks the byte layout that IfdBuilder and its helper functions produce for little-endian TIFF
 * directories. Most tests fill a builder, let written() place it in a marked buffer, and compare
 * the offsets the builder reports with fixed arithmetic or with what readTiffDirectory finds in
 * the same bytes. The arithmetic rests on one layout: a 2-byte entry count, 12 bytes per entry, a
 * 4-byte next-IFD field, then the values too long for their entry.
 */
#include "video_codec/qvx_dng_writer/source/Lib/tiff_ifd_builder.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/video_codec/expect_throw_text.h"
#include "tests/video_codec/tiff_probe.h"

using namespace QVX::tiff;
using quorvex::test::expectThrowText;
using quorvex::test::readTiffDirectory;

namespace {

// Sizes the buffer from totalSizeAt for the same position that writeAt gets, since padding depends
// on it. The 0xEE fill and the 16 spare bytes make untouched bytes recognisable. The next-IFD
// field is written as 0.
std::vector<uint8_t> written(IfdBuilder& b, uint32_t at) {
    std::vector<uint8_t> image(at + b.totalSizeAt(at) + 16, 0xEE);
    b.writeAt(image, at, 0);
    return image;
}

}  // namespace

TEST(TiffByteHelpers, LittleEndianAndLimits) {
    std::vector<uint8_t> v;
    append16(v, 0x1234);
    append32(v, 0xA1B2C3D4);
    appendI32(v, -2);
    appendDouble(v, 1.0);
    // The 18 bytes are 2 + 4 + 4 + 8, low byte first: -2 is stored as FE FF FF FF, and 1.0 ends in
    // F0 3F because its sign and exponent come last.
    const std::vector<uint8_t> expected = {0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1, 0xFE, 0xFF, 0xFF, 0xFF,
                                           0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    EXPECT_EQ(v, expected);
    put16(v, 0, 0xBEEF);
    put32(v, 2, 7);
    EXPECT_EQ(v[0], 0xEF);
    EXPECT_EQ(v[1], 0xBE);
    EXPECT_EQ(v[2], 7);
    EXPECT_EQ(align2(7), 8u);
    EXPECT_EQ(align2(8), 8u);
    EXPECT_EQ(checkedU32(0xFFFFFFFFull, "x"), 0xFFFFFFFFu);
    expectThrowText([] { checkedU32(0x100000000ull, "LONG count"); }, "LONG count exceeds 32-bit TIFF limit");
    for (uint16_t bad : {0, 6, 8, 9, 11, 13})
        expectThrowText([bad] { typeSize(bad); }, "unsupported TIFF field type");
    EXPECT_EQ(typeSize(kRational), 8u);
    EXPECT_EQ(typeSize(kUndefined), 1u);
}

TEST(IfdBuilder, InlineAndOutOfLineValues) {
    struct Case {
        const char* name;
        void (*fill)(IfdBuilder&);
        bool outOfLine;
    };
    // The cases sit on both sides of the 4 bytes an entry can hold itself: "abc" with its NUL and
    // two shorts fill exactly 4 and stay inline, while "Hello" with its NUL and three shorts need
    // 6 and move out.
    const Case cases[] = {
        {"ascii 5 letters", [](IfdBuilder& b) { b.addAscii(305, "Hello"); }, true},
        {"ascii 3 letters", [](IfdBuilder& b) { b.addAscii(305, "abc"); }, false},
        {"two shorts", [](IfdBuilder& b) { b.addShort(305, {1, 2}); }, false},
        {"three shorts", [](IfdBuilder& b) { b.addShort(305, {1, 2, 3}); }, true},
        {"one long", [](IfdBuilder& b) { b.addLong(305, {9}); }, false},
        {"two longs", [](IfdBuilder& b) { b.addLong(305, {9, 10}); }, true},
    };
    for (const Case& c : cases) {
        IfdBuilder b;
        c.fill(b);
        auto image = written(b, 8);
        EXPECT_EQ(b.valueOffsets().count(305) == 1, c.outOfLine) << c.name;
        const auto dir = readTiffDirectory(image, 8);
        EXPECT_EQ(dir.at(305).bytes, b.entries().front().value) << c.name;
        if (c.outOfLine) {
            // With one entry the first free position is 8 + 2 + 12 + 4 = 26, which is even, so no
            // padding comes before the value.
            EXPECT_EQ(b.valueOffsets().at(305), 8u + 12 + 6) << c.name;
        }
        EXPECT_EQ(b.valuePosition(305), dir.at(305).valuePosition) << c.name;
    }
}

TEST(IfdBuilder, AsciiCountsIncludeTheNul) {
    IfdBuilder b;
    b.addAscii(271, "Hello");
    b.addAscii(272, "");
    EXPECT_EQ(b.sortedEntries()[0].count, 6u);
    EXPECT_EQ(b.sortedEntries()[1].count, 1u);
}

TEST(IfdBuilder, OddValueGetsOnePaddingByteThatTheSizeCounts) {
    IfdBuilder b;
    b.addAscii(271, "Hello");        // 6 bytes
    b.addAscii(272, "Odd");          // 4 bytes, inline
    b.addAscii(305, "Seven!");       // 7 bytes
    b.addLong(700, {1, 2});          // 8 bytes, after an odd length
    const uint32_t at = 8;
    // The value area starts at 8 + 48 + 6 = 62. Tag 271 takes 62 to 67, tag 305 takes 68 to 74,
    // byte 75 is padding, and tag 700 starts at 76.
    const uint32_t base = at + 12 * 4 + 6;
    EXPECT_EQ(b.totalSizeAt(at), 12u * 4 + 6 + 6 + 7 + 1 + 8);
    auto image = written(b, at);
    EXPECT_EQ(b.valueOffsets().at(271), base);
    EXPECT_EQ(b.valueOffsets().at(305), base + 6);
    EXPECT_EQ(b.valueOffsets().at(700), base + 6 + 7 + 1);
    EXPECT_EQ(image[base + 13], 0xEE);  // the padding byte keeps what the image held
    // Sizing depends on the absolute position: at an odd start the padding moves.
    EXPECT_EQ(b.totalSizeAt(9), 12u * 4 + 6 + 1 + 6 + 7 + 1 + 8);
}

TEST(IfdBuilder, ReplacingATagKeepsOneEntryWithTheSecondValue) {
    IfdBuilder b;
    b.addShort(274, {1});
    b.addShort(274, {6});
    ASSERT_EQ(b.entries().size(), 1u);
    EXPECT_EQ(b.entries()[0].value, (std::vector<uint8_t>{6, 0}));
    b.remove(274);
    EXPECT_TRUE(b.empty());
    // Removing a tag that is no longer there must be harmless; an exception here would fail the
    // test.
    b.remove(274);
}

TEST(IfdBuilder, WritesInTagOrderWithNextIfdAfterEntries) {
    IfdBuilder b;
    b.addLong(700, {1});
    b.addLong(271, {2});
    b.addLong(50706, {3});
    auto image = written(b, 8);
    const auto dir = readTiffDirectory(image, 8);
    // The first entry follows the 2-byte count at 8, so the tags stand at 10, 22 and 34, in
    // ascending order although 700 was added first.
    EXPECT_EQ(image[10] | image[11] << 8, 271);
    EXPECT_EQ(image[22] | image[23] << 8, 700);
    EXPECT_EQ(image[34] | image[35] << 8, 50706);
    EXPECT_EQ(dir.nextIfd, 0u);
    EXPECT_EQ(dir.endOfEntries, 14u + 12 * 3);

    IfdBuilder empty;
    // An empty directory is just the count and the next-IFD field, so this buffer ends exactly
    // where the 6 bytes do.
    std::vector<uint8_t> small(8 + 6, 0xEE);
    empty.writeAt(small, 8, 0x12345678);
    EXPECT_EQ(small[8], 0);
    EXPECT_EQ(small[9], 0);
    EXPECT_EQ(quorvex::test::readLe32(small, 10), 0x12345678u);
}

TEST(IfdBuilder, FirstOutOfLineValueFollowsTheNextIfdField) {
    IfdBuilder b;
    b.addShort(258, {10, 10, 10});
    b.addLong(256, {1});
    written(b, 8);
    // Tag 256 is added last but sorts first and stays inline; its entry still counts, which puts
    // the three shorts at 14 + 24 = 38.
    EXPECT_EQ(b.valueOffsets().at(258), 14u + 12 * 2);
}

TEST(IfdBuilder, RefusesBadValuesWithFixedTexts) {
    IfdBuilder b;
    b.addShort(274, {1});
    expectThrowText([&] { b.addRational(282, {{1, 0}}); }, "TIFF RATIONAL requires a positive denominator");
    expectThrowText([&] { b.addSRational(282, {{1, 0}}); }, "TIFF SRATIONAL requires positive denominator");
    expectThrowText([&] { b.addSRational(282, {{1, -1}}); }, "TIFF SRATIONAL requires positive denominator");
    // Two shorts need 4 bytes and only 2 are given. The tag is one that already has an entry, so
    // the checks below can show that the refusal did not disturb it.
    expectThrowText([&] { b.add(274, kShort, 2, {1, 0}); }, "wrong value byte count for TIFF tag");
    expectThrowText([&] { b.add(274, 11, 1, {0, 0, 0, 0}); }, "unsupported TIFF field type");
    // A failed add leaves the earlier entry of the tag in place.
    ASSERT_EQ(b.entries().size(), 1u);
    EXPECT_EQ(b.entries()[0].value, (std::vector<uint8_t>{1, 0}));
    IfdBuilder empty;
    // An empty list is accepted and kept as an entry with count 0.
    empty.addShort(1, {});
    EXPECT_EQ(empty.entries()[0].count, 0u);
}
