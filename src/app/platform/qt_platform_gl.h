// PlatformGL over Qt: answers from the QOpenGLContext current on the calling thread. Every
// operation does nothing (or returns null) while no context is current.
#pragma once

#include "core/interfaces/platform_gl.h"

namespace quorvex::app {

class QtPlatformGL final : public core::PlatformGL {
public:
    ~QtPlatformGL() override = default;
    // With a current context: prepares its extra functions, then fills the core's GL entry points.
    void initializeFunctions() override;
    void bindImageTexture(unsigned unit, unsigned texture, int level, unsigned char layered,
                          int layer, unsigned access, unsigned format) override;
    void dispatchCompute(unsigned x, unsigned y, unsigned z) override;
    void memoryBarrier(unsigned barriers) override;
    void* getProcAddress(const char* name) override;
};

}  // namespace quorvex::app
