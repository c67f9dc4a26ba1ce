/*
 * Checks the one-shot crc32 against fixed values and a reference implementation, and checks that
 * updateCrc can carry a running value from one piece of the data to the next.
 */
#include "core/raw/crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/calibration_archive.h"

namespace quorvex::core {
namespace {

TEST(Crc32, KnownValues) {
    const std::string check = "123456789";
    EXPECT_EQ(crc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
    EXPECT_EQ(crc32(nullptr, 0), 0u);
}

TEST(Crc32, AgreesWithZlibAndRunsInPieces) {
    std::mt19937 generator(7);
    for (size_t size : {1u, 3u, 255u, 4096u, 100003u}) {
        test::Bytes data(size);
        for (uint8_t& b : data) b = static_cast<uint8_t>(generator());
        EXPECT_EQ(crc32(data.data(), data.size()), test::referenceCrc32(data)) << size;
        const size_t split = size / 3;
        // updateCrc works on the raw register, so the caller starts it at all ones and inverts the
        // result. For size 1 the split is 0, and the empty first piece must leave the register
        // unchanged.
        uint32_t running = updateCrc(0xFFFFFFFFu, data.data(), split);
        running = updateCrc(running, data.data() + split, size - split);
        EXPECT_EQ(running ^ 0xFFFFFFFFu, test::referenceCrc32(data)) << size;
    }
}

}  // namespace
}  // namespace quorvex::core
