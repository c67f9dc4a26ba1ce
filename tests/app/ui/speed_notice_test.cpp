// The speed-sampling notice's text and the choice of its place, and the rate the FPS choice
// stands for.
#include <gtest/gtest.h>

#include <QComboBox>

#include "app/ui/preview_rate_choice.h"
#include "app/ui/speed_notice_placement.h"
#include "app/ui/speed_sampling_text.h"

namespace quorvex::app::ui {
namespace {

TEST(SpeedSamplingText, CountsTheSelectionAndTheSampledOutput) {
    struct Case {
        double speed;
        int start;
        int end;
        double fps;
        const char* expected;
    };
    const Case cases[] = {
        {2.5, 10, 109, 24.0,
         "2.50x uses frame sampling in preview and export\nSource [10-109] · 100 frames → Output 40 frames · 00:01.67"},
        {3.0, 7, 7, 24.0,
         "3.00x uses frame sampling in preview and export\nSource [7-7] · 1 frames → Output 1 frames · 00:00.04"},
        // An empty selection still counts one frame; the output rounds up.
        {2.0, 5, 2, 30.0,
         "2.00x uses frame sampling in preview and export\nSource [5-2] · 1 frames → Output 1 frames · 00:00.03"},
        {16.0, 0, 1599, 25.0,
         "16.00x uses frame sampling in preview and export\nSource [0-1599] · 1600 frames → Output 100 frames · "
         "00:04.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpeedSamplingNoticeText(c.speed, c.start, c.end, c.fps).toStdString(), c.expected)
            << c.speed << " " << c.start << "-" << c.end;
}

TEST(PreviewRateChoice, ReadsItemDataThenTheTextAndMapsPositionsToTargets) {
    EXPECT_EQ(PreviewRateOfChoice(nullptr), 24.0);
    QComboBox combo;
    combo.addItem(QStringLiteral("30 FPS"));
    combo.addItem(QStringLiteral("Custom"), 48.0);
    combo.addItem(QStringLiteral("n/a"));
    combo.setCurrentIndex(0);
    EXPECT_EQ(PreviewRateOfChoice(&combo), 30.0);
    combo.setCurrentIndex(1);
    EXPECT_EQ(PreviewRateOfChoice(&combo), 48.0);
    combo.setCurrentIndex(2);
    EXPECT_EQ(PreviewRateOfChoice(&combo), 0.0);

    const double expected[] = {24, 25, 30, 50, 60, 100, 120, 24};
    for (int index = 0; index < 8; ++index) EXPECT_EQ(LowSpeedTargetRate(index), expected[index]) << index;
    EXPECT_EQ(LowSpeedTargetRate(-1), 24.0);
}

// A 1200 x 800 window; the header row starts at y 600.
SpeedNoticeLayoutInput roomyHeader() {
    SpeedNoticeLayoutInput in;
    in.size = QSize(400, 44);
    in.availableWidth = 1200;
    in.windowHeight = 800;
    in.homeY = 600;
    in.perfArea = QRect(20, 630, 118, 28);
    in.speedControls = QRect(150, 630, 130, 28);
    in.frameLabel = QRect(900, 600, 280, 20);
    return in;
}

TEST(SpeedNoticePlacement, PrefersTheHeaderGapThenAboveThenTheBottom) {
    // Centred in the gap between the speed controls (right edge 279) and the frame label.
    SpeedNoticeLayoutInput in = roomyHeader();
    const int left = 279 + 8;
    const int right = 900 - 8;
    EXPECT_EQ(ChooseSpeedNoticePosition(in), QPoint(left + (right - left + 1 - 400) / 2, 600));

    // No room in the row: centred just above it.
    in.frameLabel = QRect(500, 600, 680, 20);
    EXPECT_EQ(ChooseSpeedNoticePosition(in), QPoint(400, 600 - 44 - 8));

    // Above overlaps the speed controls too: the bottom of the window.
    in.speedControls = QRect(150, 560, 900, 28);
    EXPECT_EQ(ChooseSpeedNoticePosition(in), QPoint(400, 800 - 44));

    // Without the frame label there is no gap candidate.
    in = roomyHeader();
    in.frameLabel = QRect();
    EXPECT_EQ(ChooseSpeedNoticePosition(in), QPoint(400, 548));
}

TEST(SpeedNoticePlacement, KeepsTwelvePixelsFromTheSidesAndStaysInTheWindow) {
    SpeedNoticeLayoutInput in;
    in.size = QSize(276, 44);  // a 300 px window leaves 276 for the notice
    in.availableWidth = 300;
    in.windowHeight = 30;      // shorter than the notice
    in.homeY = 10;
    EXPECT_EQ(ChooseSpeedNoticePosition(in), QPoint(12, 0));

    in.size = QSize(200, 20);
    in.windowHeight = 400;
    in.homeY = 4;  // above the row would be off the top
    EXPECT_EQ(ChooseSpeedNoticePosition(in), QPoint(50, 0));
}

}  // namespace
}  // namespace quorvex::app::ui
