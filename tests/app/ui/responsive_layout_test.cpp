// The main window's size profiles and pane arithmetic, and the diagnostics text of its title.
#include <gtest/gtest.h>

#include <QList>
#include <QSplitter>
#include <QWidget>

#include "app/ui/responsive_layout.h"
#include "app/ui/window_title_diagnostics.h"

namespace quorvex::app::ui {
namespace {

// Each row gives an available area, the class it must map to and the smallest window allowed for
// it. EXPECT rather than ASSERT lets a wrong class and a wrong minimum show up in the same run.
TEST(ResponsiveLayout, ClassAndMinimumWindowSizeFollowTheAvailableArea) {
    struct Case {
        QSize available;
        ResponsiveLayoutClass layoutClass;
        QSize minimum;
    };
    // The rows sit on both sides of the thresholds: 1440x900 is Large and one pixel less either
    // way is Medium, while a width of 800 or a height of 600 is already Compact. The minimum is
    // held to the available width and to the available height less 45, so 801x601 gives 801x556
    // instead of Medium's 1024x760. A floor of 320x240 wins over that, even when the area is only
    // 300x200.
    const Case cases[] = {
        {{1440, 900}, ResponsiveLayoutClass::Large, {1120, 820}},
        {{1440, 899}, ResponsiveLayoutClass::Medium, {1024, 760}},
        {{1439, 900}, ResponsiveLayoutClass::Medium, {1024, 760}},
        {{801, 601}, ResponsiveLayoutClass::Medium, {801, 556}},
        {{800, 700}, ResponsiveLayoutClass::Compact, {800, 655}},
        {{1000, 600}, ResponsiveLayoutClass::Compact, {1000, 555}},
        {{700, 500}, ResponsiveLayoutClass::Compact, {700, 455}},
        {{300, 200}, ResponsiveLayoutClass::Compact, {320, 240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.available.width() << "x" << c.available.height());
        const ResponsiveLayoutClass layoutClass = responsiveLayoutClassFor(c.available);
        EXPECT_EQ(layoutClass, c.layoutClass);
        EXPECT_EQ(responsiveMinimumWindowSize(c.available, responsiveLayoutProfile(layoutClass)), c.minimum);
    }
}

// A splitter with three panes whose contents give the panes exactly `paneWidth` pixels.
struct ThreePanes {
    explicit ThreePanes(int paneWidth, QList<int> start = {}) {
        splitter.setHandleWidth(1);
        splitter.setChildrenCollapsible(false);
        for (int i = 0; i < 3; ++i) splitter.addWidget(new QWidget);
        // Three panes have two handles of one pixel each, so the two extra pixels leave exactly
        // paneWidth for the panes.
        splitter.resize(paneWidth + 2, 200);
        // Without start sizes the splitter keeps its own distribution, which is enough for cases
        // that ask for preferred widths.
        if (!start.isEmpty()) splitter.setSizes(start);
    }
    QSplitter splitter;
};

TEST(ResponsiveLayout, PaneWidthsKeepTheirBoundsAndTheVideoPaneTakesTheRest) {
    const ResponsiveLayoutProfile compact = responsiveLayoutProfile(ResponsiveLayoutClass::Compact);
    const ResponsiveLayoutProfile large = responsiveLayoutProfile(ResponsiveLayoutClass::Large);
    struct Case {
        const char* name;
        ResponsiveLayoutProfile profile;
        int paneWidth;
        bool preferred;
        QList<int> current;
        QList<int> expected;
    };
    // The side panes are settled first and the middle one gets what is left: 900 - 280 - 240 =
    // 380. At 400 the side minimums already add up to 480, so the middle stops at 1 and the sizes
    // sum to more than the room. With 1200 the cap is a third, 400, which cuts 500 down; with 1400
    // both 100s rise to 300 and 280, leaving 820.
    const Case cases[] = {
        {"preferred widths fit", compact, 900, true, {}, {280, 380, 240}},
        {"side panes at their minimum", compact, 560, true, {}, {260, 80, 220}},
        {"video pane squeezed to one pixel", compact, 400, true, {}, {260, 1, 220}},
        {"user widths kept", large, 1400, false, {350, 750, 300}, {350, 750, 300}},
        {"user widths above the cap are capped", large, 1200, false, {500, 300, 400}, {400, 400, 400}},
        {"user widths below the minimum are raised", large, 1400, false, {100, 1200, 100}, {300, 820, 280}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreePanes panes(c.paneWidth, c.current);
        // The expected lists hold only for this exact width, so a wrong handle allowance ends the
        // test here.
        ASSERT_EQ(splitterPaneWidth(&panes.splitter), c.paneWidth);
        EXPECT_EQ(responsiveSplitterSizes(&panes.splitter, c.profile, c.preferred), c.expected);
    }
}

TEST(ResponsiveLayout, PaneBoundsFollowTheRoomAndTheCap) {
    ThreePanes panes(900);
    applyResponsiveSplitterWidgetBounds(&panes.splitter, responsiveLayoutProfile(ResponsiveLayoutClass::Compact));
    // A third of 900 caps the side panes; the video pane keeps 180.
    EXPECT_EQ(panes.splitter.widget(0)->minimumWidth(), 260);
    EXPECT_EQ(panes.splitter.widget(0)->maximumWidth(), 300);
    EXPECT_EQ(panes.splitter.widget(1)->minimumWidth(), 180);
    EXPECT_EQ(panes.splitter.widget(1)->maximumWidth(), QWIDGETSIZE_MAX);
    EXPECT_EQ(panes.splitter.widget(2)->minimumWidth(), 220);
    EXPECT_EQ(panes.splitter.widget(2)->maximumWidth(), 300);

    // A third of 400 is 133, less than either side minimum, so each maximum is lifted to its
    // minimum, 260 and 220. Nothing remains for the middle pane, whose minimum bottoms out at 1.
    ThreePanes narrow(400);
    applyResponsiveSplitterWidgetBounds(&narrow.splitter, responsiveLayoutProfile(ResponsiveLayoutClass::Compact));
    EXPECT_EQ(narrow.splitter.widget(0)->maximumWidth(), 260);
    EXPECT_EQ(narrow.splitter.widget(1)->minimumWidth(), 1);
    EXPECT_EQ(narrow.splitter.widget(2)->maximumWidth(), 220);
}

TEST(WindowTitleDiagnostics, EveryItemHasAValueOrDashes) {
    EXPECT_EQ(windowTitleDiagnosticsText({}), QStringLiteral("FPS -- | RR -- | FB -- | DPR -- | Win --"));
    EXPECT_EQ(windowTitleDiagnosticsText({23.976, 60.0, 2.0, 1280, 720}),
              QStringLiteral("FPS 24.0 | RR 60Hz | FB 2560x1440 | DPR 2.000 | Win 1280x720"));
    // Framebuffer pixels round halves away from zero; a rate of 0 is a measurement.
    EXPECT_EQ(windowTitleDiagnosticsText({0.0, 59.94, 1.5, 101, 33}),
              QStringLiteral("FPS 0.0 | RR 60Hz | FB 152x50 | DPR 1.500 | Win 101x33"));
}

}  // namespace
}  // namespace quorvex::app::ui
