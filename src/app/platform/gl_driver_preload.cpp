#include "app/platform/gl_driver_preload.h"

#include <QOpenGLContext>

#include <dlfcn.h>
#include <link.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "app/platform/shader_resources.h"
#include "core/gpu/egl_offscreen_context.h"
#include "core/gpu/gl_entry_points.h"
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
    for (const std::string& driver : drivers) (void)dlopen(driver.c_str(), RTLD_LAZY | RTLD_NOLOAD);  // never closed
}

namespace {

// Compiles the development's shaders into Mesa's on-disk cache with the context current, so
// that the preview's first development loads them (see CompileDevelopmentShadersAhead). The
// context's GL goes through EGL on this thread, whatever the window registered.
bool compileDevelopmentShaders(core::EglOffscreenContext& context, bool amazeFirst) {
    if (!context.makeCurrent()) return false;
    bool compiled = false;
    {
        const core::ThreadPlatformGLScope platform(context.platformGL());
        // The process-wide table gets this context's addresses; the window's context fills it
        // again before its own GL runs (wait() orders the two).
        core::InitGLFunctions();
        core::RawISPProcessorGL isp;
        isp.setProvidedShaderSources(shaderResourceText(QStringLiteral("display.vert")), ispShaderCandidates(amazeFirst));
        compiled = core::CompileDevelopmentShadersAhead(isp);
    }
    context.doneCurrent();
    return compiled;
}

}  // namespace

// A surfaceless EGL context loads the same driver as the window's GLX context does (one file
// under several names in Mesa); the context is let go once it has compiled the shaders.
GLDriverPreload::GLDriverPreload(bool amazeFirst)
    : thread_([this, amazeFirst] {
          const auto start = std::chrono::steady_clock::now();
          core::EglOffscreenContext context;
          loaded_ = context.create();
          if (loaded_) keepMesaDriversLoaded();
          compiled_ = loaded_ && compileDevelopmentShaders(context, amazeFirst);
          const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
          if (loaded_) {
              LogBuilder(Logger::Info) << "GL: driver loaded ahead of the window in " << ms.count() << " ms"
                                       << (compiled_ ? ", with the development's shaders" : ", without the development's shaders");
          } else {
              LogBuilder(Logger::Info) << "GL: driver not loaded ahead (" << context.error() << ")";
          }
      }) {}

void prepareWindowSystemGL() {
    QOpenGLContext context;
    (void)context.create();  // a context that cannot be made now is reported when the window makes its own
}

GLDriverPreload::~GLDriverPreload() { wait(); }

bool GLDriverPreload::wait() {
    if (thread_.joinable()) thread_.join();
    return loaded_;
}

}  // namespace quorvex::app
