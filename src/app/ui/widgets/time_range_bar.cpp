/*
 * Draws a time line with a playhead and two selection markers, and turns mouse input into frame
 * numbers and signals. Both conversions between frames and pixels go through grooveRect, whose
 * insets depend on the label width from updateTimeDisplay and on the marker extents from
 * ensureMarkerIcons. A press picks a drag mode and a grab offset, moves go through dragTo, and a
 * release or a move without the button ends the drag. The setters emit no signals of their own;
 * those come from the mouse handling. Minimum and maximum, and selection start and end, are kept
 * in order, which the clamping relies on.
 */
#include "app/ui/widgets/time_range_bar.h"

#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "app/export/frame_duration_text.h"
#include "app/ui/qt_compat.h"
#include "app/ui/theme/brand_theme_palette.h"

namespace quorvex::app::ui {
namespace {

constexpr int kGrooveHeight = 3;
constexpr int kLabelInset = 4;  // between a time label and the widget's edge
constexpr int kLabelGap = 14;   // between a time label's reserved width and the groove
constexpr int kMinimumGrooveInset = 10;
constexpr int kMinimumLabelWidth = 36;
constexpr int kMarkerIconSize = 20;
constexpr int kOpaqueAlpha = 11;  // icon pixels at least this opaque form the marker's tip
constexpr int kHandleZoneX = 4;
constexpr int kHandleZoneY = 2;
constexpr int kPlayheadZoneLeft = 7;  // the playhead grabs 14 columns: x - 7 .. x + 6
constexpr int kPlayheadZoneRight = 6;
constexpr int kPlayheadZoneY = 18;
constexpr int kGrooveBandY = 6;
constexpr int kHandleLineOverhang = 4;
constexpr int kPlayheadOverhang = 9;
constexpr qreal kDimmedOpacity = 0.4;
constexpr qreal kEmphasisScale = 1.15;
constexpr qreal kEmphasisOpacity = 0.95;
constexpr int kGlowAlpha = 60;

const QColor kTrackDark(0x26, 0x2A, 0x2F);
const QColor kTrackLight(0xCD, 0xD2, 0xD8);
const QColor kSelectionDark(0x4A, 0x4F, 0x56, 220);
const QColor kSelectionLight(0xDA, 0xDE, 0xE3, 240);
const QColor kHandleLineDark(0xAE, 0xB7, 0xC2);
const QColor kHandleLineLight(0x6C, 0x76, 0x80);
const QColor kPlayheadDark(0xF5, 0xF7, 0xFA);
const QColor kPlayheadLight(0x27, 0x2D, 0x33);

const QString kTimeTemplateHours = QStringLiteral("00:00:00");
const QString kTimeTemplateFractional = QStringLiteral("00:00.00");
const QString kTimeTemplateMinutes = QStringLiteral("00:00");

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int roundAway(double value) { return static_cast<int>(std::lround(value)); }

// At least 1, so callers can divide by it.
qreal pixelRatio(const QPixmap& pixmap) { return std::max<qreal>(pixmap.devicePixelRatio(), 1.0); }

// The lowest image row that holds an opaque pixel; the leftmost and rightmost opaque columns in it.
struct TipRow {
    // -1 in all three means that no opaque pixel was found.
    int row = -1;
    int left = -1;
    int right = -1;
};

TipRow lowestOpaqueRow(const QPixmap& pixmap) {
    TipRow tip;
    if (pixmap.isNull()) return tip;
    // A fixed 32-bit format lets each scan line be read as QRgb values, whatever format the pixmap
    // had.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = image.height() - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) < kOpaqueAlpha) continue;
            if (tip.left < 0) tip.left = x;
            tip.right = x;
        }
        // Rows are scanned from the bottom up, so the first one with a hit is the lowest and the
        // search ends there.
        if (tip.left >= 0) {
            tip.row = y;
            return tip;
        }
    }
    return tip;
}

// The tip row of a marker icon in logical pixels: the lowest row with an opaque pixel.
int computeIconTipY(const QPixmap& pixmap) {
    if (pixmap.isNull() || pixmap.toImage().isNull()) return 0;
    const TipRow tip = lowestOpaqueRow(pixmap);
    // An icon without an opaque pixel counts its bottom row as the tip.
    const int row = tip.row >= 0 ? tip.row : pixmap.height() - 1;
    // The row is in device pixels. At a ratio of 2, row 37 becomes 18.5 and rounds to 19.
    return roundAway(row / pixelRatio(pixmap));
}

