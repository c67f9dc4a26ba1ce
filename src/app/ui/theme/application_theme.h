// What the program applies to the whole application before its first window: the brand font
// and the base palette of the appearance.
#pragma once

#include <QPalette>
#include <QString>

class QApplication;

namespace quorvex::app::ui::theme {

// Loads the brand font (compiled in, else beside the working folder, else the bundled free
// fallback), stores its family as the application property "appFontFamily" and makes it the
// application font. Without any font file the system's general font is used. Returns the family.
QString installApplicationFont(QApplication& app);

// base with the window, text and button roles of the appearance set.
QPalette applicationPalette(const QPalette& base, bool dark);

}  // namespace quorvex::app::ui::theme
