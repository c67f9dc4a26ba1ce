#include "core/interfaces/platform_gl.h"

#include <mutex>

namespace quorvex::core {

namespace {
std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}
std::shared_ptr<PlatformGL>& registered() {
    static std::shared_ptr<PlatformGL> instance;
    return instance;
}
}  // namespace

void RegisterPlatformGL(std::shared_ptr<PlatformGL> platform) {
    std::shared_ptr<PlatformGL> previous;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        previous = std::move(registered());
        registered() = std::move(platform);
    }
    // previous is released here, outside the lock.
}

std::shared_ptr<PlatformGL> GetPlatformGL() {
    std::lock_guard<std::mutex> lock(registryMutex());
    return registered();
}

}  // namespace quorvex::core
