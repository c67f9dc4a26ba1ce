// Whether the window can open at all: on X11 (the platform the window runs on unless another is
// chosen) Qt aborts the process when no X server answers, so the entry point asks first.
#pragma once

namespace quorvex::app {

// False only when the chosen Qt platform is X11 alone ("-platform" in the arguments, else
// QT_QPA_PLATFORM) and no X server answers on the display it would use ("-display" in the
// arguments, else DISPLAY). Other platforms are left to Qt.
bool windowDisplayReachable(int argc, char** argv);

}  // namespace quorvex::app
