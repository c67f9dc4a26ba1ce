#include "core/raw/zip_local_entries.h"

#include <gtest/gtest.h>

#include "core/raw/calibration_format_error.h"
#include "tests/support/calibration_archive.h"

namespace quorvex::core {
namespace {

using test::Bytes;
using test::ZipEntry;

std::string readError(const Bytes& archive, const ZipReadLimits& limits = {}) {
    try {
        readZipLocalEntries(archive.data(), archive.size(), limits);
    } catch (const CalibrationFormatError& error) {
        return error.what();
    }
    return "ok";
}

ZipEntry entry(const std::string& name, Bytes data, uint16_t method) {
    ZipEntry e;
    e.name = name;
    e.data = std::move(data);
    e.method = method;
    return e;
}

TEST(ZipLocalEntries, ReadsStoredAndDeflatedEntriesFirstNameWins) {
    ZipEntry stored = entry("a.npy", {1, 2, 3}, 0);
    stored.uncompressedSize = 99;  // ignored for stored entries
    stored.extra = {9, 9, 9, 9};
    const Bytes archive = test::buildZip({stored, entry("dir/b.npy", Bytes(5000, 'x'), 8),
                                          entry("a.npy", {7}, 0), entry("empty", {}, 8)});
    const ZipEntryMap entries = readZipLocalEntries(archive.data(), archive.size());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries.at("a.npy"), Bytes({1, 2, 3}));
    EXPECT_EQ(entries.at("dir/b.npy"), Bytes(5000, 'x'));
    EXPECT_TRUE(entries.at("empty").empty());
}

TEST(ZipLocalEntries, CapsDeclaredAndActualSizes) {
    ZipReadLimits limits;
    limits.maxEntryBytes = 4096;
    limits.maxTotalBytes = 10000;

    // A declared size beyond the cap is refused before anything is reserved or inflated.
    ZipEntry declared = entry("big", Bytes(10, 0), 8);
    declared.uncompressedSize = 0xFFFFFFF0u;
    EXPECT_EQ(readError(test::buildZip({declared}), limits), "zip entry too large");

    // A stream that says nothing about its size still stops at the cap.
    ZipEntry bomb = entry("bomb", Bytes(1 << 20, 0), 8);
    bomb.uncompressedSize = 0;
    EXPECT_EQ(readError(test::buildZip({bomb}), limits), "deflate output exceeds size limit");

    EXPECT_EQ(readError(test::buildZip({entry("stored", Bytes(5000, 1), 0)}), limits), "zip entry too large");

    // Entries within the per-entry cap still cannot add up past the total.
    std::vector<ZipEntry> many;
    for (int i = 0; i < 3; ++i) many.push_back(entry("e" + std::to_string(i), Bytes(4000, 2), 8));
    EXPECT_EQ(readError(test::buildZip(many), limits), "zip entry too large");
    many.pop_back();
    EXPECT_EQ(readError(test::buildZip(many), limits), "ok");
}

}  // namespace
}  // namespace quorvex::core
