/*
 * Writes DNG files into temporary directories and checks them from two sides: LibRaw must return
 * the exact samples and levels, and readTiffDirectory shows the tags and their positions. The
 * tests mostly go from smallHeader through a QVXDNGWriter, which turns the header into options
 * when constructed and writes one file per call; one test drives Implement with its own options.
 * Construction tests look at those options without writing a file. Frames hold 10-bit noise with
 * fixed seeds, so expected samples can be worked out from the frame and the centred crop.
 */
#include "video_codec/qvx_dng_writer/source/Lib/qvx_dng_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <stdexcept>

#include "tests/support/temp_dir.h"
#include "tests/video_codec/expect_throw_text.h"
#include "tests/video_codec/libraw_probe.h"
#include "tests/video_codec/tiff_probe.h"
#include "video_codec/qvx_dng_writer/source/Lib/md5.h"
#include "video_codec/qvx_dng_writer/source/Lib/qvx_dng_writer_implement.h"

using Implement = QVXDNGWriter::QVXDNGWriterImplement;
using quorvex::test::expectThrowText;
using quorvex::test::readTiffDirectory;
using quorvex::test::readWithLibRaw;
using quorvex::test::TempDir;

namespace {

// width and height describe the whole frame, and the crop is centred inside it. The clip name and
// text slots are read back by the layout test; fields not set here keep the header's defaults, on
// which several expected values rest.
CINEMADNG_HEADER smallHeader(uint32_t width, uint32_t height, uint32_t cropWidth, uint32_t cropHeight) {
    CINEMADNG_HEADER h;
    h.width = width;
    h.height = height;
    h.cropWidth = cropWidth;
    h.cropHeight = cropHeight;
    h.setClipName("B002_C017_240101.qvxc");
    h.setTextSlot(CINEMADNG_HEADER::CameraSerialNumber, "SN123");
    h.setTextSlot(CINEMADNG_HEADER::FirmwareVersion, "FW 1.2");
    h.setTextSlot(CINEMADNG_HEADER::LensMake, "Lens 35");
    return h;
}

std::vector<uint16_t> noisyFrame(uint32_t width, uint32_t height, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint16_t> v(size_t{width} * height);
    // Keeps samples to 10 bits, so they also fit the deeper formats used below.
    for (auto& s : v) s = static_cast<uint16_t>(rng() & 1023);
    return v;
}

std::vector<uint8_t> fileBytes(const std::filesystem::path& p) {
    const std::string s = quorvex::test::readFileBytes(p);
    return std::vector<uint8_t>(s.begin(), s.end());
}

// End of a directory with its out-of-line values.
uint32_t blockEnd(const quorvex::test::TiffDirectory& dir) {
    // Starting from the end of the entries covers a directory whose values all lie inside them;
    // values stored further on push the end out.
    uint32_t end = dir.endOfEntries;
    for (const auto& [tag, field] : dir.fields)
        end = std::max<uint32_t>(end, field.valuePosition + static_cast<uint32_t>(field.bytes.size()));
    return end;
}

}  // namespace

// pattern is the CFA expected after the crop, not the one of the whole frame.
struct CropCase {
    uint32_t width, height, cropWidth, cropHeight;
    const char* pattern;
};

class QvxDngWriterLibRaw : public ::testing::TestWithParam<CropCase> {};

