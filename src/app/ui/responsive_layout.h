// The size profiles of the main window's three-pane splitter and the arithmetic that fits the
// panes to them: which profile a screen's available area gets, the window's minimum size on it,
// and the bounds and widths of the lists pane, the video pane and the right panel.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;
class QSplitter;

namespace quorvex::app::ui {

// Widths and heights in pixels for one class of screen.
struct ResponsiveLayoutProfile {
    int minWindowWidth = 0;   // upper limit for the window's minimum width
    int minWindowHeight = 0;  // upper limit for the window's minimum height
    int leftMinWidth = 0;
    int leftPreferredWidth = 0;
    int rightMinWidth = 0;
    int rightPreferredWidth = 0;
    int paneMaxWidth = 420;   // cap for a side pane
    int centerMinWidth = 180;  // the video pane
};

enum class ResponsiveLayoutClass { Large, Medium, Compact };

// Large from 1440 x 900 on, medium above 800 x 600, compact otherwise.
ResponsiveLayoutClass responsiveLayoutClassFor(const QSize& available);
ResponsiveLayoutProfile responsiveLayoutProfile(ResponsiveLayoutClass layoutClass);
// The profile of a screen's available area; compact without a screen.
ResponsiveLayoutProfile responsiveLayoutProfileForScreen(const QScreen* screen);

// The window's minimum size on an available area: never wider or taller than the area leaves
// room for (45 px of the height are kept for the window frame), never below 320 x 240, and never
// above the profile's limits.
QSize responsiveMinimumWindowSize(const QSize& available, const ResponsiveLayoutProfile& profile);

// The room the panes share: the splitter's contents width without its handles, or, before the
// splitter has a width, the sum of its positive pane sizes. 0 without a splitter.
int splitterPaneWidth(const QSplitter* splitter);

// Minimum and maximum widths of the two or three panes for the profile and the current width.
void applyResponsiveSplitterWidgetBounds(QSplitter* splitter, const ResponsiveLayoutProfile& profile);

// The pane widths for the profile: the preferred side widths (resetToPreferred) or the current
// ones, kept within their bounds; the video pane gets the rest, and a video pane below its
// minimum takes its shortfall first from the right panel, then from the lists pane, each down to
// its minimum. Empty without a splitter or panes.
QList<int> responsiveSplitterSizes(const QSplitter* splitter, const ResponsiveLayoutProfile& profile,
                                   bool resetToPreferred);

// Sets the pane sizes with the splitter's signals blocked, so its move handler does not take
// them for a drag; nothing for an empty list or unchanged sizes. Returns whether they changed.
bool setSplitterSizesQuietly(QSplitter* splitter, const QList<int>& sizes);

// Where a rectangle's top-left goes so that it lies inside the bounds: pushed back left and up by
// its overflow, then no further left or up than the bounds (those win when it is too large).
QPoint topLeftInside(const QRect& rect, const QRect& bounds);

}  // namespace quorvex::app::ui
