#include "app/platform/gl_driver_preload.h"

#include <QOpenGLContext>

#include <EGL/egl.h>
#include <GL/glcorearb.h>
#include <dlfcn.h>
#include <link.h>

#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "app/platform/shader_resources.h"
#include "core/gpu/egl_offscreen_context.h"
#include "core/gpu/gl_entry_points.h"
#include "core/gpu/gl_fullscreen_quad.h"
#include "core/gpu/gl_shader.h"
#include "core/gpu/gl_texture.h"
#include "core/gpu/offscreen_gl_context.h"
#include "core/interfaces/platform_gl.h"
#include "core/isp/development_shader_warm_up.h"
#include "core/isp/raw_isp_processor_gl.h"
#include "core/utils/logger.h"

namespace quorvex::app {

// Mesa unloads its driver with the last display that uses it (its compiler, LLVM, stays). A
// reference of our own keeps the driver for the process's life, so the window's context finds it.
// The names are taken first and opened after: dl_iterate_phdr holds the loader's list lock, and a
// dlopen inside it would deadlock against another thread's dlopen (a plugin the window loads).
void keepMesaDriversLoaded() {
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "_dri.so") != nullptr)
                static_cast<std::vector<std::string>*>(found)->emplace_back(info->dlpi_name);
            return 0;
        },
        &drivers);
    for (const std::string& driver : drivers)
        (void)dlopen(driver.c_str(), RTLD_LAZY | RTLD_NOLOAD);  // never closed
}

namespace {

// A framebuffer of the preview window's kind: 8-bit RGB without alpha, depth or stencil.
EGLConfig windowLikeConfig(EGLDisplay display) {
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                             EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    std::array<EGLConfig, 64> configs{};
    EGLint count = 0;
    const auto capacity = static_cast<EGLint>(configs.size());
    if (eglChooseConfig(display, wanted, configs.data(), capacity, &count) != EGL_TRUE)
        return nullptr;
    for (EGLint i = 0; i < count; ++i) {
        const auto attribute = [&](EGLint name) {
            EGLint value = -1;
            eglGetConfigAttrib(display, configs[static_cast<size_t>(i)], name, &value);
            return value;
        };
        if (attribute(EGL_RED_SIZE) == 8 && attribute(EGL_ALPHA_SIZE) == 0 &&
            attribute(EGL_DEPTH_SIZE) == 0 && attribute(EGL_STENCIL_SIZE) == 0 &&
            attribute(EGL_SAMPLES) == 0)
            return configs[static_cast<size_t>(i)];
    }
    return nullptr;
}

// Draws a developed picture (RGBA16F, linear filter, clamped to the edge) with the display program
// from its unchanged text, as the preview window does, into a small pbuffer of the window's kind.
// The driver's code for a draw depends on the kind of framebuffer, hence a context of its own
// here, on the display current on this thread; the surfaceless context is current again after.
bool compileViewDraw() {
    using namespace core;
    EGLDisplay display = eglGetCurrentDisplay();
    EGLContext surfaceless = eglGetCurrentContext();
    EGLConfig config = display != EGL_NO_DISPLAY ? windowLikeConfig(display) : nullptr;
    if (config == nullptr) return false;
    const EGLint contextAttributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,       kOffscreenGLMajorVersion,
        EGL_CONTEXT_MINOR_VERSION,       kOffscreenGLMinorVersion,
        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
        EGL_NONE};
    constexpr EGLint kWidth = 30;
    constexpr EGLint kHeight = 18;
    const EGLint size[] = {EGL_WIDTH, kWidth, EGL_HEIGHT, kHeight, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    EGLSurface surface =
        context != EGL_NO_CONTEXT ? eglCreatePbufferSurface(display, config, size) : EGL_NO_SURFACE;
    bool drawn = false;
    if (surface != EGL_NO_SURFACE &&
        eglMakeCurrent(display, surface, surface, context) == EGL_TRUE) {
        GLProgramFailure failure = GLProgramFailure::None;
        std::string log;
        const unsigned program =
            buildGLProgram(shaderResourceText(QStringLiteral("display.vert")),
                           shaderResourceText(QStringLiteral("display.frag")), failure, log);
        GLuint texture = 0;
        // Made as the ISP makes its pictures.
        createGLTexture2D(texture, GL_LINEAR, GL_RGBA16F, 6, 6, GL_RGBA, GL_HALF_FLOAT);
        GLFullscreenQuad quad;
        quad.createTriangles();
        if (program != 0) {
            QV_glDisable(GL_FRAMEBUFFER_SRGB);
            QV_glViewport(0, 0, kWidth, kHeight);
            QV_glUseProgram(program);
            quad.bind();
            quad.draw();
            GLFullscreenQuad::unbind();
            QV_glFinish();
            QV_glUseProgram(0);
            QV_glDeleteProgram(program);
            drawn = true;
        }
        quad.release();
        QV_glDeleteTextures(1, &texture);
    }
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, surfaceless);
    if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
    return drawn;
}

// Compiles the preview's shaders into Mesa's on-disk cache: the development's (see
// CompileDevelopmentShadersAhead) and the window's draw of the picture. The GL of this thread
// goes through EGL, whatever the window registered.
bool compilePreviewShaders(core::EglOffscreenContext& context, bool amazeFirst) {
    if (!context.makeCurrent()) return false;
    bool compiled = false;
    {
        const core::ThreadPlatformGLScope platform(context.platformGL());
        // The process-wide table gets this context's addresses; the window's context fills it
        // again before its own GL runs (wait() orders the two).
        core::InitGLFunctions();
        core::RawISPProcessorGL isp;
        isp.setProvidedShaderSources(shaderResourceText(QStringLiteral("display.vert")),
                                     ispShaderCandidates(amazeFirst));
        compiled = core::CompileDevelopmentShadersAhead(isp);
        compiled = compileViewDraw() && compiled;
    }
    context.doneCurrent();
    return compiled;
}

}  // namespace

// A surfaceless EGL context loads the same driver as the window's GLX context does (one file
// under several names in Mesa); the context is let go once it has compiled the preview's shaders.
GLDriverPreload::GLDriverPreload(bool amazeFirst)
    : thread_([this, amazeFirst] {
          const auto start = std::chrono::steady_clock::now();
          core::EglOffscreenContext context;
          loaded_ = context.create();
          if (loaded_) keepMesaDriversLoaded();
          compiled_ = loaded_ && compilePreviewShaders(context, amazeFirst);
          const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
              std::chrono::steady_clock::now() - start);
          if (loaded_) {
              LogBuilder(Logger::Info) << "GL: driver loaded ahead of the window in " << ms.count()
                                       << " ms, the preview's shaders "
                                       << (compiled_ ? "compiled" : "not compiled");
          } else {
              LogBuilder(Logger::Info) << "GL: driver not loaded ahead (" << context.error() << ")";
          }
      }) {}

void prepareWindowSystemGL() {
    QOpenGLContext context;
    // A context that cannot be made now is reported when the window makes its own.
    (void)context.create();
}

GLDriverPreload::~GLDriverPreload() { wait(); }

bool GLDriverPreload::wait() {
    if (thread_.joinable()) thread_.join();
    return loaded_;
}

}  // namespace quorvex::app
