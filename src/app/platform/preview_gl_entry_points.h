// Fills the core's timer-query and framebuffer entry points from the preview window's context.
#pragma once

namespace quorvex::app::ui {

// With a current QOpenGLContext: stores its addresses for the six timer-query functions and
// glGenFramebuffers, glDeleteFramebuffers, glBindFramebuffer, glFramebufferTexture2D, warning
// when some are missing. Without one: warns and changes nothing.
void InitializeCoreGLEntrypointsForCurrentContext();

}  // namespace quorvex::app::ui