TEST_P(QvxDngWriterLibRaw, FilesOpenInLibRawWithExactSamples) {
    const CropCase c = GetParam();
    TempDir dir;
    // The seed depends on the sizes, so the crops do not share one noise sequence.
    const auto frame = noisyFrame(c.width, c.height, c.width * 31 + c.cropWidth);
    QVXDNGWriter writer(smallHeader(c.width, c.height, c.cropWidth, c.cropHeight));
    const auto path = dir / "frame.DNG";
    writer(frame, path.string());
    const auto image = readWithLibRaw(path.string());
    ASSERT_TRUE(image.ok) << image.error;
    // The file holds just the crop, so LibRaw reports the crop as the raw size.
    ASSERT_EQ(image.rawWidth, c.cropWidth);
    ASSERT_EQ(image.rawHeight, c.cropHeight);
    // Half the surplus goes to the left and top: 300 - 298 leaves 1 column, and an odd offset
    // turns GRBG into RGGB.
    const uint32_t left = (c.width - c.cropWidth) / 2, top = (c.height - c.cropHeight) / 2;
    for (uint32_t y = 0; y < c.cropHeight; ++y)
        for (uint32_t x = 0; x < c.cropWidth; ++x)
            ASSERT_EQ(image.samples[size_t{y} * c.cropWidth + x], frame[size_t{top + y} * c.width + left + x])
                << "x " << x << " y " << y;
    EXPECT_EQ(image.whiteLevel, 1023u);
    EXPECT_EQ(image.blackLevel, 32u);
    EXPECT_EQ(image.cfa, c.pattern);
    EXPECT_EQ(image.make, "Quorvex");
    EXPECT_FLOAT_EQ(image.aperture, 4.0f);
    EXPECT_EQ(image.isoSpeed, 400.0f);
}

INSTANTIATE_TEST_SUITE_P(Crops, QvxDngWriterLibRaw,
                         // Frames at least one 256-wide tile across: LibRaw (like dcraw) misreads
                         // tiles wider than the whole image.
                         ::testing::Values(CropCase{300, 40, 288, 32, "GRBG"},   // even offsets
                                           CropCase{300, 40, 298, 40, "RGGB"},   // odd left
                                           CropCase{300, 40, 300, 38, "BGGR"},   // odd top
                                           CropCase{300, 40, 298, 38, "GBRG"},   // both odd
                                           CropCase{600, 300, 600, 300, "GRBG"}));  // several tiles

TEST(QvxDngWriter, CfaPhaseOfTheHeaderIsRephasedForTheCrop) {
    auto h = smallHeader(64, 48, 62, 48);
    // The crop starts at (64 - 62) / 2 = 1 column, so RG over GB becomes GR over BG, and the
    // option must read GRBG.
    h.cfaPhase = 1;  // RGGB sensor, crop starts one column in
    QVXDNGWriter writer(h);
    EXPECT_EQ(writer.implementation().options().cfaPattern, "GRBG");
}

TEST(QvxDngWriter, WhiteLevelZeroMeansFullScale) {
    auto h = smallHeader(256, 32, 256, 32);
    // Zero stands for the largest 10-bit value, 1023, both in the options and in the file.
    h.whiteLevel = 0;
    QVXDNGWriter writer(h);
    EXPECT_EQ(writer.implementation().options().whiteLevel, 1023u);
    TempDir dir;
    writer(noisyFrame(256, 32, 1), (dir / "w.dng").string());
    const auto image = readWithLibRaw((dir / "w.dng").string());
    ASSERT_TRUE(image.ok) << image.error;
    EXPECT_EQ(image.whiteLevel, 1023u);
}

// The header's bit depth and levels are taken as the decoder reads them (sentinels resolved),
// and LibRaw reads them back with the exact samples.
TEST(QvxDngWriter, HeaderLevelFallbacksFollowTheDecodersRules) {
    struct Case {
        uint8_t bits;
        uint16_t white;
        uint8_t black;
        uint16_t expectBits;
        uint32_t expectWhite, expectBlack;
    };
    // White 0 resolves to full scale of the header's depth: 4095 at 12 bits, 16383 at 14, 255 at
    // 8. Black 0 and 255 resolve to 32 scaled up from 10 bits, so 128 at 12 and 512 at 14, while
    // 60 is kept. A depth of 7 is taken as 10.
    const Case cases[] = {
        {10, 1023, 0, 10, 1023, 32}, {12, 0, 255, 12, 4095, 128}, {7, 0, 0, 10, 1023, 32},
        {8, 0, 60, 10, 255, 60},  // 10-bit samples are coded at 10 bits whatever the header says
        {14, 0, 0, 14, 16383, 512},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // The cast makes the trace print a number; a uint8_t would print as a character.
        SCOPED_TRACE(int{c.bits});
        auto h = smallHeader(256, 32, 256, 32);
        h.bitDepth = c.bits;
        h.whiteLevel = c.white;
        h.blackLevel = c.black;
        QVXDNGWriter writer(h);
        EXPECT_EQ(writer.implementation().options().bitsPerSample, c.expectBits);
        const auto path = dir / ("levels" + std::to_string(c.bits) + ".dng");
        const auto frame = noisyFrame(256, 32, c.bits);
        writer(frame, path.string());
        const auto image = readWithLibRaw(path.string());
        ASSERT_TRUE(image.ok) << image.error;
        EXPECT_EQ(image.whiteLevel, c.expectWhite);
        EXPECT_EQ(image.blackLevel, c.expectBlack);
        // The samples must survive unchanged in each case, also where the white level is 255 and
        // samples go up to 1023.
        EXPECT_EQ(image.samples, frame);
    }
}

