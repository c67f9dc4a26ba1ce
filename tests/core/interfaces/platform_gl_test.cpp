#include "core/interfaces/platform_gl.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quorvex::core;

namespace {
struct NullPlatformGL : PlatformGL {
    void initializeFunctions() override {}
    void bindImageTexture(unsigned, unsigned, int, unsigned char, int, unsigned, unsigned) override {}
    void dispatchCompute(unsigned, unsigned, unsigned) override {}
    void memoryBarrier(unsigned) override {}
    void* getProcAddress(const char*) override { return nullptr; }
};
}  // namespace

TEST(PlatformGLRegistry, EmptyThenReplacedAndReleased) {
    EXPECT_FALSE(GetPlatformGL());
    auto first = std::make_shared<NullPlatformGL>();
    std::weak_ptr<PlatformGL> firstWeak = first;
    RegisterPlatformGL(first);
    first.reset();
    EXPECT_EQ(GetPlatformGL().get(), firstWeak.lock().get());
    RegisterPlatformGL(std::make_shared<NullPlatformGL>());
    EXPECT_TRUE(firstWeak.expired());
    RegisterPlatformGL(nullptr);
    EXPECT_FALSE(GetPlatformGL());
}

// A thread with a GL context of its own kind names its platform for itself; the others, and the
// thread itself once the scope is gone, see the registered one.
TEST(PlatformGLRegistry, AThreadScopeOverridesTheRegisteredPlatformOnItsThreadOnly) {
    auto registered = std::make_shared<NullPlatformGL>();
    auto own = std::make_shared<NullPlatformGL>();
    RegisterPlatformGL(registered);
    {
        const ThreadPlatformGLScope scope(own);
        EXPECT_EQ(GetPlatformGL(), own);
        PlatformGL* seenElsewhere = nullptr;
        std::thread([&] { seenElsewhere = GetPlatformGL().get(); }).join();
        EXPECT_EQ(seenElsewhere, registered.get());
    }
    EXPECT_EQ(GetPlatformGL(), registered);
    RegisterPlatformGL(nullptr);
}
