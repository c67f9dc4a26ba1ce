// Deterministic test pictures for synthetic clips: 10-bit Bayer planes that move from frame
// to frame, so a decoder that mixes up frames or rows shows it. The bars are colour-true: eight
// colour bars (white, yellow, cyan, green, magenta, red, blue, black; white at full level, the
// colours at 75 %) over a grey ramp from black to white, recorded as the clip's camera would
// (its as-shot neutral and colour matrix), so they develop as such in any raw developer. The zone
// plate is a neutral pattern of rings whose fineness grows from the centre to a quarter cycle per
// pixel at the corners (the finest a Bayer colour plane holds), recorded the same way: a picture
// made to alias wherever it is scaled down by sampling instead of averaging.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/interfaces/cinemadng_header.h"

namespace quorvex::tools {

enum class SyntheticPattern { Gradient, Noise, Bars, ZonePlate };

// "gradient", "noise", "bars", "zoneplate"; nothing for any other text.
std::optional<SyntheticPattern> syntheticPatternFromName(const std::string& name);
const char* syntheticPatternName(SyntheticPattern pattern);

// width x height samples (0..1023), row-major, for the synthesiser's own clip header.
std::vector<uint16_t> makeSyntheticPlane(SyntheticPattern pattern, uint32_t width,
                                         uint32_t height, uint32_t frameIndex);
// The same for a clip with this header (its geometry; for the bars also its Bayer layout,
// levels, as-shot neutral and colour matrix).
std::vector<uint16_t> makeSyntheticPlane(SyntheticPattern pattern, const CINEMADNG_HEADER& header,
                                         uint32_t frameIndex);

}  // namespace quorvex::tools
