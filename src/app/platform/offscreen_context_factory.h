// Picks the offscreen GL context for export threads and headless modes: Qt when the application
// runs on a platform that makes GL contexts (a display is there), EGL surfaceless otherwise.
#pragma once

#include <QString>

#include <memory>

#include "core/gpu/offscreen_gl_context.h"

namespace quorvex::app {

enum class OffscreenGLBackend { Qt, Egl };

// Qt with a QGuiApplication on a windowing platform; EGL without one, or on Qt's "offscreen"
// and "minimal" platforms, which make no GL contexts.
OffscreenGLBackend offscreenGLBackendFor(bool hasGuiApplication, const QString& platformName);
// The choice for this process as it runs now.
OffscreenGLBackend currentOffscreenGLBackend();
// A new, not yet created context of the current choice.
std::unique_ptr<core::OffscreenGLContext> createOffscreenGLContext();

}  // namespace quorvex::app
