// A surfaceless EGL context made current on the calling thread and registered as the process's
// PlatformGL, for GL tests and benchmarks that run without a display.
#pragma once

#include <memory>
#include <string>

#include "core/gpu/egl_offscreen_context.h"
#include "core/gpu/gl_entry_points.h"
#include "core/interfaces/platform_gl.h"

namespace quorvex::test {

class EglTestContext {
public:
    // True when the context is current and the entry points are filled; else see error().
    bool open() {
        context_ = std::make_unique<core::EglOffscreenContext>();
        if (!context_->create() || !context_->makeCurrent()) {
            error_ = context_->error();
            return false;
        }
        core::RegisterPlatformGL(context_->platformGL());
        core::InitGLFunctions();
        return true;
    }
    ~EglTestContext() {
        if (context_) context_->doneCurrent();
    }
    core::EglOffscreenContext& context() { return *context_; }
    const std::string& error() const { return error_; }

private:
    std::unique_ptr<core::EglOffscreenContext> context_;
    std::string error_;
};

}  // namespace quorvex::test
