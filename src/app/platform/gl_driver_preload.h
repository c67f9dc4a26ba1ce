// Loads the OpenGL driver on a thread of its own while the main window is being built. Mesa's
// driver brings its shader compiler (LLVM) with it, and loading and relocating that takes about
// 100 ms, which the GUI thread would otherwise spend when the preview's window is first shown.
// The thread sets a display up and takes it down again: wait() for it before any other GL of the
// process starts, so that the two never run side by side.
#pragma once

#include <thread>

namespace quorvex::app {

// Takes a reference of our own to every Mesa driver loaded now, so that none is unloaded when the
// last display using it goes.
void keepMesaDriversLoaded();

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
