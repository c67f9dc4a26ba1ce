/*
 * Draws a groove with up to two square handles and turns left-button drags into a lower and an
 * upper value inside an integer range. The values are the stored state: handlePosition derives
 * pixel positions from them on demand, and mouseMoveEvent applies the inverse mapping. A press
 * records which handle was hit and where, moves change that handle's value and emit its signal,
 * and the release reports the final value and clears the pressed flags. Orientation is folded into
 * the axis helpers, so the same arithmetic serves both directions.
 */
#include "app/ui/widgets/range_slider.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

#include "app/ui/theme/brand_theme_palette.h"

namespace quorvex::app::ui {
namespace {

constexpr int kHandleSize = 16;
constexpr int kHandleCentre = kHandleSize / 2;
// Half a handle plus the 1 that handlePosition adds, so a press without movement maps back to the
// position the value came from.
constexpr int kDragOffset = 9;  // from the pointer (less the grab offset) to the handle's edge
constexpr int kGrooveThickness = 5;
constexpr qreal kGroovePen = 0.8;
constexpr qreal kGrooveRadius = 1.0;
constexpr qreal kDisabledOpacity = 0.4;
const QColor kDarkColor(0x2D, 0x2D, 0x30);

}  // namespace

RangeSlider::RangeSlider(QWidget* parent)
    : RangeSlider(Qt::Horizontal, Options(), parent, theme::isDarkAppearance()) {}

RangeSlider::RangeSlider(Qt::Orientation orientation, Options type, QWidget* parent, bool dark)
    : QWidget(parent), m_orientation(orientation), m_type(type), m_isDark(dark) {
    // Tracking also delivers moves with no button held, which mouseMoveEvent uses to drop a drag
    // whose release did not arrive.
    setMouseTracking(true);
}

QSize RangeSlider::minimumSizeHint() const { return {34, 16}; }

// --- Values ----------------------------------------------------------------------------------

void RangeSlider::setLowerValue(int aLowerValue) {
    // Clamped to the range only, not against the upper value; the drag code is what keeps the
    // handles apart. The signal goes out even when the value stays the same.
    m_lowerValue = std::clamp(aLowerValue, m_minimum, m_maximum);
    emit lowerValueChanged(m_lowerValue);
    update();
}

void RangeSlider::setUpperValue(int aUpperValue) {
    m_upperValue = std::clamp(aUpperValue, m_minimum, m_maximum);
    emit upperValueChanged(m_upperValue);
    update();
}

// Both handles go back to the ends, whatever they were: with 0..100 selected down to 30..60, a
// minimum of 20 gives 20 and 100.
void RangeSlider::setMinimum(int aMinimum) {
    // A minimum above the maximum turns the old maximum into the minimum.
    if (aMinimum > m_maximum)
        applyRange(m_maximum, aMinimum);
    else
        applyRange(aMinimum, m_maximum);
}

void RangeSlider::setMaximum(int aMaximum) {
    // Keeps the pair ordered, which std::clamp in the value setters requires: a maximum of 10 on
    // 20..100 gives the range 10..20.
    if (aMaximum < m_minimum)
        applyRange(aMaximum, m_minimum);
    else
        applyRange(m_minimum, aMaximum);
}

// The bounds are stored first because the value setters clamp against them. Listeners get both
// value signals before rangeChanged, and during the first one the upper value is still the old
// one.
void RangeSlider::applyRange(int minimum, int maximum) {
    m_minimum = minimum;
    m_maximum = maximum;
    m_interval = m_maximum - m_minimum;
    setLowerValue(m_minimum);
    setUpperValue(m_maximum);
    emit rangeChanged(m_minimum, m_maximum);
}

void RangeSlider::SetRange(int aMinimum, int aMaximum) {
    setMinimum(aMinimum);
    setMaximum(aMaximum);
}

// --- Geometry --------------------------------------------------------------------------------

int RangeSlider::axisLength() const { return m_orientation == Qt::Horizontal ? width() : height(); }

int RangeSlider::crossLength() const {
    return m_orientation == Qt::Horizontal ? height() : width();
}

int RangeSlider::axisCoordinate(QPoint point) const {
    return m_orientation == Qt::Horizontal ? point.x() : point.y();
}

// Travel of a handle's leading edge; negative when the widget is shorter than a handle, so a
// divisor must be guarded.
int RangeSlider::validLength() const { return axisLength() - kHandleSize; }

int RangeSlider::effectiveInterval() const { return std::max(m_interval, 1); }

// Scales the value's share of the range to the travel and truncates. On a 216 pixel axis the
// travel is 200, so 50 in 0..100 lands at 100 + 1 = 101.
int RangeSlider::handlePosition(int value) const {
    const float fraction =
        static_cast<float>(value - m_minimum) / static_cast<float>(effectiveInterval());
    return static_cast<int>(validLength() * fraction) + 1;
}

QRect RangeSlider::handleRect(int position) const {
    const int across = (crossLength() - kHandleSize) / 2;
    if (m_orientation == Qt::Horizontal) return {position, across, kHandleSize, kHandleSize};
    return {across, position, kHandleSize, kHandleSize};
}

QRect RangeSlider::firstHandleRect() const { return handleRect(handlePosition(m_lowerValue)); }

QRect RangeSlider::secondHandleRect() const { return handleRect(handlePosition(m_upperValue)); }

// --- Painting --------------------------------------------------------------------------------

void RangeSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!isEnabled()) painter.setOpacity(kDisabledOpacity);

    const QColor themeColor = m_isDark ? kDarkColor : QColor(Qt::white);
    const QPixmap lowerIcon(m_isDark ? QStringLiteral(":/QUORVEX/icon/1-16_.png")
                                     : QStringLiteral(":/QUORVEX/icon/1-16.png"));
    const QPixmap upperIcon(m_isDark ? QStringLiteral(":/QUORVEX/icon/2-16_.png")
                                     : QStringLiteral(":/QUORVEX/icon/2-16.png"));
    m_backgroundColor = themeColor;

    const int length = axisLength();
    const qreal across = (crossLength() - kGrooveThickness) / 2.0;
    const QRectF groove = m_orientation == Qt::Horizontal
                              ? QRectF(1, across, length - 2, kGrooveThickness)
                              : QRectF(across, 1, kGrooveThickness, length - 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(themeColor, kGroovePen));
    painter.setBrush(themeColor);
    painter.drawRoundedRect(groove, kGrooveRadius, kGrooveRadius);
    painter.restore();

    const QRect source(0, 0, kHandleSize, kHandleSize);
    if (m_type.testFlag(LeftHandle)) painter.drawPixmap(firstHandleRect(), lowerIcon, source);
    if (m_type.testFlag(RightHandle)) painter.drawPixmap(secondHandleRect(), upperIcon, source);

    painter.setRenderHint(QPainter::Antialiasing, false);
    // The selected span runs between the handles' inner edges, or to the outer edge where a handle
    // is absent, drawn in by half a pixel. At 216 pixels with both handles at the ends it goes
    // from 17.5 to 200.5.
    const qreal from =
        handlePosition(m_lowerValue) + (m_type.testFlag(LeftHandle) ? kHandleSize : 0) + 0.5;
    const qreal to =
        handlePosition(m_upperValue) + (m_type.testFlag(RightHandle) ? 0 : kHandleSize) - 0.5;
    const QRectF span = m_orientation == Qt::Horizontal
                            ? QRectF(from, across, to - from, kGrooveThickness)
                            : QRectF(across, from, kGrooveThickness, to - from);
    painter.fillRect(span, m_backgroundColor);
}

