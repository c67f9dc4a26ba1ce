/*
 * Shrinks a copy in the unit the font was set in, as QFont reports -1 for the other; 9 points give
 * 8, 13 give 11.
 */
#include "app/ui/settings_field_font.h"

#include <algorithm>

namespace quorvex::app::ui {

QFont settingsFieldFont(const QFont& windowFont) {
    QFont font = windowFont;
    if (font.pointSize() > 0)
        font.setPointSize(std::max(font.pointSize(), 10) - 2);
    else if (font.pixelSize() > 0)
        font.setPixelSize(std::max(font.pixelSize(), 12) - 2);
    return font;
}

}  // namespace quorvex::app::ui
