// The smaller font of the settings panel's field labels, measured from the window's font.
#pragma once

#include <QFont>

namespace quorvex::app::ui {

// A positive point size p becomes max(p, 10) - 2; otherwise a positive pixel size x becomes
// max(x, 12) - 2; a font with neither stays as it is.
QFont settingsFieldFont(const QFont& windowFont);

}  // namespace quorvex::app::ui
