// An OpenGL 4.1 core context with no window, for export threads, headless runs and tests.
// Each implementation also provides the PlatformGL bridge that answers from it.
#pragma once

#include <memory>
#include <string>

#include "core/interfaces/platform_gl.h"

namespace quorvex::core {

class OffscreenGLContext {
public:
    virtual ~OffscreenGLContext() = default;

    // Creates the context (not yet current). False with a reason in error().
    [[nodiscard]] virtual bool create() = 0;
    // Makes the context current on the calling thread. False with a reason in error().
    [[nodiscard]] virtual bool makeCurrent() = 0;
    // Releases the context from the calling thread.
    virtual void doneCurrent() = 0;
    virtual bool isCurrent() const = 0;
    // The bridge that resolves GL entry points from this kind of context; callers register it.
    virtual std::shared_ptr<PlatformGL> platformGL() const = 0;
    // Which implementation this is: "egl" or "qt".
    virtual const char* backendName() const = 0;

    const std::string& error() const { return error_; }

protected:
    void setError(std::string text) { error_ = std::move(text); }

private:
    std::string error_;
};

// Versions asked of every implementation: the driver may give a higher core version, never a
// compatibility profile.
inline constexpr int kOffscreenGLMajorVersion = 4;
inline constexpr int kOffscreenGLMinorVersion = 1;

}  // namespace quorvex::core
