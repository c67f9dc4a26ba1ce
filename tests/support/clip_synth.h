// Synthetic ".qvxc" clips for tests: write a clip from 16-bit planes with our own encoder and get
// back the planes a correct decoder must produce (the code is lossy, so these are the encoder's
// reconstruction, not the input).
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/interfaces/cinemadng_header.h"
#include "core/interfaces/raw_frame.h"
#include "tools/qvxc_encoder/synthetic_pattern.h"

namespace quorvex::test {

using SyntheticPattern = quorvex::tools::SyntheticPattern;

// A clip of frames x (width x height) with a moving test picture. width and height must be
// non-zero multiples of 8. Returns the expected decoded planes; empty (and a test failure
// recorded) when the clip could not be written.
std::vector<core::SampleBuffer> writeSyntheticClip(const std::filesystem::path& path,
                                                   uint32_t width, uint32_t height,
                                                   uint32_t frames,
                                                   SyntheticPattern pattern = SyntheticPattern::Gradient);

// The same with a header of the caller's (its width and height give the geometry).
std::vector<core::SampleBuffer> writeSyntheticClip(const std::filesystem::path& path,
                                                   const CINEMADNG_HEADER& header, uint32_t frames,
                                                   SyntheticPattern pattern = SyntheticPattern::Gradient);

// A clip from the given planes (header.width x header.height samples each, values above 1023
// clamped). Returns the expected decoded planes.
std::vector<core::SampleBuffer> writeClipFromPlanes(const std::filesystem::path& path,
                                                    const CINEMADNG_HEADER& header,
                                                    const std::vector<core::SampleBuffer>& planes);

// The header the synthesiser uses: the record's defaults with this geometry and the camera's
// colour matrices.
CINEMADNG_HEADER syntheticClipHeader(uint32_t width, uint32_t height);

// Bytes of one encoded frame of that geometry.
uint64_t syntheticFrameSizeBytes(uint32_t width, uint32_t height);

}  // namespace quorvex::test
