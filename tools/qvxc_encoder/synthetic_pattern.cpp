/*
 * Computes one Bayer plane of a synthetic clip from a pattern, a frame geometry and a frame index.
 * Bars and zone plate first work out a linear colour for the pixel and pass it through the camera
 * model, while gradient and noise produce raw values directly. No state survives between calls, so
 * the same arguments give the same plane and frames can be made in any order. The name functions
 * map between the enum and its text form.
 */
#include "tools/qvxc_encoder/synthetic_pattern.h"

#include <algorithm>
#include <cmath>

#include "tools/qvxc_encoder/qvxc_clip_writer.h"
#include "tools/qvxc_encoder/synthetic_camera_colour.h"

namespace quorvex::tools {

namespace {

// The sRGB decoding curve, from a display value in 0..1 to linear light, with its straight segment
// near black. An input of 0.75 gives about 0.52.
double linearFromDisplay(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// Bar x of eight (moved by the frame index), over the ramp in the bottom third.
LinearRgb barsColour(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t frameIndex) {
    // Clearing the low bit starts the ramp on an even row, so no 2x2 CFA cell is split: a height
    // of 8 gives 5, then 4.
    const uint32_t rampTop = (height * 2 / 3) & ~1u;
    if (y >= rampTop) {
        const double level = linearFromDisplay(width > 1 ? double(x) / (width - 1) : 1.0);
        return {level, level, level};
    }
    static const double kColour = linearFromDisplay(0.75);
    static const LinearRgb kBars[] = {
        {1.0, 1.0, 1.0},     {kColour, kColour, 0.0}, {0.0, kColour, kColour},
        {0.0, kColour, 0.0}, {kColour, 0.0, kColour}, {kColour, 0.0, 0.0},
        {0.0, 0.0, kColour}, {0.0, 0.0, 0.0},
    };
    // At width 1920, x = 240 is bar 1 in frame 0 and bar 2 in frame 1, so the bars step left by
    // one each frame and repeat after eight.
    return kBars[(x * 8 / (width ? width : 1) + frameIndex) % 8];
}

// Linear grey of the zone plate at (x, y): 18 % with a modulation of a half, its rings moving
// outwards a little with the frame index.
LinearRgb zonePlateColour(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t frameIndex) {
    const double cx = width / 2.0;
    const double cy = height / 2.0;
    const double dx = x + 0.5 - cx;
    const double dy = y + 0.5 - cy;
    // Phase k r^2 has the local frequency k r / pi cycles per pixel: a quarter at the corners.
    const double k = 0.25 * M_PI / std::max(std::hypot(cx, cy), 1.0);
    // The level stays between 0.09 and 0.27. Half a radian per frame brings the rings back to the
    // same phase after about 12.6 frames.
    const double level = 0.18 * (1.0 + 0.5 * std::cos(k * (dx * dx + dy * dy) - 0.5 * frameIndex));
    return {level, level, level};
}

}  // namespace

std::optional<SyntheticPattern> syntheticPatternFromName(const std::string& name) {
    if (name == "gradient") return SyntheticPattern::Gradient;
    if (name == "noise") return SyntheticPattern::Noise;
    if (name == "bars") return SyntheticPattern::Bars;
    if (name == "zoneplate") return SyntheticPattern::ZonePlate;
    return std::nullopt;
}

const char* syntheticPatternName(SyntheticPattern pattern) {
    switch (pattern) {
        case SyntheticPattern::Gradient: return "gradient";
        case SyntheticPattern::Noise: return "noise";
        case SyntheticPattern::Bars: return "bars";
        case SyntheticPattern::ZonePlate: return "zoneplate";
    }
    // Reached only by a value outside the enum. A new pattern needs an entry in both name
    // functions and in the switch of makeSyntheticPlane().
    return "gradient";
}

std::vector<uint16_t> makeSyntheticPlane(SyntheticPattern pattern, uint32_t width,
                                         uint32_t height, uint32_t frameIndex) {
    return makeSyntheticPlane(pattern, makeQvxcHeader(width, height), frameIndex);
}

std::vector<uint16_t> makeSyntheticPlane(SyntheticPattern pattern, const CINEMADNG_HEADER& header,
                                         uint32_t frameIndex) {
    const uint32_t width = header.width;
    const uint32_t height = header.height;
    const SyntheticCameraColour camera(header);
    std::vector<uint16_t> plane(static_cast<size_t>(width) * height);
    // xorshift64*: the same noise on every platform for a given frame.
    uint64_t state = 0x9E3779B97F4A7C15ull ^ (uint64_t{frameIndex} + 1) * 0xD1B54A32D192ED03ull;
    // Each call advances the state, so a noise sample depends on how many were drawn before it;
    // changing the loop order changes the picture.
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
                    // For 16x8 the span is 24: pixel (1, 1) of frame 0 gives 2 * 1023 / 23 = 88,
                    // and its site offset of 3 * 37 makes it 199.
                    value = (x + y + frameIndex * 16) % span * 1023 / (span > 1 ? span - 1 : 1);
                    // Colour sites differ so the CFA phase matters.
                    value = (value + ((x & 1) + 2 * (y & 1)) * 37) % 1024;
                    break;
                }
                case SyntheticPattern::Noise:
                    // Keeps the top 10 of 64 bits, hence 0..1023.
                    value = static_cast<uint32_t>(next() >> 54);
                    break;
                case SyntheticPattern::Bars:
                    value = camera.sample(barsColour(x, y, width, height, frameIndex), x, y);
                    break;
                case SyntheticPattern::ZonePlate:
                    value = camera.sample(zonePlateColour(x, y, width, height, frameIndex), x, y);
                    break;
            }
            // The mask wraps and does not clamp: 1024 would become 0, so the header's white level
            // has to fit in 10 bits.
            plane[static_cast<size_t>(y) * width + x] = static_cast<uint16_t>(value & 0x3FFu);
        }
    }
    return plane;
}

}  // namespace quorvex::tools