// The tip column: the middle of the opaque run in the tip row.
int computeIconTipX(const QPixmap& pixmap) {
    if (pixmap.isNull() || pixmap.toImage().isNull()) return 0;
    const TipRow tip = lowestOpaqueRow(pixmap);
    // For an opaque run from 18 to 21 the middle is 39 / 2 = 19, which at a ratio of 2 rounds to
    // logical column 10. A blank icon uses its middle column.
    const int column = tip.row >= 0 ? (tip.left + tip.right) / 2 : pixmap.width() / 2;
    return roundAway(column / pixelRatio(pixmap));
}

// The template that reserves a label's width: by the format class of the total duration only,
// so the groove does not shift while the playhead moves.
QString widthTemplate(bool hours, bool fractional, bool isTotal) {
    if (hours) return kTimeTemplateHours;
    // Below an hour the current label reserves room for fractions even when the total shows none.
    if (!isTotal || fractional) return kTimeTemplateFractional;
    return kTimeTemplateMinutes;
}

}  // namespace

TimeRangeBar::TimeRangeBar(QWidget* parent) : QWidget(parent) {
    m_currentLabel = new QLabel(kTimeTemplateHours, this);
    m_currentLabel->setObjectName(QStringLiteral("timeBarCurrentLabel"));
    m_currentLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_currentLabel->setAttribute(Qt::WA_TranslucentBackground);
    m_totalLabel = new QLabel(kTimeTemplateHours, this);
    m_totalLabel->setObjectName(QStringLiteral("timeBarTotalLabel"));
    m_totalLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_totalLabel->setAttribute(Qt::WA_TranslucentBackground);

    setAttribute(Qt::WA_StyledBackground);
    // Moves must arrive without a pressed button too, or mouseMoveEvent could not update the hover
    // state and the cursor.
    setAttribute(Qt::WA_MouseTracking);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// --- Setters ---------------------------------------------------------------------------------

void TimeRangeBar::setRange(int a, int b) {
    // The bounds may come in either order. The selection is sorted and cut to the new range:
    // 20..90 becomes 20..50 when the range shrinks to 0..50.
    m_minimum = std::min(a, b);
    m_maximum = std::max(a, b);
    const int start = std::clamp(std::min(m_selectionStart, m_selectionEnd), m_minimum, m_maximum);
    const int end = std::max(
        start, std::clamp(std::max(m_selectionStart, m_selectionEnd), m_minimum, m_maximum));
    m_selectionStart = start;
    m_selectionEnd = end;
    // Limited to the whole range here, even while the playhead is restricted to the selection.
    m_playhead = std::clamp(m_playhead, m_minimum, m_maximum);
    updateTimeDisplay();
    updateGeometry();
}

void TimeRangeBar::setSelection(int start, int end) {
    if (m_maximum < m_minimum) std::swap(m_minimum, m_maximum);
    m_selectionStart = std::clamp(start, m_minimum, m_maximum);
    // An end before the start is not swapped but raised to it: setSelection(40, 10) gives 40..40.
    // The playhead is left where it is, even when restricted.
    m_selectionEnd = std::max(m_selectionStart, std::clamp(end, m_minimum, m_maximum));
    updateTimeDisplay();
}

void TimeRangeBar::setPlayhead(int frame) {
    // The limit is applied before the comparison, so a request beyond the range does nothing when
    // the playhead is already at that end.
    const int clamped = clampPlayhead(frame);
    if (clamped == m_playhead) return;
    m_playhead = clamped;
    updateTimeDisplay();
}

void TimeRangeBar::setFps(double fps) {
    if (fps == m_fps) return;  // NaN never equals, so it is stored (and shown as 24)
    m_fps = fps;
    updateTimeDisplay();
}

void TimeRangeBar::setRestrictToSelection(bool restrict) {
    // Does not move the playhead; the restriction takes effect at the next setPlayhead or drag.
    m_restrictToSelection = restrict;
    update();
}

void TimeRangeBar::setStartEnabled(bool enabled) {
    if (enabled == m_startEnabled) return;
    m_startEnabled = enabled;
    update();
}

void TimeRangeBar::setEndEnabled(bool enabled) {
    if (enabled == m_endEnabled) return;
    m_endEnabled = enabled;
    update();
}

void TimeRangeBar::setDarkTheme(bool dark) {
    // The first call counts even if it names the value already stored, because it ends the
    // automatic choice in isDarkTheme. The icons differ by theme and are reloaded at the next
    // paint.
    if (m_themeExplicit && dark == m_darkTheme) return;
    m_themeExplicit = true;
    m_darkTheme = dark;
    m_markerIconsValid = false;
    update();
}

void TimeRangeBar::reset() {
    // The frame rate and the theme choice survive a reset.
    m_minimum = m_maximum = 0;
    m_selectionStart = m_selectionEnd = 0;
    m_playhead = 0;
    m_restrictToSelection = false;
    m_startEnabled = m_endEnabled = true;
    updateTimeDisplay();
    updateGeometry();
}

bool TimeRangeBar::isDarkTheme() const {
    // An explicit choice wins, then a forced appearance, then the platform's colour scheme if it
    // is known, and last the brightness of the window colour.
    if (m_themeExplicit) return m_darkTheme;
    if (theme::forceLightAppearance()) return false;
    if (theme::forceDarkAppearance()) return true;
    if (const std::optional<bool> dark = compat::styleHintsColorSchemeIsDark()) return *dark;
    const QColor window = palette().color(QPalette::Window);
    // The weights add up to 1000, so 128000 stands for a brightness of 128. The colour (38, 42,
    // 47) gives 41374 and counts as dark.
    return 299 * window.red() + 587 * window.green() + 114 * window.blue() < 128000;
}

QSize TimeRangeBar::minimumSizeHint() const { return {160, 44}; }

int TimeRangeBar::clampPlayhead(int frame) const {
    // std::clamp needs its lower bound not above the upper one, so code that changes the selection
    // or the range must keep both in order.
    if (m_restrictToSelection) return std::clamp(frame, m_selectionStart, m_selectionEnd);
    return std::clamp(frame, m_minimum, m_maximum);
}

// --- Time labels -----------------------------------------------------------------------------

void TimeRangeBar::updateTimeDisplay() {
    const double rate = EffectiveFrameRate(m_fps);
    // The maximum is the index of the last frame, so the count is one higher: a maximum of 249
    // means 250 frames, 10 seconds at 25 fps. A maximum of 0 counts as no frames.
    const quint64 totalFrames = m_maximum > 0 ? static_cast<quint64>(m_maximum) + 1 : 0;
    const quint64 totalCentiseconds = FrameDurationCentiseconds(totalFrames, rate);
    // The total alone decides the format of both labels: hours from 360000 centiseconds, one hour,
    // and fractions below 6000, one minute.
    const bool hours = totalCentiseconds >= 360000;
    const bool fractional = totalCentiseconds < 6000;
    // The label gets the playhead's index while the total gets a frame count, so on the last frame
    // it is one frame short of the total.
    m_currentLabel->setText(FormatFrameDuration(static_cast<quint64>(std::max(m_playhead, 0)), rate,
                                                hours, fractional));
    m_totalLabel->setText(FormatFrameDuration(totalFrames, rate, hours, fractional));

    const auto reserved = [](const QLabel* label, const QString& text) {
        const QMargins margins = label->contentsMargins();
        return label->fontMetrics().horizontalAdvance(text) + margins.left() + margins.right();
    };
    // Both labels get the larger of the two widths, so the label space is the same on either side
    // of the groove.
    m_labelWidth = std::max({reserved(m_currentLabel, widthTemplate(hours, fractional, false)),
                             reserved(m_totalLabel, widthTemplate(hours, fractional, true)),
                             kMinimumLabelWidth});
    // The widget's size has not changed, so Qt would send no resize event; calling the handler
    // directly places the labels with their new width.
    QResizeEvent relayout(size(), size());
    resizeEvent(&relayout);
    update();
}

int TimeRangeBar::labelWidthInUse() const {
    // Until a width has been worked out, the labels' own size hints stand in for it.
    if (m_labelWidth > 0) return m_labelWidth;
    return std::max(
        {m_currentLabel->sizeHint().width(), m_totalLabel->sizeHint().width(), kMinimumLabelWidth});
}

void TimeRangeBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int labelWidth = labelWidthInUse();
    const int labelHeight = m_currentLabel->sizeHint().height();
    const int top = (height() - labelHeight) / 2;
    m_currentLabel->setGeometry(kLabelInset, top, labelWidth, labelHeight);
    m_totalLabel->setGeometry(width() - kLabelInset - labelWidth, top, labelWidth, labelHeight);
}

void TimeRangeBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // Put off to a later turn of the event loop, so the labels are measured once the change
        // has been handled. With this as the context, Qt drops the call if the bar is destroyed
        // first.
        QTimer::singleShot(0, this, [this] {
            if (m_currentLabel != nullptr && m_totalLabel != nullptr) updateTimeDisplay();
        });
    }
}

// --- Geometry --------------------------------------------------------------------------------

QRect TimeRangeBar::grooveRect() const {
    const int labelSpace = labelWidthInUse() + kLabelGap;
    // Each side leaves room for the label or for the part of a marker that reaches past its tip,
    // whichever is larger. With labels 60 wide and smaller markers, a bar of 600 has its groove
    // from 74 to 525.
    const int left = std::max(
        {labelSpace, m_startMarker.leftExtent, m_endMarker.leftExtent, kMinimumGrooveInset});
    const int right = std::max(
        {labelSpace, m_startMarker.rightExtent, m_endMarker.rightExtent, kMinimumGrooveInset});
    return {left, (height() - kGrooveHeight) / 2, std::max(0, width() - left - right),
            kGrooveHeight};
}

int TimeRangeBar::valueToX(int value) const {
    const QRect groove = grooveRect();
    // QRect::right() is the last column inside the groove, so the minimum falls on the first pixel
    // and the maximum on the last. For a groove from 74 to 525 and a range 0..100, value 50 gives
    // 225.5, rounded to 226, so x = 300.
    const int span = std::max(1, groove.right() - groove.left());
    // Working in double keeps the difference of two extreme ints from overflowing; the minimum of
    // 1 covers an empty range.
    const double fraction =
        (static_cast<double>(value) - m_minimum) / std::max(1.0, double(m_maximum) - m_minimum);
    return groove.left() + roundAway(fraction * span);
}

