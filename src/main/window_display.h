// Whether the window can open at all: on X11 (the platform the window runs on unless another is
// chosen) Qt aborts the process when no X server answers, so the entry point asks first; any
// other platform that cannot start would abort it too, so the entry point listens for that while
// the application object is made.
#pragma once

#include <QByteArray>

namespace quorvex::app {

// The Qt platform the application object will start: "-platform" in the arguments, else
// QT_QPA_PLATFORM.
QByteArray chosenQtPlatform(int argc, char** argv);

// False only when the chosen Qt platform is X11 alone and no X server answers on the display it
// would use ("-display" in the arguments, else DISPLAY). Other platforms are left to Qt.
bool windowDisplayReachable(int argc, char** argv);

// Whether the started Qt platform makes OpenGL contexts, which the window's preview needs. A
// platform without (minimal, vnc) has Qt warn "This plugin does not support
// createPlatformOpenGLContext!"; the caller says so in its own words, so that warning is held
// back here (every other message passes).
bool qtPlatformMakesOpenGLContexts();

// While it lives (around the making of the application object), Qt's failure to start its
// platform ends the process with one line, "quorvex: cannot open the window: ...", and exit
// code 2, where Qt would abort. Qt's own platform warnings of that moment are held back and, when
// the platform starts, passed on as they came.
class WindowPlatformStart {
public:
    explicit WindowPlatformStart(const QByteArray& platform);
    ~WindowPlatformStart();
    WindowPlatformStart(const WindowPlatformStart&) = delete;
    WindowPlatformStart& operator=(const WindowPlatformStart&) = delete;
};

}  // namespace quorvex::app
