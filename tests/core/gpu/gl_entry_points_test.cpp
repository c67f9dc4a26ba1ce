/*
 * Tests how the table of GL entry points is filled, without needing a GL context. A fake platform
 * answers each lookup with a made-up address that is compared but not called. The tests that
 * overwrite the table hold a guard that puts the old addresses back, because other tests use the
 * same table.
 */
#include "core/gpu/gl_entry_points.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/interfaces/platform_gl.h"

namespace quorvex::core {
namespace {

// Answers every name with a distinct fake address and records the order of the questions.
class RecordingPlatformGL final : public PlatformGL {
public:
    void initializeFunctions() override { InitGLFunctions(); }
    void bindImageTexture(unsigned, unsigned, int, unsigned char, int, unsigned, unsigned) override {}
    void dispatchCompute(unsigned, unsigned, unsigned) override {}
    void memoryBarrier(unsigned) override {}
    void* getProcAddress(const char* name) override {
        // Recorded before the null check, so an unresolved name still takes a number: the first
        // question gets 0x1001, the second 0x1002, whatever was refused between.
        names.emplace_back(name);
        if (unresolved == name) return nullptr;
        return reinterpret_cast<void*>(0x1000 + names.size());
    }
    std::vector<std::string> names;
    std::string unresolved;
};

// Saves the whole table and restores it, so tests do not depend on each other's fills.
class TableGuard {
public:
    TableGuard() {
        for (GLEntryPointSlot* slot : glEntryPointTable()) saved_.push_back(slot->address());
    }
    ~TableGuard() {
        size_t i = 0;
        // Walks the table in the same order as the constructor, so each slot gets its own address
        // back.
        for (GLEntryPointSlot* slot : glEntryPointTable()) slot->store(saved_[i++]);
        RegisterPlatformGL(nullptr);
    }

private:
    std::vector<void*> saved_;
};

TEST(GLEntryPoints, TableHoldsSixtyNineDistinctGLNamesInFillOrder) {
    const auto table = glEntryPointTable();
    ASSERT_EQ(table.size(), kGLEntryPointCount);
    std::set<std::string> names;
    for (const GLEntryPointSlot* slot : table) {
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(std::string(slot->name()).rfind("gl", 0), 0u) << slot->name();
        names.insert(slot->name());
    }
    // A name listed twice would leave the set smaller than the table.
    EXPECT_EQ(names.size(), kGLEntryPointCount);
    EXPECT_STREQ(table.front()->name(), "glGenBuffers");
    EXPECT_STREQ(table[kGLEntryPointCount - 1]->name(), "glColorMask");
    EXPECT_EQ(static_cast<const GLEntryPointSlot*>(&QV_glGetQueryObjectui64v), table[44]);
}

TEST(GLEntryPoints, InitWithoutRegisteredPlatformLeavesTableUntouched) {
    TableGuard guard;
    RegisterPlatformGL(nullptr);
    // A marker in each slot reveals any write, including a write of null.
    for (GLEntryPointSlot* slot : glEntryPointTable()) slot->store(reinterpret_cast<void*>(0x42));
    InitGLFunctions();
    for (const GLEntryPointSlot* slot : glEntryPointTable()) {
        EXPECT_EQ(slot->address(), reinterpret_cast<void*>(0x42)) << slot->name();
    }
}

TEST(GLEntryPoints, InitStoresEveryAnswerInTableOrderNullsIncluded) {
    TableGuard guard;
    auto platform = std::make_shared<RecordingPlatformGL>();
    platform->unresolved = "glReadBuffer";
    RegisterPlatformGL(platform);
    InitGLFunctions();

    const auto table = glEntryPointTable();
    // The fill also asks for the state calls, so there may be more questions than table slots; the
    // table's names must come first.
    ASSERT_GE(platform->names.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(platform->names[i], table[i]->name());
        if (platform->names[i] == "glReadBuffer") {
            EXPECT_FALSE(*table[i]);
        } else {
            // Slot i is question i + 1, so slot 0 expects 0x1001.
            EXPECT_EQ(table[i]->address(), reinterpret_cast<void*>(0x1000 + i + 1));
        }
    }
    EXPECT_FALSE(QV_glReadBuffer);
    EXPECT_TRUE(QV_glGenBuffers);
    EXPECT_TRUE(QV_glFinish);  // the GL 1.0 state calls are filled beside the table
}

}  // namespace
}  // namespace quorvex::core
