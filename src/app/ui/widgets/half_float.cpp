/*
 * Turns 16-bit half floats into 32-bit floats by looking them up in a table of all 65536 results,
 * which the first call of either public function builds and later calls only read.
 */
#include "app/ui/widgets/half_float.h"

#include <array>
#include <bit>

namespace quorvex::app::ui {
namespace {

float convert(uint16_t half) {
    const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
    uint32_t exponent = (half >> 10) & 0x1fu;
    uint32_t mantissa = half & 0x3ffu;
    uint32_t bits = sign;
    if (exponent == 0x1fu) {
        bits |= 0x7f800000u | (mantissa << 13);  // infinity, NaN
    } else if (exponent != 0) {
        // The exponent bias goes from 15 to 127, hence 112: half 0x3c00 has exponent 15, which
        // becomes 127 and gives 1.0.
        bits |= ((exponent + 112u) << 23) | (mantissa << 13);
    } else if (mantissa != 0) {
        // Subnormal: normalise the mantissa.
        exponent = 113u;
        // Each shift lowers the exponent until the leading bit reaches 0x400. Half 0x0001 takes
        // ten shifts, so the exponent ends at 103 and the value is 2^-24.
        while ((mantissa & 0x400u) == 0) {
            mantissa <<= 1;
            --exponent;
        }
        bits |= (exponent << 23) | ((mantissa & 0x3ffu) << 13);
    }
    return std::bit_cast<float>(bits);
}

// Every half's float, made once: a look-up is cheaper than the bit work per value.
const std::array<float, 65536>& table() {
    static const std::array<float, 65536> values = [] {
        std::array<float, 65536> made{};
        for (uint32_t h = 0; h < made.size(); ++h) made[h] = convert(static_cast<uint16_t>(h));
        return made;
    }();
    return values;
}

}  // namespace

float halfToFloat(uint16_t half) { return table()[half]; }

void halfsToFloats(const uint16_t* halves, float* floats, size_t count) {
    // Fetched once, so the loop does not repeat the static's initialisation check for each value.
    const std::array<float, 65536>& values = table();
    for (size_t i = 0; i < count; ++i) floats[i] = values[halves[i]];
}

}  // namespace quorvex::app::ui
