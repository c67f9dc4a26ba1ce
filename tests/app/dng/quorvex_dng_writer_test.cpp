/*
 * Writes small DNG files from synthetic headers and sample planes and checks them through LibRaw,
 * exiftool, raw-identify and dcraw. requestFor ties a header and a plane to a request,
 * QuorvexDngWriter::Write turns it into a file, and the read-back helpers turn that file into
 * values to compare. Failing writes are checked by their error text and by the absence of a new
 * file. Where a test writes several files, each gets its own name, because the writer refuses a
 * path that already exists.
 */
#include "app/dng/quorvex_dng_writer.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/dng/dng_header_builder.h"
#include "tests/app/dng/dng_read_back.h"
#include "tests/app/dng/dng_test_fixtures.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using quorvex::app::DngWriteRequest;
using quorvex::app::DngWriteStatus;
using quorvex::app::QuorvexDngWriter;
using quorvex::test::dngTestHeader;
using quorvex::test::dngTestPlane;
using quorvex::test::ExifToolValue;
using quorvex::test::ReadDngWithLibRaw;
using quorvex::test::RunTool;
using quorvex::test::TempDir;

namespace {

// The request only points at header and plane, so both must outlive it and the plane must not be
// resized meanwhile. Fields not set here keep their defaults, from which the external reader test
// expects JPEG compression.
DngWriteRequest requestFor(const CINEMADNG_HEADER& header, const std::vector<uint16_t>& plane) {
    DngWriteRequest r;
    r.header = &header;
    r.raw = plane.data();
    r.sampleCount = plane.size();
    return r;
}

struct PhaseCase {
    uint8_t phase;
    const char* cfa;
};

// Holds no state of its own; it gives the test below one run for each PhaseCase.
class DngWriterRoundTrip : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(DngWriterRoundTrip, LibRawReadsExactSamplesLevelsPatternCropAndMatrices) {
    TempDir dir;
    // Wider than one tile and not a multiple of it: a partial edge tile on the right and bottom.
    auto header = dngTestHeader(320, 264, GetParam().phase);
    header.nISO = 800;
    header.fNumber = 2.8f;
    header.exposureTime = 1.0f / 48.0f;
    header.focalLength = 35;
    // Element 1 keeps the value the header came with, so only elements 0 and 2 are compared below.
    header.asShotNeutral[0] = 0.5f;
    header.asShotNeutral[2] = 0.625f;
    const auto plane = dngTestPlane(320, 264);
    const auto path = (dir.path() / "f.DNG").string();
    const DngWriteStatus status = QuorvexDngWriter::Write(requestFor(header, plane), path);
    ASSERT_TRUE(status.ok) << status.error;
    EXPECT_EQ(status.sdkErrorCode, 0);

