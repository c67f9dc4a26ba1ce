// The helpers the GL passes share: the program builder's failure steps and the fullscreen quad's
// coverage and texture-coordinate orientation, on EGL without a display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/gpu/gl_entry_points.h"
#include "core/gpu/gl_framebuffer.h"
#include "core/gpu/gl_fullscreen_quad.h"
#include "core/gpu/gl_shader.h"
#include "core/gpu/gl_texture.h"
#include "tests/core/gpu/egl_test_context.h"

namespace quorvex::core {
namespace {

// Writes the interpolated texture coordinate as the colour, u in red and v in green, so that
// pixels read back show which coordinate each one received.
constexpr const char* kCopyTexcoord = R"(#version 410 core
in vec2 v_texcoord;
out vec4 fragColor;
void main() { fragColor = vec4(v_texcoord, 0.0, 1.0); }
)";

// Opens a new context for each test; when that fails, gtest skips the body, so no GL call is made
// without a context.
class GLPassHelpersTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gl_.open()) << gl_.error(); }
    quorvex::test::EglTestContext gl_;
};

// One pair of shader sources and the step expected to fail, where None marks the pair that must
// build.
struct ProgramCase {
    const char* name;
    const char* vertex;
    const char* fragment;
    GLProgramFailure failure;
};

TEST_F(GLPassHelpersTest, ProgramBuilderNamesTheFailedStep) {
    const ProgramCase cases[] = {
        {"builds", kFullscreenQuadVertexSource, kCopyTexcoord, GLProgramFailure::None},
        {"vertex_compile", "#version 410 core\nvoid main() { nope; }\n", kCopyTexcoord,
         GLProgramFailure::Compile},
        {"fragment_compile", kFullscreenQuadVertexSource, "#version 410 core\nvoid main() { nope; }\n",
         GLProgramFailure::Compile},
        {"link", kFullscreenQuadVertexSource,
         // Compiles, but the function is defined nowhere.
         "#version 410 core\nfloat undefinedHere();\nout vec4 c;\nvoid main() { c = vec4(undefinedHere()); }\n",
         GLProgramFailure::Link},
    };
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so a case cannot pass on a failure or log left by the one
        // before.
        GLProgramFailure failure = GLProgramFailure::None;
        std::string log;
        const unsigned program = buildGLProgram(c.vertex, c.fragment, failure, log);
        EXPECT_EQ(failure, c.failure);
        if (c.failure == GLProgramFailure::None) {
            EXPECT_NE(program, 0u);
            QV_glDeleteProgram(program);
        } else {
            EXPECT_EQ(program, 0u);
            EXPECT_FALSE(log.empty());
        }
    }
}

// Draws texture coordinates into a small float target; returns the RGBA rows as read, bottom first.
std::vector<float> drawTexcoords(GLFullscreenQuad& quad, int width, int height) {
    GLProgramFailure failure = GLProgramFailure::None;
    std::string log;
    const unsigned program = buildGLProgram(kFullscreenQuadVertexSource, kCopyTexcoord, failure, log);
    EXPECT_NE(program, 0u) << log;
    unsigned texture = 0;
    unsigned framebuffer = 0;
    // A 32-bit float target keeps the coordinates precise enough for the 1e-5 tolerance of the
    // callers; an 8-bit one would round to steps of about 0.004.
    createGLTexture2D(texture, GL_NEAREST, GL_RGBA32F, width, height, GL_RGBA, GL_FLOAT);
    // Nothing else here binds the framebuffer, so the draw and the read-back rely on it being
    // bound after this call.
    EXPECT_TRUE(createGLColorFramebuffer(framebuffer, texture));
    // The viewport has to match the texture size, since callers work out the expected values from
    // pixel centres.
    QV_glViewport(0, 0, width, height);
    QV_glUseProgram(program);
    quad.bind();
    quad.draw();
    GLFullscreenQuad::unbind();
    // Prefilled with -1, which lies outside the 0 to 1 coordinate range, so a read-back that
    // writes nothing cannot pass for a result.
    std::vector<float> pixels(static_cast<size_t>(width) * height * 4, -1.0f);
    QV_glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, pixels.data());
    QV_glUseProgram(0);
    QV_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    QV_glDeleteFramebuffers(1, &framebuffer);
    QV_glDeleteTextures(1, &texture);
    QV_glDeleteProgram(program);
    return pixels;
}

TEST_F(GLPassHelpersTest, TrianglesCoverTheViewportWithVZeroOnTheTopRow) {
    constexpr int kWidth = 8;
    constexpr int kHeight = 4;
    GLFullscreenQuad quad;
    quad.createTriangles();
    ASSERT_TRUE(quad.created());
    const std::vector<float> pixels = drawTexcoords(quad, kWidth, kHeight);
    // Released explicitly while the fixture's context is still current.
    quad.release();
    EXPECT_FALSE(quad.created());
    for (int row = 0; row < kHeight; ++row) {  // row 0 is the bottom of the viewport
        for (int x = 0; x < kWidth; ++x) {
            const float* p = &pixels[(static_cast<size_t>(row) * kWidth + x) * 4];
            // Values are sampled at pixel centres: x = 0 gives 0.5 / 8 = 0.0625 and x = 7 gives
            // 0.9375.
            EXPECT_NEAR(p[0], (x + 0.5f) / kWidth, 1e-5f) << x << "," << row;
            // Rows are read bottom first while v grows downwards, so row 0 expects 1 - 0.5 / 4 =
            // 0.875 and the top row 0.125.
            EXPECT_NEAR(p[1], 1.0f - (row + 0.5f) / kHeight, 1e-5f) << x << "," << row;
        }
    }
}

TEST_F(GLPassHelpersTest, StripTakesItsVerticesAndLaterUploads) {
    constexpr int kWidth = 4;
    constexpr int kHeight = 4;
    // v = 1 on the top row, then the same strip mirrored by an upload.
    const float up[16] = {-1, 1, 0, 1, -1, -1, 0, 0, 1, 1, 1, 1, 1, -1, 1, 0};
    // Each group of four is x, y, u, v, and only v differs from the first array: the top left
    // corner has v = 0 here instead of 1.
    const float down[16] = {-1, 1, 0, 0, -1, -1, 0, 1, 1, 1, 1, 0, 1, -1, 1, 1};
    GLFullscreenQuad quad;
    // Passes a size but no data, so the vertices have to come from the upload that follows.
    quad.create(GLFullscreenQuad::TriangleStrip, nullptr, sizeof(up), GL_STREAM_DRAW);
    quad.upload(up, sizeof(up), GL_STREAM_DRAW);
    const std::vector<float> first = drawTexcoords(quad, kWidth, kHeight);
    // Replaces the vertices of the same quad; the second draw must show them without the quad
    // being created again.
    quad.upload(down, sizeof(down), GL_STREAM_DRAW);
    const std::vector<float> second = drawTexcoords(quad, kWidth, kHeight);
    quad.release();
    for (int row = 0; row < kHeight; ++row) {
        // The + 1 picks green, which is v, in the leftmost pixel of the row. Row 2 gives index 33,
        // where 2.5 / 4 = 0.625 is expected first and 0.375 after the mirroring.
        const size_t at = static_cast<size_t>(row) * kWidth * 4 + 1;
        EXPECT_NEAR(first[at], (row + 0.5f) / kHeight, 1e-5f) << row;
        EXPECT_NEAR(second[at], 1.0f - (row + 0.5f) / kHeight, 1e-5f) << row;
    }
}

}  // namespace
}  // namespace quorvex::core