int TimeRangeBar::xToValue(int x) const {
    const QRect groove = grooveRect();
    const int left = groove.left();
    const int right = groove.right();
    // Positions outside the groove count as its nearest end. For the groove 74..525 and the range
    // 0..100, x = 300 gives 226 / 451 * 100 = 50.1, so value 50 again.
    const double fraction =
        double(std::max(left, std::min(right, x)) - left) / std::max(1, right - left);
    const double range = std::max(1.0, double(m_maximum) - m_minimum);
    const long long offset = static_cast<long long>(range * fraction + 0.5);
    if (offset < 0) return m_minimum;
    // An empty range is treated as 1 wide above, so the offset can reach 1; the limit brings the
    // result back to the maximum.
    return static_cast<int>(std::min<long long>(m_minimum + offset, m_maximum));
}

QSize TimeRangeBar::markerSize(const Marker& marker) const {
    // Before the icons are loaded, the nominal icon size is used.
    if (marker.normal.isNull()) return {kMarkerIconSize, kMarkerIconSize};
    const qreal ratio = pixelRatio(marker.normal);
    return {roundAway(marker.normal.width() / ratio), roundAway(marker.normal.height() / ratio)};
}

QPoint TimeRangeBar::markerTip(const Marker& marker) const {
    const QSize size = markerSize(marker);
    // A tip of -1 counts as not measured and falls back to the middle of the bottom row.
    return {marker.tipX == -1 ? size.width() / 2 : marker.tipX,
            marker.tipY == -1 ? size.height() - 1 : marker.tipY};
}

