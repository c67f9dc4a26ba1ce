/*
 * Formats one line of display values, putting dashes item by item where a value is missing, so one
 * gap leaves the rest readable.
 */
#include "app/ui/window_title_diagnostics.h"

#include <cmath>

namespace quorvex::app::ui {

QString windowTitleDiagnosticsText(const WindowTitleDiagnostics& d) {
    const QString dashes = QStringLiteral("--");
    // Framebuffer pixels round halves away from zero.
    const long long framebufferWidth = std::llround(d.width * d.devicePixelRatio);
    const long long framebufferHeight = std::llround(d.height * d.devicePixelRatio);
    // A rate of 0 is a reading and shows as 0.0, while a negative one gives dashes; for the
    // refresh rate 0 counts as missing too.
    const QString fps = d.actualFps >= 0.0 ? QString::number(d.actualFps, 'f', 1) : dashes;
    const QString refresh = d.refreshRate > 0.0 ? QString::number(d.refreshRate, 'f', 0) + QStringLiteral("Hz") : dashes;
    // A ratio of 0 makes both products 0, so this item reads as dashes even when the window size
    // is known.
    const QString framebuffer = framebufferWidth > 0 && framebufferHeight > 0
                                    ? QStringLiteral("%1x%2").arg(framebufferWidth).arg(framebufferHeight)
                                    : dashes;
    const QString ratio = d.devicePixelRatio > 0.0 ? QString::number(d.devicePixelRatio, 'f', 3) : dashes;
    const QString window =
        d.width > 0 && d.height > 0 ? QStringLiteral("%1x%2").arg(d.width).arg(d.height) : dashes;
    return QStringLiteral("FPS %1 | RR %2 | FB %3 | DPR %4 | Win %5").arg(fps, refresh, framebuffer, ratio, window);
}

}  // namespace quorvex::app::ui
