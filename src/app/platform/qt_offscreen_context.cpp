/*
 * Wraps a QOpenGLContext and the QOffscreenSurface it is made current on. create() first gets the
 * surface through the application's thread, then makes the context on the calling thread and keeps
 * it only if it is a recent enough desktop core profile. makeCurrent() needs a successful create()
 * before it. Failures are reported by a false return with a message left through setError().
 */
#include "app/platform/qt_offscreen_context.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QThread>

#include <utility>

#include "app/platform/qt_platform_gl.h"

namespace quorvex::app {

namespace {

// Runs fn on the application's thread and waits for it.
template <typename Fn>
void runOnApplicationThread(Fn&& fn) {
    QCoreApplication* app = QCoreApplication::instance();
    // Already on the application's thread, fn must run directly: a blocking queued call to one's
    // own thread would deadlock. Without an application there is no thread to hand it to, so it
    // runs here as well.
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        fn();
    } else {
        // The caller sleeps until fn has returned, which is why create() can pass a lambda that
        // writes to one of its locals by reference.
        QMetaObject::invokeMethod(app, std::forward<Fn>(fn), Qt::BlockingQueuedConnection);
    }
}

}  // namespace

QSurfaceFormat QtOffscreenContext::defaultFormat() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(core::kOffscreenGLMajorVersion, core::kOffscreenGLMinorVersion);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setSwapInterval(0);
    return format;
}

QtOffscreenContext::QtOffscreenContext(const QSurfaceFormat& format, QOpenGLContext* shareContext)
    : format_(format), shareContext_(shareContext) {
    // Never a compatibility profile, whatever the caller's format says.
    format_.setRenderableType(QSurfaceFormat::OpenGL);
    format_.setProfile(QSurfaceFormat::CoreProfile);
    // Pairs compare the major version first, then the minor. With a minimum of 4.1, a request for
    // 3.3 is raised to 4.1, while 4.6 is left as it is.
    if (std::make_pair(format_.majorVersion(), format_.minorVersion()) <
        std::make_pair(core::kOffscreenGLMajorVersion, core::kOffscreenGLMinorVersion)) {
        format_.setVersion(core::kOffscreenGLMajorVersion, core::kOffscreenGLMinorVersion);
    }
}

QtOffscreenContext::~QtOffscreenContext() {
    if (context_) {
        // The context goes before the surface, because it may still be current on it.
        if (isCurrent()) context_->doneCurrent();
        context_.reset();
    }
    if (surface_ != nullptr) {
        QOffscreenSurface* surface = std::exchange(surface_, nullptr);
        // The pointer is captured by value, so the lambda does not touch this object.
        runOnApplicationThread([surface] { delete surface; });
    }
}

bool QtOffscreenContext::create() {
    // A repeated call succeeds without making anything new.
    if (context_) return true;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        setError("Qt: no QGuiApplication to create an offscreen surface");
        return false;
    }
    // A surface left from an earlier call whose context failed is used again.
    if (surface_ == nullptr) {
        QOffscreenSurface* surface = nullptr;
        const QSurfaceFormat format = format_;
        runOnApplicationThread([&surface, format] {
            surface = new QOffscreenSurface();
            surface->setFormat(format);
            surface->create();
            // An invalid surface is deleted here, on the thread that created it; the null pointer
            // then tells the waiting caller of the failure.
            if (!surface->isValid()) {
                delete surface;
                surface = nullptr;
            }
        });
        if (surface == nullptr) {
            setError("Qt: failed to create offscreen surface");
            return false;
        }
        surface_ = surface;
    }
    // Held in a local until all checks pass, so context_ is either null or a context that met
    // them; each early return below destroys the rejected one.
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(format_);
    if (shareContext_ != nullptr) context->setShareContext(shareContext_);
    if (!context->create()) {
        setError("Qt: failed to create OpenGL context");
        return false;
    }
    // Qt may create a context that differs from the requested format, so the format actually
    // obtained is checked. For example, 3.3 core is refused as too old, 4.6 core passes, and an
    // OpenGL ES context is refused whatever its version.
    const QSurfaceFormat got = context->format();
    const bool core = got.profile() == QSurfaceFormat::CoreProfile;
    const bool recent = std::make_pair(got.majorVersion(), got.minorVersion()) >=
                        std::make_pair(core::kOffscreenGLMajorVersion, core::kOffscreenGLMinorVersion);
    if (!core || !recent || context->isOpenGLES()) {
        setError("Qt: no OpenGL 4.1 core profile context (got " +
                 std::to_string(got.majorVersion()) + "." + std::to_string(got.minorVersion()) +
                 (core ? " core)" : " non-core)"));
        return false;
    }
    context_ = std::move(context);
    return true;
}

bool QtOffscreenContext::makeCurrent() {
    if (!context_ || surface_ == nullptr) {
        setError("Qt: the context was not created");
        return false;
    }
    if (!context_->makeCurrent(surface_)) {
        setError("Qt: makeCurrent failed");
        return false;
    }
    return true;
}

void QtOffscreenContext::doneCurrent() {
    // Another context that is current on this thread is left alone.
    if (isCurrent()) context_->doneCurrent();
}

bool QtOffscreenContext::isCurrent() const {
    return context_ && QOpenGLContext::currentContext() == context_.get();
}

std::shared_ptr<core::PlatformGL> QtOffscreenContext::platformGL() const {
    // The returned object holds no reference to this context: it works with whichever one is
    // current when it is called.
    return std::make_shared<QtPlatformGL>();
}

}  // namespace quorvex::app
