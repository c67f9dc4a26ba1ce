/*
 * Checks that a view opened with mapping allowed still serves reads by streaming, with no data
 * pointer, when mapping is disabled for the whole process.
 */
#include <gtest/gtest.h>

#include "core/file/read_only_file_view.h"
#include "tests/support/temp_dir.h"

using quorvex::core::ReadOnlyFileView;

TEST(FileViewWithoutMapping, StreamsEvenWhenMappingIsAllowed) {
    quorvex::test::TempDir dir;
    ReadOnlyFileView view;
    ASSERT_TRUE(view.open(dir.writeFile("f.bin", "abcdef").string(), true));
    EXPECT_TRUE(ReadOnlyFileView::mappingDisabledForProcess());
    EXPECT_EQ(view.data(), nullptr);
    char buf[3] = {};
    EXPECT_TRUE(view.read(2, 3, buf));
    EXPECT_EQ(std::string(buf, 3), "cde");
}