QRect TimeRangeBar::handleRect(const Marker& marker, int value) const {
    const QSize size = markerSize(marker);
    const QPoint tip = markerTip(marker);
    // Places the icon so that its tip touches the top of the groove, but keeps it inside the
    // widget when there is too little height above.
    const int y =
        std::clamp(grooveRect().top() - tip.y(), 0, std::max(0, height() - size.height()));
    return {valueToX(value) - tip.x(), y, size.width(), size.height()};
}

QRect TimeRangeBar::startHandleRect() const { return handleRect(m_startMarker, m_selectionStart); }

QRect TimeRangeBar::endHandleRect() const { return handleRect(m_endMarker, m_selectionEnd); }

bool TimeRangeBar::inStartZone(QPoint pos) const {
    // The grab area is larger than the icon by 4 pixels at the sides and 2 above and below. A
    // disabled handle cannot be grabbed, and the press goes on to the playhead or the groove.
    return m_startEnabled && startHandleRect()
                                 .adjusted(-kHandleZoneX, -kHandleZoneY, kHandleZoneX, kHandleZoneY)
                                 .contains(pos);
}

bool TimeRangeBar::inEndZone(QPoint pos) const {
    return m_endEnabled && endHandleRect()
                               .adjusted(-kHandleZoneX, -kHandleZoneY, kHandleZoneX, kHandleZoneY)
                               .contains(pos);
}

bool TimeRangeBar::inPlayheadZone(QPoint pos) const {
    const QRect groove = grooveRect();
    const int x = valueToX(m_playhead);
    return pos.x() >= x - kPlayheadZoneLeft && pos.x() <= x + kPlayheadZoneRight &&
           pos.y() >= groove.top() - kPlayheadZoneY && pos.y() <= groove.bottom() + kPlayheadZoneY;
}

bool TimeRangeBar::inGrooveBand(QPoint pos) const {
    // Six more rows on either side make the 3-pixel groove a target of 15 rows.
    if (!grooveRect().adjusted(0, -kGrooveBandY, 0, kGrooveBandY).contains(pos)) return false;
    if (!m_restrictToSelection) return true;
    return pos.x() >= valueToX(m_selectionStart) && pos.x() <= valueToX(m_selectionEnd);
}

TimeRangeBar::HoverHandle TimeRangeBar::handleAt(QPoint pos) const {
    const bool start = inStartZone(pos);
    const bool end = inEndZone(pos);
    if (start && end) {
        // When both handles are within reach, the middle between them decides. With the start at
        // 100 and the end at 110, x = 105 takes the start and 106 the end. Handles on the same
        // spot can thus still be pulled apart.
        const int middle = (valueToX(m_selectionStart) + valueToX(m_selectionEnd)) / 2;
        return pos.x() > middle ? HoverHandle::End : HoverHandle::Start;
    }
    if (end) return HoverHandle::End;
    if (start) return HoverHandle::Start;
    return HoverHandle::None;
}

// --- Mouse -----------------------------------------------------------------------------------

void TimeRangeBar::mousePressEvent(QMouseEvent* event) {
    if (!isEnabled() || event->button() != Qt::LeftButton) return;
    const QPoint pos = event->position().toPoint();
    // The handles come before the playhead and the playhead before the groove, so a playhead that
    // lies on a marker is covered by it.
    switch (handleAt(pos)) {
        case HoverHandle::Start:
            m_dragMode = DragMode::StartHandle;
            // The distance from the pointer to the marker is kept for the whole drag, so the
            // marker does not jump when it is grabbed off centre.
            m_grabOffset = pos.x() - valueToX(m_selectionStart);
            return;
        case HoverHandle::End:
            m_dragMode = DragMode::EndHandle;
            m_grabOffset = pos.x() - valueToX(m_selectionEnd);
            return;
        case HoverHandle::None:
            break;
    }
    if (inPlayheadZone(pos)) {
        m_dragMode = DragMode::Playhead;
        m_grabOffset = pos.x() - valueToX(m_playhead);
        emit scrubStarted(m_playhead);
    } else if (inGrooveBand(pos)) {
        m_dragMode = DragMode::Playhead;
        const int value = xToValue(pos.x());
        // A click on the groove starts a scrub at the clicked frame. The signal goes out before
        // the playhead moves, and setPlayhead emits nothing itself.
        emit scrubStarted(value);
        m_grabOffset = 0;
        setPlayhead(value);
    }
}

