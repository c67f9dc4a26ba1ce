/*
 * Checks how colours are written for style sheets and which palette an accent and a dark flag
 * select. The accent comes from the application property if one is set, otherwise from the
 * environment, with quorvex-mars as the fallback. Palette colours are compared as text through
 * qssColor, so a fault in that function shows up in the role tests as well; look at its own test
 * first when many fail together.
 */
#include "app/ui/theme/brand_theme_palette.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "tests/app/ui/theme_test_support.h"

namespace theme = quorvex::app::ui::theme;
using quorvex::test::CleanTheme;
using quorvex::test::ScopedEnv;

namespace {

// Only an alpha of 255 gives the hex form; 254 already switches to rgba. Alpha is written as an
// integer from 0 to 255 like the other channels, so 128 stays 128 and does not become 0.5.
TEST(QssColor, OpaqueIsUpperCaseHexAndTranslucentIsRgba) {
    const struct {
        QColor color;
        const char* expected;
    } cases[] = {
        {QColor(255, 72, 0), "#FF4800"},
        {QColor(0xab, 0xcd, 0xef), "#ABCDEF"},
        {QColor(0, 0, 0, 0), "rgba(0, 0, 0, 0)"},
        {QColor(255, 72, 0, 128), "rgba(255, 72, 0, 128)"},
        {QColor(1, 2, 3, 254), "rgba(1, 2, 3, 254)"},
    };
    for (const auto& c : cases) EXPECT_EQ(theme::qssColor(c.color), QString(c.expected));
}

// The role must match a name in kBrandColorRoles exactly, including case. An empty accent selects
// the quorvex-mars fallback.
struct RoleCase {
    const char* accent;  // value of QUORVEX_ACCENT_THEME
    bool dark;
    const char* role;
    const char* expected;
};

// Reads the first character of the accent, so a case must use "" and not null. The fallback name
// is printed in its place to keep the output readable.
void PrintTo(const RoleCase& c, std::ostream* os) {
    *os << (c.accent[0] != '\0' ? c.accent : "quorvex-mars") << (c.dark ? " dark " : " light ")
        << c.role;
}

class PaletteRoles : public ::testing::TestWithParam<RoleCase> {};

TEST_P(PaletteRoles, MatchTheBrandTable) {
    const RoleCase& c = GetParam();
    CleanTheme clean;
    ScopedEnv accent("QUORVEX_ACCENT_THEME", c.accent);
    const theme::BrandThemePalette palette = theme::activeBrandThemePalette(c.dark);
    // Without this flag a misspelt role would match nothing, compare nothing and pass.
    bool found = false;
    for (const auto& role : theme::kBrandColorRoles) {
        if (std::string(role.name) != c.role) continue;
        found = true;
        // Table entries hold a pointer to a palette member, so one loop can reach a field by its
        // name.
        EXPECT_EQ(theme::qssColor(palette.*role.color), QString(c.expected))
            << c.accent << (c.dark ? " dark " : " light ") << c.role;
    }
    EXPECT_TRUE(found) << c.role;
}

// A mixed role moves the panel colour part of the way to the primary. For the light SUBTLE_HOVER,
// a weight of 0.06 between #F4F5F7 and #FF4800 gives 244.66, 234.62 and 232.18, which round to
// 245, 235 and 232, or #F5EBE8. Changing PRIMARY or PANEL therefore shifts the mixed rows too.
INSTANTIATE_TEST_SUITE_P(
    Table, PaletteRoles,
    ::testing::Values(
        RoleCase{"", false, "PRIMARY", "#FF4800"}, RoleCase{"", true, "PRIMARY_SOFT", "#512F22"},
        RoleCase{"", false, "FOCUS", "#FF4800"}, RoleCase{"", false, "HOVER_BORDER", "#FFCCB8"},
        RoleCase{"", true, "HOVER_BORDER", "#FF4800"},
        RoleCase{"", false, "ACTIVE_FOREGROUND", "#C63800"},
        RoleCase{"", true, "SLIDER_HANDLE", "#FFCCB8"}, RoleCase{"", true, "SURFACE", "#1E1E1E"},
        RoleCase{"", false, "PANEL", "#F4F5F7"},
        // mix(PRIMARY, PANEL, w), rounded per channel.
        RoleCase{"", false, "SUBTLE_HOVER", "#F5EBE8"},
        RoleCase{"", true, "ACTIVE_SURFACE", "#442A21"},
        RoleCase{"", true, "WARNING_SURFACE", "#393327"},
        RoleCase{"", false, "ERROR_SURFACE", "#EFE2E3"},
        RoleCase{"celestial-blue", false, "PRIMARY", "#4958E1"},
        RoleCase{"celestial-blue", true, "FOCUS", "#9CA6FF"},
        RoleCase{"celestial-blue", true, "ACTIVE_BORDER", "#9CA6FF"},
        RoleCase{"celestial-blue", false, "SLIDER_HANDLE", "#4958E1"},
        RoleCase{"celestial-blue", true, "ON_PRIMARY_SOFT", "#CCD0FF"},
        RoleCase{"celestial-blue", true, "ON_PRIMARY_STRONG", "#FFFFFF"},
        RoleCase{"celestial-blue", false, "ACTIVE_SURFACE", "#E3E5F5"},
        RoleCase{"celestial-blue", true, "TEXT", "#EDEDED"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Matching ignores case and accepts the short form "mars". Empty, unknown and unset values all end
// at the same fallback, so a mistyped variable still yields a complete palette.
TEST(Palette, AccentNamesResolveAsDocumented) {
    const struct {
        const char* value;  // null: unset
        const char* expected;
    } cases[] = {{"Celestial-Blue", "celestial-blue"},
                 {"mars", "quorvex-mars"},
                 {"", "quorvex-mars"},
                 {"ocean", "quorvex-mars"},
                 {nullptr, "quorvex-mars"}};
    for (const auto& c : cases) {
        // Created inside the loop so that no case inherits the accent of the one before it.
        CleanTheme clean;
        ScopedEnv accent("QUORVEX_ACCENT_THEME", c.value);
        const theme::BrandThemePalette palette = theme::activeBrandThemePalette(false);
        EXPECT_EQ(palette.name, QString(c.expected)) << (c.value ? c.value : "(unset)");
        // The fallback has to carry the right colours, not just the right name.
        if (palette.name == QLatin1String("quorvex-mars")) {
            EXPECT_EQ(theme::qssColor(palette.PRIMARY), QStringLiteral("#FF4800"));
        }
    }
}

TEST(Palette, ApplicationAccentBeatsTheEnvironment) {
    CleanTheme clean;
    ScopedEnv accent("QUORVEX_ACCENT_THEME", "celestial-blue");
    // ASSERT, because a refused accent would leave the environment in charge and make the next
    // check meaningless.
    ASSERT_TRUE(theme::setAccentTheme(QStringLiteral("quorvex-mars")));
    EXPECT_EQ(theme::activeBrandThemePalette(true).name, QStringLiteral("quorvex-mars"));
}

TEST(Palette, BrandIconsAreTheSameForEveryAppearanceAndAccent) {
    const theme::BrandThemePalette mars = theme::quorvexMarsPalette(true);
    EXPECT_EQ(mars.switchOnIcon, QStringLiteral(":/QUORVEX/icon/switch_on_brand.svg"));
    EXPECT_EQ(mars.actionExportCompactIcon,
              QStringLiteral(":/QUORVEX/icon/action_export_compact_brand.svg"));
    CleanTheme clean;
    ScopedEnv accent("QUORVEX_ACCENT_THEME", "celestial-blue");
    // This palette differs from the first in both accent and appearance, so one equal icon path
    // covers both.
    EXPECT_EQ(theme::activeBrandThemePalette(false).revOnIcon, mars.revOnIcon);
}

}  // namespace
