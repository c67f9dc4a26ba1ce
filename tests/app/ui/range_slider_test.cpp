/*
 * Checks how RangeSlider bounds its values, places its handles and answers the mouse. The setter
 * cases each act on a new slider and compare its state with the last signals sent; the drag tests
 * send presses and moves at pixel positions and depend on the 216 x 16 size they set. Positions
 * along the slider and values are tied by two pixels a step over the default range of 0 to 100.
 */
#include "app/ui/widgets/range_slider.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <functional>

using quorvex::app::ui::RangeSlider;

namespace {

TEST(RangeSlider, RangeAndValueSettersClampAndReport) {
    struct Case {
        const char* what;
        std::function<void(RangeSlider&)> act;
        int minimum, maximum, lower, upper;
    };
    // A new slider spans 0 to 100 with its values at both ends. A bound set past the other one
    // swaps places with it: setMinimum(150) turns 0..100 into 100..150, and setMaximum(-20) gives
    // -20..0.
    const Case cases[] = {
        {"minimum above the maximum", [](RangeSlider& s) { s.setMinimum(150); }, 100, 150, 100,
         150},
        {"maximum below the minimum", [](RangeSlider& s) { s.setMaximum(-20); }, -20, 0, -20, 0},
        {"plain range", [](RangeSlider& s) { s.SetRange(10, 60); }, 10, 60, 10, 60},
        {"values clamped",
         [](RangeSlider& s) {
             s.setLowerValue(-5);
             s.setUpperValue(500);
         },
         0, 100, 0, 100},
        {"lower may pass upper",
         [](RangeSlider& s) {
             // The setters clamp to the range but do not keep the values in order, so 70 and 30
             // stay as they are. A drag does stop at the other handle, as the next test shows.
             s.setUpperValue(30);
             s.SetLowerValue(70);
         },
         0, 100, 70, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RangeSlider slider(Qt::Horizontal, RangeSlider::DoubleHandles, nullptr, false);
        QSignalSpy lower(&slider, &RangeSlider::lowerValueChanged);
        QSignalSpy upper(&slider, &RangeSlider::upperValueChanged);
        QSignalSpy range(&slider, &RangeSlider::rangeChanged);
        c.act(slider);
        EXPECT_EQ(slider.GetMinimun(), c.minimum);
        EXPECT_EQ(slider.GetMaximun(), c.maximum);
        EXPECT_EQ(slider.GetLowerValue(), c.lower);
        EXPECT_EQ(slider.GetUpperValue(), c.upper);
        // Both values have to be reported in every case. A setter may send more than one signal,
        // so the last one is compared with the final state.
        ASSERT_FALSE(lower.isEmpty());
        EXPECT_EQ(lower.last().at(0).toInt(), c.lower);
        ASSERT_FALSE(upper.isEmpty());
        EXPECT_EQ(upper.last().at(0).toInt(), c.upper);
        // Cases that just move values need not report a range; if one is reported, it must match.
        if (!range.isEmpty()) {
            EXPECT_EQ(range.last().at(0).toInt(), c.minimum);
            EXPECT_EQ(range.last().at(1).toInt(), c.maximum);
        }
    }
}

// 216 px wide: 200 px of travel for 0..100, two pixels a step.
TEST(RangeSlider, DraggingEachHandle) {
    RangeSlider slider(Qt::Horizontal, RangeSlider::DoubleHandles, nullptr, false);
    slider.resize(216, 16);
    QSignalSpy released(&slider, &RangeSlider::releasemouse);
    QSignalSpy upperChanged(&slider, &RangeSlider::upperValueChanged);

    // The handles are 16 px wide. Value 0 starts at x = 1 and value 100 at 1 + 100 * 2 = 201.
    EXPECT_EQ(slider.firstHandleRect(), QRect(1, 0, 16, 16));
    EXPECT_EQ(slider.secondHandleRect(), QRect(201, 0, 16, 16));
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(9, 8));
    QTest::mouseMove(&slider, QPoint(49, 8));
    // From 9 to 49 is 40 px, or 20 steps up from 0.
    EXPECT_EQ(slider.GetLowerValue(), 20);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(49, 8));
    ASSERT_EQ(released.count(), 1);
    // The first argument tells the handles apart, 1 for the lower and 0 for the upper; the second
    // is that handle's value.
    EXPECT_EQ(released.at(0), (QVariantList{1, 20}));

    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(209, 8));
    QTest::mouseMove(&slider, QPoint(109, 8));
    // 100 px to the left is 50 steps down from 100.
    EXPECT_EQ(slider.GetUpperValue(), 50);
    QTest::mouseMove(&slider, QPoint(30, 8));  // stops a handle's width past the lower one
    // Following the pointer would give about 10, below the lower value of 20, so the handle is
    // held back.
    EXPECT_EQ(slider.GetUpperValue(), 29);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(30, 8));
    ASSERT_EQ(released.count(), 2);
    EXPECT_EQ(released.at(1), (QVariantList{0, 29}));
    // One signal for each of the two moves; the release adds none.
    EXPECT_EQ(upperChanged.count(), 2);
}

TEST(RangeSlider, UpperDragWithoutItsHandleMovesNothing) {
    RangeSlider slider(Qt::Horizontal, RangeSlider::LeftHandle, nullptr, false);
    slider.resize(216, 16);
    QSignalSpy lower(&slider, &RangeSlider::lowerValueChanged);
    QSignalSpy upper(&slider, &RangeSlider::upperValueChanged);
    QSignalSpy released(&slider, &RangeSlider::releasemouse);
    // The point where the upper handle sits when both are in use. The release still reports the
    // upper side with its unchanged 100.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(209, 8));
    QTest::mouseMove(&slider, QPoint(120, 8));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(120, 8));
    EXPECT_EQ(lower.count() + upper.count(), 0);
    EXPECT_EQ(slider.GetUpperValue(), 100);
    ASSERT_EQ(released.count(), 1);
    EXPECT_EQ(released.at(0), (QVariantList{0, 100}));
}

// An empty range has no width to divide by: both handles sit at its start, and dragging keeps
// the one value.
TEST(RangeSlider, EmptyRangePutsBothHandlesAtTheStart) {
    RangeSlider slider(Qt::Horizontal, RangeSlider::DoubleHandles, nullptr, true);
    slider.resize(216, 16);
    slider.SetRange(50, 50);
    EXPECT_EQ(slider.firstHandleRect().left(), 1);
    EXPECT_EQ(slider.secondHandleRect().left(), 1);
    // Grabbing paints the slider, so the drawing code also runs with the empty range.
    EXPECT_FALSE(slider.grab().isNull());

    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(9, 8));
    // In a range of 0 to 100 these 141 px would be about 70 steps.
    QTest::mouseMove(&slider, QPoint(150, 8));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(150, 8));
    EXPECT_EQ(slider.GetLowerValue(), 50);
    EXPECT_EQ(slider.GetUpperValue(), 50);
}

}  // namespace
