// The seam between the GPU pipeline and whatever provides the current OpenGL context.
// The application registers one implementation per process; the GL loader fetches it.
#pragma once

#include <memory>

namespace quorvex::core {

class PlatformGL {
public:
    virtual ~PlatformGL() = default;
    // Prepares the platform's function table for the current context, then fills the GL loader.
    virtual void initializeFunctions() = 0;
    virtual void bindImageTexture(unsigned unit, unsigned texture, int level, unsigned char layered,
                                  int layer, unsigned access, unsigned format) = 0;
    virtual void dispatchCompute(unsigned x, unsigned y, unsigned z) = 0;
    virtual void memoryBarrier(unsigned barriers) = 0;
    // Address of the named GL function in the current context; null when there is none.
    virtual void* getProcAddress(const char* name) = 0;
};

// Replaces the registered instance (which may be empty); thread-safe.
void RegisterPlatformGL(std::shared_ptr<PlatformGL> platform);
// The registered instance; empty when none was registered. Thread-safe.
std::shared_ptr<PlatformGL> GetPlatformGL();

// While it lives, GetPlatformGL on the constructing thread returns the given platform instead of
// the registered one. For a thread with a GL context of another kind than the application's (a
// surfaceless EGL context beside the window's), whose GL must not go through the window's platform.
class ThreadPlatformGLScope {
public:
    explicit ThreadPlatformGLScope(std::shared_ptr<PlatformGL> platform);
    ~ThreadPlatformGLScope();
    ThreadPlatformGLScope(const ThreadPlatformGLScope&) = delete;
    ThreadPlatformGLScope& operator=(const ThreadPlatformGLScope&) = delete;

private:
    std::shared_ptr<PlatformGL> previous_;
};

}  // namespace quorvex::core
