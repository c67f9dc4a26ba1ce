/*
 * Decides which kind of offscreen GL context to make from two facts: whether a GUI application
 * exists and what its platform is called. The rule itself reads no global state; the process-wide
 * query gathers the facts and the factory acts on the answer. Nothing is cached, so each call
 * looks at the application anew.
 */
#include "app/platform/offscreen_context_factory.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include "app/platform/qt_offscreen_context.h"
#include "core/gpu/egl_offscreen_context.h"

namespace quorvex::app {

OffscreenGLBackend offscreenGLBackendFor(bool hasGuiApplication, const QString& platformName) {
    if (!hasGuiApplication) return OffscreenGLBackend::Egl;
    if (platformName == QLatin1String("offscreen") || platformName == QLatin1String("minimal")) {
        return OffscreenGLBackend::Egl;
    }
    return OffscreenGLBackend::Qt;
}

OffscreenGLBackend currentOffscreenGLBackend() {
    // The cast is null without an application object and also for a plain QCoreApplication, so
    // both end up with EGL.
    const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    return offscreenGLBackendFor(gui, gui ? QGuiApplication::platformName() : QString());
}

std::unique_ptr<core::OffscreenGLContext> createOffscreenGLContext() {
    if (currentOffscreenGLBackend() == OffscreenGLBackend::Qt) {
        return std::make_unique<QtOffscreenContext>();
    }
    return std::make_unique<core::EglOffscreenContext>();
}

}  // namespace quorvex::app
