// The decoder's diagnostics on a clip whose every group code is chosen by the test: groups
// decoded, traced and stored at (frame, pass, group) positions, pass layouts against the frame
// plan, and positions that are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/decoder/qvxc_rebuilt_decoder.h"
#include "tests/support/temp_dir.h"
#include "tools/qvxc_encoder/qvxc_clip_writer.h"

namespace quorvex::core {
namespace {

using quorvex::test::TempDir;
using quorvex::tools::QvxcGroupCode;
using quorvex::tools::QvxcGroupSite;

// 64 x 24: 16 groups a pass in packets of 7, 7 and 2; three bands, so the middle band's two
// passes follow the first pair's four (6 passes).
constexpr uint32_t kW = 64;
constexpr uint32_t kH = 24;
constexpr uint32_t kFrames = 3;
constexpr uint32_t kGroups = kW / 4;
constexpr uint32_t kPasses = kH / 4;
// A packet is 512 bits: up to seven groups of 68 bits, then padding. The 16 groups of a pass
// therefore need three packets.
constexpr uint64_t kPassBits = 3 * 512;

// The code of every group, from its frame and its place in the stored order.
QvxcGroupCode codeFor(uint64_t frame, uint64_t stored) {
    QvxcGroupCode code;
    // a stays within 512 to 1011 and b within 0 to 399, so both fit in 10 bits and b is below a.
    // Steps of 11 modulo 500 give the 96 groups of a frame different a values, so a group read
    // from the wrong place shows up. Frame 1, stored 7 gives a = 512 + 114 = 626, b = 26 and the
    // codes 0 to 7 twice.
    code.a = static_cast<uint16_t>(512 + (frame * 37 + stored * 11) % 500);
    code.b = static_cast<uint16_t>((frame * 5 + stored * 3) % 400);
    for (int k = 0; k < 16; ++k) code.codes[k] = static_cast<uint8_t>((stored + frame + k) % 8);
    return code;
}

// Writes a clip of three frames with known codes, keeps the encoder's group sites as a reference
// for positions, and opens decoder_ on the clip. A failed ASSERT in SetUp keeps the test body from
// running, so the tests may rely on an open clip.
class QvxcDecoderDiagnostics : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = (dir_ / "coded.qvxc").string();
        tools::QvxcClipWriter writer;
        ASSERT_TRUE(writer.open(path_, tools::makeQvxcHeader(kW, kH))) << writer.error();
        for (uint64_t frame = 0; frame < kFrames; ++frame) {
            const auto bytes = writer.encoder().encodeWith(
                [frame](const QvxcGroupSite& site) { return codeFor(frame, site.storedIndex); });
            ASSERT_TRUE(writer.appendBytes(bytes)) << writer.error();
        }
        ASSERT_TRUE(writer.close()) << writer.error();
        // One walk serves all three frames, because sites_ is looked up by pass and group alone.
        writer.encoder().forEachGroupSite(
            [this](const QvxcGroupSite& site) { sites_.push_back(site); });
        ASSERT_EQ(sites_.size(), size_t{kPasses} * kGroups);
        ASSERT_TRUE(decoder_.open(path_)) << decoder_.lastOpenError();
    }

    // Declared first and so destroyed last: decoder_ is gone before the directory object is.
    TempDir dir_;
    std::string path_;
    std::vector<QvxcGroupSite> sites_;  // in stored order, from the encoder's own walk
    QvxcRebuiltDecoder decoder_;
};

