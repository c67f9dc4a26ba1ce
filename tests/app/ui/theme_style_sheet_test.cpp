/*
 * Checks how the application style sheet is put together from a light or dark base sheet and the
 * brand sheet, whose placeholders give way to colours, icon paths and a font family. The raw
 * sheets are read from the program's resources, while the composed ones come from the theme
 * functions and are searched as text. Composing also acts on the application itself, by adding
 * in-memory icons and an event filter, and both effects are checked here.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QRegularExpression>

#include "app/ui/theme/brand_theme_palette.h"
#include "app/ui/theme/combo_popup_installer.h"
#include "tests/app/ui/theme_test_support.h"

namespace theme = quorvex::app::ui::theme;
using quorvex::test::CleanTheme;
using quorvex::test::ScopedEnv;

namespace {

// A resource that cannot be opened reads as an empty string, so the caller has to tell that apart
// from a sheet without placeholders.
QString resourceText(const char* path) {
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Colour placeholders come from the role table, so a new role is covered without a change here.
// The icon and font placeholders are not in that table and must be added by hand.
QStringList everyPlaceholder() {
    QStringList all;
    for (const auto& role : theme::kBrandColorRoles)
        all << QStringLiteral("{{BRAND_%1}}").arg(QLatin1String(role.name));
    all << QStringLiteral("{{BRAND_SWITCH_ON_ICON}}")
        << QStringLiteral("{{BRAND_SWITCH_DISABLED_ICON}}")
        << QStringLiteral("{{BRAND_SWITCH_OFF_DISABLED_ICON}}")
        << QStringLiteral("{{BRAND_SPIN_PLUS_ICON}}") << QStringLiteral("{{BRAND_SPIN_MINUS_ICON}}")
        << QStringLiteral("{{BRAND_SPIN_PLUS_DISABLED_ICON}}")
        << QStringLiteral("{{BRAND_SPIN_MINUS_DISABLED_ICON}}")
        << QStringLiteral("{{APP_FONT_FAMILY}}");
    return all;
}

TEST(ThemeStyleSheet, EachAppearanceSheetUsesEveryPlaceholder) {
    const QString brand = resourceText(":/styles/brand_theme.qss");
    ASSERT_FALSE(brand.isEmpty());
    for (const char* base : {":/styles/light_room.qss", ":/styles/dark_room.qss"}) {
        // A placeholder may stand in either sheet, but the pair must hold them all, so a role that
        // no rule uses is reported.
        const QString text = resourceText(base) + brand;
        for (const QString& placeholder : everyPlaceholder())
            EXPECT_TRUE(text.contains(placeholder))
                << base << " lacks " << placeholder.toStdString();
    }
}

struct ComposeCase {
    bool dark;
    const char* accent;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ComposeCase; without it a failure would print the struct's raw bytes.
void PrintTo(const ComposeCase& c, std::ostream* os) {
    *os << (c.accent[0] != '\0' ? c.accent : "quorvex-mars") << (c.dark ? " dark" : " light");
}

class ComposeThemeStyleSheet : public ::testing::TestWithParam<ComposeCase> {};

TEST_P(ComposeThemeStyleSheet, ReplacesEveryPlaceholder) {
    const ComposeCase& c = GetParam();
    CleanTheme clean;
    // Must follow CleanTheme, whose construction unsets this same variable; the other way round
    // the chosen accent would be lost before composing.
    ScopedEnv accent("QUORVEX_ACCENT_THEME", c.accent);
    const QString sheet = theme::composeThemeStyleSheet(c.dark, QStringLiteral("Brand Sans"));
    EXPECT_FALSE(sheet.contains(QStringLiteral("{{"))) << sheet.toStdString();
    EXPECT_FALSE(sheet.contains(QStringLiteral("}}")));
    const theme::BrandThemePalette palette = theme::activeBrandThemePalette(c.dark);
    EXPECT_TRUE(sheet.contains(theme::qssColor(palette.PRIMARY)));
    EXPECT_TRUE(sheet.contains(theme::qssColor(palette.SURFACE)));
    // In the order check below one of the two base titles is missing and gives -1, which the added
    // 1 cancels: a title at 3 gives 3 - 1 + 1 = 3.
    EXPECT_TRUE(sheet.contains(QStringLiteral("\"Brand Sans\"")));
    // The brand sheet follows the base sheet, so its rules win.
    EXPECT_LT(sheet.indexOf(QStringLiteral("Light room")) +
                  sheet.indexOf(QStringLiteral("Dark room")) + 1,
              sheet.indexOf(QStringLiteral("Brand accent")));

    // Icon placeholders became in-memory resources holding the recoloured icons; the sheets' own
    // fixed icons are the program's resources.
    const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
    int icons = 0;
    for (auto it = url.globalMatch(sheet); it.hasNext();) {
        const QString path = it.next().captured(1);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_TRUE(file.readAll().startsWith("<svg")) << path.toStdString();
        EXPECT_TRUE(path.startsWith(QLatin1Char(':'))) << path.toStdString() << " is a file on disk";
        // Counts uses rather than distinct icons; seven is the number of icon placeholders in
        // everyPlaceholder().
        if (path.startsWith(QStringLiteral(":/quorvex-theme/"))) ++icons;
    }
    EXPECT_GE(icons, 7);
}

INSTANTIATE_TEST_SUITE_P(Appearances, ComposeThemeStyleSheet,
                         ::testing::Values(ComposeCase{false, ""}, ComposeCase{true, ""},
                                           ComposeCase{false, "celestial-blue"},
                                           ComposeCase{true, "celestial-blue"}),
                         [](const auto& info) {
                             // gtest allows only letters, digits and underscores in these names,
                             // so the hyphenated accent name is shortened, as in celestialDark.
                             return std::string(info.param.accent[0] != '\0' ? "celestial"
                                                                             : "mars") +
                                    (info.param.dark ? "Dark" : "Light");
                         });

TEST(ThemeStyleSheet, FontFamilyIsCleanedOrFallsBackToTheApplicationFont) {
    CleanTheme clean;
    // Quotes and backslashes are dropped from the name, since they would end or alter the quoted
    // string in the sheet.
    const QString quoted = theme::composeThemeStyleSheet(false, QStringLiteral("My \"Odd\\ Font"));
    EXPECT_TRUE(quoted.contains(QStringLiteral("\"My Odd Font\"")));
    // Nothing is left of this name after cleaning, so the application font's family takes its
    // place.
    const QString fallback = theme::composeThemeStyleSheet(false, QStringLiteral("\"\""));
    EXPECT_TRUE(fallback.contains(QStringLiteral("\"%1\"").arg(QApplication::font().family())));
}

TEST(ThemeStyleSheet, ApplyPaletteToNullSheetDoesNothingAndFillsRoles) {
    theme::applyBrandThemePalette(nullptr, theme::quorvexMarsPalette(false));
    QString sheet =
        QStringLiteral("a{color:{{BRAND_ERROR}};b:{{BRAND_ERROR_SURFACE}};c:{{BRAND_UNKNOWN}}}");
    // BRAND_ERROR is also the start of BRAND_ERROR_SURFACE, so a replacement that ignored the
    // closing braces would spoil the longer one. An unknown role stays as written.
    theme::applyBrandThemePalette(&sheet, theme::quorvexMarsPalette(false));
    EXPECT_EQ(sheet, QStringLiteral("a{color:#BB1E1E;b:#EFE2E3;c:{{BRAND_UNKNOWN}}}"));
}

TEST(ThemeStyleSheet, RepeatedComposingInstallsOneComboPopupFilter) {
    CleanTheme clean;
    theme::composeThemeStyleSheet(true, QString());
    theme::composeThemeStyleSheet(false, QString());
    // The installers are looked for under qApp, so one left by an earlier test in the same process
    // counts too.
    const auto installers = qApp->findChildren<quorvex::app::ui::ComboPopupInstaller*>();
    EXPECT_EQ(installers.size(), 1);
}

}  // namespace