    const auto back = ReadDngWithLibRaw(path);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.rawWidth, 320u);
    EXPECT_EQ(back.rawHeight, 264u);
    // Equality can be exact because the compression is lossless. It also covers the placing of
    // tiles, since a swapped or shifted tile would move samples.
    EXPECT_EQ(back.samples, plane);
    EXPECT_EQ(back.black, 32u);
    EXPECT_EQ(back.white, 1023u);
    EXPECT_EQ(back.cfa, GetParam().cfa);
    EXPECT_EQ(back.topMargin, 0u);
    EXPECT_EQ(back.leftMargin, 0u);
    EXPECT_EQ(back.width, 320u);
    EXPECT_EQ(back.height, 264u);
    // exiftool prints the crop size as width and height but ActiveArea as top, left, bottom,
    // right, hence 320 264 in one and 264 320 in the other.
    const std::string crop = RunTool("exiftool -s -DefaultCropOrigin -DefaultCropSize -ActiveArea", path);
    EXPECT_EQ(ExifToolValue(crop, "DefaultCropOrigin"), "0 0") << crop;
    EXPECT_EQ(ExifToolValue(crop, "DefaultCropSize"), "320 264");
    EXPECT_EQ(ExifToolValue(crop, "ActiveArea"), "0 0 264 320");
    for (int i = 0; i < 9; ++i) {
        // DNG stores matrices as fractions, so the values come back slightly rounded and need a
        // tolerance.
        EXPECT_NEAR(back.colorMatrix[0][i], quorvex::app::kColorMatrix1[i], 1e-4) << i;
        EXPECT_NEAR(back.colorMatrix[1][i], quorvex::app::kColorMatrix2[i], 1e-4) << i;
    }
    EXPECT_EQ(back.illuminant[0], 17);
    EXPECT_EQ(back.illuminant[1], 21);
    EXPECT_NEAR(back.asShotNeutral[0], 0.5f, 1e-5);
    EXPECT_NEAR(back.asShotNeutral[2], 0.625f, 1e-5);
    EXPECT_EQ(back.make, "QUORVEX");
    EXPECT_EQ(back.model, "KIVRA");
    EXPECT_EQ(back.uniqueCameraModel, "QUORVEX KIVRA");
    EXPECT_EQ(back.originalRawFileName, "A001_C002.qvxc");
    EXPECT_EQ(back.iso, 800.0f);
    EXPECT_NEAR(back.aperture, 2.8f, 1e-3);
    EXPECT_NEAR(back.shutter, 1.0f / 48.0f, 1e-6);
    EXPECT_EQ(back.focalLength, 35.0f);
    // Readable by others as far as the user's umask allows.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The umask can only be read by setting it, so the lines above set 0 and put the old mask back
    // at once. With a mask of 022 the file must have mode 0644, not the tighter mode a temporary
    // file would get.
    EXPECT_EQ(static_cast<mode_t>(fs::status(path).permissions() & fs::perms::all), 0666 & ~mask);
}

// Phase 5 is binary 101, whose low two bits are 01, so it must give the same pattern as phase 1.
INSTANTIATE_TEST_SUITE_P(Phases, DngWriterRoundTrip,
                         ::testing::Values(PhaseCase{0, "GRBG"}, PhaseCase{1, "RGGB"},
                                           PhaseCase{2, "BGGR"}, PhaseCase{3, "GBRG"},
                                           PhaseCase{5, "RGGB"}));  // low two bits