TEST_F(QvxcDecoderDiagnostics, DecodesTracesAndStoresTheGroupAtAPosition) {
    struct Position {
        uint64_t frame;
        uint32_t pass, group;
    };
    const Position positions[] = {
        {0, 0, 0},  {0, 0, 6},  // first and last group of the first packet
        {1, 0, 7},              // first group of the second packet
        {1, 3, 15},             // last group, in the short last packet of a bottom-band pass
        {2, 4, 9},              // the middle band
        {2, 5, 15},             // the frame's last group
    };
    for (const Position& p : positions) {
        SCOPED_TRACE("frame " + std::to_string(p.frame) + " pass " + std::to_string(p.pass) +
                     " group " + std::to_string(p.group));
        // Groups are stored pass after pass, so pass 3, group 15 has stored index 3 * 16 + 15 =
        // 63.
        const uint64_t stored = uint64_t{p.pass} * kGroups + p.group;
        const QvxcGroupCode code = codeFor(p.frame, stored);
        uint16_t want[16];
        tools::reconstructQvxcGroup(code, want);
        // Starting from a non-empty text shows that success clears the reason.
        std::string reason = "unchanged";

        GroupDecodeTrace trace;
        ASSERT_TRUE(decoder_.traceGroupAt(p.frame, p.pass, p.group, trace, reason)) << reason;
        EXPECT_TRUE(reason.empty());
        // Positions count from the start of the frame and step over the padding of earlier
        // packets. For pass 3, group 15: 3 * 1536 + 2 * 512 + 1 * 68 = 5700.
        EXPECT_EQ(trace.bitPosition, p.pass * kPassBits + (p.group / 7) * 512 + (p.group % 7) * 68);
        EXPECT_EQ(trace.a, code.a);
        EXPECT_EQ(trace.b, code.b);
        EXPECT_EQ(trace.tag, code.a >> 6);
        EXPECT_TRUE(std::equal(trace.codes, trace.codes + 16, code.codes));
        EXPECT_TRUE(std::equal(trace.samples, trace.samples + 16, want));

        GroupDecodeResult result;
        ASSERT_TRUE(decoder_.decodeGroupAt(p.frame, p.pass, p.group, result, reason)) << reason;
        EXPECT_EQ(result.b, code.b);
        EXPECT_EQ(result.bitsConsumed, 68u);
        EXPECT_TRUE(std::equal(result.samples, result.samples + 16, want));

        // Stored at the encoder's site of the group, and nowhere else.
        std::vector<uint16_t> plane(kW * kH, 0xFFFF);
        ASSERT_TRUE(
            decoder_.storeGroupAt(p.frame, p.pass, p.group, plane.data(), plane.size(), reason))
            << reason;
        const QvxcGroupSite& site = sites_[stored];
        std::vector<uint16_t> expected(kW * kH, 0xFFFF);
        // A group fills every second column on four rows, so sample 4 * r + j lands at row
        // rows[r], column c0 + 2 * j. Samples still at 0xFFFF are those the store must not touch.
        for (int r = 0; r < 4; ++r) {
            for (int j = 0; j < 4; ++j)
                expected[site.rows[r] * kW + site.c0 + 2 * j] = want[4 * r + j];
        }
        EXPECT_EQ(plane, expected);
    }

    // The decoder still starts at frame 0 and decodes it whole, agreeing with the diagnostics.
    ASSERT_EQ(decoder_.decodeNext(), kRebuiltDecodeOk);
    const SampleBuffer& frame0 = decoder_.currentRawFrameBuffer();
    // The 96 groups of 16 samples add up to the 1536 of the plane, so storing them one at a time
    // must rebuild the whole of frame 0.
    std::vector<uint16_t> plane(kW * kH, 0);
    std::string reason;
    for (uint32_t pass = 0; pass < kPasses; ++pass) {
        for (uint32_t group = 0; group < kGroups; ++group) {
            ASSERT_TRUE(decoder_.storeGroupAt(0, pass, group, plane.data(), plane.size(), reason))
                << reason;
        }
    }
    EXPECT_TRUE(std::equal(plane.begin(), plane.end(), frame0.begin()));
}

TEST_F(QvxcDecoderDiagnostics, DescribedPassesMatchTheFramePlan) {
    // Rows of each pass in the order they are visited. Passes 0 to 3 alternate between the top
    // band, walked downwards, and the bottom band, walked upwards from row 23; the middle band has
    // no partner and comes last.
    const std::vector<std::vector<uint32_t>> rows = {{0, 2, 4, 6},    {23, 21, 19, 17},
                                                     {1, 3, 5, 7},    {22, 20, 18, 16},
                                                     {8, 10, 12, 14}, {9, 11, 13, 15}};
    // The middle band is walked downwards like the top band, so its passes carry the top band's
    // numbers, 0 and 2, and not 4 and 5.
    const uint8_t passInPair[kPasses] = {0, 1, 2, 3, 0, 2};
    const QvxcFramePlan& plan = decoder_.framePlan();
    // The plan lists the groups and paddings of the whole frame in one run, so these counters
    // carry on across passes.
    size_t planIndex = 0;
    size_t paddingIndex = 0;
    for (uint32_t pass = 0; pass < kPasses; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        QvxcPassLayout layout;
        std::string reason;
        ASSERT_TRUE(decoder_.describePass(pass, layout, reason)) << reason;
        EXPECT_EQ(layout.pass, pass);
        EXPECT_EQ(layout.passInPair, passInPair[pass]);
        EXPECT_TRUE(std::equal(layout.rows, layout.rows + 4, rows[pass].begin()));
        EXPECT_EQ(layout.bitOffset, pass * kPassBits);
        EXPECT_EQ(layout.bitLength, kPassBits);

        ASSERT_EQ(layout.groups.size(), kGroups);
        uint64_t groupBits = 0;
        for (uint32_t g = 0; g < kGroups; ++g, ++planIndex) {
            const QvxcGroupAddress& address = layout.groups[g];
            EXPECT_EQ(address.group, g);
            EXPECT_EQ(address.planIndex, planIndex);
            EXPECT_EQ(address.bitOffset, layout.bitOffset + (g / 7) * 512 + (g % 7) * 68);
            const CachedGroupPlan& entry = plan.groups[planIndex];
            EXPECT_EQ(entry.groupIndex, g);
            EXPECT_EQ(entry.pass, layout.passInPair);
            EXPECT_EQ(address.c0, entry.c0);
            EXPECT_EQ(address.c0, sites_[planIndex].c0);
            // The plan keeps sample offsets where the layout keeps row numbers: row 23 is offset
            // 23 * 64 = 1472.
            for (int r = 0; r < 4; ++r) EXPECT_EQ(entry.rowOffsets[r], layout.rows[r] * kW);
            groupBits += 68;
        }
        // Two full packets (36 bits each) and a short one of 2 groups (376 bits).
        ASSERT_EQ(layout.paddings.size(), 3u);
        // Padding starts where a packet's groups end: at 7 * 68 = 476 in a full packet and at 2 *
        // 68 = 136 in the short third one.
        const uint64_t expectedOffsets[3] = {476, 512 + 476, 1024 + 136};
        const uint32_t expectedBits[3] = {36, 36, 376};
        uint64_t paddingBits = 0;
        for (size_t i = 0; i < 3; ++i, ++paddingIndex) {
            EXPECT_EQ(layout.paddings[i].bitOffset, layout.bitOffset + expectedOffsets[i]);
            EXPECT_EQ(layout.paddings[i].bits, expectedBits[i]);
            EXPECT_EQ(layout.paddings[i].bits, plan.paddings[paddingIndex].paddingBits);
            paddingBits += layout.paddings[i].bits;
        }
        // 1088 group bits and 448 padding bits account for the 1536 bits of the pass.
        EXPECT_EQ(groupBits + paddingBits, layout.bitLength);
    }
    // Ending at the plan's sizes shows that it holds nothing beyond the six passes: 96 groups and
    // 18 paddings.
    EXPECT_EQ(planIndex, plan.groups.size());
    EXPECT_EQ(paddingIndex, plan.paddings.size());
}

