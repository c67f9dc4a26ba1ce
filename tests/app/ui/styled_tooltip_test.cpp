/*
 * Drives the styled tooltip through its show, hide and theme functions and inspects the popup from
 * outside, by finding it among the application's top-level widgets. The popup comes into being
 * with the first show and is reused by later ones, so order matters: the check that hiding and
 * theming create nothing has to run before any show.
 */
#include "app/ui/widgets/styled_tooltip.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include "app/ui/theme/brand_theme_palette.h"
#include "tests/app/ui/theme_test_support.h"

namespace theme = quorvex::app::ui::theme;
using quorvex::app::ui::ApplyStyledTooltipTheme;
using quorvex::app::ui::HideStyledTooltip;
using quorvex::app::ui::ShowStyledTooltip;

namespace {

// A hidden popup is found as well, because topLevelWidgets() lists widgets whether or not they are
// visible; null means none was created yet.
QWidget* tooltipWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("styledTooltipPopup")) return widget;
    return nullptr;
}

// Runs first in this program: nothing has shown a tooltip yet.
TEST(StyledTooltip, HideAndThemeBeforeTheFirstShowDoNothing) {
    if (tooltipWindow() != nullptr) GTEST_SKIP() << "a tooltip was shown earlier in this run";
    HideStyledTooltip();
    ApplyStyledTooltipTheme(true);
    EXPECT_EQ(tooltipWindow(), nullptr);
}

TEST(StyledTooltip, SitsBelowRightOfThePointerAndInsideTheScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ShowStyledTooltip(nullptr, QPoint(100, 100), QStringLiteral("Loop the clip"), true);
    QWidget* tooltip = tooltipWindow();
    ASSERT_NE(tooltip, nullptr);
    EXPECT_TRUE(tooltip->isVisible());
    // The pointer at (100, 100) plus the fixed offset (12, 18), with room enough on the screen
    // that neither axis is clamped.
    EXPECT_EQ(tooltip->pos(), QPoint(112, 118));
    EXPECT_TRUE(tooltip->windowFlags().testFlag(Qt::ToolTip));
    EXPECT_TRUE(tooltip->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(tooltip->testAttribute(Qt::WA_ShowWithoutActivating));

    const struct {
        QPoint at;
        bool clampX;
        bool clampY;
    } cases[] = {
        {area.topLeft(), false, false},
        {area.bottomRight(), true, true},
        {QPoint(area.right(), area.top() + 50), true, false},
        {QPoint(area.left() + 50, area.bottom()), false, true},
    };
    for (const auto& c : cases) {
        ShowStyledTooltip(nullptr, c.at, QStringLiteral("Export the selected clips"), false);
        // QRect::right() is the last column inside the area. With right() at 1919 and a popup 150
        // wide, x is 1919 - 150 - 4 = 1765 and the popup ends at column 1914.
        const QSize size = tooltip->sizeHint();
        const QPoint expected(c.clampX ? area.right() - size.width() - 4 : c.at.x() + 12,
                              c.clampY ? area.bottom() - size.height() - 4 : c.at.y() + 18);
        EXPECT_EQ(tooltip->pos(), expected) << c.at.x() << "," << c.at.y();
        EXPECT_TRUE(area.contains(tooltip->geometry()));
    }
    EXPECT_EQ(tooltipWindow(), tooltip);  // one window, reused

    // Empty text hides a visible popup instead of showing an empty one.
    ShowStyledTooltip(nullptr, QPoint(100, 100), QString(), true);
    EXPECT_FALSE(tooltip->isVisible());
}

TEST(StyledTooltip, HideAndThemeActOnTheShownTooltip) {
    quorvex::test::CleanTheme clean;
    ShowStyledTooltip(nullptr, QPoint(300, 300), QStringLiteral("Reverse"), true);
    QWidget* tooltip = tooltipWindow();
    ASSERT_NE(tooltip, nullptr);
    auto* label = tooltip->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Reverse"));
    const auto colour = [](bool dark) {
        return theme::qssColor(theme::activeBrandThemePalette(dark).TEXT);
    };
    EXPECT_TRUE(label->styleSheet().contains(colour(true)));
    ApplyStyledTooltipTheme(false);
    EXPECT_TRUE(label->styleSheet().contains(colour(false)));
    HideStyledTooltip();
    EXPECT_FALSE(tooltip->isVisible());
}

}  // namespace
