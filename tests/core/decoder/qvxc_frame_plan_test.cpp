/*
 * Checks the precomputed plan that tells the decoder where each group of samples lies in the bit
 * stream and in the picture. A format derived from the picture size gives the counts, and the plan
 * expands them into groups, packets and paddings in stream order. The tests compare it with
 * hand-computed figures, with the row order of a small picture, and with the walk of the separate
 * encoder, so decoder and encoder must agree on the layout.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/decoder/qvxc_group_decode.h"
#include "tools/qvxc_encoder/qvxc_frame_encoder.h"

namespace quorvex::core {
namespace {

TEST(QvxcFramePlan, CameraGeometry) {
    const QvxcFormat format = QvxcFormat::fromSize(4608, 3072);
    // A half band is four rows and a group holds 16 samples, so 4 * 4608 / 16 = 1152.
    EXPECT_EQ(format.groupsPerHalfBand, 1152u);
    EXPECT_EQ(format.bands, 384u);
    // 1152 groups at seven to a packet need 165 packets of 64 bytes, which is 10560.
    EXPECT_EQ(format.halfBandStrideBytes, 10560u);
    EXPECT_EQ(format.frameSizeBytes, 768u * 10560u);

    QvxcFramePlan plan;
    buildQvxcFramePlan(format, plan);
    EXPECT_EQ(plan.groups.size(), 768u * 1152u);
    EXPECT_EQ(plan.chunks.size(), 768u * 165u);
    size_t short240 = 0, full36 = 0;
    for (const auto& padding : plan.paddings) {
        // A group takes 68 bits. Seven fill 476 of a packet's 512 and leave 36; the last packet of
        // a pass has four groups, 272 bits, and leaves 240.
        if (padding.paddingBits == 240) ++short240;
        if (padding.paddingBits == 36) ++full36;
    }
    EXPECT_EQ(short240, 768u);
    EXPECT_EQ(full36, 768u * 164u);
    EXPECT_EQ(plan.paddings.size(), short240 + full36);
    // The last packet of the first pass holds 4 groups and starts on a 512-bit boundary.
    const CachedDecodeChunkPlan& last = plan.chunks[164];
    EXPECT_EQ(last.groupCount, 4u);
    // 164 full packets of seven groups come before it: 164 * 7 = 1148.
    EXPECT_EQ(last.firstGroupInPass, 1148u);
    EXPECT_EQ(last.bitOffset, 164u * 512u);
    EXPECT_EQ(plan.chunks[165].bitOffset, 10560u * 8u);
    for (size_t i = 0; i < plan.chunks.size(); ++i) {
        // Packets start on 512-bit boundaries and their offsets strictly rise, so none overlaps or
        // repeats another.
        ASSERT_EQ(plan.chunks[i].bitOffset % 512, 0u);
        if (i > 0) {
            ASSERT_LT(plan.chunks[i - 1].bitOffset, plan.chunks[i].bitOffset);
        }
    }
}

TEST(QvxcFramePlan, OddBandCountPairsTopWithBottomThenMiddle) {
    // H 24: bands 0..2. Band 0 with band 2 (four passes), then band 1 alone (two passes).
    const QvxcFormat format = QvxcFormat::fromSize(16, 24);
    QvxcFramePlan plan;
    buildQvxcFramePlan(format, plan);
    const uint32_t groupsPerPass = 4;
    ASSERT_EQ(plan.groups.size(), 6u * groupsPerPass);
    // Rows of the six passes in stream order. The lower band of a pair is walked upwards from row
    // 23, while the unpaired middle band runs downwards.
    const std::vector<std::vector<uint32_t>> expectedRows = {
        {0, 2, 4, 6}, {23, 21, 19, 17}, {1, 3, 5, 7}, {22, 20, 18, 16}, {8, 10, 12, 14}, {9, 11, 13, 15}};
    // The middle band uses pass numbers 0 and 2, the two that belong to the upper band of a pair.
    const std::vector<uint8_t> expectedPass = {0, 1, 2, 3, 0, 2};
    for (size_t p = 0; p < expectedRows.size(); ++p) {
        for (uint32_t g = 0; g < groupsPerPass; ++g) {
            const CachedGroupPlan& group = plan.groups[p * groupsPerPass + g];
            EXPECT_EQ(group.pass, expectedPass[p]) << p;
            EXPECT_EQ(group.groupIndex, g);
            // Groups alternate between even and odd columns within blocks of eight: g = 0, 1, 2, 3
            // start at columns 0, 1, 8, 9.
            EXPECT_EQ(group.c0, 8 * (g / 2) + g % 2);
            // Row offsets count samples from the start of the plane, hence the row number times
            // the width of 16.
            for (int r = 0; r < 4; ++r) EXPECT_EQ(group.rowOffsets[r], expectedRows[p][r] * 16) << p;
        }
    }
}

TEST(QvxcFramePlan, AgreesWithTheEncodersOwnWalk) {
    // The widths cover full and partly filled last packets: 56 gives 14 groups a pass, exactly two
    // packets, while 232 gives 58 and ends with a packet of two.
    for (auto [w, h] : {std::pair{8u, 8u}, {16u, 24u}, {56u, 40u}, {64u, 8u}, {232u, 56u}, {4608u, 16u}}) {
        QvxcFramePlan plan;
        buildQvxcFramePlan(QvxcFormat::fromSize(static_cast<uint16_t>(w), static_cast<uint16_t>(h)), plan);
        std::vector<quorvex::tools::QvxcGroupSite> sites;
        quorvex::tools::QvxcFrameEncoder(w, h).forEachGroupSite(
            [&](const quorvex::tools::QvxcGroupSite& site) { sites.push_back(site); });
        ASSERT_EQ(plan.groups.size(), sites.size()) << w << "x" << h;
        ASSERT_EQ(plan.chunks.size(), qvxc::packetCount(w, h)) << w << "x" << h;
        for (size_t i = 0; i < sites.size(); ++i) {
            ASSERT_EQ(plan.groups[i].c0, sites[i].c0);
            ASSERT_EQ(plan.groups[i].pass, sites[i].pass);
            // The encoder reports row numbers and the plan stores sample offsets, so the width
            // converts one into the other.
            for (int r = 0; r < 4; ++r) ASSERT_EQ(plan.groups[i].rowOffsets[r], sites[i].rows[r] * w);
        }
        // Each packet's own row offsets and first group put its groups where their plans do.
        for (const auto& chunk : plan.chunks) {
            for (uint32_t i = 0; i < chunk.groupCount; ++i) {
                const CachedGroupPlan& group = plan.groups[chunk.firstGroup + i];
                // firstGroup counts through the whole plan, while firstGroupInPass starts again at
                // 0 with each pass.
                ASSERT_EQ(group.groupIndex, chunk.firstGroupInPass + i);
                ASSERT_EQ(group.c0, qvxcGroupFirstColumn(chunk.firstGroupInPass + i));
                for (int r = 0; r < 4; ++r) ASSERT_EQ(group.rowOffsets[r], chunk.rowOffsets[r]);
            }
        }
        // Every sample of the plane is covered exactly once.
        std::vector<int> hits(static_cast<size_t>(w) * h, 0);
        for (const auto& g : plan.groups) {
            for (int r = 0; r < 4; ++r) {
                // A group takes every second column, so its four samples in a row lie at c0, c0 +
                // 2, c0 + 4 and c0 + 6.
                for (int j = 0; j < 4; ++j) ++hits[g.rowOffsets[r] + g.c0 + 2 * j];
            }
        }
        for (int count : hits) ASSERT_EQ(count, 1) << w << "x" << h;
    }
}

}  // namespace
}  // namespace quorvex::core
