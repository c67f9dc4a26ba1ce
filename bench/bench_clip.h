// Clips the benchmarks write for themselves with our own encoder.
#pragma once

#include <cstdint>
#include <string>

#include "tools/qvxc_encoder/qvxc_clip_writer.h"
#include "tools/qvxc_encoder/qvxc_frame_encoder.h"
#include "tools/qvxc_encoder/synthetic_pattern.h"

namespace quorvex::bench {

// A clip of frameCount frames at width x height that alternates between two pictures, so one
// frame differs from the next (and lossless coding cannot reuse a tile).
inline void writeAlternatingClip(const std::string& path, uint32_t width, uint32_t height,
                                 int frameCount, tools::SyntheticPattern first,
                                 tools::SyntheticPattern second) {
    tools::QvxcFrameEncoder encoder(width, height);
    tools::QvxcClipWriter writer;
    writer.open(path, tools::makeQvxcHeader(width, height));
    const auto a = tools::makeSyntheticPlane(first, width, height, 0);
    const auto b = tools::makeSyntheticPlane(second, width, height, 1);
    const auto frameA = encoder.encode(a.data(), nullptr);
    const auto frameB = encoder.encode(b.data(), nullptr);
    for (int i = 0; i < frameCount; ++i) writer.appendBytes(i % 2 ? frameB : frameA);
    writer.close();
}

}  // namespace quorvex::bench
