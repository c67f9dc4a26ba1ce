/*
 * Builds a framebuffer around level 0 of an existing 2D texture, using the shared entry points,
 * which must be filled first.
 */
#include "core/gpu/gl_framebuffer.h"

#include "core/gpu/gl_entry_points.h"

namespace quorvex::core {

bool createGLColorFramebuffer(unsigned& framebuffer, unsigned texture) {
    QV_glGenFramebuffers(1, &framebuffer);
    QV_glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    QV_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
    if (QV_glDrawBuffers) QV_glDrawBuffers(1, &drawBuffer);
    // On false the framebuffer still exists and stays bound, so the caller has to delete it.
    return !QV_glCheckFramebufferStatus ||
           QV_glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

}  // namespace quorvex::core
