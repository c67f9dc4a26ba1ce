/*
 * Checks the natural file ordering and the adapter that plays a DNG file or a folder of them as a
 * clip. Files are made in temp folders from seeded noise, and a decoded frame is compared with
 * noise made again from the same seed, so the seed tells which file was read. The adapter keeps a
 * play position, which a successful decode moves on and seek sets. It also keeps metadata that
 * outlasts a later open until close() clears it, so the order of calls on one adapter matters.
 */
#include "video_codec/adapters/dng_decoder_adapter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "tests/support/temp_dir.h"
#include "tests/video_codec/libraw_probe.h"
#include "video_codec/qvx_dng_writer/source/Lib/lossless_jpeg_encoder.h"
#include "video_codec/qvx_dng_writer/source/Lib/qvx_dng_writer.h"

namespace fs = std::filesystem;
using quorvex::core::BayerPattern;
using quorvex::core::DngDecoderAdapter;
using quorvex::core::NaturalPathLess;
using quorvex::core::RawFrame;
using quorvex::test::TempDir;

namespace {

constexpr uint32_t kWidth = 256, kHeight = 24;

// The same seed and size always give the same samples, and the mask holds them to 10 bits,
// matching the white level of 1023 the tests expect.
std::vector<uint16_t> noisyFrame(uint32_t seed, uint32_t width = kWidth, uint32_t height = kHeight) {
    std::mt19937 rng(seed);
    std::vector<uint16_t> v(size_t{width} * height);
    for (auto& s : v) s = static_cast<uint16_t>(rng() & 1023);
    return v;
}

// Fields not set here keep the struct's own defaults. The folder test's expected white balance
// gains depend on those, so a changed default shows up there.
CINEMADNG_HEADER header(uint32_t width = kWidth, uint32_t height = kHeight) {
    CINEMADNG_HEADER h;
    h.width = width;
    h.height = height;
    h.cropWidth = width;
    h.cropHeight = height;
    h.nISO = 800;
    return h;
}

// Writing to an existing path replaces the picture there, which the retry test uses to mend a bad
// frame.
void writeDng(const fs::path& path, uint32_t seed, uint32_t width = kWidth, uint32_t height = kHeight) {
    QVXDNGWriter writer(header(width, height));
    writer(noisyFrame(seed, width, height), path.string());
}

// Copies the first width x height samples, so it is right only when rows have no padding, that is
// when stride equals width.
std::vector<uint16_t> plane(const RawFrame& f) {
    return std::vector<uint16_t>(f.data->begin(), f.data->begin() + size_t{f.width} * f.height);
}

}  // namespace

TEST(NaturalPathLess, OrdersLikeAPerson) {
    // Runs of digits compare by value, so 2 comes before 10; at equal value the one with fewer
    // leading zeros comes first, so 7 precedes 007. Capital B sorts before small a, a shorter
    // prefix comes first, and the file name outweighs the folder, so /z/a1 precedes /a/a2.
    const std::pair<const char*, const char*> less[] = {
        {"frame2.dng", "frame10.dng"}, {"frame7.dng", "frame007.dng"}, {"frame1.dng", "frame1b.dng"},
        {"B.dng", "a.dng"},            {"shot_9.dng", "shot_10.dng"},   {"shot_10.dng", "shot_010.dng"},
        {"/z/a1.dng", "/a/a2.dng"},    {"x0.dng", "x00.dng"},           {"a", "ab"},
    };
    for (const auto& [a, b] : less) {
        EXPECT_TRUE(NaturalPathLess(a, b)) << a << " < " << b;
        EXPECT_FALSE(NaturalPathLess(b, a)) << b << " !< " << a;
    }
    // A path must not be less than itself, since std::sort requires a strict ordering.
    EXPECT_FALSE(NaturalPathLess("same1.dng", "same1.dng"));
}

TEST(DngDecoderAdapter, ScanTakesOnlyRegularDngFiles) {
    TempDir dir;
    // The contents are not DNG data, so the scan must pick files by extension, in either case, and
    // by type: the folder named d.dng is left out.
    dir.writeFile("a.DNG", "x");
    dir.writeFile("b.dng", "x");
    dir.writeFile("c.txt", "x");
    fs::create_directory(dir / "d.dng");
    DngDecoderAdapter adapter;
    ASSERT_TRUE(adapter.scanDngDirectory(dir.path().string()));
    ASSERT_EQ(adapter.files().size(), 2u);
    EXPECT_EQ(fs::path(adapter.files()[0]).filename(), "a.DNG");
    EXPECT_EQ(fs::path(adapter.files()[1]).filename(), "b.dng");

    // The adapter still holds two files from the scan, so a count of 0 shows that the failed open
    // does not leave the old list counted.
    TempDir empty;
    EXPECT_FALSE(adapter.open(empty.path().string()));
    EXPECT_EQ(adapter.getFrameCount(), 0);
}