TEST(DngWriter, ExternalReadersReadTheFile) {
    TempDir dir;
    // The helper's default phase is 1, which is why RGGB is expected from both raw-identify and
    // exiftool.
    auto header = dngTestHeader(256, 128);
    header.nISO = 640;
    const auto plane = dngTestPlane(256, 128);
    const auto path = (dir.path() / "tools.DNG").string();
    ASSERT_TRUE(QuorvexDngWriter::Write(requestFor(header, plane), path).ok);

    int rc = -1;
    const std::string identify = RunTool("raw-identify -v", path, &rc);
    EXPECT_EQ(rc, 0) << identify;
    EXPECT_NE(identify.find("Camera: QUORVEX KIVRA"), std::string::npos) << identify;
    EXPECT_NE(identify.find("ISO speed: 640"), std::string::npos) << identify;
    EXPECT_NE(identify.find("Filter pattern: RGGBRGGB"), std::string::npos) << identify;
    EXPECT_NE(identify.find("Full size:    256 x 128"), std::string::npos) << identify;
    EXPECT_EQ(identify.find("unsupported"), std::string::npos) << identify;

    // With -a repeated tags are listed too, and ExifToolValue returns the first of them, so the
    // expected value has to come first where a tag occurs twice.
    const std::string exif = RunTool("exiftool -s -a", path, &rc);
    EXPECT_EQ(rc, 0) << exif;
    EXPECT_EQ(ExifToolValue(exif, "Make"), "QUORVEX") << exif;
    EXPECT_EQ(ExifToolValue(exif, "Model"), "KIVRA");
    EXPECT_EQ(ExifToolValue(exif, "Software"), "Ruru 0.5");
    EXPECT_EQ(ExifToolValue(exif, "DNGVersion"), "1.7.1.0");
    EXPECT_EQ(ExifToolValue(exif, "UniqueCameraModel"), "QUORVEX KIVRA");
    EXPECT_EQ(ExifToolValue(exif, "ISO"), "640");
    EXPECT_EQ(ExifToolValue(exif, "CFAPattern"), "[Red,Green][Green,Blue]");
    EXPECT_EQ(ExifToolValue(exif, "Compression"), "JPEG");
    EXPECT_EQ(ExifToolValue(exif, "DateTimeOriginal"), "2025:09:17 00:00:00");
    EXPECT_EQ(ExifToolValue(exif, "SerialNumber"), "SN-0042");
    EXPECT_EQ(ExifToolValue(exif, "LensMake"), "Lensmaker");
    EXPECT_EQ(ExifToolValue(exif, "UserComment"), "take <1> & more");
    EXPECT_EQ(ExifToolValue(exif, "Firmware"), "fw 1.2.3");
    EXPECT_EQ(ExifToolValue(exif, "OriginalRawFileName"), "A001_C002.qvxc");
    EXPECT_EQ(ExifToolValue(exif, "BlackLevel"), "32");
    EXPECT_EQ(ExifToolValue(exif, "WhiteLevel"), "1023");
    // dngTestHeader sets no time code itself, so this asks only that some value is written. The
    // test with four leading zero bytes covers a file without one.
    EXPECT_FALSE(ExifToolValue(exif, "TimeCodes").empty());
    EXPECT_EQ(exif.find("Warning"), std::string::npos) << exif;
    // An empty value here means that the tag is absent: the file carries neither of the two
    // digests.
    EXPECT_EQ(ExifToolValue(exif, "NewRawImageDigest"), "");
    EXPECT_EQ(ExifToolValue(exif, "RawImageDigest"), "");
    EXPECT_EQ(ExifToolValue(RunTool("exiftool -s -validate -warning -a", path), "Validate"), "OK");

    // dcraw's unprocessed samples: a 16-bit big-endian PGM of the whole raw image.
    const std::string pgm = RunTool("dcraw -c -D -4 -t 0", path, &rc);
    EXPECT_EQ(rc, 0);
    // The failure message is cut to 40 bytes, enough to show the PGM header or the start of a
    // tool's error instead of 64 KiB of samples.
    EXPECT_EQ(quorvex::test::Pgm16Samples(pgm, 256, 128), plane) << pgm.substr(0, 40);
}

TEST(DngWriter, InvalidInputWritesNothing) {
    TempDir dir;
    const auto header = dngTestHeader(256, 32);
    const auto plane = dngTestPlane(256, 32);
    const std::string kInvalid = "DNG image dimensions or RAW buffer are invalid";
    struct Case {
        const char* name;
        std::function<void(CINEMADNG_HEADER&, DngWriteRequest&)> change;
        std::string error;
    };
    // Each case breaks one rule. 256 x 32 needs 8192 samples and the short buffer claims 8191; a
    // crop of 257 exceeds the width of 256; 7 and 17 bits are refused, while other tests write 10,
    // 12 and 16. A null buffer is told apart from a bad size by its own message.
    const std::vector<Case> cases = {
        {"short buffer", [](auto&, auto& r) { r.sampleCount -= 1; }, kInvalid},
        {"bits 7", [](auto& h, auto&) { h.bitDepth = 7; }, kInvalid},
        {"bits 17", [](auto& h, auto&) { h.bitDepth = 17; }, kInvalid},
        {"crop wider", [](auto& h, auto&) { h.cropWidth = h.width + 1; }, kInvalid},
        {"crop taller", [](auto& h, auto&) { h.cropHeight = h.height + 1; }, kInvalid},
        {"zero width", [](auto& h, auto&) { h.width = 0; }, kInvalid},
        {"no raw", [](auto&, auto& r) { r.raw = nullptr; }, "RAW data is missing"},
    };
    for (const auto& c : cases) {
        // The copy must exist before the request, because the request points at it. A change to h
        // is then seen by Write through r.header, and the shared header stays intact for the next
        // case.
        auto h = header;
        auto r = requestFor(h, plane);
        c.change(h, r);
        const auto path = (dir.path() / (std::string(c.name) + ".DNG")).string();
        const auto status = QuorvexDngWriter::Write(r, path);
        EXPECT_FALSE(status.ok) << c.name;
        EXPECT_EQ(status.error, c.error) << c.name;
        // A refused request must not leave even an empty file behind.
        EXPECT_FALSE(fs::exists(path)) << c.name;
    }
    EXPECT_EQ(QuorvexDngWriter::Write(requestFor(header, plane), "").error, "DNG output path is empty");
}

