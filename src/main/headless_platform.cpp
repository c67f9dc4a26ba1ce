/*
 * Selects Qt's platform plugin through the process environment.
 */
#include "main/headless_platform.h"

#include <QByteArray>
#include <QtGlobal>

namespace quorvex::app {

bool chooseHeadlessQtPlatform() {
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) return false;
    // An empty DISPLAY counts as no display, whereas an empty QT_QPA_PLATFORM counts as set.
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return false;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}

}  // namespace quorvex::app
