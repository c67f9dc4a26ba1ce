// Framebuffers that a GL pass draws one texture into.
#pragma once

namespace quorvex::core {

// Names framebuffer, binds it to GL_FRAMEBUFFER with texture as its only colour attachment (the
// draw buffer where the driver offers glDrawBuffers) and leaves it bound. True when complete, or
// when the driver cannot tell.
bool createGLColorFramebuffer(unsigned& framebuffer, unsigned texture);

}  // namespace quorvex::core
