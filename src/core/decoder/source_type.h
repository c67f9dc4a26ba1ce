// What a path is, as far as the decoders are concerned.
#pragma once

#include <cstdint>
#include <string>

namespace quorvex::core {

// The clip library stores these as text ("unsupported", "qvxc", "dng", "dng_sequence").
// No path classifies as a DNG kind; they stay so that stored libraries naming them still load.
enum class SourceType : int32_t { Unsupported = 0, Qvxc = 1, Dng = 2, DngSequence = 3 };

// Qvxc for an existing regular file whose extension, ASCII lower-cased, is exactly ".qvxc";
// Unsupported for everything else. Never throws.
SourceType ClassifySourcePath(const std::string& path);
bool IsSupportedSourcePath(const std::string& path);
bool IsDngSource(SourceType type);

}  // namespace quorvex::core
