// Icons that follow the theme: recoloured once per accent, appearance and path, then cached for
// the life of the process (widgets may still hold icons of an earlier appearance).
#include <QHash>

#include "app/ui/theme/brand_theme_palette.h"
#include "app/ui/theme/theme_icon_engine.h"
#include "app/ui/theme/theme_icon_recolor.h"

namespace quorvex::app::ui::theme {

QIcon themedIcon(const QString& path, bool dark) {
    if (!path.endsWith(QLatin1String(".svg"))) return QIcon(path);
    static QHash<QString, QIcon> cache;
    const BrandThemePalette palette = activeBrandThemePalette(dark);
    const QString key =
        palette.name + (dark ? QStringLiteral("/dark/") : QStringLiteral("/light/")) + path;
    const auto cached = cache.constFind(key);
    if (cached != cache.constEnd()) return *cached;

    QByteArray normal = iconSvg(path, palette, false, false);
    if (normal.isEmpty()) return QIcon();
    QIcon icon(new ThemeIconEngine(std::move(normal), iconSvg(path, palette, true, false),
                                   iconSvg(path, palette, false, true)));
    cache.insert(key, icon);
    return icon;
}

QIcon brandIcon(const QString& path, const QString&) {
    return themedIcon(path, isDarkAppearance());
}

}  // namespace quorvex::app::ui::theme
