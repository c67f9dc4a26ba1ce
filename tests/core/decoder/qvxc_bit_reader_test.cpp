/*
 * Exercises a reader that takes bits from a byte range, most significant bit first, and tracks its
 * position in bits. Reads, skips and alignment move the position, while a peek leaves it alone. A
 * request that cannot be met returns false and changes neither the position nor the output. The
 * combined group read is held against the plain reads it replaces.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/decoder/qvxc_bit_reader.h"

namespace quorvex::core {
namespace {

TEST(QvxcBitReader, ReadsAcrossBytesMsbFirst) {
    const uint8_t bytes[] = {0xFF, 0x00, 0xFF, 0x00};
    QvxcBitReader reader(bytes, sizeof(bytes));
    uint32_t value = 0;
    ASSERT_TRUE(reader.readBits(3, value));
    EXPECT_EQ(value, 7u);
    ASSERT_TRUE(reader.readBits(24, value));
    // five ones, eight zeros, eight ones, three zeros
    EXPECT_EQ(value, 0b111110000000011111111000u);
    // 3 + 24 bits are consumed of the 32 available, which leaves 5.
    EXPECT_EQ(reader.bitPosition(), 27u);
    EXPECT_EQ(reader.bitsRemaining(), 5u);
}

TEST(QvxcBitReader, StartsAtAnyBit) {
    const uint8_t bytes[] = {0x00, 0b00000101, 0xFF};
    // Bit 13 is the sixth bit of the second byte, so the first read takes that byte's last three
    // bits.
    QvxcBitReader reader(bytes, sizeof(bytes), 13);
    uint32_t value = 0;
    ASSERT_TRUE(reader.readBits(3, value));
    EXPECT_EQ(value, 0b101u);  // bits 13..15
    ASSERT_TRUE(reader.readBits(8, value));
    EXPECT_EQ(value, 0xFFu);
}

TEST(QvxcBitReader, AlignsToPacketBoundaries) {
    std::vector<uint8_t> bytes(128, 0);
    QvxcBitReader reader(bytes.data(), bytes.size());
    // 476 bits leave 36 to the boundary at 512. The second call starts on the boundary and must
    // stay there, not move on to 1024.
    ASSERT_TRUE(reader.skipBits(476));
    ASSERT_TRUE(reader.alignTo(512));
    EXPECT_EQ(reader.bitPosition(), 512u);
    ASSERT_TRUE(reader.alignTo(512));
    EXPECT_EQ(reader.bitPosition(), 512u);
    EXPECT_FALSE(reader.alignTo(0));
}

TEST(QvxcBitReader, FailedReadsChangeNothing) {
    const uint8_t bytes[] = {0xAB, 0xCD};
    QvxcBitReader reader(bytes, sizeof(bytes));
    uint32_t value = 99;
    uint64_t wide = 99;
    // All four requests exceed the 16 bits held. The 99 and position 0 checked afterwards show
    // that none of them left a trace.
    EXPECT_FALSE(reader.readBits(25, value));
    EXPECT_FALSE(reader.readBits64(57, wide));
    EXPECT_FALSE(reader.readBits(17, value));  // only 16 bits in the range
    EXPECT_FALSE(reader.skipBits(17));
    EXPECT_EQ(value, 99u);
    EXPECT_EQ(reader.bitPosition(), 0u);
    // Reading zero bits succeeds and still writes the output, replacing 99 with 0.
    ASSERT_TRUE(reader.readBits(0, value));
    EXPECT_EQ(value, 0u);
    ASSERT_TRUE(reader.peekBits(8, value));
    EXPECT_EQ(value, 0xABu);
    EXPECT_EQ(reader.bitPosition(), 0u);
    ASSERT_TRUE(reader.readBits(16, value));
    EXPECT_EQ(value, 0xABCDu);
    EXPECT_FALSE(reader.readBits(1, value));
}

TEST(QvxcBitReader, NullRangeIsValidOnlyWhenEmpty) {
    EXPECT_TRUE(QvxcBitReader(nullptr, 0).isValid());
    QvxcBitReader bad(nullptr, 4);
    EXPECT_FALSE(bad.isValid());
    uint32_t value = 0;
    // A null pointer with a length makes the reader invalid, and its reads fail without touching
    // memory.
    EXPECT_FALSE(bad.readBits(1, value));
}

TEST(QvxcBitReader, CombinedGroupReadMatchesSeparateReads) {
    std::vector<uint8_t> bytes(40);
    // The product wraps at 256, giving a varied pattern (11, 84, 157, 230, 47) in which a
    // misplaced bit is likely to show.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 73 + 11);
    // At every sub-byte offset, and near the end (where fewer than 8 bytes follow).
    for (uint64_t start : {0u, 1u, 5u, 7u, 100u, 246u, 247u}) {
        // A group takes 20 + 48 = 68 bits. From start 247 it ends at bit 315, and the 5 bits read
        // afterwards finish exactly at the end of the 320.
        QvxcBitReader combined(bytes.data(), bytes.size(), start);
        QvxcBitReader separate(bytes.data(), bytes.size(), start);
        uint32_t header = 0, a = 0, b = 0;
        uint64_t symbols = 0, codes = 0;
        ASSERT_TRUE(combined.readGroupHeaderAndPackedSymbols(20, header, 48, symbols)) << start;
        ASSERT_TRUE(separate.readBits(10, a));
        ASSERT_TRUE(separate.readBits(10, b));
        ASSERT_TRUE(separate.readBits64(48, codes));
        // The header arrives most significant bit first, so the first ten bits form its upper
        // half.
        EXPECT_EQ(header, (a << 10) | b) << start;
        EXPECT_EQ(symbols, codes) << start;
        // The window is consistent after the direct read.
        uint32_t next1 = 0, next2 = 0;
        ASSERT_TRUE(combined.readBits(5, next1));
        ASSERT_TRUE(separate.readBits(5, next2));
        EXPECT_EQ(next1, next2) << start;
    }
    // Leaves 67 bits, one too few for a group, so the combined read must fail as a whole and not
    // consume the header.
    QvxcBitReader tail(bytes.data(), bytes.size(), bytes.size() * 8 - 67);
    uint32_t header = 0;
    uint64_t symbols = 0;
    EXPECT_FALSE(tail.readGroupHeaderAndPackedSymbols(20, header, 48, symbols));
    EXPECT_EQ(tail.bitPosition(), bytes.size() * 8 - 67);
}

}  // namespace
}  // namespace quorvex::core
