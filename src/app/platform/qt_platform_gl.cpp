/*
 * Forwards the core's GL platform calls to the Qt context current on the calling thread. No
 * context or function address is stored in the object, so one instance can serve different
 * contexts in turn. Initialization has to run with a context current, or the core's entry points
 * stay unfilled.
 */
#include "app/platform/qt_platform_gl.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

#include "core/gpu/gl_entry_points.h"

namespace quorvex::app {

namespace {

// These three are OpenGL 4.2/4.3 calls: a 4.1 context may not have them, so they are resolved
// and checked rather than called through the extra functions unconditionally.
template <typename Fn>
Fn resolve(const char* name) {
    // Looked up anew for each call, since an address obtained from one context need not be valid
    // in another.
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (context == nullptr) return nullptr;
    return reinterpret_cast<Fn>(context->getProcAddress(name));
}

}  // namespace

void QtPlatformGL::initializeFunctions() {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (context == nullptr) return;
    if (QOpenGLExtraFunctions* extra = context->extraFunctions()) extra->initializeOpenGLFunctions();
    core::InitGLFunctions();
}

void QtPlatformGL::bindImageTexture(unsigned unit, unsigned texture, int level,
                                    unsigned char layered, int layer, unsigned access,
                                    unsigned format) {
    // When the context lacks the function, the call is dropped without a message; the same holds
    // for the two below. A caller that depends on the effect has to find out beforehand, for
    // instance through getProcAddress().
    if (auto fn = resolve<PFNGLBINDIMAGETEXTUREPROC>("glBindImageTexture")) {
        fn(unit, texture, level, layered, layer, access, format);
    }
}

void QtPlatformGL::dispatchCompute(unsigned x, unsigned y, unsigned z) {
    if (auto fn = resolve<PFNGLDISPATCHCOMPUTEPROC>("glDispatchCompute")) fn(x, y, z);
}

void QtPlatformGL::memoryBarrier(unsigned barriers) {
    if (auto fn = resolve<PFNGLMEMORYBARRIERPROC>("glMemoryBarrier")) fn(barriers);
}

void* QtPlatformGL::getProcAddress(const char* name) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (context == nullptr || name == nullptr) return nullptr;
    return reinterpret_cast<void*>(context->getProcAddress(name));
}

}  // namespace quorvex::app
