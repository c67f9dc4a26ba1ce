/*
 * Exercises the patch that adds crop tags to a finished DNG and the check that a DNG's tile
 * payloads are whole. Frames from the real writer are read back through exiftool and LibRaw, while
 * TIFFs built byte by byte serve where exact offsets, byte order or one damaged field matter.
 * Refusals are matched by their full error text, so rewording a message in the tested code means
 * changing it here too. Each test works in its own temporary folder and shares only the helpers.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/dng/dng_crop_patch.h"
#include "app/dng/dng_tile_check.h"
#include "app/dng/quorvex_dng_writer.h"
#include "tests/app/dng/dng_read_back.h"
#include "tests/app/dng/dng_test_fixtures.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using quorvex::app::DngCropMetadata;
using quorvex::app::PatchDngCropMetadata;
using quorvex::app::ValidateDngTilePayloads;
using quorvex::test::ExifToolValue;
using quorvex::test::TempDir;

namespace {

// A hand-made classic TIFF in either byte order: one IFD of inline entries at offset 8 (value
// words given as numbers, stored in the file's order), then free-form data after it.
struct Entry {
    // Type 3 is SHORT and type 4 is LONG. When the data of an entry does not fit in four bytes,
    // value is its offset in the file, which the caller works out.
    uint16_t tag, type;
    uint32_t count, value;
};

// Writes what it is given and checks nothing, so a test can also build broken files. Entries keep
// the caller's order, and TIFF wants them in ascending tag order.
class TiffMaker {
public:
    explicit TiffMaker(bool le) : le_(le) {}
    void put16(std::vector<uint8_t>& b, uint16_t v) const {
        if (le_) b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
        else b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
    }
    void put32(std::vector<uint8_t>& b, uint32_t v) const {
        // 0x1234 becomes 34 12 00 00 in a little-endian file and 00 00 12 34 in a big-endian one.
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * (le_ ? i : 3 - i))));
    }
    // Size of the header plus an IFD of n entries: where data may start.
    static uint32_t dataStart(size_t n) { return static_cast<uint32_t>(8 + 2 + 12 * n + 4); }
    // The data lands at dataStart(entries.size()), which depends only on the number of entries, so
    // a caller can compute offsets into it before building.
    std::vector<uint8_t> build(const std::vector<Entry>& entries, const std::vector<uint8_t>& data,
                               uint32_t nextIfd = 0) const {
        std::vector<uint8_t> b = {uint8_t(le_ ? 'I' : 'M'), uint8_t(le_ ? 'I' : 'M')};
        put16(b, 42);
        put32(b, 8);
        put16(b, static_cast<uint16_t>(entries.size()));
        for (const auto& e : entries) {
            put16(b, e.tag);
            put16(b, e.type);
            put32(b, e.count);
            // Written as four bytes, a big-endian 7 would be 00 00 00 07, and a reader taking the
            // first two bytes would see 0.
            if (e.type == 3 && e.count == 1) {  // a SHORT sits in the first two bytes
                put16(b, static_cast<uint16_t>(e.value));
                put16(b, 0);
            } else {
                put32(b, e.value);
            }
        }
        put32(b, nextIfd);
        b.insert(b.end(), data.begin(), data.end());
        return b;
    }

private:
    bool le_;
};

// Unsigned elements matter to word(): a byte of 0xFF must widen to 255, not to a negative number.
std::vector<uint8_t> readFileBytes(const std::string& path) {
    const std::string text = quorvex::test::readFileBytes(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}
std::vector<uint8_t> readFileBytes(const fs::path& path) { return readFileBytes(path.string()); }

// Replaces what the file held. The stream closes on return, so the bytes are on file before the
// code under test opens it.
void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reads four bytes without a range check, so at + 3 must lie inside b. Each byte is widened before
// the shift; as a plain int, 0x80 or more shifted by 24 would reach the sign bit.
uint32_t word(const std::vector<uint8_t>& b, size_t at, bool le) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{b[at + i]} << (8 * (le ? i : 3 - i));
    return v;
}

// A failed write is recorded but does not stop the test, and the path is returned all the same. If
// plane is given, it receives the samples as they were before writing, for comparison with what a
// reader gets back.
std::string writeFrame(const TempDir& dir, const std::string& name, uint32_t w, uint32_t h,
                       std::vector<uint16_t>* plane = nullptr, bool withPreview = false) {
    auto header = quorvex::test::dngTestHeader(w, h);
    const auto samples = quorvex::test::dngTestPlane(w, h);
    if (plane) *plane = samples;
    std::vector<uint8_t> rgb(32 * 24 * 3, 128);
    // The request holds bare pointers to header, samples and rgb, so these locals must outlive the
    // Write call.
    quorvex::app::DngWriteRequest r;
    r.header = &header;
    r.raw = samples.data();
    r.sampleCount = samples.size();
    if (withPreview) {
        r.preview = rgb.data();
        r.previewBytes = rgb.size();
        r.previewWidth = 32;
        r.previewHeight = 24;
    }
    const auto path = (dir.path() / name).string();
    const auto status = quorvex::app::QuorvexDngWriter::Write(r, path);
    EXPECT_TRUE(status.ok) << status.error;
    return path;
}

TEST(DngCropPatch, CentredCropOnAWrittenFrameReadsBackInLibRaw) {
    TempDir dir;
    std::vector<uint16_t> plane;
    const auto path = writeFrame(dir, "c.DNG", 320, 96, &plane);
    const auto before = readFileBytes(path);
    // Bytes 4 to 7 of the header hold the offset of the first IFD, and the IFD starts with its
    // entry count in two bytes, low byte first here.
    const uint32_t entries = before[word(before, 4, true)] | (before[word(before, 4, true) + 1] << 8);

    // The old text must be gone after a success, which shows that the patch clears error itself.
    std::string error = "stale";
    ASSERT_TRUE(PatchDngCropMetadata(path, {320, 96, 257, 41}, error)) << error;
    EXPECT_TRUE(error.empty());
    const auto after = readFileBytes(path);
    // The IFD already had all three tags: redirected, not duplicated.
    EXPECT_EQ(after.size(), before.size() + 48 + 2 + 12 * entries + 4);
    // The 48 bytes before the new IFD are the tag values: origin and size as two 8-byte rationals
    // each (32), then the active area as four 4-byte numbers (16).
    EXPECT_EQ(word(after, 4, true), before.size() + 48);
    // The patch only appends: past the 8-byte header the old file is kept byte for byte, the old
    // IFD included, and the header's offset leads to the new one.
    EXPECT_TRUE(std::equal(before.begin() + 8, before.end(), after.begin() + 8));

    // ActiveArea reads top, left, bottom, right. Of 96 - 41 = 55 spare rows 27 go above, so the
    // bottom is 27 + 41 = 68; of 320 - 257 = 63 spare columns 31 go left, so the right edge is 31
    // + 257 = 288.
    const std::string exif = quorvex::test::RunTool("exiftool -s -ActiveArea -DefaultCropOrigin -DefaultCropSize", path);
    // Odd surplus: the extra row goes to the bottom, the extra column to the right.
    EXPECT_EQ(ExifToolValue(exif, "ActiveArea"), "27 31 68 288") << exif;
    // The crop origin counts from the corner of the active area, which already carries the
    // centring, so it stays 0 0.
    EXPECT_EQ(ExifToolValue(exif, "DefaultCropOrigin"), "0 0");
    EXPECT_EQ(ExifToolValue(exif, "DefaultCropSize"), "257 41");
    EXPECT_TRUE(ValidateDngTilePayloads(path, error)) << error;

    // LibRaw keeps its active area on whole CFA cells, so read an even crop back through it.
    const auto even = writeFrame(dir, "e.DNG", 320, 96, &plane);
    // The spare 56 rows and 64 columns halve to margins of 28 and 32. Both are even, so the active
    // area starts on the same CFA colour as the frame and the pattern stays RGGB.
    ASSERT_TRUE(PatchDngCropMetadata(even, {320, 96, 256, 40}, error)) << error;
    const auto back = quorvex::test::ReadDngWithLibRaw(even);
    ASSERT_TRUE(back.ok) << back.error;
    // The crop is metadata alone: the raw samples still cover the whole 320 x 96 frame.
    EXPECT_EQ(back.samples, plane);
    EXPECT_EQ(back.topMargin, 28u);
    EXPECT_EQ(back.leftMargin, 32u);
    EXPECT_EQ(back.width, 256u);
    EXPECT_EQ(back.height, 40u);
    EXPECT_EQ(back.cfa, "RGGB");
    EXPECT_TRUE(ValidateDngTilePayloads(path, error)) << error;
}

TEST(DngCropPatch, BigEndianFileGetsTheThreeTagsInTagOrder) {
    TempDir dir;
    const bool le = false;
    TiffMaker maker(le);
    // Tag 50830 is higher than the three crop tags, so they have to be inserted before it; adding
    // them at the end would break the tag order.
    const std::vector<Entry> entries = {{256, 4, 1, 4608}, {257, 4, 1, 3072}, {50830, 4, 1, 7}};
    // The next-IFD link 0x1234 points past the end of this 54-byte file, so the patch has to carry
    // it over without following it.
    const auto bytes = maker.build(entries, {0, 0, 0, 0}, 0x1234);
    const auto path = dir.path() / "be.tif";
    writeBytes(path, bytes);
    std::string error;
    // The margins are (3072 - 2160) / 2 = 456 rows and (4608 - 4096) / 2 = 256 columns, so the
    // area ends at row 456 + 2160 = 2616 and column 256 + 4096 = 4352.
    ASSERT_TRUE(PatchDngCropMetadata(path.string(), {4608, 3072, 4096, 2160}, error)) << error;
    const auto after = readFileBytes(path);
    const uint32_t s = static_cast<uint32_t>(bytes.size());
    // Three old entries and three new ones make six. With s = 54 the values start at 54, the IFD
    // at 102, and the file ends at 180.
    ASSERT_EQ(after.size(), s + 48 + 2 + 12 * 6 + 4);
    EXPECT_EQ(word(after, 4, le), s + 48);
    // Values: origin 0/1 0/1, size 4096/1 2160/1, area 456 256 2616 4352.
    const uint32_t expected[] = {0, 1, 0, 1, 4096, 1, 2160, 1, 456, 256, 2616, 4352};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(word(after, s + 4 * i, le), expected[i]) << i;
    const size_t ifd = s + 48;
    EXPECT_EQ((after[ifd] << 8) | after[ifd + 1], 6);
    const uint16_t tags[] = {256, 257, 50719, 50720, 50829, 50830};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ((after[ifd + 2 + 12 * i] << 8) | after[ifd + 3 + 12 * i], tags[i]) << i;
    EXPECT_EQ(word(after, ifd + 2 + 12 * 6, le), 0x1234u);  // the chain stays linked
    const std::string exif = quorvex::test::RunTool("exiftool -s -ActiveArea -DefaultCropSize", path.string());
    EXPECT_EQ(ExifToolValue(exif, "ActiveArea"), "456 256 2616 4352") << exif;
    EXPECT_EQ(ExifToolValue(exif, "DefaultCropSize"), "4096 2160");
}

TEST(DngCropPatch, FullSizeCropCoversTheImage) {
    TempDir dir;
    const auto path = writeFrame(dir, "f.DNG", 256, 64);
    std::string error;
    // With nothing to spare the margins are 0, and the area is still written out in full.
    ASSERT_TRUE(PatchDngCropMetadata(path, {256, 64, 256, 64}, error)) << error;
    const std::string exif = quorvex::test::RunTool("exiftool -s -ActiveArea", path);
    EXPECT_EQ(ExifToolValue(exif, "ActiveArea"), "0 0 64 256");
}

TEST(DngCropPatch, RefusalsLeaveTheFileUntouched) {
    TempDir dir;
    TiffMaker le(true);
    // One entry makes 8 + 2 + 12 + 4 = 26 bytes. The damaged copies below each differ from this
    // file in one place.
    const auto good = le.build({{256, 4, 1, 64}}, {});
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        DngCropMetadata crop;
        std::string error;
    };
    auto bigTiff = good;
    // Byte 2 is the low byte of the magic number 42; 43 marks BigTIFF, whose offsets are 8 bytes
    // wide.
    bigTiff[2] = 43;
    auto badOrder = good;
    badOrder[0] = 'X';
    auto badOffset = good;
    // Moves the first IFD from 8 to 4, which lies inside the header.
    badOffset[4] = 4;
    auto truncated = good;
    // Cuts into the next-IFD link only: the entry itself is whole, yet the IFD counts as
    // truncated.
    truncated.resize(good.size() - 2);
    // The first three rows pair a good file with a bad crop, the others a bad file with a good
    // crop, so each message can come from one cause only.
    const std::vector<Case> cases = {
        {"wide", good, {4096, 2160, 4097, 2160}, "Invalid DNG crop metadata geometry"},
        {"zero height", good, {4096, 2160, 4096, 0}, "Invalid DNG crop metadata geometry"},
        {"zero full", good, {0, 2160, 0, 2160}, "Invalid DNG crop metadata geometry"},
        {"tiny", {'I', 'I', 42, 0}, {64, 64, 64, 64}, "DNG file size is invalid for classic TIFF patch"},
        {"bigtiff", bigTiff, {64, 64, 64, 64}, "DNG TIFF magic is invalid"},
        {"order", badOrder, {64, 64, 64, 64}, "DNG byte order marker is invalid"},
        {"offset", badOffset, {64, 64, 64, 64}, "DNG first IFD offset is invalid"},
        {"truncated", truncated, {64, 64, 64, 64}, "DNG first IFD is truncated"},
    };
    for (const auto& c : cases) {
        const auto path = dir.path() / c.name;
        writeBytes(path, c.bytes);
        std::string error;
        EXPECT_FALSE(PatchDngCropMetadata(path.string(), c.crop, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        // Comparing the whole content catches a patch that starts writing before its checks are
        // done.
        EXPECT_EQ(readFileBytes(path), c.bytes) << c.name;
    }
    std::string error;
    EXPECT_FALSE(PatchDngCropMetadata((dir.path() / "missing").string(), {64, 64, 64, 64}, error));
    EXPECT_EQ(error, "Failed to open DNG for metadata patch");
}

// A file of `tiles` tiles whose payloads are FF D8 .. FF D9 (4 + filler bytes each).
std::vector<uint8_t> tiledFile(bool le, uint32_t tiles, uint16_t tableType = 4,
                               std::function<void(std::vector<uint8_t>&, std::vector<uint32_t>&,
                                                  std::vector<uint32_t>&)> spoil = nullptr) {
    TiffMaker maker(le);
    const uint32_t start = TiffMaker::dataStart(2);
    std::vector<uint8_t> data;
    std::vector<uint32_t> offsets, counts;
    const uint32_t tablesAt = start;
    // With a single tile the offset and the count fit in their entries, so there are no tables.
    // Twelve tiles need 96 bytes of tables from 38 on, and the first payload starts at 134.
    const uint32_t tableBytes = tiles == 1 ? 0 : 8 * tiles;
    uint32_t at = start + tableBytes;
    std::vector<uint8_t> payloads;
    for (uint32_t j = 0; j < tiles; ++j) {
        const std::vector<uint8_t> tile = {0xFF, 0xD8, uint8_t(j), 0x00, 0xFF, 0xD9};
        offsets.push_back(at);
        counts.push_back(static_cast<uint32_t>(tile.size()));
        payloads.insert(payloads.end(), tile.begin(), tile.end());
        at += static_cast<uint32_t>(tile.size());
    }
    // Runs after the offsets are worked out and before the tables are written, so a test can
    // falsify one value and leave the others consistent.
    if (spoil) spoil(payloads, offsets, counts);
    if (tiles != 1) {
        for (uint32_t v : offsets) maker.put32(data, v);
        for (uint32_t v : counts) maker.put32(data, v);
    }
    data.insert(data.end(), payloads.begin(), payloads.end());
    const uint32_t offsetValue = tiles == 1 ? offsets[0] : tablesAt;
    // The count table follows the offset table of 4 bytes per tile: for twelve tiles they start at
    // 38 and 86.
    const uint32_t countValue = tiles == 1 ? counts[0] : tablesAt + 4 * tiles;
    // tableType changes only the declared type; the stored table words stay 32 bits wide.
    return maker.build({{324, tableType, tiles, offsetValue}, {325, tableType, tiles, countValue}}, data);
}

TEST(DngTileCheck, WrittenFramesPassWithAndWithoutPreview) {
    TempDir dir;
    std::string error = "stale";
    EXPECT_TRUE(ValidateDngTilePayloads(writeFrame(dir, "a.DNG", 600, 300), error)) << error;
    EXPECT_TRUE(error.empty());
    // Preview in strips in IFD0, the tiled raw image in its SubIFD.
    EXPECT_TRUE(ValidateDngTilePayloads(writeFrame(dir, "b.DNG", 600, 300, nullptr, true), error)) << error;
}

TEST(DngTileCheck, Cases) {
    TempDir dir;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string error;  // empty: passes
    };
    // Payloads are 6 bytes each, so p[5] is the last byte of tile 0 and p[13] the second byte of
    // tile 2. A count of 3 cannot hold both two-byte markers. In "overrun" the file is 38 + 16 +
    // 12 = 66 bytes long and tile 1 starts at 60, so a count of 7 passes the end by one byte.
    const std::vector<Case> cases = {
        {"twelve", tiledFile(true, 12), ""},
        {"big endian", tiledFile(false, 12), ""},
        {"single", tiledFile(true, 1), ""},
        {"count 3", tiledFile(true, 12, 4, [](auto&, auto&, auto& counts) { counts[5] = 3; }),
         "DNG tile 5 has an invalid offset or byte count"},
        {"ends FF 00", tiledFile(true, 12, 4, [](auto& p, auto&, auto&) { p[5] = 0x00; }),
         "DNG tile 0 payload is incomplete or corrupt"},
        {"no SOI", tiledFile(true, 3, 4, [](auto& p, auto&, auto&) { p[13] = 0x00; }),
         "DNG tile 2 payload is incomplete or corrupt"},
        {"beyond", tiledFile(true, 2, 4, [](auto&, auto& offsets, auto&) { offsets[1] = 100000; }),
         "DNG tile 1 has an invalid offset or byte count"},
        {"overrun", tiledFile(true, 2, 4, [](auto&, auto&, auto& counts) { counts[1] = 7; }),
         "DNG tile 1 has an invalid offset or byte count"},
        {"short tables", tiledFile(true, 4, 3),
         "DNG tile offset/byte-count tables are missing or inconsistent"},
        {"not tiff", {'X', 'X', 42, 0, 8, 0, 0, 0, 0, 0}, "DNG TIFF header is invalid for tile validation"},
        {"tiny", {'I', 'I'}, "DNG file size is invalid for tile validation"},
    };
    for (const auto& c : cases) {
        const auto path = dir.path() / c.name;
        writeBytes(path, c.bytes);
        std::string error;
        // An empty expected text stands for a pass, so the table needs no separate flag, and the
        // next check then also demands that error stays empty.
        EXPECT_EQ(ValidateDngTilePayloads(path.string(), error), c.error.empty()) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(readFileBytes(path), c.bytes) << c.name;  // read-only
    }
}

TEST(DngTileCheck, MismatchedCountsAndEndlessChains) {
    TempDir dir;
    TiffMaker maker(true);
    // Two offsets against three byte counts: the tables must pair up tile by tile.
    const auto mismatch = maker.build({{324, 4, 2, 0}, {325, 4, 3, 0}}, {});
    // An IFD that names itself as the next one: the walk gives up after eight.
    const auto loop = maker.build({{256, 4, 1, 1}}, {}, 8);
    // Both files use the same path, the second replacing the first. The loop holds no tile tags at
    // all, so it ends in the same message as the mismatch.
    for (const auto& bytes : {mismatch, loop}) {
        const auto path = dir.path() / "t";
        writeBytes(path, bytes);
        std::string error;
        EXPECT_FALSE(ValidateDngTilePayloads(path.string(), error));
        EXPECT_EQ(error, "DNG tile offset/byte-count tables are missing or inconsistent");
    }
}

}  // namespace
