// Loads the OpenGL driver on a thread of its own while the main window is being built. Mesa's
// driver brings its shader compiler (LLVM) with it, and loading and relocating that takes about
// 100 ms, which the GUI thread would otherwise spend when the preview's window is first shown.
#pragma once

#include <thread>

namespace quorvex::app {

class GLDriverPreload {
public:
    // Starts loading at once.
    GLDriverPreload();
    // Waits for the loading thread.
    ~GLDriverPreload();
    GLDriverPreload(const GLDriverPreload&) = delete;
    GLDriverPreload& operator=(const GLDriverPreload&) = delete;

    // Waits for the loading thread; true when it could make a context.
    bool wait();

private:
    bool loaded_ = false;  // before the thread, which writes it
    std::thread thread_;
};

}  // namespace quorvex::app
