#include "app/ui/widgets/time_range_bar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <limits>
#include <memory>

#include "app/export/frame_duration_text.h"

using quorvex::app::FormatFrameDuration;
using quorvex::app::ui::TimeRangeBar;

namespace {

QString currentText(const TimeRangeBar& bar) {
    return bar.findChild<QLabel*>(QStringLiteral("timeBarCurrentLabel"))->text();
}
QString totalText(const TimeRangeBar& bar) {
    return bar.findChild<QLabel*>(QStringLiteral("timeBarTotalLabel"))->text();
}

// Every signal of the bar, counted.
struct BarSpies {
    explicit BarSpies(TimeRangeBar* bar)
        : started(bar, &TimeRangeBar::scrubStarted),
          moved(bar, &TimeRangeBar::scrubMoved),
          finished(bar, &TimeRangeBar::scrubFinished),
          selection(bar, &TimeRangeBar::selectionChanged) {}
    int total() const {
        return started.count() + moved.count() + finished.count() + selection.count();
    }
    QSignalSpy started;
    QSignalSpy moved;
    QSignalSpy finished;
    QSignalSpy selection;
};

// A shown bar of 400 x 44 over frames 0..100 with the whole range selected.
std::unique_ptr<TimeRangeBar> shownBar() {
    auto bar = std::make_unique<TimeRangeBar>();
    bar->setDarkTheme(false);
    bar->resize(400, 44);
    bar->setRange(0, 100);
    bar->setSelection(0, 100);
    bar->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(bar.get()));
    bar->grab();  // loads the marker icons, which set the handle geometry
    return bar;
}

