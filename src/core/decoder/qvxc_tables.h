// The two decode tables of the clip format, from one increasing piecewise-linear curve f of the
// 10-bit difference domain [0, 1024] onto [0, 4092] with knots (0,0) (128,2148) (256,2772)
// (512,3428) (1024,4092). Primary[i] = f(i) rounded half up; Delta[x] = f^-1(x) rounded to
// nearest (no exact halves) and capped at 1023. Built at compile time.
#pragma once

#include <array>
#include <cstdint>

namespace quorvex::core::qvxc {

inline constexpr std::size_t kPrimarySize = 1024;
inline constexpr std::size_t kDeltaSize = 4096;

namespace detail {

constexpr std::array<uint16_t, kPrimarySize> buildPrimary() {
    std::array<uint16_t, kPrimarySize> table{};
    for (uint32_t i = 0; i < kPrimarySize; ++i) {
        uint32_t v = 0;
        if (i < 128) v = (i * 537 + 16) / 32;
        else if (i < 256) v = 2148 + ((i - 128) * 39 + 4) / 8;
        else if (i < 512) v = 2772 + ((i - 256) * 41 + 8) / 16;
        else v = 3428 + ((i - 512) * 83 + 32) / 64;
        table[i] = static_cast<uint16_t>(v);
    }
    return table;
}

// round(n / d) for positive n, d where n / d is never an exact half.
constexpr uint32_t roundedRatio(uint32_t n, uint32_t d) { return (2 * n + d) / (2 * d); }

constexpr std::array<uint16_t, kDeltaSize> buildDelta() {
    std::array<uint16_t, kDeltaSize> table{};
    for (uint32_t x = 0; x < kDeltaSize; ++x) {
        uint32_t v = 0;
        if (x < 2148) v = roundedRatio(x * 32, 537);
        else if (x < 2772) v = 128 + roundedRatio((x - 2148) * 8, 39);
        else if (x < 3428) v = 256 + roundedRatio((x - 2772) * 16, 41);
        else v = 512 + roundedRatio((x - 3428) * 64, 83);
        table[x] = static_cast<uint16_t>(v > 1023 ? 1023 : v);
    }
    return table;
}

}  // namespace detail

inline constexpr std::array<uint16_t, kPrimarySize> Primary = detail::buildPrimary();
inline constexpr std::array<uint16_t, kDeltaSize> Delta = detail::buildDelta();

static_assert(Primary[1] == 17 && Primary[2] == 34 && Primary[3] == 50 && Primary[16] == 269);
static_assert(Primary[127] == 2131 && Primary[128] == 2148 && Primary[256] == 2772);
static_assert(Primary[511] == 3425 && Primary[512] == 3428 && Primary[1023] == 4091);
static_assert(Delta[8] == 0 && Delta[9] == 1 && Delta[25] == 1 && Delta[26] == 2);
static_assert(Delta[2147] == 128 && Delta[2772] == 256 && Delta[3428] == 512);
static_assert(Delta[4091] == 1023 && Delta[4095] == 1023);

}  // namespace quorvex::core::qvxc
