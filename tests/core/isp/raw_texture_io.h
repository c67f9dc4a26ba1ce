// Moves 16-bit RAW planes in and out of GL_R16UI textures for the RAW-pass tests.
#pragma once

#include <cstdint>
#include <vector>

#include "core/gpu/gl_entry_points.h"

namespace quorvex::test {

// Uploads tightly packed 16-bit samples as an integer texture and reads one back without filtering
// or scaling. Both functions work on width times height samples, and the caller owns the returned
// texture.
inline unsigned uploadRawTexture(const std::vector<uint16_t>& samples, int width, int height) {
    unsigned texture = 0;
    core::QV_glGenTextures(1, &texture);
    core::QV_glBindTexture(GL_TEXTURE_2D, texture);
    core::QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    core::QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The default alignment of 4 would expect padded rows: width 5 takes 10 bytes but would be
    // stepped as 12.
    core::QV_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    core::QV_glTexImage2D(GL_TEXTURE_2D, 0, GL_R16UI, width, height, 0, GL_RED_INTEGER,
                          GL_UNSIGNED_SHORT, samples.data());
    core::QV_glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

inline std::vector<uint16_t> readRawTexture(unsigned texture, int width, int height) {
    // The 0xFFFF fill makes samples that the read leaves unwritten stand out from zeros.
    std::vector<uint16_t> samples(static_cast<size_t>(width) * height, 0xFFFF);
    core::QV_glBindTexture(GL_TEXTURE_2D, texture);
    core::QV_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    core::QV_glGetTexImage(GL_TEXTURE_2D, 0, GL_RED_INTEGER, GL_UNSIGNED_SHORT, samples.data());
    core::QV_glBindTexture(GL_TEXTURE_2D, 0);
    return samples;
}

}  // namespace quorvex::test
