// Two-dimensional textures of the GL passes: clamped at the edges, one filter for both directions.
#pragma once

namespace quorvex::core {

// Names texture when it has no name yet, binds it on the active unit, sets filter (GL_NEAREST,
// GL_LINEAR) for minification and magnification and clamp-to-edge wrapping, and allocates level 0
// from data (may be null). Leaves the texture bound.
void createGLTexture2D(unsigned& texture, int filter, int internalFormat, int width, int height,
                       unsigned format, unsigned type, const void* data = nullptr);

// A single-channel integer texture (GL_RED_INTEGER data of the given type, nearest sampling, as
// integer samplers need), allocated without data. Leaves the texture bound.
void createGLIntegerTexture(unsigned& texture, int internalFormat, unsigned type, int width,
                            int height);

}  // namespace quorvex::core