TEST(QvxDngWriter, LayoutOfTheDefaultTiledFile) {
    TempDir dir;
    QVXDNGWriter writer(smallHeader(64, 48, 48, 32));
    const auto& impl = writer.implementation();
    writer(noisyFrame(64, 48, 2), (dir / "a.dng").string());
    const auto file = fileBytes(dir / "a.dng");
    ASSERT_GE(file.size(), 8u);
    // "I" marks little-endian order and 42 is the TIFF magic number; the first directory follows
    // the 8-byte header.
    EXPECT_EQ(file[0], 'I');
    EXPECT_EQ(file[2], 42);
    const auto ifd0 = readTiffDirectory(file, 8);
    // The raw image is described in the first directory itself, so there is no pointer to a
    // sub-directory (330).
    EXPECT_FALSE(ifd0.has(330));
    EXPECT_FALSE(ifd0.has(51111));
    EXPECT_EQ(ifd0.at(256).u32(), 48u);
    EXPECT_EQ(ifd0.at(257).u32(), 32u);
    EXPECT_EQ(ifd0.at(259).u32(), 7u);
    // The active area is stored as top, left, bottom, right. As the file holds just the 48 x 32
    // crop, it starts at 0, 0 and ends at 32, 48.
    EXPECT_EQ(ifd0.at(50829).u32(0), 0u);
    EXPECT_EQ(ifd0.at(50829).u32(2), 32u);
    EXPECT_EQ(ifd0.at(50829).u32(3), 48u);
    EXPECT_EQ(ifd0.at(50719).u32(0), 0u);
    EXPECT_EQ(ifd0.at(50720).u32(0), 48u);
    // The reel name is the clip name up to its first underscore; the full name is kept in the
    // original file name tag.
    EXPECT_EQ(ifd0.at(51081).text(), "B002");
    EXPECT_EQ(ifd0.at(50827).text(), "B002_C017_240101.qvxc");
    EXPECT_EQ(ifd0.at(50708).text(), "Quorvex Kivra SN123");
    const uint32_t exifAt = ifd0.at(34665).u32();
    // The offset must agree three ways: the pointer in the file, the one the implementation
    // reports, and the even position right after the first directory's values.
    EXPECT_EQ(exifAt, impl.exifIfdOffset());
    EXPECT_EQ(exifAt % 2, 0u);
    EXPECT_EQ(exifAt, QVX::tiff::align2(blockEnd(ifd0)));
    const auto exif = readTiffDirectory(file, exifAt);
    EXPECT_EQ(exif.at(42036).text(), "Lens 35");
    EXPECT_EQ(exif.at(42041).text(), "FW 1.2");
    EXPECT_EQ(exif.at(36867).text(), "2025:09:17 00:00:00");
    EXPECT_NEAR(exif.at(37378).rational(), 4.0, 1e-6);  // APEX of f/4
    // The maximum aperture is an APEX value too, 2 x log2 of the lens f-number 1.3731, which also
    // appears as the third value of the lens specification.
    EXPECT_NEAR(exif.at(37381).rational(), 2 * std::log2(1.3731), 1e-5);
    EXPECT_NEAR(exif.at(42034).rational(2), 1.3731, 1e-5);
    // An exposure time of 0.0004 s is stored as 400/1000000.
    EXPECT_EQ(exif.at(33434).u32(0), 400u);
    EXPECT_EQ(exif.at(33434).u32(1), 1000000u);
    // The first tile starts right after the EXIF block, rounded up to even.
    const uint32_t firstTile = ifd0.at(324).u32(0);
    EXPECT_EQ(firstTile, impl.rawDataOffset());
    EXPECT_EQ(firstTile, QVX::tiff::align2(blockEnd(exif)));
    EXPECT_EQ(ifd0.at(324).count, 1u);  // a single tile keeps its offset inside the entry
}

