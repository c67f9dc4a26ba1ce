/*
 * Pins down how the light, dark or system mode is chosen, stored and restored. The inputs are
 * dynamic properties on the running application, environment variables, saved QSettings values and
 * the application palette. All of these outlive a single test body, so every test creates a
 * CleanTheme before changing them. Setters are checked both by their return value and by the
 * property they leave behind, because later theme queries read that property.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>

#include "app/ui/theme/application_theme.h"
#include "app/ui/theme/brand_theme_palette.h"
#include "tests/app/ui/theme_test_support.h"

namespace theme = quorvex::app::ui::theme;
using quorvex::test::CleanTheme;
using quorvex::test::ScopedEnv;

namespace {

// Null and "" are different inputs. An empty force variable still counts as present, so forceLight
// "" beats forceDark "1" and gives light. An empty appearance variable or property counts as no
// choice.
struct AppearanceCase {
    const char* label;
    const char* property;  // null: none stored
    const char* forceLight;
    const char* forceDark;
    const char* appearanceVariable;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AppearanceCase. Without it a failing case would be printed as raw bytes, pointers included.
void PrintTo(const AppearanceCase& c, std::ostream* os) { *os << c.label; }

class AppearanceResolution : public ::testing::TestWithParam<AppearanceCase> {};

TEST_P(AppearanceResolution, FollowsPropertyThenForceVariablesThenAppearanceVariable) {
    const AppearanceCase& c = GetParam();
    CleanTheme clean;
    ScopedEnv light("QUORVEX_FORCE_LIGHT_THEME", c.forceLight);
    ScopedEnv dark("QUORVEX_FORCE_DARK_THEME", c.forceDark);
    ScopedEnv mode("QUORVEX_APPEARANCE", c.appearanceVariable);
    // A null case leaves the property unset, which is not the same state as storing an empty
    // string. Both fall through to the environment, and the table has a case for each.
    if (c.property != nullptr)
        qApp->setProperty("quorvexAppearance", QString::fromUtf8(c.property));
    EXPECT_EQ(theme::appearance(), QString::fromUtf8(c.expected)) << c.label;
    // These two report the resolved mode, not whether their variable exists. With property "light"
    // and force-dark "1" the dark query is false, and for "system" both are false. The std::string
    // wrapper compares text; two char pointers would compare addresses.
    EXPECT_EQ(theme::forceLightAppearance(), std::string(c.expected) == "light");
    EXPECT_EQ(theme::forceDarkAppearance(), std::string(c.expected) == "dark");
}

// Rows differ in which source decides, from the property down to the appearance variable. A
// property of "bogus" ends the search and gives system even with force-dark set. Test names use
// the index because labels contain spaces, which GoogleTest does not allow in names; inserting a
// row renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Table, AppearanceResolution,
    ::testing::Values(
        AppearanceCase{"nothing set", nullptr, nullptr, nullptr, nullptr, "system"},
        AppearanceCase{"empty force-light wins over force-dark", nullptr, "", "1", nullptr,
                       "light"},
        AppearanceCase{"force-dark", nullptr, nullptr, "", "light", "dark"},
        AppearanceCase{"appearance variable trimmed and lowered", nullptr, nullptr, nullptr,
                       " Dark ", "dark"},
        AppearanceCase{"unknown appearance variable", nullptr, nullptr, nullptr, "sepia", "system"},
        AppearanceCase{"empty appearance variable", nullptr, nullptr, nullptr, "", "system"},
        AppearanceCase{"property beats the environment", "light", nullptr, "1", "dark", "light"},
        AppearanceCase{"unknown property does not fall through", "bogus", nullptr, "1", nullptr,
                       "system"},
        AppearanceCase{"empty property falls through", "", "1", nullptr, nullptr, "light"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Appearance, SetAppearanceNormalisesAndRejectsUnknownModes) {
    CleanTheme clean;
    // Forcing dark here shows that the mode set through the setter outranks the environment.
    ScopedEnv dark("QUORVEX_FORCE_DARK_THEME", "1");
    EXPECT_TRUE(theme::setAppearance(QStringLiteral(" LIGHT ")));
    EXPECT_EQ(qApp->property("quorvexAppearance").toString(), QStringLiteral("light"));
    EXPECT_EQ(theme::appearance(), QStringLiteral("light"));
    EXPECT_FALSE(theme::isDarkAppearance());

    // A rejected mode must leave the stored one untouched, so the earlier "light" is still
    // expected below.
    EXPECT_FALSE(theme::setAppearance(QStringLiteral("auto")));
    EXPECT_EQ(qApp->property("quorvexAppearance").toString(), QStringLiteral("light"));
}

TEST(Appearance, SavedModeIsRestoredUnlessAnAppearanceVariableIsPresent) {
    CleanTheme clean;
    QSettings().setValue(QStringLiteral("appearance/mode"), QStringLiteral("dark"));
    {
        // The inner block limits the variable's lifetime, so the second restore runs without it.
        // While it is present the saved "dark" is not copied to the property, and "light" comes
        // from the variable.
        ScopedEnv mode("QUORVEX_APPEARANCE", "light");
        theme::restoreThemePreferences();
        EXPECT_FALSE(qApp->property("quorvexAppearance").isValid());
        EXPECT_EQ(theme::appearance(), QStringLiteral("light"));
    }
    theme::restoreThemePreferences();
    EXPECT_EQ(theme::appearance(), QStringLiteral("dark"));
    EXPECT_TRUE(theme::isDarkAppearance());

    // An invalid saved value leaves the choice unset.
    qApp->setProperty("quorvexAppearance", QVariant());
    // Assigning an invalid QVariant just above removes the dynamic property. Otherwise the "dark"
    // restored earlier would still be there and hide whether "midnight" was ignored.
    QSettings().setValue(QStringLiteral("appearance/mode"), QStringLiteral("midnight"));
    theme::restoreThemePreferences();
    EXPECT_FALSE(qApp->property("quorvexAppearance").isValid());
    QSettings().remove(QStringLiteral("appearance/mode"));
}

TEST(Appearance, SystemModeFollowsTheSystemColoursWithoutSetAppearance) {
    CleanTheme clean;
    const QPalette original = QApplication::palette();
    // Checked before the palette is touched, since a failing ASSERT returns at once and would skip
    // the restore at the end. The later checks use EXPECT, so that restore is reached.
    ASSERT_EQ(theme::appearance(), QStringLiteral("system"));
    // What the platform reports reaches the application palette on a theme change.
    QApplication::setPalette(theme::applicationPalette(original, true));
    EXPECT_TRUE(theme::isDarkAppearance());
    QApplication::setPalette(theme::applicationPalette(original, false));
    EXPECT_FALSE(theme::isDarkAppearance());
    QApplication::setPalette(original);
}

TEST(Appearance, AccentSetterAcceptsOnlyKnownAccents) {
    CleanTheme clean;
    EXPECT_TRUE(theme::setAccentTheme(QStringLiteral(" Celestial-Blue")));
    EXPECT_EQ(qApp->property("quorvexAccentTheme").toString(), QStringLiteral("celestial-blue"));
    // "mars" is a short form that is stored under its full name, so readers of the property need
    // to handle only the full one.
    EXPECT_TRUE(theme::setAccentTheme(QStringLiteral("mars")));
    EXPECT_EQ(qApp->property("quorvexAccentTheme").toString(), QStringLiteral("quorvex-mars"));
    EXPECT_FALSE(theme::setAccentTheme(QStringLiteral("ocean")));
    EXPECT_EQ(qApp->property("quorvexAccentTheme").toString(), QStringLiteral("quorvex-mars"));
}

}  // namespace
