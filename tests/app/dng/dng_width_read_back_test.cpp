// Written DNG frames of every clip width read back sample for sample in LibRaw (its API and its
// unprocessed_raw tool) and dcraw; exiftool and raw-identify accept the tiling that changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/dng/quorvex_dng_writer.h"
#include "tests/app/dng/dng_read_back.h"
#include "tests/app/dng/dng_test_fixtures.h"
#include "tests/support/temp_dir.h"

using quorvex::app::DngWriteRequest;
using quorvex::app::QuorvexDngWriter;
using quorvex::test::dngTestHeader;
using quorvex::test::dngTestPlane;
using quorvex::test::ExifToolValue;
using quorvex::test::Pgm16Samples;
using quorvex::test::ReadDngWithLibRaw;
using quorvex::test::RunTool;

namespace {

// "" when the samples match, else which rows differ (a short text instead of a huge vector).
std::string rowDifferences(const std::vector<uint16_t>& read, const std::vector<uint16_t>& written,
                           uint32_t width) {
    if (read.size() != written.size()) return "read " + std::to_string(read.size()) + " samples";
    std::string rows;
    int count = 0;
    for (size_t y = 0; y * width < written.size(); ++y) {
        const auto begin = written.begin() + static_cast<std::ptrdiff_t>(y * width);
        if (std::equal(begin, begin + width, read.begin() + static_cast<std::ptrdiff_t>(y * width)))
            continue;
        if (++count <= 4) rows += " " + std::to_string(y);
    }
    return count == 0 ? "" : std::to_string(count) + " rows differ, first:" + rows;
}

std::string writeFrame(const std::filesystem::path& dir, uint32_t width, uint32_t height,
                       const std::vector<uint16_t>& plane) {
    const CINEMADNG_HEADER header = dngTestHeader(width, height);
    DngWriteRequest request;
    request.header = &header;
    request.raw = plane.data();
    request.sampleCount = plane.size();
    request.compress = true;
    const std::string path =
        (dir / (std::to_string(width) + "x" + std::to_string(height) + ".DNG")).string();
    const auto status = QuorvexDngWriter::Write(request, path);
    EXPECT_TRUE(status.ok) << status.error;
    return path;
}

}  // namespace

TEST(DngWidths, EveryClipWidthReadsBackExactlyInEveryReader) {
    quorvex::test::TempDir dir;
    struct Size {
        uint32_t width, height;
    };
    // Clip widths are multiples of 8. 24 rows: dcraw and LibRaw refuse images below 22. A few
    // sizes also span two tile rows.
    std::vector<Size> sizes;
    for (uint32_t width = 64; width <= 1024; width += 8) sizes.push_back({width, 24});
    sizes.insert(sizes.end(), {{4608, 24}, {512, 264}, {1000, 264}});

    std::vector<std::vector<uint16_t>> planes;
    std::vector<std::string> paths;
    for (const Size s : sizes) {
        planes.push_back(dngTestPlane(s.width, s.height, 1024, s.width));
        paths.push_back(writeFrame(dir.path(), s.width, s.height, planes.back()));
    }
    // One run of each tool over all files: unprocessed_raw writes F.DNG.pgm, dcraw F.pgm.
    int rc = -1;
    const std::string tools =
        RunTool("sh -c 'cd \"$1\" && unprocessed_raw *.DNG && dcraw -D -4 -t 0 *.DNG' sh",
                dir.path().string(), &rc);
    ASSERT_EQ(rc, 0) << tools;

    for (size_t i = 0; i < sizes.size(); ++i) {
        const Size s = sizes[i];
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        const auto api = ReadDngWithLibRaw(paths[i]);
        ASSERT_TRUE(api.ok) << api.error;
        ASSERT_EQ(api.rawWidth, s.width);
        EXPECT_EQ(rowDifferences(api.samples, planes[i], s.width), "") << "LibRaw";
        const std::string unprocessed = quorvex::test::readFileBytes(paths[i] + ".pgm");
        EXPECT_EQ(rowDifferences(Pgm16Samples(unprocessed, s.width, s.height), planes[i], s.width),
                  "")
            << "unprocessed_raw";
        const std::string dcraw =
            quorvex::test::readFileBytes(std::filesystem::path(paths[i]).replace_extension(".pgm"));
        EXPECT_EQ(rowDifferences(Pgm16Samples(dcraw, s.width, s.height), planes[i], s.width), "")
            << "dcraw";
    }

    // The one width whose tiles are narrower than the rest passes the format checkers.
    const std::string file512 = paths[(512 - 64) / 8];
    const std::string identify = RunTool("raw-identify -v", file512, &rc);
    EXPECT_EQ(rc, 0) << identify;
    EXPECT_NE(identify.find("Full size:    512 x 24"), std::string::npos) << identify;
    const std::string validate = RunTool("exiftool -s -validate -warning -a -TileWidth", file512);
    EXPECT_EQ(ExifToolValue(validate, "Validate"), "OK") << validate;
    EXPECT_EQ(ExifToolValue(validate, "TileWidth"), "128") << validate;
}
