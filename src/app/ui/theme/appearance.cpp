// Light or dark: the choice stored on the application object wins, then the environment; the
// saved choice is restored into the application object at start-up.
#include <QCoreApplication>
#include <QSettings>
#include <QVariant>

#include "app/ui/qt_compat.h"
#include "app/ui/theme/brand_theme_palette.h"

namespace quorvex::app::ui::theme {
namespace {

constexpr const char* kAppearanceProperty = "quorvexAppearance";
constexpr const char* kForceLightVariable = "QUORVEX_FORCE_LIGHT_THEME";
constexpr const char* kForceDarkVariable = "QUORVEX_FORCE_DARK_THEME";
constexpr const char* kAppearanceVariable = "QUORVEX_APPEARANCE";

QString normalizedMode(const QString& text) {
    const QString mode = text.trimmed().toLower();
    if (mode == QLatin1String("light") || mode == QLatin1String("dark")) return mode;
    return QStringLiteral("system");
}

}  // namespace

QString appearance() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        const QString chosen = app->property(kAppearanceProperty).toString();
        // A stored but unknown value means "system"; it does not fall through to the environment.
        if (!chosen.isEmpty()) return normalizedMode(chosen);
    }
    // Presence decides, not the value; light wins over dark.
    if (qEnvironmentVariableIsSet(kForceLightVariable)) return QStringLiteral("light");
    if (qEnvironmentVariableIsSet(kForceDarkVariable)) return QStringLiteral("dark");
    return normalizedMode(qEnvironmentVariable(kAppearanceVariable, QStringLiteral("system")));
}

bool forceLightAppearance() { return appearance() == QLatin1String("light"); }

bool forceDarkAppearance() { return appearance() == QLatin1String("dark"); }

bool isDarkAppearance() {
    const QString mode = appearance();
    if (mode == QLatin1String("dark")) return true;
    if (mode == QLatin1String("light")) return false;
    return compat::systemColorSchemeIsDark();
}

bool setAppearance(const QString& mode) {
    const QString normalized = mode.trimmed().toLower();
    if (normalized != QLatin1String("system") && normalized != QLatin1String("light") &&
        normalized != QLatin1String("dark"))
        return false;
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return false;
    app->setProperty(kAppearanceProperty, normalized);
    return true;
}

void restoreThemePreferences() {
    // The environment keeps priority over the saved choice.
    if (qEnvironmentVariableIsSet(kForceLightVariable) ||
        qEnvironmentVariableIsSet(kForceDarkVariable) ||
        qEnvironmentVariableIsSet(kAppearanceVariable))
        return;
    QSettings settings;
    setAppearance(
        settings.value(QStringLiteral("appearance/mode"), QStringLiteral("system")).toString());
}

}  // namespace quorvex::app::ui::theme
