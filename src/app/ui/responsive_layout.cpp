/*
 * Turns the room on a screen into a size class, the class into a profile of widths, and the
 * profile into a minimum window size and splitter pane widths. Panes are taken by position: 0 is
 * left, 1 the centre, 2 right. Pane limits and pane sizes both start from splitterPaneWidth and
 * sidePaneCap, so they follow the same caps. responsiveSplitterSizes only computes a list;
 * setSplitterSizesQuietly is what puts one into effect.
 */
#include "app/ui/responsive_layout.h"

#include <QScreen>
#include <QSplitter>
#include <QWidget>

#include <algorithm>

namespace quorvex::app::ui {
namespace {

// A side pane is never wider than a third of the room, nor than the profile's cap.
int sidePaneCap(int width, const ResponsiveLayoutProfile& profile) {
    // An unknown width, 0 or less, leaves the profile's cap alone; a third of it would force the
    // cap to 0.
    return width > 0 ? std::min(width / 3, profile.paneMaxWidth) : profile.paneMaxWidth;
}

void setWidthBounds(QWidget* widget, int minimum, int maximum) {
    if (widget == nullptr) return;
    if (widget->minimumWidth() != minimum) widget->setMinimumWidth(minimum);
    if (widget->maximumWidth() != maximum) widget->setMaximumWidth(maximum);
}

// The minimum is tested first, so it wins if the bounds ever cross, a case std::clamp leaves
// undefined.
int clampWidth(int width, int minimum, int maximum) {
    if (width < minimum) return minimum;
    if (width > maximum) return maximum;
    return width;
}

}  // namespace

ResponsiveLayoutClass responsiveLayoutClassFor(const QSize& available) {
    // Both sides must reach the limit: 1440x900 is Large, 1440x899 is Medium. The Medium limits
    // are exclusive, so a width of 800 is Compact.
    if (available.width() >= 1440 && available.height() >= 900) return ResponsiveLayoutClass::Large;
    if (available.width() > 800 && available.height() > 600) return ResponsiveLayoutClass::Medium;
    return ResponsiveLayoutClass::Compact;
}

ResponsiveLayoutProfile responsiveLayoutProfile(ResponsiveLayoutClass layoutClass) {
    switch (layoutClass) {
        case ResponsiveLayoutClass::Large: return {1120, 820, 300, 340, 280, 280};
        case ResponsiveLayoutClass::Medium: return {1024, 760, 280, 300, 260, 280};
        // Leaves the switch for the Compact values below, which also serve any value outside the
        // enumeration.
        case ResponsiveLayoutClass::Compact: break;
    }
    return {1024, 760, 260, 280, 220, 240};
}

ResponsiveLayoutProfile responsiveLayoutProfileForScreen(const QScreen* screen) {
    if (screen == nullptr) return responsiveLayoutProfile(ResponsiveLayoutClass::Compact);
    return responsiveLayoutProfile(responsiveLayoutClassFor(screen->availableGeometry().size()));
}

QSize responsiveMinimumWindowSize(const QSize& available, const ResponsiveLayoutProfile& profile) {
    // With 1366x768 available and a profile minimum of 1024x760, this gives 1024x723, since 768 -
    // 45 is below 760. The floors keep the result from falling under 320x240 unless the profile
    // itself asks for less.
    return {std::min(std::max(available.width(), 320), profile.minWindowWidth),
            std::min(std::max(available.height(), 285) - 45, profile.minWindowHeight)};
}

int splitterPaneWidth(const QSplitter* splitter) {
    if (splitter == nullptr) return 0;
    // There is one handle fewer than panes; the lower bound of 1 keeps an empty splitter at 0
    // handles instead of -1.
    const int handles = std::max(splitter->count(), 1) - 1;
    const int width = splitter->contentsRect().width() - splitter->handleWidth() * handles;
    if (width > 0) return width;
    // Without a usable width of its own, the splitter is measured by the sum of its positive pane
    // sizes.
    int sum = 0;
    for (int size : splitter->sizes())
        if (size > 0) sum += size;
    return sum;
}

void applyResponsiveSplitterWidgetBounds(QSplitter* splitter, const ResponsiveLayoutProfile& profile) {
    if (splitter == nullptr) return;
    const int width = splitterPaneWidth(splitter);
    // A side pane's maximum is the smaller of its cap and what the other two minimums leave, but
    // never below its own minimum. With 900 to share and minimums of 260, 500 and 240, the left
    // pane has 160 left over, so its maximum equals its minimum of 260.
    const int cap = sidePaneCap(width, profile);
    const bool threePanes = splitter->count() >= 3;
    if (splitter->count() > 0)
        setWidthBounds(splitter->widget(0), profile.leftMinWidth,
                       std::min(std::max(width - profile.rightMinWidth - profile.centerMinWidth, profile.leftMinWidth),
                                std::max(profile.leftMinWidth, cap)));
    if (splitter->count() > 1) {
        const int right = threePanes ? profile.rightMinWidth : 0;
        // The centre gives way before the side panes do: with those same numbers its minimum drops
        // from 500 to 400. While the width is unknown it is 1.
        const int centerMin =
            width > 0 ? std::max(1, std::min(width - profile.leftMinWidth - right, profile.centerMinWidth)) : 1;
        setWidthBounds(splitter->widget(1), centerMin, QWIDGETSIZE_MAX);
    }
    if (threePanes)
        setWidthBounds(splitter->widget(2), profile.rightMinWidth,
                       std::min(std::max(width - profile.leftMinWidth - profile.centerMinWidth, profile.rightMinWidth),
                                std::max(profile.rightMinWidth, cap)));
}

QList<int> responsiveSplitterSizes(const QSplitter* splitter, const ResponsiveLayoutProfile& profile,
                                   bool resetToPreferred) {
    if (splitter == nullptr || splitter->count() <= 0) return {};
    const int count = splitter->count();
    QList<int> current = splitter->sizes();
    while (current.size() < count) current.append(1);
    // From here the list has exactly one entry per pane, so the indexes below are valid.
    current.resize(count);

    int total = splitterPaneWidth(splitter);
    if (total <= 0) {
        total = 0;
        for (int size : current)
            if (size > 0) total += size;
        // Nothing measurable yet, so the preferred widths stand in for the total.
        if (total == 0) total = profile.centerMinWidth + profile.leftPreferredWidth + profile.rightPreferredWidth;
    }
    if (count == 1) return {std::max(total, 1)};

    const int cap = sidePaneCap(total, profile);
    const int leftCap = std::max(profile.leftMinWidth, cap);
    const int rightMax = std::min(std::max(total - profile.leftMinWidth - profile.centerMinWidth, profile.rightMinWidth),
                                  std::max(profile.rightMinWidth, cap));
    const int left = clampWidth(resetToPreferred ? profile.leftPreferredWidth : current[0], profile.leftMinWidth, leftCap);
    // With two panes the second takes whatever the left one leaves.
    if (count == 2) return {left, std::max(total - left, 1)};

    const int right =
        clampWidth(resetToPreferred ? profile.rightPreferredWidth : current[2], profile.rightMinWidth, rightMax);
    const int centre = total - left - right;
    const int room = total - profile.leftMinWidth - profile.rightMinWidth;
    // The centre aims for its profile minimum, or for what both side minimums leave when that is
    // less.
    const int target = room >= profile.centerMinWidth ? profile.centerMinWidth : std::max(room, 1);
    QList<int> sizes;
    if (centre >= target) {
        sizes = {left, centre, right};
    } else {
        // The right pane gives up width first, then the left, neither below its minimum. With a
        // total of 900, sides of 300 and 240 and minimums of 260, 500 and 240, the centre has 360
        // and aims for 400; the right can give nothing, the left gives 40, and the result is 260,
        // 400, 240.
        const int shortfall = target - centre;
        const int fromRight = std::min(right - profile.rightMinWidth, shortfall);
        const int fromLeft = std::min(left - profile.leftMinWidth, shortfall - fromRight);
        sizes = {left - fromLeft, std::max(total - (left - fromLeft) - (right - fromRight), 1), right - fromRight};
    }
    // Panes beyond the third keep their current widths.
    for (int i = 3; i < count; ++i) sizes.append(current[i]);
    return sizes;
}

bool setSplitterSizesQuietly(QSplitter* splitter, const QList<int>& sizes) {
    if (splitter == nullptr || sizes.isEmpty() || sizes == splitter->sizes()) return false;
    // Slots connected to the splitter do not run for this change. The earlier blocking state is
    // restored afterwards, so a caller's own block stays in force.
    const bool blocked = splitter->blockSignals(true);
    splitter->setSizes(sizes);
    splitter->blockSignals(blocked);
    return true;
}

QPoint topLeftInside(const QRect& rect, const QRect& bounds) {
    QPoint topLeft = rect.topLeft();
    if (rect.right() > bounds.right()) topLeft.rx() -= rect.right() - bounds.right();
    if (rect.bottom() > bounds.bottom()) topLeft.ry() -= rect.bottom() - bounds.bottom();
    // The left and top edges are corrected last, so a rectangle larger than the bounds keeps its
    // top-left corner inside and runs over at the right or bottom.
    topLeft.setX(std::max(topLeft.x(), bounds.left()));
    topLeft.setY(std::max(topLeft.y(), bounds.top()));
    return topLeft;
}

}  // namespace quorvex::app::ui
