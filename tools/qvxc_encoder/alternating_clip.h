// A long clip that costs the encoding of two frames: benchmarks and tests that need many frames of
// a large size without the time (and memory) of synthesising each one.
#pragma once

#include <cstdint>
#include <string>

#include "tools/qvxc_encoder/qvxc_clip_writer.h"
#include "tools/qvxc_encoder/qvxc_frame_encoder.h"
#include "tools/qvxc_encoder/synthetic_pattern.h"

namespace quorvex::tools {

// A clip of frameCount frames at width x height that alternates between two pictures every
// framesPerPicture frames (by default every frame, so one frame differs from the next and lossless
// coding cannot reuse a tile). False when it could not be written.
inline bool writeAlternatingClip(const std::string& path, uint32_t width, uint32_t height,
                                 int frameCount, SyntheticPattern first,
                                 SyntheticPattern second, int framesPerPicture = 1) {
    QvxcFrameEncoder encoder(width, height);
    QvxcClipWriter writer;
    if (!writer.open(path, makeQvxcHeader(width, height))) return false;
    const auto a = makeSyntheticPlane(first, width, height, 0);
    const auto b = makeSyntheticPlane(second, width, height, 1);
    const auto frameA = encoder.encode(a.data(), nullptr);
    const auto frameB = encoder.encode(b.data(), nullptr);
    bool ok = true;
    const int block = framesPerPicture > 0 ? framesPerPicture : 1;
    for (int i = 0; ok && i < frameCount; ++i) ok = writer.appendBytes((i / block) % 2 ? frameB : frameA);
    return writer.close() && ok;
}

}  // namespace quorvex::tools
