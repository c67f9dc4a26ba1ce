// Loads the OpenGL driver on a thread of its own while the main window is being built. Mesa's
// driver brings its shader compiler (LLVM) with it, and loading and relocating that takes about
// 100 ms, which the GUI thread would otherwise spend when the preview's window is first shown.
// The thread then compiles the preview's shaders (the development's and the window's draw of its
// picture), which Mesa keeps on disk: the preview's first development and first paint find them
// there instead of compiling them on the GUI thread (each about 60-120 ms without a GPU). The
// thread sets a display up and takes it down again: wait() for it before any other GL of the
// process starts, so that the two never run side by side.
#pragma once

#include <thread>

namespace quorvex::app {

// Takes a reference of our own to every Mesa driver loaded now, so that none is unloaded when the
// last display using it goes.
void keepMesaDriversLoaded();

// On the GUI thread, before the main window shows: makes and drops a context of the window
// system's GL, so Qt loads its GL integration and Mesa sets GLX up for the display now. Otherwise
// the preview's first show does both, 30-40 ms in one turn of the event loop.
void prepareWindowSystemGL();

class GLDriverPreload {
public:
    // Starts loading at once. amazeFirst: the preview's ISP tries the AMaZE shader first.
    explicit GLDriverPreload(bool amazeFirst);
    // Waits for the loading thread.
    ~GLDriverPreload();
    GLDriverPreload(const GLDriverPreload&) = delete;
    GLDriverPreload& operator=(const GLDriverPreload&) = delete;

    // Waits for the loading thread; true when it could make a context.
    bool wait();
    // After wait(): whether the preview's shaders were compiled.
    bool compiledPreviewShaders() const { return compiled_; }

private:
    bool loaded_ = false;  // before the thread, which writes them
    bool compiled_ = false;
    std::thread thread_;
};

}  // namespace quorvex::app
