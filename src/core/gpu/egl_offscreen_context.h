// OffscreenGLContext over EGL on Mesa's surfaceless platform: a desktop OpenGL 4.1 core context
// with no window system and no display server. The context renders only into framebuffer
// objects.
#pragma once

#include "core/gpu/offscreen_gl_context.h"

namespace quorvex::core {

class EglOffscreenContext final : public OffscreenGLContext {
public:
    EglOffscreenContext() = default;
    // Releases the context; the caller has released GL objects of the context before.
    ~EglOffscreenContext() override;
    EglOffscreenContext(const EglOffscreenContext&) = delete;
    EglOffscreenContext& operator=(const EglOffscreenContext&) = delete;

    [[nodiscard]] bool create() override;
    [[nodiscard]] bool makeCurrent() override;
    void doneCurrent() override;
    bool isCurrent() const override;
    std::shared_ptr<PlatformGL> platformGL() const override;
    const char* backendName() const override { return "egl"; }

    // True when this process can create a surfaceless EGL display (checked once, cached).
    static bool isAvailable();

private:
    void* display_ = nullptr;  // EGLDisplay, shared by every context of the process
    void* context_ = nullptr;  // EGLContext
    bool displayAcquired_ = false;
};

}  // namespace quorvex::core