TEST(QvxDngWriter, DigestIsTheMd5OfTheMiddleHalfAndOnlyPerFrameFieldsChange) {
    TempDir dir;
    // Both frames come from one writer, so the second file also shows that nothing of the first
    // remains outside the masked fields.
    QVXDNGWriter writer(smallHeader(300, 260, 300, 260));
    writer(noisyFrame(300, 260, 3), (dir / "a.dng").string());
    writer(noisyFrame(300, 260, 4), (dir / "b.dng").string());
    auto a = fileBytes(dir / "a.dng");
    auto b = fileBytes(dir / "b.dng");
    const auto ifdA = readTiffDirectory(a, 8);
    const auto ifdB = readTiffDirectory(b, 8);
    const auto& id = ifdA.at(50781);
    ASSERT_EQ(id.count, 16u);

    // The digest cannot cover its own value, so the field is zeroed in a copy before hashing;
    // id.bytes still holds the stored digest.
    auto zeroed = a;
    std::fill(zeroed.begin() + id.valuePosition, zeroed.begin() + id.valuePosition + 16, 0);
    const size_t l = a.size();
    // Hashes from l / 4 up to, but not including, 3 * l / 4, in whole bytes: a length of 10 would
    // cover bytes 2 to 6.
    const auto digest = QVX::md5(zeroed.data() + l / 4, 3 * l / 4 - l / 4);
    EXPECT_TRUE(std::equal(digest.begin(), digest.end(), id.bytes.begin()));

    // IFD bytes equal except tile offsets, tile byte counts and the digest.
    const uint32_t rawStart = ifdA.at(324).u32(0);
    // Tile data must start at the same place in both files, since the directories before it do not
    // grow with the coded size.
    ASSERT_EQ(rawStart, ifdB.at(324).u32(0));
    auto maskField = [](std::vector<uint8_t>& f, const quorvex::test::TiffField& field) {
        std::fill(f.begin() + field.valuePosition, f.begin() + field.valuePosition + field.bytes.size(), 0);
    };
    // Coded tiles differ in length from frame to frame, so offsets, byte counts and digest are
    // blanked in both files before the comparison.
    for (uint16_t tag : {324, 325, 50781}) {
        maskField(a, ifdA.at(tag));
        maskField(b, ifdB.at(tag));
    }
    // Compares everything before the first tile, the EXIF directory included.
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + rawStart, b.begin()));
}