TEST(DngWriter, LevelsFollowTheirRules) {
    TempDir dir;
    struct Case {
        uint8_t bits;
        uint16_t white;
        uint8_t black;
        uint16_t blackOverride;
        uint32_t expectWhite, expectBlack;
    };
    // A white level of 0 means the full range of the bit depth: 65535 for 16 bits, 4095 for 12. A
    // black level above white is lowered to it, so 200 with white 100 gives 100. A nonzero
    // override replaces the header's black level, so 64 wins over 200, and an override of 0 leaves
    // the header's value in force.
    const Case cases[] = {
        {16, 0, 32, 0, 65535, 32}, {12, 0, 32, 0, 4095, 32}, {10, 100, 200, 0, 100, 100},
        {10, 1023, 200, 64, 1023, 64},
    };
    int i = 0;
    for (const auto& c : cases) {
        auto h = dngTestHeader(256, 32);
        h.bitDepth = c.bits;
        h.whiteLevel = c.white;
        h.blackLevel = c.black;
        const auto plane = dngTestPlane(256, 32, 1024);
        auto r = requestFor(h, plane);
        r.blackLevelOverride = c.blackOverride;
        const auto path = (dir.path() / ("l" + std::to_string(i++) + ".DNG")).string();
        ASSERT_TRUE(QuorvexDngWriter::Write(r, path).ok);
        const auto back = ReadDngWithLibRaw(path);
        ASSERT_TRUE(back.ok) << back.error;
        EXPECT_EQ(back.white, c.expectWhite);
        EXPECT_EQ(back.black, c.expectBlack);
        EXPECT_EQ(back.samples, plane);  // samples above the white level survive too
    }
}

