// The application style sheet: the appearance's base sheet, then the accent sheet (whose rules
// win over base rules of equal specificity), with the palette, icons and font filled in.
#include <QApplication>
#include <QFile>
#include <QFont>

#include "app/ui/theme/brand_theme_palette.h"
#include "app/ui/theme/combo_popup_installer.h"
#include "app/ui/theme/theme_icon_recolor.h"

namespace quorvex::app::ui::theme {
namespace {

QString readUtf8(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
}

}  // namespace

void applyBrandThemePalette(QString* sheet, const BrandThemePalette& palette) {
    if (sheet == nullptr) return;
    // Each placeholder ends in its closing braces, so none is part of another and the order of
    // replacement does not change the result.
    for (const BrandColorRole& role : kBrandColorRoles) {
        sheet->replace(QStringLiteral("{{BRAND_%1}}").arg(QLatin1String(role.name)),
                       qssColor(palette.*role.color));
    }
    const QString switchOff = QStringLiteral(":/QUORVEX/icon/switch_off_light.svg");
    const QString spinPlus = QStringLiteral(":/QUORVEX/icon/spin_plus_brand.svg");
    const QString spinMinus = QStringLiteral(":/QUORVEX/icon/spin_minus_brand.svg");
    const struct {
        const char* placeholder;
        QString path;
        bool disabled;
    } icons[] = {
        {"{{BRAND_SWITCH_ON_ICON}}", palette.switchOnIcon, false},
        {"{{BRAND_SWITCH_DISABLED_ICON}}", palette.switchOnIcon, true},
        {"{{BRAND_SWITCH_OFF_DISABLED_ICON}}", switchOff, true},
        {"{{BRAND_SPIN_PLUS_ICON}}", spinPlus, false},
        {"{{BRAND_SPIN_MINUS_ICON}}", spinMinus, false},
        {"{{BRAND_SPIN_PLUS_DISABLED_ICON}}", spinPlus, true},
        {"{{BRAND_SPIN_MINUS_DISABLED_ICON}}", spinMinus, true},
    };
    for (const auto& icon : icons) {
        const QString placeholder = QLatin1String(icon.placeholder);
        // Only icons a sheet refers to are written out.
        if (sheet->contains(placeholder))
            sheet->replace(placeholder, stylesheetIcon(icon.path, palette, icon.disabled));
    }
}

QString composeThemeStyleSheet(bool dark, const QString& fontFamily) {
    quorvex::app::ui::installComboPopupStyle();
    QString base = readUtf8(dark ? QStringLiteral(":/styles/dark_room.qss")
                                 : QStringLiteral(":/styles/light_room.qss"));
    QString brand = readUtf8(QStringLiteral(":/styles/brand_theme.qss"));
    applyBrandThemePalette(&base, activeBrandThemePalette(dark));
    applyBrandThemePalette(&brand, activeBrandThemePalette(dark));
    QString sheet = base + QLatin1Char('\n') + brand;

    // The family sits inside a double-quoted value in the sheets.
    QString family = fontFamily;
    family.remove(QLatin1Char('"'));
    family.remove(QLatin1Char('\\'));
    if (family.isEmpty()) family = QApplication::font().family();
    sheet.replace(QStringLiteral("{{APP_FONT_FAMILY}}"), family);
    return sheet;
}

}  // namespace quorvex::app::ui::theme
