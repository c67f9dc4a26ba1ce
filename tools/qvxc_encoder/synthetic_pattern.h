// Deterministic test pictures for synthetic clips: 10-bit Bayer planes that move from frame
// to frame, so a decoder that mixes up frames or rows shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvex::tools {

enum class SyntheticPattern { Gradient, Noise, Bars };

// "gradient", "noise", "bars"; nothing for any other text.
std::optional<SyntheticPattern> syntheticPatternFromName(const std::string& name);
const char* syntheticPatternName(SyntheticPattern pattern);

// width x height samples (0..1023), row-major.
std::vector<uint16_t> makeSyntheticPlane(SyntheticPattern pattern, uint32_t width,
                                         uint32_t height, uint32_t frameIndex);

}  // namespace quorvex::tools