void RangeSlider::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::EnabledChange) return;
    m_backgroundColor = isEnabled() ? m_backgroundColorEnabled : m_backgroundColorDisabled;
    update();
}

// --- Mouse -----------------------------------------------------------------------------------

void RangeSlider::mousePressEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const QPoint pos = event->position().toPoint();
    int handle = 0;
    // The upper handle is tested first, so it takes the press where the two squares overlap.
    if (secondHandleRect().contains(pos)) {
        m_secondHandlePressed = true;
        m_firstHandlePressed = false;
        handle = handlePosition(m_upperValue);
    } else {
        m_firstHandlePressed = firstHandleRect().contains(pos);
        if (!m_firstHandlePressed) return;
        handle = handlePosition(m_lowerValue);
    }
    // Remembers where in the handle the press fell, relative to its centre: a press at 105 on a
    // handle at 101 stores -4.
    m_delta = axisCoordinate(pos) - handle - kHandleCentre;
}

void RangeSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        if (m_firstHandlePressed || m_secondHandlePressed) {
            m_firstHandlePressed = m_secondHandlePressed = false;
            update();
        }
        return;
    }
    // This is the dragged handle's centre, without a jump at the start: a pointer still at 105
    // with a delta of -4 gives 109, and 109 - 9 = 100 maps back to 50 in the 216 pixel example.
    const int f = axisCoordinate(event->position().toPoint()) - m_delta;
    // A slider shorter than a handle has no travel; it counts as one pixel.
    const float travel = static_cast<float>(std::max(validLength(), 1));
    // Inverse of handlePosition without its added 1. The cast truncates, so the lower value rounds
    // down while 0.5 rounds the upper to nearest: position 101 of 200 in 0..100 gives 50 and 51.
    // The clamp catches pointers beyond the ends.
    const auto valueAt = [&](int position, float rounding) {
        const float value = position / travel * effectiveInterval() + m_minimum + rounding;
        return std::clamp(static_cast<int>(value), m_minimum, m_maximum);
    };
    if (m_firstHandlePressed && m_type.testFlag(LeftHandle)) {
        // The lower handle stops one handle size before the upper instead of crossing it: with the
        // upper at 101, any centre above 93 gives position 85.
        const int upper = handlePosition(m_upperValue);
        const int position = upper < f + kHandleCentre ? upper - kHandleSize : f - kDragOffset;
        m_lowerValue = valueAt(position, 0.0f);
        emit lowerValueChanged(m_lowerValue);
    } else if (m_secondHandlePressed && m_type.testFlag(RightHandle)) {
        const int lower = handlePosition(m_lowerValue);
        // With both handles, 24 is the lower handle's 16 plus 8 to the upper one's centre, so the
        // squares may touch but not cross.
        const int threshold = m_type.testFlag(LeftHandle) ? 24 : 8;
        const int position = f >= lower + threshold ? f - kDragOffset : lower + kHandleSize;
        m_upperValue = valueAt(position, 0.5f);
        emit upperValueChanged(m_upperValue);
    }
    update();
}

void RangeSlider::mouseReleaseEvent(QMouseEvent*) {
    // The flags are read before they are cleared, since they tell which value to report; a release
    // with no handle pressed emits nothing.
    if (m_firstHandlePressed)
        emit releasemouse(1, m_lowerValue);
    else if (m_secondHandlePressed)
        emit releasemouse(0, m_upperValue);
    m_firstHandlePressed = m_secondHandlePressed = false;
}

}  // namespace quorvex::app::ui