TEST(DngDecoderAdapter, FolderOfOurDngsPlaysAsAClipInNaturalOrder) {
    TempDir dir;
    // Written out of order; natural order is shot_9, shot_10, shot_010.
    writeDng(dir / "shot_010.dng", 3);
    writeDng(dir / "shot_9.dng", 1);
    writeDng(dir / "shot_10.dng", 2);
    DngDecoderAdapter adapter;
    ASSERT_TRUE(adapter.open(dir.path().string()));
    EXPECT_EQ(adapter.getFrameCount(), 3);
    EXPECT_EQ(adapter.getWidth(), static_cast<int>(kWidth));
    EXPECT_EQ(adapter.getHeight(), static_cast<int>(kHeight));
    EXPECT_EQ(adapter.getFPS(), 24.0);
    EXPECT_EQ(adapter.getBitDepth(), 10);
    RawFrame frame;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(adapter.decodeNextFrame(frame)) << i;
        EXPECT_EQ(plane(frame), noisyFrame(i + 1)) << i;
        EXPECT_EQ(frame.frameIndex, i);
        EXPECT_EQ(frame.timestampUs, quorvex::core::frameTimestampUs(i, 24.0));
        EXPECT_EQ(frame.stride, kWidth);
        EXPECT_EQ(frame.metadata.bayerPattern, BayerPattern::GRBG);
        EXPECT_EQ(frame.metadata.whiteLevel, 1023.0f);
        EXPECT_EQ(frame.metadata.blackLevel[0], 32.0f);
        EXPECT_EQ(frame.metadata.blackLevel[3], 32.0f);
        EXPECT_EQ(frame.metadata.iso, 800);
        // Gains are the reciprocals of the neutral: 1 / 0.334881 is about 2.986 and 1 / 0.548187
        // about 1.824.
        EXPECT_NEAR(frame.metadata.wbGains[1], 1.0 / 0.334881, 1e-3);
        EXPECT_NEAR(frame.metadata.wbGains[2], 1.0 / 0.548187, 1e-3);
        EXPECT_EQ(frame.metadata.wbGains[0], 1.0f);
    }
    EXPECT_FALSE(adapter.decodeNextFrame(frame));
    // Seeking works again after the end was reached. Index 1 is shot_10.dng, written with seed 2;
    // the last valid index is 2, so seek(3) is refused.
    ASSERT_TRUE(adapter.seek(1));
    const auto* buffer = frame.data.get();
    ASSERT_TRUE(adapter.decodeNextFrame(frame));
    EXPECT_EQ(frame.data.get(), buffer);  // an unshared buffer is reused
    EXPECT_EQ(plane(frame), noisyFrame(2));
    EXPECT_FALSE(adapter.seek(3));
}

TEST(DngDecoderAdapter, MismatchedFrameIsReportedAndRetried) {
    TempDir dir;
    writeDng(dir / "f1.dng", 1);
    // Eight rows taller than f1, whose size the clip takes on. Opening still succeeds, and the
    // mismatch shows only when this frame is decoded.
    writeDng(dir / "f2.dng", 2, kWidth, kHeight + 8);
    DngDecoderAdapter adapter;
    ASSERT_TRUE(adapter.open(dir.path().string()));
    RawFrame frame;
    ASSERT_TRUE(adapter.decodeNextFrame(frame));
    EXPECT_FALSE(adapter.decodeNextFrame(frame));
    EXPECT_FALSE(adapter.decodeNextFrame(frame));  // the same index again, not skipped
    // With the file now the right size, the same adapter succeeds without a new open or seek, so
    // it reads the file afresh at each try.
    writeDng(dir / "f2.dng", 2);
    ASSERT_TRUE(adapter.decodeNextFrame(frame));
    EXPECT_EQ(frame.frameIndex, 1);
}

TEST(DngDecoderAdapter, SingleFileIsOneSharedFrame) {
    TempDir dir;
    writeDng(dir / "one.dng", 5);
    DngDecoderAdapter adapter;
    ASSERT_TRUE(adapter.open((dir / "one.dng").string()));
    EXPECT_EQ(adapter.getFrameCount(), 1);
    RawFrame a, b;
    ASSERT_TRUE(adapter.decodeNextFrame(a));
    EXPECT_EQ(plane(a), noisyFrame(5));
    EXPECT_FALSE(adapter.decodeNextFrame(b));
    EXPECT_FALSE(adapter.seek(1));
    ASSERT_TRUE(adapter.seek(0));
    ASSERT_TRUE(adapter.decodeNextFrame(b));
    // Both frames point at the same samples, so a change made through one would be seen through
    // the other.
    EXPECT_EQ(a.data.get(), b.data.get());
    EXPECT_EQ(a.frameIndex, 0);
}