void TimeRangeBar::mouseMoveEvent(QMouseEvent* event) {
    if (!isEnabled()) return;
    const QPoint pos = event->position().toPoint();
    if (m_dragMode != DragMode::None && !(event->buttons() & Qt::LeftButton)) {
        // The button went up outside the widget: the first move back ends the drag.
        const bool scrubbing = m_dragMode == DragMode::Playhead;
        m_dragMode = DragMode::None;
        if (scrubbing) emit scrubFinished(m_playhead);
    }
    if (m_dragMode != DragMode::None) {
        dragTo(pos.x() - m_grabOffset);
        setCursor(Qt::ClosedHandCursor);
        update();
        return;
    }
    const HoverHandle hover = handleAt(pos);
    if (hover != m_hoverHandle) {
        m_hoverHandle = hover;
        update();
    }
    // While no drag is on, the cursor shows what a press would do here, in the same order of
    // precedence as mousePressEvent.
    if (hover != HoverHandle::None || inPlayheadZone(pos))
        setCursor(Qt::OpenHandCursor);
    else if (inGrooveBand(pos))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void TimeRangeBar::dragTo(int x) {
    const int value = xToValue(x);
    const int low = std::min(m_minimum, m_maximum);
    const int high = std::max(m_minimum, m_maximum);
    switch (m_dragMode) {
        case DragMode::Playhead: {
            const int clamped = clampPlayhead(value);
            if (clamped != m_playhead) {
                m_playhead = clamped;
                updateTimeDisplay();
            }
            // Sent on each move of a scrub, even if the frame has stayed the same.
            emit scrubMoved(m_playhead);
            m_hoverHandle = HoverHandle::None;
            return;
        }
        case DragMode::EndHandle:
        case DragMode::StartHandle: {
            int start = m_selectionStart;
            int end = m_selectionEnd;
            if (m_dragMode == DragMode::EndHandle) {
                // A handle stops at the other one instead of crossing it. With a selection of
                // 20..80, dragging the end to 10 gives 20..20. The other end is fitted to the
                // range as well.
                end = std::min(std::max(value, start), high);
                start = std::clamp(start, low, high);
                m_hoverHandle = HoverHandle::End;
            } else {
                start = std::max(std::min(value, end), low);
                end = std::clamp(end, low, high);
                m_hoverHandle = HoverHandle::Start;
            }
            end = std::max(end, start);
            // Compared before the members are overwritten, so moves within the same frame send no
            // signal.
            const bool changed = start != m_selectionStart || end != m_selectionEnd;
            m_selectionStart = start;
            m_selectionEnd = end;
            updateTimeDisplay();
            if (changed) emit selectionChanged(start, end);
            return;
        }
        case DragMode::None:
            return;
    }
}

void TimeRangeBar::mouseReleaseEvent(QMouseEvent* event) {
    if (!isEnabled() || event->button() != Qt::LeftButton) return;
    // Remembered before the mode is cleared, so scrubFinished goes out with the drag already over.
    // A handle drag needs no signal here, as selectionChanged was sent along the way.
    const bool scrubbing = m_dragMode == DragMode::Playhead;
    m_dragMode = DragMode::None;
    if (scrubbing) emit scrubFinished(m_playhead);
    m_hoverHandle = handleAt(event->position().toPoint());
    if (m_hoverHandle != HoverHandle::None)
        setCursor(Qt::OpenHandCursor);
    else
        unsetCursor();
    update();
}

// --- Painting --------------------------------------------------------------------------------

void TimeRangeBar::ensureMarkerIcons() {
    const bool dark = isDarkTheme();
    // The icons are kept until the theme differs, setDarkTheme marks them invalid, or one of the
    // pixmaps is null.
    if (m_markerIconsValid && m_markerIconsDark == dark && !m_startMarker.normal.isNull() &&
        !m_endMarker.normal.isNull())
        return;
    m_startMarker = Marker();
    m_endMarker = Marker();

    const auto load = [this](const QString& path, Marker& marker) {
        const QIcon icon(path);
        const QSize size(kMarkerIconSize, kMarkerIconSize);
        const qreal ratio = devicePixelRatioF();
        marker.normal = icon.pixmap(size, ratio, QIcon::Normal, QIcon::Off);
        marker.disabled = icon.pixmap(size, ratio, QIcon::Disabled, QIcon::Off);
        // The tips come from the normal pixmap and serve the disabled one too, so both images need
        // the same outline.
        marker.tipY = computeIconTipY(marker.normal);
        marker.tipX = computeIconTipX(marker.normal);
        const int width = markerSize(marker).width();
        if (marker.tipX < 0) marker.tipX = width / 2;
        // How far the icon reaches to either side of its tip; grooveRect keeps that much free. A
        // tip at 10 in an icon 20 wide gives 10 and 10.
        marker.leftExtent = marker.tipX > 0 ? marker.tipX : 0;
        marker.rightExtent = marker.tipX > 0 ? width - marker.tipX : 0;
    };
    load(
        dark ? QStringLiteral(":/QUORVEX/icon/is1_.svg") : QStringLiteral(":/QUORVEX/icon/is1.svg"),
        m_startMarker);
    load(
        dark ? QStringLiteral(":/QUORVEX/icon/is2_.svg") : QStringLiteral(":/QUORVEX/icon/is2.svg"),
        m_endMarker);
    m_markerIconsValid = true;
    m_markerIconsDark = dark;
}

void TimeRangeBar::paintEvent(QPaintEvent*) {
    // Must come first: the extents measured here enter into grooveRect and so into each position
    // below.
    ensureMarkerIcons();
    const bool dark = isDarkTheme();
    const QColor primary = theme::activeBrandThemePalette(dark).PRIMARY;
    const QRect groove = grooveRect();
    const bool hasRange = m_maximum > m_minimum;
    // With an empty range or a disabled widget, the groove is one plain colour, the markers are
    // dimmed, and no handle lines or playhead are drawn.
    const bool active = isEnabled() && hasRange;

    // A groove of width 0 has its right edge one left of its left edge; this keeps the bounds of
    // the clamps below in order.
    const int grooveLast = std::max(groove.left(), groove.right());
    const int inX = std::clamp(hasRange ? valueToX(m_selectionStart) : groove.left(), groove.left(),
                               grooveLast);
    const int outX =
        std::clamp(hasRange ? valueToX(m_selectionEnd) : groove.right(), groove.left(), grooveLast);
    const int lo = std::min(inX, outX);
    const int hi = std::max(inX, outX);
    const int playheadX = hasRange ? valueToX(m_playhead) : lo;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor selection = dark ? kSelectionDark : kSelectionLight;
    QPainterPath clip;
    // The clip rounds the ends of the plain rectangles filled below. It is undone by the restore,
    // because lines and markers reach beyond the groove.
    clip.addRoundedRect(QRectF(groove), groove.height() * 0.5, groove.height() * 0.5);
    painter.save();
    painter.setClipPath(clip);
    painter.setPen(Qt::NoPen);
    if (active) {
        const auto span = [&](int from, int to) {
            return QRectF(from, groove.top(), to - from, groove.height());
        };
        painter.fillRect(QRectF(groove), dark ? kTrackDark : kTrackLight);
        if (hi > lo) painter.fillRect(span(lo, hi), selection);
        // The played part runs from the selection's start to the playhead, at most to the
        // selection's end. For a selection at 100..300, a playhead at 350 fills 100..300 and one
        // at 80 fills nothing.
        const int playedEnd = std::min(playheadX, hi);
        if (playheadX >= lo && playedEnd - lo > 0) painter.fillRect(span(lo, playedEnd), primary);
    } else {
        painter.fillRect(QRectF(groove), selection);
    }
    painter.restore();

    if (active) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(dark ? kHandleLineDark : kHandleLineLight, 1, Qt::SolidLine,
                            Qt::SquareCap, Qt::BevelJoin));
        const int lineTop = groove.top() - kHandleLineOverhang;
        const int lineBottom = groove.bottom() + kHandleLineOverhang;
        if (m_startEnabled) painter.drawLine(inX, lineTop, inX, lineBottom);
        if (m_endEnabled) painter.drawLine(outX, lineTop, outX, lineBottom);
        // Drawn after the handle lines, so the playhead stays on top where they meet.
        painter.setPen(QPen(dark ? kPlayheadDark : kPlayheadLight, 2, Qt::SolidLine, Qt::RoundCap,
                            Qt::BevelJoin));
        const int x = valueToX(m_playhead);
        painter.drawLine(x, groove.top() - kPlayheadOverhang, x,
                         groove.bottom() + kPlayheadOverhang);
        painter.restore();
    }

    const auto drawMarker = [&](const Marker& marker, int markerX, bool enabled) {
        const QSize size = markerSize(marker);
        const QPoint tip = markerTip(marker);
        // The tip sits on the marker's column and the top of the groove, unless the icon would
        // then leave the widget.
        const QPoint topLeft(
            std::clamp(markerX - tip.x(), 0, std::max(0, width() - size.width())),
            std::clamp(groove.top() - tip.y(), 0, std::max(0, height() - size.height())));
        const bool normal = active && enabled;
        const QPixmap& pixmap = normal ? marker.normal : marker.disabled;
        const qreal opacity = normal ? 1.0 : kDimmedOpacity;
        painter.save();
        if (opacity < 0.999) painter.setOpacity(opacity);
        painter.drawPixmap(topLeft, pixmap);
        painter.restore();
    };
    drawMarker(m_startMarker, inX, m_startEnabled);
    drawMarker(m_endMarker, outX, m_endEnabled);

    // The enlarged marker is painted over the normal one already drawn, both while its handle is
    // dragged and while it is hovered.
    const auto emphasised = [this](DragMode drag, HoverHandle hover) {
        return m_dragMode == drag || m_hoverHandle == hover;
    };
    if (emphasised(DragMode::EndHandle, HoverHandle::End))
        paintEmphasis(painter, m_endMarker, outX, m_endEnabled, active, primary);
    if (emphasised(DragMode::StartHandle, HoverHandle::Start))
        paintEmphasis(painter, m_startMarker, inX, m_startEnabled, active, primary);
}