TEST(QvxDngWriter, StripInSubIfdOpensInLibRaw) {
    Implement::Options o;
    o.width = 64;
    o.height = 48;
    // Compression 0 stores the samples as one packed strip, and rawInIfd0 false moves the raw
    // image to a sub-directory reached through tag 330.
    o.compression = 0;
    o.rawInIfd0 = false;
    o.activeWidth = 62;
    o.activeHeight = 46;
    Implement impl(o);
    TempDir dir;
    const auto frame = noisyFrame(64, 48, 9);
    impl.writeDNG(frame, (dir / "s.dng").string());
    const auto file = fileBytes(dir / "s.dng");
    const auto ifd0 = readTiffDirectory(file, 8);
    ASSERT_TRUE(ifd0.has(330));
    const auto sub = readTiffDirectory(file, ifd0.at(330).u32());
    EXPECT_EQ(sub.at(256).u32(), 64u);
    // 64 x 48 samples of 10 bits take 3840 bytes.
    EXPECT_EQ(sub.at(279).u32(), 64u * 48 * 10 / 8);
    // This layout keeps the full 64 x 48 frame and marks the 62 x 46 active area inside it: one
    // row and column in from the top left, ending at 47 and 63.
    EXPECT_EQ(sub.at(50829).u32(0), 1u);
    EXPECT_EQ(sub.at(50829).u32(1), 1u);
    EXPECT_EQ(sub.at(50829).u32(2), 47u);
    EXPECT_EQ(sub.at(50829).u32(3), 63u);
    EXPECT_EQ(sub.at(50719).u32(0), 0u);
    // The strip is the last thing in the file, with nothing after it.
    EXPECT_EQ(file.size(), sub.at(273).u32() + 64u * 48 * 10 / 8);
    const auto image = readWithLibRaw((dir / "s.dng").string());
    ASSERT_TRUE(image.ok) << image.error;
    ASSERT_EQ(image.rawWidth, 64u);
    EXPECT_EQ(image.samples, frame);
}

TEST(QvxDngWriter, NoisyFramesThatCodeLargerThanPlannedStillFit) {
    // A header bit depth of 0 plans almost no room for the raw data; the image grows.
    auto h = smallHeader(300, 260, 300, 260);
    h.bitDepth = 0;
    QVXDNGWriter writer(h);
    TempDir dir;
    // Noise hardly compresses, so the coded tiles outgrow the planned room; the comparison below
    // shows that growing keeps the tiles intact.
    const auto frame = noisyFrame(300, 260, 5);
    writer(frame, (dir / "n.dng").string());
    const auto image = readWithLibRaw((dir / "n.dng").string());
    ASSERT_TRUE(image.ok) << image.error;
    EXPECT_EQ(image.samples, frame);
}

TEST(QvxDngWriter, WriteFailuresLeaveNothingBehind) {
    TempDir dir;
    QVXDNGWriter writer(smallHeader(64, 48, 64, 48));
    // The folder "missing" does not exist, so opening the output fails.
    expectThrowText([&] { writer(noisyFrame(64, 48, 1), (dir / "missing" / "x.dng").string()); },
                    "failed to open output DNG");
    // Ten samples are far fewer than the 64 x 48 = 3072 that the header asks for.
    expectThrowText([&] { writer(std::vector<uint16_t>(10), (dir / "x.dng").string()); },
                    "DNG frame sample count does not match width * height");
    // Neither failure may leave an empty or partial file; the same name is then written normally.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    // The writer stays usable.
    writer(noisyFrame(64, 48, 1), (dir / "x.dng").string());
    EXPECT_TRUE(std::filesystem::exists(dir / "x.dng"));
}

TEST(QvxDngWriter, ConstructionRefusesBadHeaders) {
    // Bad values are refused while the writer is constructed, before a frame or path is given.
    // Each header spoils one field of an otherwise valid one.
    auto zeroExposure = smallHeader(64, 48, 64, 48);
    zeroExposure.exposureTime = 0.0f;
    expectThrowText([&] { QVXDNGWriter w(zeroExposure); }, "exposure time must be positive");
    auto zeroNeutral = smallHeader(64, 48, 64, 48);
    zeroNeutral.asShotNeutral[1] = 0.0f;
    expectThrowText([&] { QVXDNGWriter w(zeroNeutral); }, "asShotNeutral values must be positive");
    expectThrowText([&] { QVXDNGWriter w(smallHeader(64, 48, 0, 48)); },
                    "desired active area dimensions must be positive");
    // A crop of 66 columns cannot lie inside a frame of 64.
    expectThrowText([&] { QVXDNGWriter w(smallHeader(64, 48, 66, 48)); },
                    "desired active area size must fit inside the base activeArea");
    auto negativeF = smallHeader(64, 48, 64, 48);
    negativeF.fNumber = -1.0f;
    expectThrowText([&] { QVXDNGWriter w(negativeF); }, "unsigned rational value must be non-negative");
    auto longLens = smallHeader(64, 48, 64, 48);
    // 4295 x 1000000 is above 4294967295, so the focal length no longer fits its 32-bit numerator.
    longLens.focalLength = 4295;
    expectThrowText([&] { QVXDNGWriter w(longLens); }, "unsigned rational numerator exceeds 32-bit limit");
}