TEST(TimeRangeBar, StartsEmptyWithHourLabelsAndItsMinimumSize) {
    TimeRangeBar bar;
    EXPECT_EQ(bar.minimumSizeHint(), QSize(160, 44));
    EXPECT_EQ(currentText(bar), QStringLiteral("00:00:00"));
    EXPECT_EQ(totalText(bar), QStringLiteral("00:00:00"));
    EXPECT_EQ(bar.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(bar.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(bar.fps(), 24.0);
}

// The time text of a frame count, directly and as the bar's two labels show it. Label rows give
// the bar's maximum and playhead; the total is maximum + 1 frames (none for maximum 0).
TEST(TimeRangeBar, TimeTextsFollowTheTotalDuration) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int maximum;
        int playhead;
        double fps;
        const char* current;
        const char* total;
    };
    const Case cases[] = {
        {0, 0, 24, "00:00.00", "00:00.00"},     // an empty range
        {239, 12, 24, "00:00.50", "00:10.00"},  // under a minute: centiseconds
        {1438, 1438, 24, "00:59.92", "00:59.96"},
        {1439, 720, 24, "00:30.00", "01:00"},       // 1440 frames are one minute; a time
        {2879, 1440, 24, "01:00", "02:00"},         // under it keeps its centiseconds
        {86398, 86398, 24, "59:59", "59:59"},       // just under an hour
        {86399, 0, 24, "00:00:00", "01:00:00"},     // from one hour: hours for both
        {8639999, 1, 24, "00:00:00", "100:00:00"},  // hours take more than two digits
        {199, 1, 200, "00:00.01", "00:01.00"},      // half a centisecond rounds up
        {249, 125, 25, "00:05.00", "00:10.00"},
        {239, 120, 0, "00:05.00", "00:10.00"},  // rates of 0.1 and below count as 24
        {239, 120, 0.1, "00:05.00", "00:10.00"},
        {239, 120, -5, "00:05.00", "00:10.00"},
        {239, 120, kNaN, "00:05.00", "00:10.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "maximum " << c.maximum << " fps " << c.fps);
        TimeRangeBar bar;
        bar.setFps(c.fps);
        bar.setRange(0, c.maximum);
        bar.setSelection(0, c.maximum);
        bar.setPlayhead(c.playhead);
        EXPECT_EQ(currentText(bar), QString::fromLatin1(c.current));
        EXPECT_EQ(totalText(bar), QString::fromLatin1(c.total));
    }

    // The two switches callers pass: hours forced, and centiseconds kept past a minute.
    EXPECT_EQ(FormatFrameDuration(1440, 24, true, false), QStringLiteral("00:01:00"));
    EXPECT_EQ(FormatFrameDuration(1440, 24, false, true), QStringLiteral("01:00.00"));
    EXPECT_EQ(FormatFrameDuration(std::numeric_limits<quint64>::max(), 24, false, false).isEmpty(),
              false);
}

TEST(TimeRangeBar, SettersClampAndEmitNothing) {
    TimeRangeBar bar;
    BarSpies spies(&bar);

    bar.setRange(100, 10);
    EXPECT_EQ(bar.minimum(), 10);
    EXPECT_EQ(bar.maximum(), 100);
    EXPECT_EQ(bar.playhead(), 10);
    bar.setSelection(0, 5);
    EXPECT_EQ(bar.selectionStart(), 10);
    EXPECT_EQ(bar.selectionEnd(), 10);
    bar.setSelection(60, 40);  // the end never goes below the start
    EXPECT_EQ(bar.selectionStart(), 60);
    EXPECT_EQ(bar.selectionEnd(), 60);

    // Restricted, the playhead lands on the nearer selection end; a new selection or range does
    // not move it back into the selection.
    bar.setSelection(20, 40);
    bar.setRestrictToSelection(true);
    bar.setPlayhead(80);
    EXPECT_EQ(bar.playhead(), 40);
    bar.setPlayhead(5);
    EXPECT_EQ(bar.playhead(), 20);
    bar.setSelection(50, 60);
    bar.setRange(0, 200);
    EXPECT_EQ(bar.playhead(), 20);
    bar.setRange(30, 90);  // the range clamps the playhead, and the selection into it
    EXPECT_EQ(bar.playhead(), 30);
    EXPECT_EQ(bar.selectionStart(), 50);
    EXPECT_EQ(bar.selectionEnd(), 60);

    bar.setFps(30);
    bar.setStartEnabled(false);
    bar.setEndEnabled(false);
    bar.setDarkTheme(true);
    bar.reset();
    EXPECT_EQ(bar.maximum(), 0);
    EXPECT_EQ(bar.playhead(), 0);
    EXPECT_FALSE(bar.restrictToSelection());
    EXPECT_TRUE(bar.isStartEnabled() && bar.isEndEnabled());
    EXPECT_EQ(bar.fps(), 30.0);
    EXPECT_TRUE(bar.isDarkTheme());
    EXPECT_EQ(spies.total(), 0);
}

TEST(TimeRangeBar, ScrubbingThePlayheadAndTheGroove) {
    auto bar = shownBar();
    bar->setPlayhead(50);
    BarSpies spies(bar.get());
    const int grooveY = bar->grooveRect().center().y();
    const int aboveGroove = bar->grooveRect().top() - 12;  // the playhead's zone, not the groove's

    // Grabbing the playhead starts a scrub at the unchanged frame; a move that keeps the frame
    // still reports it.
    const QPoint onPlayhead(bar->valueToX(50) + 3, aboveGroove);
    QTest::mousePress(bar.get(), Qt::LeftButton, {}, onPlayhead);
    ASSERT_EQ(spies.started.count(), 1);
    EXPECT_EQ(spies.started.at(0).at(0).toInt(), 50);
    EXPECT_EQ(bar->playhead(), 50);
    QTest::mouseMove(bar.get(), onPlayhead);
    ASSERT_EQ(spies.moved.count(), 1);
    EXPECT_EQ(spies.moved.at(0).at(0).toInt(), 50);
    QTest::mouseMove(bar.get(), QPoint(bar->valueToX(75) + 3, aboveGroove));
    EXPECT_EQ(spies.moved.at(1).at(0).toInt(), 75);
    QTest::mouseRelease(bar.get(), Qt::LeftButton, {}, QPoint(bar->valueToX(75) + 3, grooveY));
    ASSERT_EQ(spies.finished.count(), 1);
    EXPECT_EQ(spies.finished.at(0).at(0).toInt(), 75);

    // A press in the groove starts at the frame under the pointer and moves the playhead there.
    QTest::mousePress(bar.get(), Qt::LeftButton, {}, QPoint(bar->valueToX(20), grooveY));
    ASSERT_EQ(spies.started.count(), 2);
    EXPECT_EQ(spies.started.at(1).at(0).toInt(), 20);
    EXPECT_EQ(bar->playhead(), 20);

    // The button went up outside the widget: the first move without it ends the scrub.
    QMouseEvent move(QEvent::MouseMove, QPointF(bar->valueToX(30), grooveY),
                     QPointF(bar->mapToGlobal(QPoint(bar->valueToX(30), grooveY))), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(bar.get(), &move);
    ASSERT_EQ(spies.finished.count(), 2);
    EXPECT_EQ(spies.finished.at(1).at(0).toInt(), 20);
    EXPECT_EQ(bar->dragMode(), TimeRangeBar::DragMode::None);
    QTest::mouseRelease(bar.get(), Qt::LeftButton, {}, QPoint(bar->valueToX(30), grooveY));
    EXPECT_EQ(spies.finished.count(), 2);
    EXPECT_EQ(spies.selection.count(), 0);
}

TEST(TimeRangeBar, RestrictedGroovePressOutsideTheSelectionDoesNothing) {
    auto bar = shownBar();
    bar->setSelection(20, 80);
    bar->setRestrictToSelection(true);
    bar->setPlayhead(30);
    BarSpies spies(bar.get());
    const int grooveY = bar->grooveRect().center().y();

    QTest::mouseClick(bar.get(), Qt::LeftButton, {}, QPoint(bar->valueToX(10), grooveY));
    EXPECT_EQ(spies.total(), 0);
    EXPECT_EQ(bar->playhead(), 30);

    QTest::mousePress(bar.get(), Qt::LeftButton, {}, QPoint(bar->valueToX(55), grooveY));
    EXPECT_EQ(bar->playhead(), 55);
    QTest::mouseMove(bar.get(), QPoint(bar->valueToX(95), grooveY));  // held in the selection
    ASSERT_EQ(spies.moved.count(), 1);
    EXPECT_EQ(spies.moved.at(0).at(0).toInt(), 80);
    QTest::mouseRelease(bar.get(), Qt::LeftButton, {}, QPoint(bar->valueToX(95), grooveY));
}

TEST(TimeRangeBar, HandlesAtOneFrameSplitAtTheirSharedColumn) {
    struct Case {
        int offset;  // press column relative to the handles' shared x
        TimeRangeBar::DragMode grabbed;
        int dragTo;
        int start;
        int end;
    };
    const Case cases[] = {
        {1, TimeRangeBar::DragMode::EndHandle, 70, 50, 70},
        {0, TimeRangeBar::DragMode::StartHandle, 30, 30, 50},
        {-2, TimeRangeBar::DragMode::StartHandle, 80, 50, 50},  // the start stops at the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        auto bar = shownBar();
        bar->setSelection(50, 50);
        bar->setPlayhead(0);
        BarSpies spies(bar.get());
        const int x = bar->valueToX(50);
        const int y = bar->grooveRect().top() - 5;

        QTest::mousePress(bar.get(), Qt::LeftButton, {}, QPoint(x + c.offset, y));
        EXPECT_EQ(bar->dragMode(), c.grabbed);
        QTest::mouseMove(bar.get(), QPoint(bar->valueToX(c.dragTo) + c.offset, y));
        EXPECT_EQ(bar->selectionStart(), c.start);
        EXPECT_EQ(bar->selectionEnd(), c.end);
        const bool changed = c.start != 50 || c.end != 50;
        ASSERT_EQ(spies.selection.count(), changed ? 1 : 0);
        if (changed) {
            EXPECT_EQ(spies.selection.at(0).at(0).toInt(), c.start);
            EXPECT_EQ(spies.selection.at(0).at(1).toInt(), c.end);
        }
        QTest::mouseRelease(bar.get(), Qt::LeftButton, {}, QPoint(x, y));
        EXPECT_EQ(spies.started.count() + spies.finished.count(), 0);
        EXPECT_EQ(bar->dragMode(), TimeRangeBar::DragMode::None);
    }
}

TEST(TimeRangeBar, DisabledHandleCannotBeGrabbedAndShowsNoLine) {
    auto bar = shownBar();
    bar->setSelection(20, 80);
    bar->setPlayhead(50);
    const QRect groove = bar->grooveRect();
    const int inX = bar->valueToX(20);
    const QPoint belowGroove(inX, groove.bottom() + 3);  // on the handle line only
    const QColor background = bar->grab().toImage().pixelColor(inX + 15, groove.bottom() + 3);
    EXPECT_NE(bar->grab().toImage().pixelColor(belowGroove), background);

    bar->setStartEnabled(false);
    EXPECT_EQ(bar->grab().toImage().pixelColor(belowGroove), background);
    BarSpies spies(bar.get());
    QTest::mousePress(bar.get(), Qt::LeftButton, {}, bar->startHandleRect().center());
    EXPECT_EQ(bar->dragMode(), TimeRangeBar::DragMode::None);
    QTest::mouseMove(bar.get(), QPoint(bar->valueToX(5), bar->startHandleRect().center().y()));
    QTest::mouseRelease(bar.get(), Qt::LeftButton, {}, bar->startHandleRect().center());
    EXPECT_EQ(spies.total(), 0);
    EXPECT_EQ(bar->selectionStart(), 20);
}

TEST(TimeRangeBar, EmptyRangeDrawsNoPlayheadAndMarkersFollowTheTheme) {
    auto bar = shownBar();
    const QRect groove = bar->grooveRect();
    const int x = bar->valueToX(50);
    const int aboveGroove = groove.top() - 6;
    bar->setPlayhead(50);
    QImage image = bar->grab().toImage();
    const QColor background = image.pixelColor(x + 20, aboveGroove);
    EXPECT_NE(image.pixelColor(x, aboveGroove), background);

    bar->setRange(0, 0);
    image = bar->grab().toImage();
    EXPECT_EQ(image.pixelColor(bar->valueToX(0) + 60, aboveGroove), background);
    EXPECT_EQ(image.pixelColor(groove.center().x(), aboveGroove), background);

    // The in-marker's stem, just above the groove: dark on light, light on dark.
    bar->setRange(0, 100);
    bar->setSelection(20, 80);
    const QPoint stem(bar->valueToX(20), groove.top() - 3);
    const int lightStem = bar->grab().toImage().pixelColor(stem).lightness();
    bar->setDarkTheme(true);
    const int darkStem = bar->grab().toImage().pixelColor(stem).lightness();
    EXPECT_LT(lightStem, 128);
    EXPECT_GT(darkStem, 128);
}

}  // namespace
