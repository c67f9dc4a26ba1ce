// The two accent palettes in light and dark, and the style-sheet form of a colour.
#include "app/ui/theme/brand_theme_palette.h"

#include <QCoreApplication>
#include <QVariant>

namespace quorvex::app::ui::theme {

// Pairs each role name with a pointer to its palette member, so code can look a colour up by name
// and read it as palette.*role.color. The palette's name and icon paths are not colours and have
// no entry. A new role needs its member, an entry here and a larger array size here and in the
// header: too many entries do not compile, while too few leave null entries at the end.
const std::array<BrandColorRole, 29> kBrandColorRoles = {{
    {"PRIMARY", &BrandThemePalette::PRIMARY},
    {"PRIMARY_STRONG", &BrandThemePalette::PRIMARY_STRONG},
    {"PRIMARY_SOFT", &BrandThemePalette::PRIMARY_SOFT},
    {"ON_PRIMARY", &BrandThemePalette::ON_PRIMARY},
    {"ON_PRIMARY_STRONG", &BrandThemePalette::ON_PRIMARY_STRONG},
    {"ON_PRIMARY_SOFT", &BrandThemePalette::ON_PRIMARY_SOFT},
    {"FOCUS", &BrandThemePalette::FOCUS},
    {"SUBTLE_HOVER", &BrandThemePalette::SUBTLE_HOVER},
    {"ACTIVE_SURFACE", &BrandThemePalette::ACTIVE_SURFACE},
    {"ACTIVE_BORDER", &BrandThemePalette::ACTIVE_BORDER},
    {"HOVER_BORDER", &BrandThemePalette::HOVER_BORDER},
    {"ACTIVE_FOREGROUND", &BrandThemePalette::ACTIVE_FOREGROUND},
    {"DISABLED_SURFACE", &BrandThemePalette::DISABLED_SURFACE},
    {"DISABLED_BORDER", &BrandThemePalette::DISABLED_BORDER},
    {"DISABLED_FOREGROUND", &BrandThemePalette::DISABLED_FOREGROUND},
    {"TEXT", &BrandThemePalette::TEXT},
    {"TEXT_SECONDARY", &BrandThemePalette::TEXT_SECONDARY},
    {"SURFACE", &BrandThemePalette::SURFACE},
    {"PANEL", &BrandThemePalette::PANEL},
    {"BORDER", &BrandThemePalette::BORDER},
    {"NEUTRAL_HOVER", &BrandThemePalette::NEUTRAL_HOVER},
    {"POPUP_BORDER", &BrandThemePalette::POPUP_BORDER},
    {"POPUP_SCROLL_HANDLE", &BrandThemePalette::POPUP_SCROLL_HANDLE},
    {"SLIDER_HANDLE", &BrandThemePalette::SLIDER_HANDLE},
    {"WARNING", &BrandThemePalette::WARNING},
    {"WARNING_SURFACE", &BrandThemePalette::WARNING_SURFACE},
    {"ERROR", &BrandThemePalette::ERROR},
    {"ERROR_SURFACE", &BrandThemePalette::ERROR_SURFACE},
    {"SUCCESS", &BrandThemePalette::SUCCESS},
}};

namespace {

// The accent choice lives on the application object: setAccentTheme writes it and currentAccent
// reads it back.
constexpr const char* kAccentProperty = "quorvexAccentTheme";

QColor hex(const char* name) { return QColor(QLatin1String(name)); }

// a·w + b·(1 − w) per channel, opaque.
QColor mix(const QColor& a, const QColor& b, double w) {
    // Any alpha in the inputs is ignored. With w = 0.06, a red of 255 over 244 gives 255·0.06 +
    // 244·0.94, about 244.7.
    return QColor::fromRgbF(static_cast<float>(a.redF() * w + b.redF() * (1.0 - w)),
                            static_cast<float>(a.greenF() * w + b.greenF() * (1.0 - w)),
                            static_cast<float>(a.blueF() * w + b.blueF() * (1.0 - w)), 1.0f);
}

QString normalizedAccent(QString accent) {
    accent = accent.trimmed().toLower();
    // No choice and the short name both become the default accent. Other names pass through
    // unchecked, so setAccentTheme can refuse them.
    if (accent.isEmpty() || accent == QLatin1String("mars")) return QStringLiteral("quorvex-mars");
    return accent;
}

QString currentAccent() {
    QString text;
    if (QCoreApplication* app = QCoreApplication::instance())
        text = app->property(kAccentProperty).toString();
    // The environment counts only while nothing is stored on the application, or when there is no
    // application yet.
    if (text.isEmpty()) text = qEnvironmentVariable("QUORVEX_ACCENT_THEME");
    return normalizedAccent(text);
}

// The celestial-blue differences, in an order where derived roles see their sources replaced.
void applyCelestialBlue(BrandThemePalette& p, bool dark) {
    // Works on a palette that quorvexMarsPalette has already filled. Roles not assigned here, such
    // as ON_PRIMARY_STRONG, TEXT, PANEL and the warning, error and success colours, keep their
    // values from it.
    p.name = QStringLiteral("celestial-blue");
    p.PRIMARY = hex("#4958E1");
    p.PRIMARY_STRONG = hex("#283189");
    p.PRIMARY_SOFT = dark ? hex("#2E345E") : hex("#E8EAFC");
    p.ON_PRIMARY = QColor(Qt::white);
    p.ON_PRIMARY_SOFT = dark ? hex("#CCD0FF") : hex("#283189");
    // Must come after PRIMARY, which it copies in light mode, and before ACTIVE_BORDER and
    // SLIDER_HANDLE, which copy it.
    p.FOCUS = dark ? hex("#9CA6FF") : p.PRIMARY;
    // Blended afresh because the value already in p was mixed from the other accent's PRIMARY. In
    // light mode red becomes 73·0.06 + 244·0.94, about 233.7.
    p.SUBTLE_HOVER = mix(p.PRIMARY, p.PANEL, dark ? 0.15 : 0.06);
    p.ACTIVE_SURFACE = mix(p.PRIMARY, p.PANEL, dark ? 0.22 : 0.10);
    p.ACTIVE_BORDER = p.FOCUS;
    p.HOVER_BORDER = dark ? p.PRIMARY : p.PRIMARY_SOFT;
    p.ACTIVE_FOREGROUND = dark ? hex("#9CA6FF") : p.PRIMARY_STRONG;
    p.SLIDER_HANDLE = p.FOCUS;
}

}  // namespace

// Returns false and leaves the stored accent as it was for an unknown name or without an
// application. An empty name is accepted and stored as "quorvex-mars", which then hides the
// environment's choice.
bool setAccentTheme(const QString& accent) {
    const QString normalized = normalizedAccent(accent);
    if (normalized != QLatin1String("quorvex-mars") &&
        normalized != QLatin1String("celestial-blue"))
        return false;
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return false;
    // The normalized name is stored, so " Mars " reads back as "quorvex-mars". Palettes already
    // handed out are plain values and do not change; callers must request a new one.
    app->setProperty(kAccentProperty, normalized);
    return true;
}

QString qssColor(const QColor& color) {
    // Opaque #ff4800 gives "#FF4800"; the same colour with alpha 128 gives "rgba(255, 72, 0,
    // 128)".
    if (color.alpha() == 255) return color.name(QColor::HexRgb).toUpper();
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// The base colours are set first because the roles near the end copy or blend PRIMARY,
// PRIMARY_STRONG, PRIMARY_SOFT, PANEL, WARNING and ERROR. An assignment moved below its use would
// feed an invalid colour into the result.
BrandThemePalette quorvexMarsPalette(bool dark) {
    BrandThemePalette p;
    p.name = QStringLiteral("quorvex-mars");
    p.PRIMARY = hex("#FF4800");
    p.PRIMARY_STRONG = hex("#C63800");
    p.PRIMARY_SOFT = dark ? hex("#512F22") : hex("#FFCCB8");
    p.ON_PRIMARY = QColor(Qt::white);
    p.ON_PRIMARY_STRONG = QColor(Qt::white);
    p.ON_PRIMARY_SOFT = dark ? hex("#FFCCB8") : hex("#1D1D1D");
    p.FOCUS = p.PRIMARY;
    p.DISABLED_SURFACE = dark ? hex("#252526") : hex("#F3F3F3");
    p.DISABLED_BORDER = dark ? hex("#3E3E42") : hex("#E1E1E1");
    p.DISABLED_FOREGROUND = dark ? hex("#777D85") : hex("#90969C");
    p.TEXT = dark ? hex("#EDEDED") : hex("#1D1D1D");
    p.TEXT_SECONDARY = dark ? hex("#A7ADB5") : hex("#60666D");
    p.SURFACE = dark ? hex("#1E1E1E") : hex("#FFFFFF");
    p.PANEL = dark ? hex("#252526") : hex("#F4F5F7");
    p.BORDER = dark ? hex("#4A4C54") : hex("#C9CBD0");
    p.NEUTRAL_HOVER = dark ? hex("#34363C") : hex("#EDEDED");
    p.POPUP_BORDER = dark ? hex("#3A3C42") : hex("#E3E6EA");
    p.POPUP_SCROLL_HANDLE = dark ? hex("#3A3C42") : hex("#A7ADB5");
    p.WARNING = dark ? hex("#FFC635") : hex("#83651A");
    p.ERROR = dark ? hex("#FF7A7A") : hex("#BB1E1E");
    p.SUCCESS = dark ? hex("#9FE1DA") : hex("#0F5D55");
    // Derived roles, all blended into PANEL.
    p.SUBTLE_HOVER = mix(p.PRIMARY, p.PANEL, dark ? 0.12 : 0.06);
    p.ACTIVE_SURFACE = mix(p.PRIMARY, p.PANEL, dark ? 0.14 : 0.06);
    p.ACTIVE_BORDER = p.PRIMARY;
    // Light mode uses the soft tint for hovering, so it stays distinct from the full PRIMARY of
    // ACTIVE_BORDER; in dark mode the two are equal.
    p.HOVER_BORDER = dark ? p.PRIMARY : p.PRIMARY_SOFT;
    p.ACTIVE_FOREGROUND = dark ? hex("#FFCCB8") : p.PRIMARY_STRONG;
    p.SLIDER_HANDLE = dark ? hex("#FFCCB8") : p.PRIMARY_STRONG;
    // Only 9% of the signal colour goes in, so the surface stays close to PANEL: light red is
    // 131·0.09 + 244·0.91, about 233.8.
    p.WARNING_SURFACE = mix(p.WARNING, p.PANEL, 0.09);
    p.ERROR_SURFACE = mix(p.ERROR, p.PANEL, 0.09);
    return p;
}

BrandThemePalette activeBrandThemePalette(bool dark) {
    // The default palette is always the starting point, so an unknown accent from the environment
    // ends up with it unchanged. The accent is read on each call, so a new choice shows at the
    // next request.
    BrandThemePalette p = quorvexMarsPalette(dark);
    if (currentAccent() == QLatin1String("celestial-blue")) applyCelestialBlue(p, dark);
    return p;
}

}  // namespace quorvex::app::ui::theme
