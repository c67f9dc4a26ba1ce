/*
 * Looks up OpenGL functions through EGL and forwards compute and image calls to them. The calls go
 * through getProcAddress() each time, so they depend on the context current on the calling thread
 * and are dropped when no address is found.
 */
#include "core/gpu/egl_platform_gl.h"

#include <EGL/egl.h>
#include <GL/glcorearb.h>

#include "core/gpu/gl_entry_points.h"

namespace quorvex::core {

namespace {

bool hasCurrentContext() { return eglGetCurrentContext() != EGL_NO_CONTEXT; }

}  // namespace

void EglPlatformGL::initializeFunctions() {
    // Without a context the lookups of this class return null, and refilling could overwrite good
    // entries with null. InitGLFunctions() takes its addresses from the registered platform, which
    // need not be this object.
    if (!hasCurrentContext()) return;
    InitGLFunctions();
}

void EglPlatformGL::bindImageTexture(unsigned unit, unsigned texture, int level,
                                     unsigned char layered, int layer, unsigned access,
                                     unsigned format) {
    auto fn = reinterpret_cast<PFNGLBINDIMAGETEXTUREPROC>(getProcAddress("glBindImageTexture"));
    if (fn != nullptr) fn(unit, texture, level, layered, layer, access, format);
}

void EglPlatformGL::dispatchCompute(unsigned x, unsigned y, unsigned z) {
    auto fn = reinterpret_cast<PFNGLDISPATCHCOMPUTEPROC>(getProcAddress("glDispatchCompute"));
    if (fn != nullptr) fn(x, y, z);
}

void EglPlatformGL::memoryBarrier(unsigned barriers) {
    auto fn = reinterpret_cast<PFNGLMEMORYBARRIERPROC>(getProcAddress("glMemoryBarrier"));
    if (fn != nullptr) fn(barriers);
}

void* EglPlatformGL::getProcAddress(const char* name) {
    if (name == nullptr || !hasCurrentContext()) return nullptr;
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

}  // namespace quorvex::core
