/*
 * Checks how a packed libav version number and a RAM size in bytes become text.
 */
#include "core/utils/system_info.h"

#include <gtest/gtest.h>

using namespace quorvex::core;

TEST(SystemInfo, LibavVersionAndRamLine) {
    EXPECT_EQ(FormatLibavVersion(62u * 65536u + 3u * 256u + 100u), "62.3.100");
    EXPECT_EQ(FormatRamLine(16ULL << 30), "SYSTEM_INFO: RAM=16 GB");
    // One byte short of 16 GB is rounded down to 15.
    EXPECT_EQ(FormatRamLine((16ULL << 30) - 1), "SYSTEM_INFO: RAM=15 GB");
}
