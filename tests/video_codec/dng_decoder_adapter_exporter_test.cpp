// The DNG source adapter over files laid out by the program's CinemaDNG exporter.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "app/dng/dng_file_layout.h"
#include "tests/support/temp_dir.h"
#include "video_codec/adapters/dng_decoder_adapter.h"

using quorvex::core::BayerPattern;
using quorvex::core::DngDecoderAdapter;
using quorvex::core::RawFrame;
using quorvex::test::TempDir;

namespace {

constexpr uint32_t kWidth = 320, kHeight = 40;

// The C++ standard fixes the output of mt19937, so the same seed gives the same picture again and
// the test can rebuild the expected samples instead of keeping them. The mask keeps values within
// 10 bits, 0 to 1023.
std::vector<uint16_t> noisyFrame(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint16_t> v(size_t{kWidth} * kHeight);
    for (auto& s : v) s = static_cast<uint16_t>(rng() & 1023);
    return v;
}

// A failed ASSERT returns from this helper only, not from the test that called it, and it needs
// the void return type.
void writeExportedFrame(const std::filesystem::path& path, uint32_t seed) {
    quorvex::app::dng::DngNegative n;
    n.width = kWidth;
    n.height = kHeight;
    n.bitDepth = 10;
    n.bayerPhase = 0;  // GRBG
    n.whiteLevel = 1023;
    n.blackLevel = 64;
    n.activeArea = {0, 0, kHeight, kWidth};
    n.defaultCropSize = {kWidth, kHeight};
    // The reader is expected to turn these into gains by taking the reciprocal: 1 / 0.5 = 2.0 and
    // 1 / 0.8 = 1.25.
    n.cameraNeutral = {0.5, 1.0, 0.8};
    n.exif.isoSpeed = 1250;
    n.exif.make = "Quorvex";
    n.exif.model = "Kivra";
    n.exif.software = "Quorvex Ruru";
    n.uniqueCameraModel = "Quorvex Kivra";
    n.profiles.push_back({std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}, std::nullopt, "Embedded", 21, 0});
    const auto raw = noisyFrame(seed);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    quorvex::app::dng::WriteDngFile(n, raw.data(), true, nullptr, file);
    std::fclose(file);
}

}  // namespace

TEST(DngDecoderAdapterOnExports, ReadsAnExportedSequenceAsAClip) {
    TempDir dir;
    // Written last frame first, with the file number as seed, so the order of writing cannot stand
    // in for sorting. Clip frame i must then hold the picture of seed 8 + i.
    for (uint32_t i : {10u, 9u, 8u}) {
        char name[64];
        std::snprintf(name, sizeof name, "A001_C002_%08u.DNG", i);
        writeExportedFrame(dir / name, i);
    }
    DngDecoderAdapter adapter;
    ASSERT_TRUE(adapter.open(dir.path().string()));
    ASSERT_EQ(adapter.getFrameCount(), 3);
    RawFrame frame;
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(adapter.decodeNextFrame(frame)) << i;
        ASSERT_EQ(frame.width, kWidth);
        ASSERT_EQ(frame.height, kHeight);
        // The temporary picture lives until the end of the whole expression, so its iterator stays
        // valid during the comparison of 320 x 40 = 12800 samples.
        EXPECT_TRUE(std::equal(frame.data->begin(), frame.data->begin() + kWidth * kHeight, noisyFrame(8 + i).begin()))
            << "frame " << i;
        EXPECT_EQ(frame.metadata.bayerPattern, BayerPattern::GRBG);
        EXPECT_EQ(frame.metadata.whiteLevel, 1023.0f);
        EXPECT_EQ(frame.metadata.blackLevel[0], 64.0f);
        EXPECT_EQ(frame.metadata.iso, 1250);
        EXPECT_FLOAT_EQ(frame.metadata.wbGains[1], 2.0f);
        EXPECT_FLOAT_EQ(frame.metadata.wbGains[2], 1.25f);
        EXPECT_EQ(frame.metadata.bitDepth, 10);
    }
    // After the third frame, the end of the clip is reported as a failed decode.
    EXPECT_FALSE(adapter.decodeNextFrame(frame));
}
