/*
 * Pins the dither table as a fixed sequence of floats within -1 to 1, bunched around zero, in
 * which a shorter table is the start of a longer one. The C copy function is held to the same
 * values and must not write past the requested count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/raw/dither_table.h"

namespace quorvex::core {
namespace {

TEST(DitherTable, ShorterTablesArePrefixesOfLongerOnes) {
    const auto longTable = get_dither(1000);
    const auto shortTable = get_dither(10);
    ASSERT_EQ(longTable->size(), 1000u);
    ASSERT_EQ(shortTable->size(), 10u);
    for (size_t k = 0; k < shortTable->size(); ++k) EXPECT_EQ((*shortTable)[k], (*longTable)[k]) << k;
}

TEST(DitherTable, RepeatedRequestsShareOneTable) {
    // Both returned handles live until the statement ends, so this shows sharing between live
    // holders, not that a table outlives them.
    EXPECT_EQ(get_dither(321).get(), get_dither(321).get());
    EXPECT_TRUE(get_dither(0)->empty());
}

TEST(DitherTable, ValuesAreTriangularWithinOneCodeValue) {
    const auto table = get_dither(100000);
    double sum = 0.0;
    int nearEdges = 0;
    for (float v : *table) {
        ASSERT_GE(v, -1.0f);
        ASSERT_LE(v, 1.0f);
        sum += v;
        if (std::fabs(v) > 0.9f) ++nearEdges;
    }
    EXPECT_NEAR(sum / table->size(), 0.0, 0.01);
    // A triangular density puts about 1% of the mass beyond |0.9|; a uniform one 10%.
    EXPECT_LT(nearEdges, 2000);
}

TEST(DitherTable, SequenceIsFixed) {
    // Two single-precision draws of MT19937 seeded with 42, summed, scaled by 2^-32, minus one.
    const auto table = get_dither(2);
    EXPECT_EQ((*table)[0], 0.17108309268951416f);
    EXPECT_EQ((*table)[1], 0.13414907455444336f);
}

TEST(DitherTable, CopyWritesTheTablePrefix) {
    // The filler 99 lies outside the table's range of -1 to 1, so an untouched slot cannot be
    // mistaken for a dither value.
    std::vector<float> out(8, 99.0f);
    correct_float_copy_dither_c(5, out.data());
    const auto table = get_dither(5);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(out[k], (*table)[k]);
    EXPECT_EQ(out[5], 99.0f);
}

TEST(DitherTable, CopyIgnoresNullAndEmptyRequests) {
    std::vector<float> out(4, 99.0f);
    correct_float_copy_dither_c(0, out.data());
    correct_float_copy_dither_c(-3, out.data());
    correct_float_copy_dither_c(4, nullptr);
    for (float v : out) EXPECT_EQ(v, 99.0f);
}

}  // namespace
}  // namespace quorvex::core
