#include "video_codec/qvxc/src/decoder/qvxc_band_decode.h"

#include <gtest/gtest.h>

#include <vector>

#include "video_codec/qvxc/src/decoder/qvxc_decode_tables.h"
#include "video_codec/qvxc/src/decoder/qvxc_stream.h"

namespace {

// Appends bits most significant first.
struct BitWriter {
    std::vector<uint8_t> bytes;
    uint64_t bits = 0;
    void put(uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if (bits % 8 == 0) bytes.push_back(0);
            if (i < 32 && ((value >> i) & 1)) bytes.back() |= static_cast<uint8_t>(0x80 >> (bits % 8));
            ++bits;
        }
    }
};

}  // namespace

TEST(QvxcStream, ReadsMostSignificantBitFirstAndZerosPastTheEnd) {
    const uint8_t data[] = {0xA5, 0x0F};
    QVX::Stream s(data, sizeof data);
    EXPECT_EQ(s.read(1), 1u);
    EXPECT_EQ(s.read(3), 0x2u);
    EXPECT_EQ(s.read(8), 0x50u);
    EXPECT_EQ(s.read(4), 0xFu);
    EXPECT_EQ(s.bitsRead(), 16u);
    EXPECT_EQ(s.read(32), 0u);
}

TEST(QvxcStream, SkipsToTheNextPacketBoundaryWithinTheSlice) {
    std::vector<uint8_t> data(130, 0);
    data[64] = 0xC0;
    data[128] = 0xFF;
    QVX::Stream s(data.data(), data.size());
    s.read(3);
    s.skipToPacketBoundary();
    EXPECT_EQ(s.bitsRead(), 512u);
    EXPECT_EQ(s.read(2), 3u);
    s.skipToPacketBoundary();
    EXPECT_EQ(s.read(8), 0xFFu);
    s.skipToPacketBoundary();  // beyond the slice: stays at its end, reads zeros
    EXPECT_EQ(s.read(16), 0u);
}

// One 8 x 8 frame: one band, one middle pair of two passes, each pass 2 groups in one packet.
TEST(QvxcBandDecode, GroupRulesOnASingleBandFrame) {
    const auto g = QVX::FrameGeometry::forSize(8, 8);
    ASSERT_EQ(g.passBytes, 64u);
    ASSERT_EQ(g.frameBytes, 128u);
    BitWriter w;
    // Even rows pass: group 0 has A = B (all codes give the same value), group 1 spans 0..1023.
    w.put(300, 10);
    w.put(300, 10);
    for (int k = 0; k < 16; ++k) w.put(k % 8, 3);
    w.put(1023, 10);
    w.put(0, 10);
    for (int k = 0; k < 16; ++k) w.put(k % 8, 3);
    w.put(0, 512 - 136);  // packet padding
    // Odd rows pass: a wrapped group (A below B) and a zero group.
    w.put(5, 10);
    w.put(10, 10);
    for (int k = 0; k < 16; ++k) w.put(1, 3);
    w.put(0, 10);
    w.put(0, 10);
    for (int k = 0; k < 16; ++k) w.put(0, 3);
    w.put(0, 512 - 136);
    ASSERT_EQ(w.bytes.size(), 128u);
    std::vector<uint16_t> out(64, 0xFFFF);
    QVX::decodeBandPair(w.bytes.data(), g, 0, out.data());

    const auto& y = QVX::yLut();
    for (int r : {0, 2, 4, 6})
        for (int c : {0, 2, 4, 6}) EXPECT_EQ(out[r * 8 + c], 300) << r << "," << c;
    // A = 1023, B = 0: s = 4091, step = 584; codes 0..7 across each row pair.
    uint16_t wide[8];
    wide[0] = 0;
    wide[7] = 1023;
    for (int k = 1; k < 7; ++k) wide[k] = y[std::min(584 * k, 4091)];
    const int rows[4] = {0, 2, 4, 6};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[rows[i / 4] * 8 + 1 + 2 * (i % 4)], wide[i % 8]) << i;
    // A - B wraps modulo 1024 to 1019; code 1 gives B + y[min(step, s)] in 16 bits.
    const uint32_t s = QVX::xLut()[(5 - 10) & 1023];
    const uint32_t step = std::max<uint32_t>(1, (s + 3) / 7);
    for (int r : {1, 3, 5, 7}) {
        EXPECT_EQ(out[r * 8 + 0], static_cast<uint16_t>(10 + y[std::min(step, s)]));
        EXPECT_EQ(out[r * 8 + 1], 0);
    }
}

TEST(QvxcBandDecode, GeometryOfTheCameraFrame) {
    const auto g = QVX::FrameGeometry::forSize(4608, 3072);
    EXPECT_EQ(g.groupsPerPass, 1152u);
    EXPECT_EQ(g.passBytes, 10560u);
    EXPECT_EQ(g.frameBytes, 768u * 10560u);
    EXPECT_EQ(g.pairCount(), 192u);
    EXPECT_EQ(QVX::FrameGeometry::forSize(16, 24).pairCount(), 2u);  // three bands: two pairs
}
