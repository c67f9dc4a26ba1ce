#include "app/platform/gl_driver_preload.h"

#include <dlfcn.h>
#include <link.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "core/gpu/egl_offscreen_context.h"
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

// A surfaceless EGL context loads the same driver as the window's GLX context does (one file
// under several names in Mesa); the context itself is let go at once.
GLDriverPreload::GLDriverPreload()
    : thread_([this] {
          const auto start = std::chrono::steady_clock::now();
          core::EglOffscreenContext context;
          loaded_ = context.create();
          if (loaded_) keepMesaDriversLoaded();
          const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
          if (loaded_) {
              LogBuilder(Logger::Info) << "GL: driver loaded ahead of the window in " << ms.count() << " ms";
          } else {
              LogBuilder(Logger::Info) << "GL: driver not loaded ahead (" << context.error() << ")";
          }
      }) {}

GLDriverPreload::~GLDriverPreload() { wait(); }

bool GLDriverPreload::wait() {
    if (thread_.joinable()) thread_.join();
    return loaded_;
}

}  // namespace quorvex::app
