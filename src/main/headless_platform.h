// The Qt platform of the headless modes: without a display they run Qt's "offscreen" platform
// (GL contexts then come from EGL), unless the user chose a platform.
#pragma once

namespace quorvex::app {

// Sets QT_QPA_PLATFORM=offscreen when it is unset and neither DISPLAY nor WAYLAND_DISPLAY is.
// Call before the application object exists. Returns whether it did.
bool chooseHeadlessQtPlatform();

}  // namespace quorvex::app
