// The display diagnostics the window title can carry: measured frame rate, screen refresh rate,
// framebuffer size, device pixel ratio and the preview's size.
#pragma once

#include <QString>

namespace quorvex::app::ui {

struct WindowTitleDiagnostics {
    double actualFps = -1.0;         // negative: nothing measured yet
    double refreshRate = 0.0;        // of the preview's screen, Hz
    double devicePixelRatio = 0.0;
    int width = 0;                   // the preview window, in device-independent pixels
    int height = 0;
};

// "FPS 24.0 | RR 60Hz | FB 2560x1440 | DPR 2.000 | Win 1280x720"; an item without a value
// reads "--" ("FPS --").
QString windowTitleDiagnosticsText(const WindowTitleDiagnostics& diagnostics);

}  // namespace quorvex::app::ui