TEST(DngWriter, UnusableMatricesGetTheFallbackProfile) {
    TempDir dir;
    auto zero = dngTestHeader(256, 32);
    std::fill(std::begin(zero.colorMatrix1), std::end(zero.colorMatrix1), 0.0f);
    std::fill(std::begin(zero.colorMatrix2), std::end(zero.colorMatrix2), 0.0f);
    // Copied from zero, so its second matrix is all zeros as well. One NaN spoils the first matrix
    // although element 0 is usable, which leaves no valid matrix and calls for the fallback pair.
    auto nan = zero;
    nan.colorMatrix1[0] = 1.0f;
    nan.colorMatrix1[4] = std::nanf("");
    auto onlySecond = zero;
    // Elements 0, 4 and 8 are the diagonal of a row-major 3 x 3 matrix, which makes the second
    // matrix usable while the first stays zero.
    onlySecond.colorMatrix2[0] = 0.75f;
    onlySecond.colorMatrix2[4] = 1.0f;
    onlySecond.colorMatrix2[8] = 1.25f;
    const auto plane = dngTestPlane(256, 32);
    int i = 0;
    for (const auto* h : {&zero, &nan}) {
        const auto path = (dir.path() / ("m" + std::to_string(i++) + ".DNG")).string();
        ASSERT_TRUE(QuorvexDngWriter::Write(requestFor(*h, plane), path).ok);
        const auto back = ReadDngWithLibRaw(path);
        ASSERT_TRUE(back.ok);
        for (int k = 0; k < 9; ++k) {
            EXPECT_NEAR(back.colorMatrix[0][k], quorvex::app::kColorMatrix1[k], 1e-4);
            EXPECT_NEAR(back.colorMatrix[1][k], quorvex::app::kColorMatrix2[k], 1e-4);
        }
    }
    const auto path = (dir.path() / "second.DNG").string();
    ASSERT_TRUE(QuorvexDngWriter::Write(requestFor(onlySecond, plane), path).ok);
    // One usable matrix is enough to keep the fallback out: the second is written alone with its
    // own illuminant, and the first is left out rather than filled in. exiftool is used because it
    // shows whether a tag is there at all.
    const std::string exif = RunTool("exiftool -s -ColorMatrix1 -ColorMatrix2 -CalibrationIlluminant2", path);
    EXPECT_EQ(ExifToolValue(exif, "ColorMatrix1"), "");
    EXPECT_EQ(ExifToolValue(exif, "ColorMatrix2"), "0.75 0 0 0 1 0 0 0 1.25");
    EXPECT_EQ(ExifToolValue(exif, "CalibrationIlluminant2"), "D65");
}

TEST(DngWriter, OrientationNamesAndTimeCode) {
    TempDir dir;
    const auto plane = dngTestPlane(256, 32);
    struct Case {
        uint8_t orientation;
        const char* unique;
        const char* make;
        const char* model;
        std::string expectUnique, expectMake, expectModel, expectOrientation;
    };
    // Orientations 0 and 9 lie outside the EXIF range of 1 to 8 and fall back to normal. An empty
    // make or model becomes Unknown. An empty unique name is built from the other two: "Cam"
    // without a model gives "Cam Unknown", a model without a make gives just "M1", and with both
    // empty a single "Unknown" remains. A unique name that is set is kept as it is.
    const Case cases[] = {
        {0, "", "Cam", "", "Cam Unknown", "Cam", "Unknown", "Horizontal (normal)"},
        {9, "", "", "", "Unknown", "Unknown", "Unknown", "Horizontal (normal)"},
        {3, "", "", "M1", "M1", "Unknown", "M1", "Rotate 180"},
        {6, "U", "Mk", "Md", "U", "Mk", "Md", "Rotate 90 CW"},
    };
    int i = 0;
    for (const auto& c : cases) {
        auto h = dngTestHeader(256, 32);
        h.orientation = c.orientation;
        h.setTextSlot(CINEMADNG_HEADER::UniqueCameraModel, c.unique);
        h.setTextSlot(CINEMADNG_HEADER::Make, c.make);
        h.setTextSlot(CINEMADNG_HEADER::Model, c.model);
        // The last four bytes are nonzero, which shows that they do not count when the writer
        // decides whether there is a time code.
        const uint8_t tc[8] = {0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78};
        std::memcpy(h.timeCode, tc, 8);
        const auto path = (dir.path() / ("o" + std::to_string(i++) + ".DNG")).string();
        ASSERT_TRUE(QuorvexDngWriter::Write(requestFor(h, plane), path).ok);
        const std::string exif = RunTool("exiftool -s -a", path);
        EXPECT_EQ(ExifToolValue(exif, "UniqueCameraModel"), c.expectUnique);
        EXPECT_EQ(ExifToolValue(exif, "Make"), c.expectMake);
        EXPECT_EQ(ExifToolValue(exif, "Model"), c.expectModel);
        EXPECT_EQ(ExifToolValue(exif, "Orientation"), c.expectOrientation);
        EXPECT_EQ(ExifToolValue(exif, "TimeCodes"), "");  // first four bytes zero: no time code
        const auto back = ReadDngWithLibRaw(path);
        ASSERT_TRUE(back.ok) << back.error;
        // Orientation is only a tag: even with a 90 degree rotation the stored samples keep their
        // order.
        EXPECT_EQ(back.samples, plane);
    }
}

