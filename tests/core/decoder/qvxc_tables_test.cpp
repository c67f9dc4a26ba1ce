/*
 * Checks a pair of lookup tables that invert each other and the group decoder built on them. The
 * per-difference parameters are first compared with the tables, then whole groups of sixteen 3-bit
 * codes are decoded from a header word holding A above B, ten bits each. The difference A - B,
 * taken modulo 1024, picks the parameter entry that supplies the level offsets.
 */
#include <gtest/gtest.h>

#include "core/decoder/qvxc_group_decode.h"
#include "core/decoder/qvxc_tables.h"

namespace quorvex::core {
namespace {

TEST(QvxcTables, TellingEntries) {
    struct Entry { size_t index; uint16_t value; };
    for (const Entry& e : {Entry{0, 0}, Entry{1, 17}, Entry{2, 34}, Entry{3, 50}, Entry{16, 269},
                           Entry{127, 2131}, Entry{128, 2148}, Entry{256, 2772}, Entry{511, 3425},
                           Entry{512, 3428}, Entry{1023, 4091}}) {
        EXPECT_EQ(qvxc::Primary[e.index], e.value) << "Primary[" << e.index << "]";
    }
    for (const Entry& e : {Entry{0, 0}, Entry{8, 0}, Entry{9, 1}, Entry{25, 1}, Entry{26, 2},
                           Entry{2147, 128}, Entry{2772, 256}, Entry{3428, 512}, Entry{4091, 1023},
                           Entry{4092, 1023}, Entry{4095, 1023}}) {
        EXPECT_EQ(qvxc::Delta[e.index], e.value) << "Delta[" << e.index << "]";
    }
}

// Delta has more entries than Primary, so neighbours may share a value: 9 to 25 all give 1. Only
// Primary must rise strictly, or the round trip could not return each index.
TEST(QvxcTables, CurvesIncreaseAndInvertEachOther) {
    for (size_t i = 1; i < qvxc::Primary.size(); ++i) EXPECT_LT(qvxc::Primary[i - 1], qvxc::Primary[i]);
    for (size_t x = 1; x < qvxc::Delta.size(); ++x) EXPECT_LE(qvxc::Delta[x - 1], qvxc::Delta[x]);
    for (size_t i = 0; i < qvxc::Primary.size(); ++i) EXPECT_EQ(qvxc::Delta[qvxc::Primary[i]], i);
}

TEST(QvxcGroupDecode, ParamsFollowTheTables) {
    const auto& params = qvxcGroupDecodeParams();
    EXPECT_EQ(params[0].s, 0);
    EXPECT_EQ(params[0].step, 1);
    EXPECT_EQ(params[1023].s, 4091);
    // The step is a seventh of s, rounded down: 4091 / 7 gives 584.
    EXPECT_EQ(params[1023].step, 584);
    for (int k = 1; k < 8; ++k) {
        EXPECT_EQ(params[1023].offsets[k], qvxc::Delta[std::min(584 * k, 4091)]);
        EXPECT_EQ(params[0].offsets[k], 0);
    }
}

// The first code ends up highest, in bits 45 to 47, and the last in bits 0 to 2.
uint64_t packCodes(const uint8_t codes[16]) {
    uint64_t symbols = 0;
    for (int k = 0; k < 16; ++k) symbols = (symbols << 3) | codes[k];
    return symbols;
}

TEST(QvxcGroupDecode, EqualAAndBGiveSixteenEqualSamples) {
    const uint8_t codes[16] = {0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0};
    uint16_t out[16];
    decodeQvxcGroup(qvxcGroupDecodeParams(), (300u << 10) | 300u, packCodes(codes), out);
    for (uint16_t v : out) EXPECT_EQ(v, 300);
}

TEST(QvxcGroupDecode, FullRangeGroupUsesEveryLevel) {
    const uint8_t codes[16] = {0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0};
    uint16_t out[16];
    decodeQvxcGroup(qvxcGroupDecodeParams(), (1023u << 10) | 0u, packCodes(codes), out);
    EXPECT_EQ(out[0], 0);
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(out[k], qvxc::Delta[std::min(584 * k, 4091)]) << k;
    EXPECT_EQ(out[7], 1023);
    // The codes read the same backwards, so the second half must mirror the first.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(out[15 - k], out[k]);
}

TEST(QvxcGroupDecode, ABelowBWrapsAndMayExceedTenBits) {
    // d = (10 - 1000) mod 1024 = 34: levels above B reach past 1023 (stored in 16 bits).
    const uint8_t codes[16] = {0, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    uint16_t out[16];
    decodeQvxcGroup(qvxcGroupDecodeParams(), (10u << 10) | 1000u, packCodes(codes), out);
    const auto& p = qvxcGroupDecodeParams()[34];
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(out[1], 1000 + p.offsets[6]);
    EXPECT_GT(out[1], 1023);
    // Code 7 yields A itself, not B plus the difference, which would be 1034.
    EXPECT_EQ(out[2], 10);
}

}  // namespace
}  // namespace quorvex::core