void TimeRangeBar::paintEmphasis(QPainter& painter, const Marker& marker, int markerX, bool enabled,
                                 bool active, const QColor& glow) const {
    const QSize size = markerSize(marker);
    const QPoint tip = markerTip(marker);
    // The tip's offset grows with the icon, so the tip stays on its spot: an icon of 20 becomes 23
    // and a tip at 10 moves to 11.5, give or take the rounding.
    const int scaledWidth = roundAway(size.width() * kEmphasisScale);
    const int scaledHeight = roundAway(size.height() * kEmphasisScale);
    const QPoint position(std::clamp(roundAway(markerX - kEmphasisScale * tip.x()), 0,
                                     std::max(0, width() - scaledWidth)),
                          std::clamp(roundAway(grooveRect().top() - kEmphasisScale * tip.y()), 0,
                                     std::max(0, height() - scaledHeight)));

    painter.save();
    // The glow reaches 6 pixels beyond the icon on each side. QRect takes an inclusive bottom
    // right corner, hence the 5: an icon of 23 gives 35 columns.
    const QRect glowRect(position - QPoint(6, 6),
                         position + QPoint(scaledWidth + 5, scaledHeight + 5));
    QRadialGradient gradient(QRectF(glowRect).center(),
                             std::max(scaledWidth + 12, scaledHeight + 12) / 2.0);
    QColor centre = glow;
    centre.setAlpha(kGlowAlpha);
    // The same colour at alpha 0, so the glow fades out without changing its hue.
    QColor rim = glow;
    rim.setAlpha(0);
    gradient.setColorAt(0.0, centre);
    gradient.setColorAt(1.0, rim);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(glowRect);

    const QPixmap& source = active && enabled ? marker.normal : marker.disabled;
    if (!source.isNull()) {
        // Scaled in device pixels and then given back its ratio, which keeps it sharp on
        // high-density screens: at a ratio of 2, a logical width of 23 is scaled to 46 pixels.
        const qreal ratio = pixelRatio(source);
        QPixmap scaled =
            source.scaled(QSize(roundAway(scaledWidth * ratio), roundAway(scaledHeight * ratio)),
                          Qt::KeepAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(ratio);
        painter.setOpacity(kEmphasisOpacity);
        painter.drawPixmap(position, scaled);
    }
    painter.restore();
}

}  // namespace quorvex::app::ui