TEST(DngWriter, ExistingFileOrLinkIsNeverTouched) {
    TempDir dir;
    const auto header = dngTestHeader(256, 32);
    const auto plane = dngTestPlane(256, 32);
    const auto existing = dir.path() / "exists.DNG";
    { std::ofstream(existing) << "keep"; }
    // The link points to a file that does not exist. Opening it for writing in the ordinary way
    // would follow the link and create target.txt, so the writer has to refuse the link itself as
    // well as the regular file.
    const auto link = dir.path() / "link.DNG";
    fs::create_symlink(dir.path() / "target.txt", link);
    for (const auto& p : {existing, link}) {
        const auto status = QuorvexDngWriter::Write(requestFor(header, plane), p.string());
        EXPECT_FALSE(status.ok);
        EXPECT_EQ(status.error, "Unable to create DNG output file");
    }
    std::ifstream in(existing);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
    // fs::exists follows links, so the target is looked up by its own path to prove that nothing
    // was written through the link.
    EXPECT_FALSE(fs::exists(dir.path() / "target.txt"));
}

TEST(DngWriter, PreviewIsEmbeddedAndBadPreviewBuffersRemoveTheFile) {
    TempDir dir;
    const auto header = dngTestHeader(256, 64);
    const auto plane = dngTestPlane(256, 64);
    // 100 x 50 pixels at 3 bytes each: a row takes 300 bytes and the whole picture 15000.
    std::vector<uint8_t> rgb(300 * 50);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7);

    auto r = requestFor(header, plane);
    r.preview = rgb.data();
    r.previewBytes = rgb.size();
    r.previewWidth = 100;
    r.previewHeight = 50;
    // One byte less than a row of 100 RGB pixels needs. The second bad case has the right stride
    // but 14999 bytes, one short of 300 * 50. Both must give the same error and leave no file.
    r.previewStride = 299;
    const auto bad1 = (dir.path() / "bad1.DNG").string();
    EXPECT_EQ(QuorvexDngWriter::Write(r, bad1).error, "DNG preview buffer is invalid");
    EXPECT_FALSE(fs::exists(bad1));
    r.previewStride = 300;
    r.previewBytes = 14999;
    const auto bad2 = (dir.path() / "bad2.DNG").string();
    EXPECT_EQ(QuorvexDngWriter::Write(r, bad2).error, "DNG preview buffer is invalid");
    EXPECT_FALSE(fs::exists(bad2));

    r.previewBytes = 15000;
    r.previewQuality = 0;  // clamped to 1
    const auto good = (dir.path() / "good.DNG").string();
    const auto status = QuorvexDngWriter::Write(r, good);
    ASSERT_TRUE(status.ok) << status.error;
    const auto back = ReadDngWithLibRaw(good);
    ASSERT_TRUE(back.ok) << back.error;
    // The preview is a second image in the file, so this also proves that LibRaw still picks the
    // raw image as the main one.
    EXPECT_EQ(back.samples, plane);
    EXPECT_EQ(back.make, "QUORVEX");
    const std::string exif = RunTool("exiftool -s -a", good);
    EXPECT_EQ(ExifToolValue(exif, "PreviewApplicationName"), "QUORVEX Ruru") << exif;
    EXPECT_EQ(ExifToolValue(exif, "PreviewApplicationVersion"), "0.5");
    EXPECT_EQ(ExifToolValue(exif, "PreviewSettingsName"), "Ruru Render");
    EXPECT_EQ(ExifToolValue(exif, "PreviewColorSpace"), "sRGB");
    EXPECT_EQ(ExifToolValue(exif, "Make"), "QUORVEX");
    EXPECT_EQ(exif.find("Warning"), std::string::npos) << exif;
    int rc = -1;
    const std::string identify = RunTool("raw-identify -v", good, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_NE(identify.find("Camera: QUORVEX KIVRA"), std::string::npos) << identify;

    // Width 0: no preview, no error.
    r.previewWidth = 0;
    const auto none = (dir.path() / "none.DNG").string();
    // The request still holds the preview pointer, size and stride from before; a width of 0 alone
    // turns the preview off.
    ASSERT_TRUE(QuorvexDngWriter::Write(r, none).ok);
    EXPECT_EQ(ExifToolValue(RunTool("exiftool -s -a", none), "PreviewApplicationName"), "");
}

