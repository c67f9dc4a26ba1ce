/*
 * Keeps one process-wide platform behind a mutex, plus a per-thread override that lookups try
 * first.
 */
#include "core/interfaces/platform_gl.h"

#include <mutex>
#include <utility>

namespace quorvex::core {

namespace {
std::mutex& registryMutex() {
    // Created on first use, so registration also works during static initialisation.
    static std::mutex mutex;
    return mutex;
}
std::shared_ptr<PlatformGL>& registered() {
    static std::shared_ptr<PlatformGL> instance;
    return instance;
}
thread_local std::shared_ptr<PlatformGL> threadPlatform;
}  // namespace

void RegisterPlatformGL(std::shared_ptr<PlatformGL> platform) {
    // Holds the old instance past the lock, so its destructor may call GetPlatformGL without
    // deadlocking.
    std::shared_ptr<PlatformGL> previous;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        previous = std::move(registered());
        registered() = std::move(platform);
    }
    // previous is released here, outside the lock.
}

std::shared_ptr<PlatformGL> GetPlatformGL() {
    if (threadPlatform) return threadPlatform;
    std::lock_guard<std::mutex> lock(registryMutex());
    return registered();
}

ThreadPlatformGLScope::ThreadPlatformGLScope(std::shared_ptr<PlatformGL> platform)
    : previous_(std::exchange(threadPlatform, std::move(platform))) {}

// Restores the outer override, so scopes nest; destroy them on the constructing thread, innermost
// first.
ThreadPlatformGLScope::~ThreadPlatformGLScope() { threadPlatform = std::move(previous_); }

}  // namespace quorvex::core
