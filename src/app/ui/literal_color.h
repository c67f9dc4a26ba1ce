// A fixed colour of the window's own chrome that differs between the dark and the light
// appearance, written as style-sheet text.
#pragma once

#include <QString>

namespace quorvex::app::ui {

struct LiteralColor {
    const char* dark;
    const char* light;
    QString pick(bool isDark) const { return QString::fromLatin1(isDark ? dark : light); }
};

}  // namespace quorvex::app::ui
