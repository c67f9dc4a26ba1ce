// PlatformGL over EGL: resolves GL entry points with eglGetProcAddress while an EGL context is
// current on the calling thread; every operation does nothing (or returns null) otherwise.
#pragma once

#include "core/interfaces/platform_gl.h"

namespace quorvex::core {

class EglPlatformGL final : public PlatformGL {
public:
    // With a current EGL context: fills the core's GL entry points (InitGLFunctions).
    void initializeFunctions() override;
    void bindImageTexture(unsigned unit, unsigned texture, int level, unsigned char layered,
                          int layer, unsigned access, unsigned format) override;
    void dispatchCompute(unsigned x, unsigned y, unsigned z) override;
    void memoryBarrier(unsigned barriers) override;
    void* getProcAddress(const char* name) override;
};

}  // namespace quorvex::core