TEST(DngWriter, UncompressedFilesReadBackToo) {
    TempDir dir;
    const auto header = dngTestHeader(64, 32, 2);
    const auto plane = dngTestPlane(64, 32);
    auto r = requestFor(header, plane);
    // Takes the path without JPEG compression, which must give the same exact samples. Phase 2
    // also checks the pattern tag on this path with something other than the default.
    r.compress = false;
    const auto path = (dir.path() / "u.DNG").string();
    ASSERT_TRUE(QuorvexDngWriter::Write(r, path).ok);
    const auto back = ReadDngWithLibRaw(path);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.samples, plane);
    EXPECT_EQ(back.cfa, "BGGR");
}

TEST(DngWriter, FullDiskIsASpaceErrorAndLeavesNoFile) {
    // Mounting needs root, and even root may be refused, for example in a container, so both cases
    // skip the test instead of failing it.
    if (::geteuid() != 0) GTEST_SKIP() << "needs a small tmpfs (root)";
    TempDir dir;
    const auto mountPoint = dir.path() / "small";
    fs::create_directory(mountPoint);
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "tmpfs mount not permitted";
    // The plane must not fit into 64 KiB even when compressed. The raw samples take 512 * 256 * 2
    // = 256 KiB, and the helper adds about 5 bits of noise to each sample, which alone comes to
    // roughly 80 KiB that lossless coding cannot remove.
    const auto header = dngTestHeader(512, 256);
    const auto plane = dngTestPlane(512, 256, 1024, 7);
    const auto path = (mountPoint / "full.DNG").string();
    const auto status = QuorvexDngWriter::Write(requestFor(header, plane), path);
    // The file has to be looked up while the tmpfs is still mounted, since its contents vanish
    // with it. Unmounting before the expectations also frees the folder for removal when dir goes
    // out of scope.
    const bool exists = fs::exists(path);
    ::umount(mountPoint.c_str());
    EXPECT_FALSE(status.ok);
    // This is the system's text for ENOSPC, so the cause of the failed write must reach the caller
    // and not be replaced by a general message.
    EXPECT_NE(status.error.find("No space left on device"), std::string::npos) << status.error;
    EXPECT_FALSE(exists);
}

}  // namespace

#include "app/dng/dng_jpeg_preview.h"

namespace {

TEST(DngJpegPreview, QualityIsClampedToItsScale) {
    using quorvex::app::dng::JpegQualityForPreviewQuality;
    // The preview scale runs from 1 to 12. Values outside it are moved to the nearest end, so 0
    // acts as 1 and 20 as 12. Within it a higher setting must give a higher JPEG quality, which
    // may not pass libjpeg's limit of 100.
    EXPECT_EQ(JpegQualityForPreviewQuality(0), JpegQualityForPreviewQuality(1));
    EXPECT_EQ(JpegQualityForPreviewQuality(20), JpegQualityForPreviewQuality(12));
    EXPECT_LT(JpegQualityForPreviewQuality(1), JpegQualityForPreviewQuality(7));
    EXPECT_LT(JpegQualityForPreviewQuality(7), JpegQualityForPreviewQuality(12));
    EXPECT_LE(JpegQualityForPreviewQuality(12), 100);
}

}  // namespace
