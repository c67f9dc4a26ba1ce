// OffscreenGLContext over Qt: a QOpenGLContext current on a QOffscreenSurface. Needs a
// QGuiApplication whose platform makes GL contexts (xcb under a display). The surface is created
// and destroyed on the application's thread (blocking queued calls when used from another
// thread, so that thread's event loop must run); the context belongs to the thread that creates
// it.
#pragma once

#include <QSurfaceFormat>

#include <memory>

#include "core/gpu/offscreen_gl_context.h"

class QOffscreenSurface;
class QOpenGLContext;

namespace quorvex::app {

class QtOffscreenContext final : public core::OffscreenGLContext {
public:
    // OpenGL 4.1 core profile, swap interval 0.
    static QSurfaceFormat defaultFormat();

    explicit QtOffscreenContext(const QSurfaceFormat& format = defaultFormat(),
                                QOpenGLContext* shareContext = nullptr);
    // Releases the context on this thread and the surface on the application's thread.
    ~QtOffscreenContext() override;
    QtOffscreenContext(const QtOffscreenContext&) = delete;
    QtOffscreenContext& operator=(const QtOffscreenContext&) = delete;

    [[nodiscard]] bool create() override;
    [[nodiscard]] bool makeCurrent() override;
    void doneCurrent() override;
    bool isCurrent() const override;
    std::shared_ptr<core::PlatformGL> platformGL() const override;
    const char* backendName() const override { return "qt"; }

    QOpenGLContext* context() const { return context_.get(); }

private:
    QSurfaceFormat format_;
    QOpenGLContext* shareContext_ = nullptr;
    QOffscreenSurface* surface_ = nullptr;  // lives on the application's thread
    std::unique_ptr<QOpenGLContext> context_;
};

}  // namespace quorvex::app
