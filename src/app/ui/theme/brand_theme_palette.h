// The brand theme: light or dark appearance, the accent palettes, and what Qt draws from them
// (the application style sheet and recoloured icons). GUI thread only.
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <array>

namespace quorvex::app::ui::theme {

// Colours of one accent in one appearance, and the icons that carry the accent. A plain value,
// rebuilt on every request.
struct BrandThemePalette {
    QString name;
    QColor PRIMARY;
    QColor PRIMARY_STRONG;
    QColor PRIMARY_SOFT;
    QColor ON_PRIMARY;
    QColor ON_PRIMARY_STRONG;
    QColor ON_PRIMARY_SOFT;
    QColor FOCUS;
    QColor SUBTLE_HOVER;
    QColor ACTIVE_SURFACE;
    QColor ACTIVE_BORDER;
    QColor HOVER_BORDER;
    QColor ACTIVE_FOREGROUND;
    QColor DISABLED_SURFACE;
    QColor DISABLED_BORDER;
    QColor DISABLED_FOREGROUND;
    QColor TEXT;
    QColor TEXT_SECONDARY;
    QColor SURFACE;
    QColor PANEL;
    QColor BORDER;
    QColor NEUTRAL_HOVER;
    QColor POPUP_BORDER;
    QColor POPUP_SCROLL_HANDLE;
    QColor SLIDER_HANDLE;
    QColor WARNING;
    QColor WARNING_SURFACE;
    QColor ERROR;
    QColor ERROR_SURFACE;
    QColor SUCCESS;
    QString revOnIcon = QStringLiteral(":/QUORVEX/icon/rev_on_brand.svg");
    QString loopListIcon = QStringLiteral(":/QUORVEX/icon/loop_list_brand.svg");
    QString loopClipIcon = QStringLiteral(":/QUORVEX/icon/loop_clip_brand.svg");
    QString editActiveIcon = QStringLiteral(":/QUORVEX/icon/edit_active_brand.svg");
    QString falseColorIcon = QStringLiteral(":/QUORVEX/icon/false_color_brand.svg");
    QString switchOnIcon = QStringLiteral(":/QUORVEX/icon/switch_on_brand.svg");
    QString actionAddIcon = QStringLiteral(":/QUORVEX/icon/action_add_brand.svg");
    QString actionExportCompactIcon =
        QStringLiteral(":/QUORVEX/icon/action_export_compact_brand.svg");
    QString actionCheckIcon = QStringLiteral(":/QUORVEX/icon/action_check_brand.svg");
    QString actionCloseIcon = QStringLiteral(":/QUORVEX/icon/action_close_brand.svg");
};

// A colour role by its name, as the style-sheet placeholders spell it.
struct BrandColorRole {
    const char* name;
    QColor BrandThemePalette::*color;
};
// The 29 roles in their declared order.
extern const std::array<BrandColorRole, 29> kBrandColorRoles;

// --- Appearance ------------------------------------------------------------------------------

// "system", "light" or "dark": the application's choice, else the environment.
QString appearance();
bool forceLightAppearance();
bool forceDarkAppearance();
// Dark for "dark"; for "system" whatever the desktop's colour scheme says.
bool isDarkAppearance();
// Stores a valid mode ("system", "light", "dark", any case and blanks) on the application.
bool setAppearance(const QString& mode);
// Applies the saved "appearance/mode" unless an appearance variable is set. Once at start-up.
void restoreThemePreferences();
// Stores a known accent ("quorvex-mars" or "mars", "celestial-blue") on the application.
bool setAccentTheme(const QString& accent);

// --- Palettes --------------------------------------------------------------------------------

// "#RRGGBB" for an opaque colour, else "rgba(r, g, b, a)" with 0..255 channels.
QString qssColor(const QColor& color);
BrandThemePalette quorvexMarsPalette(bool dark);
// The palette of the current accent for the given appearance.
BrandThemePalette activeBrandThemePalette(bool dark);

// --- Style sheets and icons ------------------------------------------------------------------

// The whole application style sheet: base sheet of the appearance, then the accent sheet, with
// every colour, icon and font placeholder filled in.
QString composeThemeStyleSheet(bool dark, const QString& fontFamily);
// Fills the colour and icon placeholders of a style sheet in place; a null sheet is left alone.
void applyBrandThemePalette(QString* sheet, const BrandThemePalette& palette);
// An SVG icon recoloured for the appearance (cached); any other file as it is.
QIcon themedIcon(const QString& path, bool dark);
QIcon brandIcon(const QString& path, const QString& unused = QString());

}  // namespace quorvex::app::ui::theme
