/*
 * Runs the same bounds, slice and move checks on a ten-byte file twice, mapped and streamed, then
 * covers empty and missing files.
 */
#include "core/file/read_only_file_view.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "tests/support/temp_dir.h"

using quorvex::core::ReadOnlyFileView;
using quorvex::test::TempDir;

class FileViewModes : public testing::TestWithParam<bool> {};

TEST_P(FileViewModes, BoundsAndReads) {
    TempDir dir;
    const auto path = dir.writeFile("f.bin", "0123456789");
    ReadOnlyFileView view;
    ASSERT_TRUE(view.open(path.string(), GetParam()));
    EXPECT_EQ(view.size(), 10u);
    EXPECT_EQ(view.data() != nullptr, GetParam());
    char buf[16] = {};
    // Offset 10 equals the size, so an empty read there succeeds, while offset 11 fails even for
    // zero bytes.
    EXPECT_TRUE(view.read(10, 0, buf));
    EXPECT_FALSE(view.read(11, 0, buf));
    EXPECT_TRUE(view.read(3, 4, buf));
    EXPECT_EQ(std::string(buf, 4), "3456");
    EXPECT_FALSE(view.read(8, 3, buf));
    // In 64 bits 2 + max wraps to 1, which a plain offset + length <= size check would accept.
    EXPECT_FALSE(view.read(2, std::numeric_limits<uint64_t>::max(), buf));  // no wrap-around
    EXPECT_FALSE(view.read(std::numeric_limits<uint64_t>::max(), 2, buf));
    EXPECT_FALSE(view.read(0, 1, nullptr));
    EXPECT_EQ(view.slice(9, std::numeric_limits<uint64_t>::max()), nullptr);
    if (GetParam()) {
        ASSERT_NE(view.slice(2, 8), nullptr);
        EXPECT_EQ(*view.slice(2, 8), '2');
    } else {
        // The range is inside the file, but a streamed view has no memory to point into.
        EXPECT_EQ(view.slice(2, 2), nullptr);
    }
    ReadOnlyFileView moved(std::move(view));
    EXPECT_FALSE(view.isOpen());
    EXPECT_EQ(view.size(), 0u);
    EXPECT_TRUE(moved.isOpen());
    EXPECT_TRUE(moved.read(0, 2, buf));
    EXPECT_EQ(std::string(buf, 2), "01");
}

INSTANTIATE_TEST_SUITE_P(MappedAndStreamed, FileViewModes, testing::Bool());

TEST(FileView, EmptyAndMissingFiles) {
    TempDir dir;
    ReadOnlyFileView view;
    ASSERT_TRUE(view.open(dir.writeFile("empty", "").string()));
    EXPECT_EQ(view.data(), nullptr);  // an empty file cannot be mapped: stream mode
    EXPECT_EQ(view.size(), 0u);
    // The view is still open on the empty file here; a failed open must leave it closed, not on
    // the earlier file.
    EXPECT_FALSE(view.open((dir / "missing").string()));
    EXPECT_FALSE(view.isOpen());
    view.close();
    view.close();
}
