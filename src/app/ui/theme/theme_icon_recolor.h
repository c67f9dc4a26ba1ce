// Recolouring of the program's SVG icons for a palette, and the paths that style sheets load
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

// Path of the recoloured icon as an in-memory resource, ":/quorvex-theme/<sha-256 hex>.svg"
// (shared by identical content; never a file on disk), or resourcePath itself when the icon
// cannot be read or registered.
QString stylesheetIcon(const QString& resourcePath, const BrandThemePalette& palette,
                       bool disabled);

}  // namespace quorvex::app::ui::theme
