/*
 * Checks how the tab bar shares out its parent's width, how the tab widget sets that bar up, and
 * how the splitter handle is drawn and reacts to hovering. The width rule runs from a table of
 * cases through one parameterised test, with a probe class giving access to both the bar's own
 * size hints and Qt's. The splitter tests need an exposed window first; they then grab the handle
 * and read the colour at its middle.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QTest>

#include "app/ui/theme/application_theme.h"
#include "app/ui/theme/brand_theme_palette.h"
#include "app/ui/widgets/expanding_tab_bar.h"
#include "app/ui/widgets/expanding_tab_widget.h"
#include "app/ui/widgets/styled_splitter.h"
#include "tests/app/ui/theme_test_support.h"

using namespace quorvex::app::ui;
using quorvex::test::CleanTheme;

namespace {

// Makes the protected size hint public for the test. baseHint() names QTabBar explicitly and so
// bypasses the override, which gives the natural size to compare with.
class TabBarProbe : public ExpandingTabBar {
public:
    using ExpandingTabBar::ExpandingTabBar;
    using ExpandingTabBar::tabSizeHint;
    QSize baseHint(int index) const { return QTabBar::tabSizeHint(index); }
};

struct TabCase {
    int tabs;
    int parentWidth;
    int barWidth;
    // A share is only a lower bound: a tab whose natural width is larger keeps that width.
    int expectedShare;  // width of the other tabs when above their natural width; -1: natural
    int expectedLast;   // -1: natural
};

// GoogleTest finds this overload through the type's namespace and prints the case readably when a
// check fails.
void PrintTo(const TabCase& c, std::ostream* os) {
    *os << c.tabs << " tabs, parent " << c.parentWidth << ", bar " << c.barWidth;
}

class TabWidths : public ::testing::TestWithParam<TabCase> {};

TEST_P(TabWidths, ShareTheParentWidth) {
    const TabCase& c = GetParam();
    QWidget parent;
    parent.resize(c.parentWidth, 40);
    auto* bar = new TabBarProbe(&parent);
    bar->resize(c.barWidth, 30);
    for (int i = 0; i < c.tabs; ++i) bar->addTab(QStringLiteral("T%1").arg(i));
    if (c.parentWidth == 0) parent.resize(0, 0);
    for (int i = 0; i < c.tabs - 1; ++i) {
        const int natural = bar->baseHint(i).width();
        const int expected = c.expectedShare < 0 ? natural : std::max(natural, c.expectedShare);
        EXPECT_EQ(bar->tabSizeHint(i).width(), expected) << "tab " << i;
        EXPECT_EQ(bar->tabSizeHint(i).height(), bar->baseHint(i).height());
    }
    // The last tab is checked on its own because it takes what the shares leave over, and it is
    // not raised to its natural width.
    const int last = c.tabs - 1;
    EXPECT_EQ(bar->tabSizeHint(last).width(),
              c.expectedLast < 0 ? bar->baseHint(last).width() : c.expectedLast);
}

// For 401 pixels and four tabs the share is 401 / 4 = 100, and the last tab gets 401 - 300 + 1 =
// 102. Seven tabs in 5 pixels use a share of 1, leaving 5 - 6 + 1 = 0. A parent of zero width
// hands over to the bar's own width, 120 in the last case, and with both at zero the natural
// widths stay.
INSTANTIATE_TEST_SUITE_P(Table, TabWidths,
                         ::testing::Values(TabCase{3, 300, 0, 100, 101}, TabCase{7, 5, 0, 1, 0},
                                           TabCase{4, 401, 0, 100, 102},
                                           TabCase{1, 250, 0, -1, 251}, TabCase{3, 0, 0, -1, -1},
                                           TabCase{2, 0, 120, 60, 61}),
                         [](const auto& info) {
                             // Test names must be unique and free of spaces and punctuation, so
                             // the three numbers are joined by plain words.
                             return std::to_string(info.param.tabs) + "tabsIn" +
                                    std::to_string(info.param.parentWidth) + "Parent" +
                                    std::to_string(info.param.barWidth) + "Bar";
                         });

TEST(ExpandingTabBar, NeverForcesItsParentWiderAndSpansIt) {
    QWidget parent;
    parent.resize(333, 40);
    ExpandingTabBar bar(&parent);
    bar.addTab(QStringLiteral("Import"));
    bar.addTab(QStringLiteral("Queue"));
    // The minimum of 1 lets the parent shrink below the width of its tab texts, while the normal
    // hint asks for the full 333.
    EXPECT_EQ(bar.minimumSizeHint().width(), 1);
    EXPECT_EQ(bar.sizeHint().width(), 333);
    EXPECT_TRUE(bar.expanding());
    EXPECT_FALSE(bar.usesScrollButtons());
}

TEST(ExpandingTabWidget, InstallsAnExpandingDocumentModeBar) {
    ExpandingTabWidget tabs;
    EXPECT_TRUE(tabs.documentMode());
    auto* bar = qobject_cast<ExpandingTabBar*>(tabs.tabBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->elideMode(), Qt::ElideRight);
    EXPECT_FALSE(bar->drawBase());
    EXPECT_EQ(bar->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(bar->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
}

// A 1-pixel handle is a wider widget masked down to its middle column.
QColor handlePixel(QWidget* handle) {
    const QImage image = handle->grab().toImage();
    return QColor(image.pixel((image.width() - 1) / 2, image.height() / 2));
}

TEST(StyledSplitter, HandleIsAThinLineThatLightsUpWhileHovered) {
    // Declared before the splitters so that it outlives each of them.
    CleanTheme clean;
    for (bool dark : {false, true}) {
        StyledSplitter splitter(Qt::Horizontal);
        splitter.setPalette(theme::applicationPalette(splitter.palette(), dark));
        splitter.addWidget(new QLabel(QStringLiteral("left")));
        splitter.addWidget(new QLabel(QStringLiteral("right")));
        splitter.resize(300, 120);
        splitter.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&splitter));
        EXPECT_EQ(splitter.handleWidth(), 1);
        EXPECT_FALSE(splitter.childrenCollapsible());
        // A splitter's handle 0 is never shown; handle 1 is the one between the two labels.
        auto* handle = qobject_cast<StyledSplitterHandle*>(splitter.handle(1));
        ASSERT_NE(handle, nullptr);
        EXPECT_TRUE(handle->testAttribute(Qt::WA_Hover));

        EXPECT_EQ(handlePixel(handle), dark ? QColor(0x4A, 0x4A, 0x4A) : QColor(0xC9, 0xC9, 0xC9));

        // The enter event is made by hand and delivered synchronously, so the result does not
        // depend on where the real pointer is.
        QEnterEvent enter(QPointF(0, 10), QPointF(0, 10), handle->mapToGlobal(QPointF(0, 10)));
        QApplication::sendEvent(handle, &enter);
        EXPECT_TRUE(handle->isHovered());
        EXPECT_EQ(handlePixel(handle), theme::activeBrandThemePalette(dark).FOCUS);

        splitter.setEnabled(false);
        // Disabling has to end the hover by itself, as no leave event is sent here. The handle is
        // then entered again so that hiding is tested from a hovered state too.
        EXPECT_FALSE(handle->isHovered());
        splitter.setEnabled(true);
        QApplication::sendEvent(handle, &enter);
        splitter.hide();
        EXPECT_FALSE(handle->isHovered());
    }
}

TEST(StyledSplitter, VerticalHandleDrawsAHorizontalLine) {
    StyledSplitter splitter(Qt::Vertical);
    splitter.addWidget(new QLabel(QStringLiteral("top")));
    splitter.addWidget(new QLabel(QStringLiteral("bottom")));
    // At five pixels the line is only part of the handle, so the sample has to hit its middle row,
    // (5 - 1) / 2 = 2.
    splitter.setHandleWidth(5);
    splitter.resize(100, 200);
    splitter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splitter));
    QWidget* handle = splitter.handle(1);
    const QImage image = handle->grab().toImage();
    const QColor light(0xC9, 0xC9, 0xC9);
    const QColor dark(0x4A, 0x4A, 0x4A);
    const QColor line(image.pixel(image.width() / 2, (image.height() - 1) / 2));
    // This test sets no palette, so the line may have either theme's colour.
    EXPECT_TRUE(line == light || line == dark) << line.name().toStdString();
}

}  // namespace
