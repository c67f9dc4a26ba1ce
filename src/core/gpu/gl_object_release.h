// Releasing GL objects held by name: the name goes back to 0, so a second release or a later
// "made yet?" check sees nothing. The context that made the object must be current.
#pragma once

#include "core/gpu/gl_entry_points.h"

namespace quorvex::core {

inline void ReleaseGLTexture(unsigned& name) {
    if (name != 0) QV_glDeleteTextures(1, &name);
    name = 0;
}

inline void ReleaseGLFramebuffer(unsigned& name) {
    if (name != 0) QV_glDeleteFramebuffers(1, &name);
    name = 0;
}

inline void ReleaseGLBuffer(unsigned& name) {
    if (name != 0) QV_glDeleteBuffers(1, &name);
    name = 0;
}

}  // namespace quorvex::core
