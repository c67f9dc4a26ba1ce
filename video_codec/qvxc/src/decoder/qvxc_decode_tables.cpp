/*
 * Builds both tables at compile time from the same four line segments, so the static_asserts can
 * check sample entries and no start-up code has to run. The arithmetic is all in integers: each
 * slope is a reduced fraction, and the second table uses the first one's fractions inverted.
 */
#include "video_codec/qvxc/src/decoder/qvxc_decode_tables.h"

#include <algorithm>

namespace QVX {
namespace {

// floor(num / den + 1/2): round to nearest, halves upward.
constexpr uint32_t roundedQuotient(uint32_t num, uint32_t den) { return (2 * num + den) / (2 * den); }

constexpr std::array<uint16_t, 1024> makeXLut() {
    std::array<uint16_t, 1024> t{};
    for (uint32_t i = 0; i < 1024; ++i) {
        uint32_t v;
        // The slopes are reduced knot differences, here 2148 / 128 = 537 / 32. Entry 100 is 53700
        // / 32 = 1678.125, stored as 1678.
        if (i < 128) v = roundedQuotient(i * 537, 32);
        else if (i < 256) v = 2148 + roundedQuotient((i - 128) * 39, 8);
        else if (i < 512) v = 2772 + roundedQuotient((i - 256) * 41, 16);
        else v = 3428 + roundedQuotient((i - 512) * 83, 64);
        t[i] = static_cast<uint16_t>(v);
    }
    return t;
}

constexpr std::array<uint16_t, 4096> makeYLut() {
    std::array<uint16_t, 4096> t{};
    for (uint32_t x = 0; x < 4096; ++x) {
        uint32_t v;
        if (x < 2148) v = roundedQuotient(x * 32, 537);
        else if (x < 2772) v = 128 + roundedQuotient((x - 2148) * 8, 39);
        else if (x < 3428) v = 256 + roundedQuotient((x - 2772) * 16, 41);
        else v = 512 + roundedQuotient((x - 3428) * 64, 83);
        // From 4092 on the last segment gives 1024 or more (4095 gives 1026), so the min keeps the
        // offset within 10 bits.
        t[x] = static_cast<uint16_t>(std::min<uint32_t>(v, 1023));
    }
    return t;
}

constexpr std::array<uint16_t, 1024> kXLut = makeXLut();
constexpr std::array<uint16_t, 4096> kYLut = makeYLut();

static_assert(kXLut[1] == 17 && kXLut[2] == 34 && kXLut[3] == 50 && kXLut[16] == 269);
static_assert(kXLut[127] == 2131 && kXLut[128] == 2148 && kXLut[256] == 2772);
// The largest step position is 4091, so it stays a valid index into the 4096 entries of the second
// table.
static_assert(kXLut[511] == 3425 && kXLut[512] == 3428 && kXLut[1023] == 4091);
static_assert(kYLut[8] == 0 && kYLut[9] == 1 && kYLut[25] == 1 && kYLut[26] == 2);
static_assert(kYLut[2147] == 128 && kYLut[2772] == 256 && kYLut[3428] == 512);
static_assert(kYLut[4091] == 1023 && kYLut[4095] == 1023);

}  // namespace

const std::array<uint16_t, 1024>& xLut() { return kXLut; }
const std::array<uint16_t, 4096>& yLut() { return kYLut; }

}  // namespace QVX