TEST(QvxDngWriterConstruction, CameraSizedHeader) {
    auto h = smallHeader(4608, 3072, 4096, 2160);
    h.dateTime[0] = 2024; h.dateTime[1] = 7; h.dateTime[2] = 3;
    h.dateTime[3] = 8; h.dateTime[4] = 5; h.dateTime[5] = 9;
    h.fps = 24;
    h.colorTemperature = 6500;
    h.fNumber = 4.0f;
    Implement impl(h);
    const auto& o = impl.options();
    // The crop is centred: (3072 - 2160) / 2 = 456 and (4608 - 4096) / 2 = 256. Bottom and right
    // lie one past the last row and column, 456 + 2160 = 2616 and 256 + 4096 = 4352.
    EXPECT_EQ(o.activeArea->top, 456u);
    EXPECT_EQ(o.activeArea->left, 256u);
    EXPECT_EQ(o.activeArea->bottom, 2616u);
    EXPECT_EQ(o.activeArea->right, 4352u);
    // 4096 columns need 16 tiles of 256, and with 9 rows of tiles that makes 144.
    EXPECT_EQ(impl.tileCount(), 144u);
    // Both crop offsets are even, so the pattern of the whole frame stays as it is.
    EXPECT_EQ(o.cfaPattern, "GRBG");
    // Single-digit parts of the date are padded with zeros to the fixed EXIF layout.
    EXPECT_EQ(o.dateTimeOriginal, "2024:07:03 08:05:09");
    EXPECT_EQ(o.whiteBalanceCct, "6500");
    EXPECT_EQ(o.shootingFrameRate, "24");
    EXPECT_EQ(o.fNumber->numerator, 4000000u);
    EXPECT_EQ(o.exposureTime->numerator, 400u);
    EXPECT_EQ(o.reelName, "B002");
    EXPECT_EQ(o.clipName, "C017");
    EXPECT_EQ(o.artist, "");
    EXPECT_EQ(o.rightsNotice, Implement::kRightsNoticePrefix);
}

TEST(QvxDngWriterConstruction, ReelAndClipFromTheClipName) {
    struct Case { const char* name; const char* reel; const char* clip; };
    // Folder and extension are dropped, then the first two parts between underscores become reel
    // and clip. A name without an underscore gives just the reel and clip falls back to C002; an
    // empty name falls back to A002 and C002.
    const Case cases[] = {
        {"/media/card/B002_C017_240101.qvxc", "B002", "C017"},
        {"take7.qvxc", "take7", "C002"},
        {"", "A002", "C002"},
        {"A001_C001_20221109_052221_4608x2592.qvxc", "A001", "C001"},
        {"R1_C9.qvxc", "R1", "C9"},
    };
    for (const Case& c : cases) {
        Implement::Options o;
        o.originalRawFileName = c.name;
        Implement::deriveReelAndClip(o);
        EXPECT_EQ(o.reelName, c.reel) << c.name;
        EXPECT_EQ(o.clipName, c.clip) << c.name;
    }
}

TEST(QvxDngWriterConstruction, ActiveAreaPhase) {
    // A surplus of one column halves to 0, so the crop starts at the left edge and the spare
    // column is lost on the right. A surplus of two starts it at column 1 and shifts the pattern.
    EXPECT_EQ(Implement(smallHeader(4608, 64, 4607, 64)).options().activeArea->left, 0u);
    EXPECT_EQ(Implement(smallHeader(4608, 64, 4607, 64)).options().cfaPattern, "GRBG");
    EXPECT_EQ(Implement(smallHeader(4608, 64, 4606, 64)).options().activeArea->left, 1u);
    EXPECT_EQ(Implement(smallHeader(4608, 64, 4606, 64)).options().cfaPattern, "RGGB");
}
