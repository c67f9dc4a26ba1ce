/*
 * Allocates single-level 2D textures, reusing a name that already exists and respecifying its
 * storage.
 */
#include "core/gpu/gl_texture.h"

#include "core/gpu/gl_entry_points.h"

namespace quorvex::core {

void createGLTexture2D(unsigned& texture, int filter, int internalFormat, int width, int height,
                       unsigned format, unsigned type, const void* data) {
    if (texture == 0) QV_glGenTextures(1, &texture);
    QV_glBindTexture(GL_TEXTURE_2D, texture);
    // GL's default minification filter expects mipmaps; with only level 0 present, the texture
    // would be incomplete unless this is set.
    QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    QV_glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, type, data);
}

void createGLIntegerTexture(unsigned& texture, int internalFormat, unsigned type, int width,
                            int height) {
    // Integer textures cannot be filtered linearly; GL_LINEAR would make them incomplete.
    createGLTexture2D(texture, GL_NEAREST, internalFormat, width, height, GL_RED_INTEGER, type);
}

}  // namespace quorvex::core