TEST_F(QvxcDecoderDiagnostics, RefusesPositionsOutsideTheClipWithTheReason) {
    std::vector<uint16_t> plane(kW * kH, 0xFFFF);
    std::vector<uint16_t> smallPlane(kW * kH - 1, 0xFFFF);
    struct Case {
        const char* name;
        uint64_t frame;
        uint32_t pass, group;
        std::vector<uint16_t>* plane;
        const char* reason;
    };
    // The frame number ~0 would wrap round if it were multiplied by a frame size, so it has to be
    // refused by its own value and not by a computed offset.
    const Case cases[] = {
        {"frame past the end", kFrames, 0, 0, &plane, "frame 3 is not in the clip (3 frames)"},
        {"frame far past the end", ~uint64_t{0}, 0, 0, &plane, "is not in the clip (3 frames)"},
        {"pass past the frame", 0, kPasses, 0, &plane, "pass 6 is not in the frame (6 passes)"},
        {"group past the pass", 1, 2, kGroups, &plane, "group 16 is not in the pass (16 groups)"},
        {"plane smaller than a frame", 0, 0, 0, &smallPlane,
         "the plane holds fewer samples than a frame (1536)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        GroupDecodeResult result;
        GroupDecodeTrace trace;
        // Decoding and tracing take no plane, so they are left out for the case with the small
        // one. The reason is cleared between calls so that an old text cannot satisfy the next
        // check.
        if (c.plane == &plane) {
            EXPECT_FALSE(decoder_.decodeGroupAt(c.frame, c.pass, c.group, result, reason));
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
            reason.clear();
            EXPECT_FALSE(decoder_.traceGroupAt(c.frame, c.pass, c.group, trace, reason));
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
            reason.clear();
        }
        EXPECT_FALSE(decoder_.storeGroupAt(c.frame, c.pass, c.group, c.plane->data(),
                                           c.plane->size(), reason));
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_TRUE(
            std::all_of(c.plane->begin(), c.plane->end(), [](uint16_t s) { return s == 0xFFFF; }));
    }
    QvxcPassLayout layout;
    std::string reason;
    EXPECT_FALSE(decoder_.describePass(kPasses, layout, reason));
    EXPECT_EQ(reason, "pass 6 is not in the frame (6 passes)");

    // A frame the file lost after it was opened.
    std::filesystem::resize_file(path_, decoder_.locateFrameOffset(2) + 10);
    GroupDecodeResult result;
    EXPECT_TRUE(decoder_.decodeGroupAt(2, 0, 0, result, reason))
        << reason;  // its first bytes remain
    // The 10 bytes left are 80 bits: enough for group 0 in bits 0 to 67, but group 1 runs to bit
    // 135. The group before it succeeded, so a missing rest of the frame does not matter to a
    // group that is still there.
    EXPECT_FALSE(decoder_.decodeGroupAt(2, 0, 1, result, reason));
    EXPECT_EQ(reason, "frame 2 cannot be read from the file");

    decoder_.close();
    EXPECT_FALSE(decoder_.decodeGroupAt(0, 0, 0, result, reason));
    EXPECT_EQ(reason, "no clip is open");
    EXPECT_FALSE(decoder_.describePass(0, layout, reason));
    EXPECT_EQ(reason, "no clip is open");
}

}  // namespace
}  // namespace quorvex::core
