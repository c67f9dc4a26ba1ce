#include "tools/qvxc_encoder/synthetic_pattern.h"

namespace quorvex::tools {

std::optional<SyntheticPattern> syntheticPatternFromName(const std::string& name) {
    if (name == "gradient") return SyntheticPattern::Gradient;
    if (name == "noise") return SyntheticPattern::Noise;
    if (name == "bars") return SyntheticPattern::Bars;
    return std::nullopt;
}

const char* syntheticPatternName(SyntheticPattern pattern) {
    switch (pattern) {
        case SyntheticPattern::Gradient: return "gradient";
        case SyntheticPattern::Noise: return "noise";
        case SyntheticPattern::Bars: return "bars";
    }
    return "gradient";
}

std::vector<uint16_t> makeSyntheticPlane(SyntheticPattern pattern, uint32_t width,
                                         uint32_t height, uint32_t frameIndex) {
    std::vector<uint16_t> plane(static_cast<size_t>(width) * height);
    // xorshift64*: the same noise on every platform for a given frame.
    uint64_t state = 0x9E3779B97F4A7C15ull ^ (uint64_t{frameIndex} + 1) * 0xD1B54A32D192ED03ull;
    auto next = [&state] {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1Dull;
    };
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t value = 0;
            switch (pattern) {
                case SyntheticPattern::Gradient: {
                    const uint32_t span = width + height;
                    value = (x + y + frameIndex * 16) % span * 1023 / (span > 1 ? span - 1 : 1);
                    // Colour sites differ so the CFA phase matters.
                    value = (value + ((x & 1) + 2 * (y & 1)) * 37) % 1024;
                    break;
                }
                case SyntheticPattern::Noise:
                    value = static_cast<uint32_t>(next() >> 54);
                    break;
                case SyntheticPattern::Bars: {
                    static constexpr uint16_t kLevels[] = {64, 940, 512, 200, 1023, 0, 700, 350};
                    const uint32_t bar = (x * 8 / (width ? width : 1) + frameIndex) % 8;
                    value = kLevels[bar];
                    break;
                }
            }
            plane[static_cast<size_t>(y) * width + x] = static_cast<uint16_t>(value & 0x3FFu);
        }
    }
    return plane;
}

}  // namespace quorvex::tools
