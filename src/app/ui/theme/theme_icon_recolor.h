// Recolouring of the program's SVG icons for a palette, and the files that style sheets load
// recoloured icons from. Used by the style-sheet composer and the themed icons.
#pragma once

#include <QByteArray>
#include <QString>

#include "app/ui/theme/brand_theme_palette.h"

namespace quorvex::app::ui::theme {

// The icon's SVG with its paints replaced by palette colours chosen from the file name; the
// bytes unchanged for names no rule knows; empty when the file cannot be read.
QByteArray iconSvg(const QString& resourcePath, const BrandThemePalette& palette, bool disabled,
                   bool active);

// Path of a file holding the recoloured icon (shared by identical content), or resourcePath
// itself when nothing could be written.
QString stylesheetIcon(const QString& resourcePath, const BrandThemePalette& palette,
                       bool disabled);

// Writes bytes into folder as "<sha-256 hex>.svg" through a temporary file and a rename, so a
// short write never appears under the final name. Returns the path, or an empty string.
QString writeContentAddressedSvg(const QString& folder, const QByteArray& bytes);

}  // namespace quorvex::app::ui::theme
