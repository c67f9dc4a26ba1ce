/*
 * Exercises an offscreen EGL context from creation to rendering. Before each fixture test a
 * context is created, made current, registered as the platform and used to fill the GL entry
 * points, in that order. The tests then look at the GL version, the filled tables, the behaviour
 * with no current context, drawing on a second thread and shader compilation. The last test stands
 * outside the fixture because it needs a context that was not created.
 */
#include "core/gpu/egl_offscreen_context.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/gpu/egl_platform_gl.h"
#include "core/gpu/gl_entry_points.h"
#include "core/gpu/gl_shader.h"
#include "core/interfaces/platform_gl.h"

namespace quorvex::core {
namespace {

class EglOffscreenContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT returns from SetUp, so the later steps run only with a current context;
        // gtest then skips the test body but still calls TearDown.
        ASSERT_TRUE(context_.create()) << context_.error();
        ASSERT_TRUE(context_.makeCurrent()) << context_.error();
        // Must come before InitGLFunctions, which asks the registered platform for the addresses.
        RegisterPlatformGL(context_.platformGL());
        InitGLFunctions();
    }
    void TearDown() override {
        context_.doneCurrent();
        RegisterPlatformGL(nullptr);
    }
    EglOffscreenContext context_;
};

TEST_F(EglOffscreenContextTest, GivesACoreProfileOfAtLeastFourOne) {
    ASSERT_TRUE(QV_glGetIntegerv);
    GLint major = 0;
    GLint minor = 0;
    GLint profile = 0;
    QV_glGetIntegerv(GL_MAJOR_VERSION, &major);
    QV_glGetIntegerv(GL_MINOR_VERSION, &minor);
    QV_glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    // Folds the version into one number, so 4.1 gives 41 and 4.6 gives 46.
    EXPECT_GE(major * 10 + minor, 41);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    EXPECT_FALSE(profile & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT);
    EXPECT_STREQ(context_.backendName(), "egl");
}

TEST_F(EglOffscreenContextTest, FillsEveryTableEntryFromTheCurrentContext) {
    for (const GLEntryPointSlot* slot : glEntryPointTable()) EXPECT_TRUE(*slot) << slot->name();
    for (const GLEntryPointSlot* slot : glStateEntryPointTable()) EXPECT_TRUE(*slot) << slot->name();
    EXPECT_EQ(QV_glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(hasCurrentGLContext());
}

TEST_F(EglOffscreenContextTest, WithoutCurrentContextBridgeAnswersNullAndLeavesTable) {
    std::vector<void*> before;
    for (const GLEntryPointSlot* slot : glEntryPointTable()) before.push_back(slot->address());
    context_.doneCurrent();
    EXPECT_FALSE(context_.isCurrent());
    EglPlatformGL bridge;
    EXPECT_EQ(bridge.getProcAddress("glGenBuffers"), nullptr);
    EXPECT_FALSE(hasCurrentGLContext());
    // With no context current the fill must keep the old addresses; nulls written over them would
    // fail the comparison below.
    bridge.initializeFunctions();
    size_t i = 0;
    for (const GLEntryPointSlot* slot : glEntryPointTable()) EXPECT_EQ(slot->address(), before[i++]);
}

TEST_F(EglOffscreenContextTest, RendersIntoAFramebufferOnAnotherThread) {
    context_.doneCurrent();
    bool ok = false;
    float pixel[4] = {0, 0, 0, 0};
    std::thread worker([&] {
        EglOffscreenContext own;
        // An early return leaves ok false, so a setup failure on the worker shows up in the checks
        // after the join.
        if (!own.create() || !own.makeCurrent()) return;
        InitGLFunctions();
        GLuint texture = 0;
        GLuint framebuffer = 0;
        QV_glGenTextures(1, &texture);
        QV_glBindTexture(GL_TEXTURE_2D, texture);
        QV_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, 4, 4, 0, GL_RGBA, GL_HALF_FLOAT, nullptr);
        QV_glGenFramebuffers(1, &framebuffer);
        QV_glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        QV_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        ok = QV_glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        // These colour values are exact in half floats, so the read-back can be compared with what
        // was cleared.
        QV_glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
        QV_glClear(GL_COLOR_BUFFER_BIT);
        QV_glReadPixels(1, 1, 1, 1, GL_RGBA, GL_FLOAT, pixel);
        QV_glDeleteFramebuffers(1, &framebuffer);
        QV_glDeleteTextures(1, &texture);
        own.doneCurrent();
    });
    // Joining first makes it valid to read ok and pixel, which the worker writes without a lock.
    worker.join();
    EXPECT_TRUE(ok);
    EXPECT_FLOAT_EQ(pixel[0], 0.25f);
    EXPECT_FLOAT_EQ(pixel[2], 0.75f);
}

TEST_F(EglOffscreenContextTest, ShaderHelpersReportTheCompileLog) {
    std::string log;
    // The undeclared bare name breaks the compile, which is reported as shader 0 plus a filled
    // log.
    EXPECT_EQ(compileGLShader(GL_FRAGMENT_SHADER, "#version 410 core\nvoid main() { oops }\n", log),
              0u);
    EXPECT_FALSE(log.empty());
    const unsigned shader =
        compileGLShader(GL_FRAGMENT_SHADER, "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1); }\n", log);
    EXPECT_NE(shader, 0u) << log;
    QV_glDeleteShader(shader);
}

TEST(EglOffscreenContext, MakeCurrentBeforeCreateFailsWithReason) {
    EglOffscreenContext context;
    EXPECT_FALSE(context.makeCurrent());
    EXPECT_FALSE(context.error().empty());
    EXPECT_FALSE(context.isCurrent());
}

}  // namespace
}  // namespace quorvex::core