// A later open keeps what its file does not state (white balance, ISO) from the file before;
// close() goes back to the defaults.
TEST(DngDecoderAdapter, ALaterOpenKeepsWhatItsFileDoesNotState) {
    TempDir dir;
    writeDng(dir / "full.dng", 6);
    // A bare DNG without white balance or ISO.
    const auto frame = noisyFrame(7);
    // The 256 by 256 tile size covers the whole 256 by 24 picture.
    const auto tiles = QVX::ljpeg::encodeLosslessJpegTiles(frame, kWidth, kHeight, kWidth, kHeight, 10, 256, 256, 1);
    const auto bare = quorvex::test::wrapTilesAsDng(tiles.tiles, kWidth, kHeight, 256, 256, 10);
    // The unnamed stream closes at the end of this statement, so the file is complete before it is
    // copied below.
    std::ofstream(dir / "bare.dng", std::ios::binary).write(reinterpret_cast<const char*>(bare.data()), bare.size());
    fs::create_directory(dir / "folder");
    fs::copy_file(dir / "bare.dng", dir / "folder" / "bare_1.dng");

    DngDecoderAdapter adapter;
    ASSERT_TRUE(adapter.open((dir / "full.dng").string()));
    // Kept as a copy, because the adapter's own metadata moves on with the later opens.
    const quorvex::core::ImageMetadata full = adapter.currentMetadata();
    EXPECT_EQ(full.iso, 800);
    const quorvex::core::ImageMetadata defaults;
    // If the file's gain equalled the default, the checks below could not tell a kept value from a
    // reset one.
    ASSERT_NE(full.wbGains[1], defaults.wbGains[1]);

    ASSERT_TRUE(adapter.open((dir / "bare.dng").string()));
    EXPECT_EQ(adapter.currentMetadata().iso, 800);
    EXPECT_EQ(adapter.currentMetadata().wbGains[1], full.wbGains[1]);
    EXPECT_EQ(adapter.currentMetadata().wbGains[2], full.wbGains[2]);
    EXPECT_EQ(adapter.currentMetadata().whiteLevel, 1023.0f);
    RawFrame out;
    ASSERT_TRUE(adapter.decodeNextFrame(out));
    EXPECT_EQ(plane(out), frame);
    EXPECT_EQ(out.metadata.iso, 800);

    // A folder's frames carry what its first file left in place.
    ASSERT_TRUE(adapter.open((dir / "folder").string()));
    ASSERT_TRUE(adapter.decodeNextFrame(out));
    EXPECT_EQ(out.metadata.iso, 800);
    EXPECT_EQ(out.metadata.wbGains[1], full.wbGains[1]);

    // The same bare file now reports the defaults, so the earlier values came from the adapter's
    // memory and not from the file.
    adapter.close();
    ASSERT_TRUE(adapter.open((dir / "bare.dng").string()));
    EXPECT_EQ(adapter.currentMetadata().iso, defaults.iso);
    EXPECT_EQ(adapter.currentMetadata().wbGains[1], defaults.wbGains[1]);
}

TEST(DngDecoderAdapter, RefusesWhatIsNotADng) {
    TempDir dir;
    const auto junk = dir.writeFile("junk.dng", std::string(5000, 'x'));
    DngDecoderAdapter adapter;
    EXPECT_FALSE(adapter.open(junk.string()));
    EXPECT_EQ(adapter.getFrameCount(), 0);
    RawFrame frame;
    // A refused open leaves nothing to play, so decoding must fail cleanly.
    EXPECT_FALSE(adapter.decodeNextFrame(frame));
    EXPECT_FALSE(adapter.open((dir / "missing.dng").string()));
    dir.writeFile("only.dng", "not a dng");
    // A folder of its own, where the bad file is the only one, so its name passes the scan and the
    // open has to fail on its contents.
    TempDir folder;
    folder.writeFile("bad.dng", "nope");
    EXPECT_FALSE(adapter.open(folder.path().string()));
    adapter.close();
    EXPECT_EQ(adapter.getWidth(), 0);
}

TEST(DngDecoderAdapter, WhiteBalanceAndPatternFromTheFile) {
    TempDir dir;
    auto h = header();
    h.asShotNeutral[0] = 0.5f;
    h.asShotNeutral[1] = 1.0f;
    h.asShotNeutral[2] = 0.8f;
    h.cfaPhase = 3;  // GBRG
    QVXDNGWriter writer(h);
    writer(noisyFrame(8), (dir / "wb.dng").string());
    DngDecoderAdapter adapter;
    ASSERT_TRUE(adapter.open((dir / "wb.dng").string()));
    const auto& m = adapter.currentMetadata();
    // Entries 1 and 2 come from the first and third neutral values, 1 / 0.5 = 2.0 and 1 / 0.8 =
    // 1.25, while entries 0 and 3 stay at 1.
    EXPECT_FLOAT_EQ(m.wbGains[0], 1.0f);
    EXPECT_FLOAT_EQ(m.wbGains[1], 2.0f);
    EXPECT_FLOAT_EQ(m.wbGains[2], 1.25f);
    EXPECT_FLOAT_EQ(m.wbGains[3], 1.0f);
    EXPECT_EQ(m.bayerPattern, BayerPattern::GBRG);
}
