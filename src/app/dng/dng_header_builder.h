// The clip header each exported frame is written with: the clip's own header (or defaults from
// the frame when the source has none) with the program's fixed colour matrices and the frame's
// full size as the crop. A clip header's bit depth and levels are taken as its decoder reads them
// (CINEMADNG_HEADER::effectiveBitDepth and the level rules beside it).
#pragma once

#include "core/interfaces/cinemadng_header.h"
#include "core/interfaces/raw_frame.h"

namespace quorvex::app {

// Row-major 3x3, XYZ to camera; also the writer's fallback profile.
inline constexpr const float (&kColorMatrix1)[9] = kCameraColorMatrixA;
inline constexpr const float (&kColorMatrix2)[9] = kCameraColorMatrixD65;

CINEMADNG_HEADER BuildDngHeader(const quorvex::core::RawFrame& frame, const CINEMADNG_HEADER* source);

}  // namespace quorvex::app
