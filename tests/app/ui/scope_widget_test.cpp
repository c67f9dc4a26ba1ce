// The scopes panel: its children and their set-up, the source switch, the sizes, the RAW line
// and the canvas's table arithmetic and drawing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "app/ui/widgets/scope_widget.h"
#include "core/scope/raw_scope_data.h"
#include "core/scope/scope_data.h"
#include "tests/support/temp_dir.h"

namespace quorvex::app::ui {
namespace {

// Looks a descendant up by its object name. The check inside is non-fatal, so a wrong name logs a
// failure and still returns null, and a caller that dereferences the result at once will crash
// there.
template <typename T>
T* child(const QWidget& parent, const char* name) {
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Collects the channel toggles in channel order, so the position in the list is the number in the
// object name. The list holds four entries even when a lookup fails, in which case that entry is
// null.
std::vector<QToolButton*> toggles(const ScopeWidget& widget) {
    std::vector<QToolButton*> list;
    for (int i = 0; i < 4; ++i) list.push_back(child<QToolButton>(widget, QStringLiteral("scopeChannelToggle%1").arg(i).toLatin1()));
    return list;
}

TEST(ScopeWidget, ChildrenItemsAndSizes) {
    // The variable has to be settled before the widget is built, because the state of the source
    // combo is checked straight after construction.
    test::ScopedEnv env("QUORVEX_RAW_SCOPES", nullptr);
    ScopeWidget widget;
    EXPECT_EQ(widget.objectName(), "scopeWidget");
    EXPECT_EQ(widget.minimumHeight(), 262);
    EXPECT_EQ(widget.maximumHeight(), 328);
    EXPECT_EQ(child<QLabel>(widget, "scopeSectionTitle")->text(), "Scopes");
    EXPECT_EQ(child<QLabel>(widget, "scopeSectionTitle")->font().weight(), QFont::DemiBold);

    auto* mode = child<QComboBox>(widget, "comboBox_scope_mode");
    // Fatal on purpose: the item checks that follow index up to 3 and mean nothing with a
    // different count.
    ASSERT_EQ(mode->count(), 4);
    EXPECT_EQ(mode->itemText(0), QStringLiteral("Waveform · Overlay"));
    EXPECT_EQ(mode->itemText(1), QStringLiteral("Waveform · Separate"));
    EXPECT_EQ(mode->itemText(2), QStringLiteral("Histogram · Overlay"));
    EXPECT_EQ(mode->itemText(3), QStringLiteral("Histogram · Separate"));
    EXPECT_EQ(mode->toolTip(), "Scope display mode");
    EXPECT_EQ(mode->minimumWidth(), 180);
    EXPECT_EQ(mode->maximumWidth(), 205);
    EXPECT_EQ(mode->height(), 28);
    EXPECT_EQ(mode->focusPolicy(), Qt::TabFocus);

    auto* source = child<QComboBox>(widget, "comboBox_scope_source");
    ASSERT_EQ(source->count(), 2);
    EXPECT_EQ(source->itemText(0), "Preview");
    // The item data is the flag that tells the sources apart, false for the preview and true for
    // RAW, so the visible text can change without touching it.
    EXPECT_EQ(source->itemData(0).toBool(), false);
    EXPECT_EQ(source->itemText(1), "RAW");
    EXPECT_EQ(source->itemData(1).toBool(), true);
    EXPECT_EQ(source->toolTip(), "Scope signal source");
    // Without QUORVEX_RAW_SCOPES the panel stays on the preview source.
    EXPECT_TRUE(source->isHidden());
    EXPECT_FALSE(source->isEnabled());

    auto* info = child<QLabel>(widget, "scopeRawInfo");
    // Nothing is shown in this test, so isVisible() would be false for each child whatever its
    // state. isHidden() reports the child's own state instead.
    EXPECT_TRUE(info->isHidden());
    EXPECT_EQ(info->toolTip(), "RAW sensor-code diagnostics");
    EXPECT_TRUE(child<QWidget>(widget, "scopeDisplayContainer")->testAttribute(Qt::WA_StyledBackground));
    auto* icon = child<QLabel>(widget, "scopeBrightnessIcon");
    EXPECT_EQ(icon->text(), QStringLiteral("☀"));
    EXPECT_EQ(icon->toolTip(), "Trace brightness");
    auto* slider = child<QSlider>(widget, "scopeBrightnessSlider");
    EXPECT_EQ(slider->orientation(), Qt::Vertical);
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 100);
    EXPECT_EQ(slider->value(), 30);
    EXPECT_EQ(slider->minimumHeight(), 64);
    EXPECT_EQ(slider->maximumHeight(), 104);
    EXPECT_EQ(slider->toolTip(), "Waveform brightness");

    const auto buttons = toggles(widget);
    const char* labels[] = {"R", "G", "B", "G2"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(buttons[i]->text(), labels[i]);
        EXPECT_TRUE(buttons[i]->isCheckable());
        EXPECT_TRUE(buttons[i]->isChecked());
        EXPECT_EQ(buttons[i]->size(), QSize(16, 16));
        EXPECT_EQ(buttons[i]->toolTip(), QStringLiteral("Toggle %1 channel").arg(labels[i]));
    }
    // The preview has no second green, so the fourth toggle exists from the start but stays hidden
    // until the RAW source is chosen.
    EXPECT_TRUE(buttons[3]->isHidden());
    // The checked border is the control colour darkened by 118.
    EXPECT_TRUE(buttons[0]->styleSheet().contains(QColor(0xe8, 0x54, 0x50).darker(118).name()));
    EXPECT_TRUE(buttons[0]->styleSheet().contains("background:#e85450"));
    EXPECT_TRUE(buttons[3]->styleSheet().contains("background:#4884e0"));

    // Sizes: g(w) = clamp(floor((max(w, 19) - 18) / 2.3 + 0.5), 135, 290) + 84.
    EXPECT_EQ(widget.sizeHint(), QSize(260, 219));
    // (500 - 18) / 2.3 + 0.5 is 210.07, which floors to 210, inside the clamp, and 210 + 84 = 294.
    EXPECT_EQ(widget.heightForWidth(500), 294);
    // Zero is not simply put through the formula: that would end at the floor, 135 + 84 = 219, as
    // width 10 does below. The 235 expected here matches a width of about 365.
    EXPECT_EQ(widget.heightForWidth(0), 235);
    // The formula reaches 862 here, so the upper clamp decides: 290 + 84 = 374. heightForWidth()
    // may thus exceed the widget's maximum height of 328.
    EXPECT_EQ(widget.heightForWidth(2000), 374);
    EXPECT_EQ(scopePanelHeightForWidth(10), 219);
    widget.resize(500, 300);
    // preferredHeight() takes the widget's current width and then keeps the result between the
    // minimum and maximum heights, 262 and 328. The 294 for width 500 already lies between them.
    EXPECT_EQ(widget.preferredHeight(), 294);
    widget.resize(2000, 300);
    EXPECT_EQ(widget.preferredHeight(), 328);  // limited to the maximum height
    widget.resize(100, 300);
    // Width 100 gives 219 by the formula, which is raised to the minimum height.
    EXPECT_EQ(widget.preferredHeight(), 262);

    QWidget parent;
    parent.resize(500, 400);
    auto* inside = new ScopeWidget(&parent);
    // With a parent, the hint takes its width from the parent instead of the 260 used without one.
    EXPECT_EQ(inside->sizeHint(), QSize(500, 294));
    parent.resize(180, 400);
    // The hinted width stops at 220 although the parent is only 180 wide. The expected height is
    // still worked out from 180; both widths end at 219.
    EXPECT_EQ(inside->sizeHint(), QSize(220, scopePanelHeightForWidth(180)));
}

TEST(ScopeWidget, ModeSwitchesCanvasAndBrightnessControls) {
    ScopeWidget widget;
    widget.show();
    // The checks below use isVisible(), which can only be true once the window itself is shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    auto* mode = child<QComboBox>(widget, "comboBox_scope_mode");
    auto* slider = child<QSlider>(widget, "scopeBrightnessSlider");
    // The combo index selects the display mode in item order, so 3 is the separate histogram.
    // Trace brightness belongs to the waveforms, and its slider and icon go away in this mode.
    mode->setCurrentIndex(3);
    EXPECT_EQ(widget.canvas()->displayMode(), ScopeCanvas::HistogramSeparate);
    EXPECT_FALSE(slider->isVisible());
    EXPECT_FALSE(child<QLabel>(widget, "scopeBrightnessIcon")->isVisible());
    // Going back to a waveform mode must bring the slider back, not just leave the canvas in the
    // right mode.
    mode->setCurrentIndex(1);
    EXPECT_TRUE(slider->isVisible());
    slider->setValue(80);
    EXPECT_EQ(widget.canvas()->brightness(), 80);
    // Preview toggles drive channels 0..2.
    toggles(widget)[1]->setChecked(false);
    EXPECT_FALSE(widget.canvas()->channelEnabled(1));
}

// Follows one widget through the whole switch: preview, RAW with data, cleared, and preview again.
// The steps build on each other, as the fourth toggle's state and the signal count carry over.
TEST(ScopeWidget, RawSourceRelabelsTogglesAndFillsTheRawLine) {
    test::ScopedEnv env("QUORVEX_RAW_SCOPES", "1");
    ScopeWidget widget;
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    auto* source = child<QComboBox>(widget, "comboBox_scope_source");
    EXPECT_TRUE(source->isVisible());
    EXPECT_TRUE(source->isEnabled());
    // The spy is attached before the first switch so that emission 0 is the change to RAW and
    // emission 1 the change back.
    QSignalSpy selected(&widget, &ScopeWidget::rawSourceSelected);

    const auto buttons = toggles(widget);
    buttons[3]->setChecked(false);  // hidden preview toggle: no channel change
    EXPECT_TRUE(widget.canvas()->channelEnabled(3));
    source->setCurrentIndex(1);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_TRUE(selected.at(0).at(0).toBool());
    EXPECT_TRUE(widget.canvas()->rawSource());
    EXPECT_TRUE(child<QLabel>(widget, "scopeRawInfo")->isVisible());
    // Toggles are matched by position and not by colour: the fourth is G2 in the preview but B for
    // RAW, and the third turns from B into G2. A toggle's checked state therefore moves to another
    // colour when the source changes.
    const char* raw[] = {"R", "G1", "G2", "B"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(buttons[i]->isVisible()) << i;
        EXPECT_EQ(buttons[i]->text(), raw[i]);
        EXPECT_EQ(buttons[i]->toolTip(), QStringLiteral("Toggle %1 channel").arg(raw[i]));
    }
    // The walk copied the unchecked fourth toggle into the canvas.
    EXPECT_FALSE(widget.canvas()->channelEnabled(3));
    // With RAW selected the fourth toggle acts on channel 3 at once, unlike the same click under
    // the preview source above.
    buttons[3]->setChecked(true);
    EXPECT_TRUE(widget.canvas()->channelEnabled(3));

    core::RawScopeData data;
    data.bitDepth = 10;
    data.codeRange = 1024;
    data.whiteCode = 1023;
    data.blackCode[0] = 64;
    // The histogram needs one entry per code, 1024 for 10 bits. The three filled entries add up to
    // 1000 samples, which keeps the percentages easy to follow.
    data.histogram.assign(1024, 0);
    data.histogram[10] = 30;
    data.histogram[500] = 960;
    data.histogram[1023] = 10;
    // Code 10 lies below the black level of 64, so its 30 samples are the ones below black: 30 /
    // 1000 = 3.0%. The 10 samples at the white code 1023 give 1.0% clipped.
    data.belowBlackCount = 30;
    data.clippedCount = 10;
    widget.setRawScopeData(data);
    EXPECT_EQ(child<QLabel>(widget, "scopeRawInfo")->text(),
              QStringLiteral("10-bit · BL 64 · WL 1023 · <BL 3.0% · Clip 1.0%"));
    EXPECT_EQ(widget.canvas()->rawScopeData().codeRange, 1024);

    // Clearing has to reach both the text line and the canvas; a code range of 0 is how the
    // canvas's RAW data reads when empty.
    widget.clearScopeData();
    EXPECT_TRUE(child<QLabel>(widget, "scopeRawInfo")->text().isEmpty());
    EXPECT_EQ(widget.canvas()->rawScopeData().codeRange, 0);

    source->setCurrentIndex(0);
    // Reads the second emission, so it also relies on the switch back having been signalled.
    EXPECT_FALSE(selected.at(1).at(0).toBool());
    EXPECT_TRUE(buttons[3]->isHidden());
    EXPECT_EQ(buttons[1]->text(), "G");
    EXPECT_FALSE(child<QLabel>(widget, "scopeRawInfo")->isVisible());
}

TEST(ScopeWidget, VisibilitySignalFollowsShowAndHide) {
    QWidget window;
    // The widget is never shown by itself. It becomes visible only through its parent window, and
    // the signal has to follow that too.
    auto* widget = new ScopeWidget(&window);
    QSignalSpy visibility(widget, &ScopeWidget::scopeVisibilityChanged);
    EXPECT_FALSE(widget->scopeVisible());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Showing may emit more than once, so the test asks for at least one emission and then looks
    // only at the last.
    ASSERT_GE(visibility.count(), 1);
    EXPECT_TRUE(visibility.last().at(0).toBool());
    EXPECT_TRUE(widget->scopeVisible());
    widget->hide();
    EXPECT_FALSE(visibility.last().at(0).toBool());
    EXPECT_FALSE(widget->scopeVisible());
}

TEST(ScopeCanvasTables, BrightnessFactor) {
    EXPECT_NEAR(ScopeCanvas::brightnessFactor(0), 0.1, 1e-12);
    // The values up to 50 fit 10^((b - 50) / 50): 0 gives 10^-1 = 0.1 and 30 gives 10^-0.4 =
    // 0.398. That curve would reach 10 at 100, so the upper half must follow a different one to
    // end at 3.
    EXPECT_NEAR(ScopeCanvas::brightnessFactor(30), 0.398107, 1e-6);
    EXPECT_NEAR(ScopeCanvas::brightnessFactor(50), 1.0, 1e-12);
    EXPECT_NEAR(ScopeCanvas::brightnessFactor(100), 3.0, 1e-12);
    EXPECT_NEAR(ScopeCanvas::brightnessFactor(100) / ScopeCanvas::brightnessFactor(50), 3.0, 1e-12);
}

TEST(ScopeCanvasTables, HistogramPeakComesFromEnabledChannelsOnly) {
    core::ScopeData data;
    data.histogram[0][10] = 900;
    data.histogram[1][20] = 40;
    data.histogram[2][30] = 70;
    // Red's 900 and blue's 70 are both larger than green's 40, so counting a disabled channel
    // would show. The fourth flag is on and adds nothing to the peak.
    const bool greenOnly[4] = {false, true, false, true};
    EXPECT_EQ(ScopeCanvas::histogramPeak(data, greenOnly), 40u);
    const bool all[4] = {true, true, true, true};
    EXPECT_EQ(ScopeCanvas::histogramPeak(data, all), 900u);
    const bool none[4] = {false, false, false, false};
    // With no channel enabled the peak is 1 and not 0, so it can still be used as a divisor when
    // bars are scaled.
    EXPECT_EQ(ScopeCanvas::histogramPeak(data, none), 1u);
}

TEST(ScopeCanvasTables, RawHistogramReducesTo256BinsAndIgnoresASpike) {
    std::vector<uint64_t> codes(1024, 1);
    codes[700] = 1000000;
    const auto bins = ScopeCanvas::reduceRawHistogram(codes, 1024);
    EXPECT_EQ(bins[0], 4u);  // codes 0..3
    // 1024 codes over 256 bins makes four codes to a bin. Code 700 falls in bin 700 / 4 = 175,
    // with codes 701 to 703 adding one each.
    EXPECT_EQ(bins[175], 1000003u);
    // The 251st smallest bin is an ordinary one: the spike is drawn at 90 %, not the rest at 0.
    EXPECT_EQ(ScopeCanvas::rawHistogramReference(bins), 4u);
    // Fewer codes than bins: each code repeats over several bins.
    const std::vector<uint64_t> small = {5, 6, 7, 8};
    // Four codes over 256 bins give each code 64 bins: bins 0 to 63 repeat code 0, bin 64 starts
    // code 1 and bin 255 belongs to code 3.
    const auto spread = ScopeCanvas::reduceRawHistogram(small, 4);
    EXPECT_EQ(spread[0], 5u);
    EXPECT_EQ(spread[63], 5u);
    EXPECT_EQ(spread[64], 6u);
    EXPECT_EQ(spread[255], 8u);
    // Unlike histogramPeak(), the reference of an empty histogram is 0, so a caller must handle
    // that before dividing by it.
    EXPECT_EQ(ScopeCanvas::rawHistogramReference(std::array<uint64_t, 256>{}), 0u);
}

// Counts how many pixels of a canvas grab are brighter than the background in each channel.
struct Lit {
    int red = 0;
    int green = 0;
    int blue = 0;
};

// A pixel counts for a colour only when that channel is above 120 and a rival channel is below
// 100. Grey grid lines and white therefore count for nothing, nor does yellow, where red and green
// are both high. Blue is compared with red alone, so cyan counts as both green and blue.
Lit litPixels(const QImage& image) {
    Lit lit;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 120 && c.green() < 100) ++lit.red;
            if (c.green() > 120 && c.red() < 100) ++lit.green;
            if (c.blue() > 120 && c.red() < 100) ++lit.blue;
        }
    }
    return lit;
}

// Goes by the strongest channel alone, so white and mixed colours count here, which litPixels()
// leaves out.
int brightPixels(const QImage& image) {
    int bright = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::max({c.red(), c.green(), c.blue()}) > 150) ++bright;
        }
    return bright;
}

TEST(ScopeCanvasDrawing, EmptyDataDrawsOnlyTheGridAndWaveformShowsEnabledChannels) {
    ScopeCanvas canvas;
    canvas.resize(300, 200);
    // grab() renders the widget into a pixmap, so the canvas needs no window on screen.
    const QImage empty = canvas.grab().toImage();
    EXPECT_EQ(QColor(empty.pixel(2, 2)), QColor(0x1c, 0x1c, 0x1c));
    const Lit none = litPixels(empty);
    EXPECT_EQ(none.red + none.green + none.blue, 0);

    // A red ramp across the picture and a flat green.
    std::vector<uint8_t> pixels;
    // With 64 columns the ramp x * 4 ends at 252 and stays within a byte.
    const int w = 64, h = 16;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels.insert(pixels.end(), {static_cast<uint8_t>(x * 4), 128, 0, 255});
    canvas.setScopeData(core::computeScopeDataRgba8(pixels.data(), w, h, w * 4, w));
    // Set before counting, because litPixels() ignores channel values of 120 and below.
    canvas.setBrightness(100);
    const Lit both = litPixels(canvas.grab().toImage());
    EXPECT_GT(both.red, 100);
    EXPECT_GT(both.green, 100);
    canvas.setDisplayMode(ScopeCanvas::HistogramOverlay);
    // save() does not create folders, so the path is made first. The picture is only kept for
    // looking at; no check depends on it.
    QDir().mkpath(QStringLiteral(QUORVEX_UI_ARTIFACT_DIR));
    canvas.grab().save(QStringLiteral(QUORVEX_UI_ARTIFACT_DIR "/scope_histogram_overlay.png"));
    // Back to the waveform, so that the next count differs from the earlier one only by the
    // disabled red channel.
    canvas.setDisplayMode(ScopeCanvas::WaveformOverlay);
    canvas.setChannelEnabled(0, false);
    const Lit greenOnly = litPixels(canvas.grab().toImage());
    EXPECT_EQ(greenOnly.red, 0);
    EXPECT_GT(greenOnly.green, 100);

    canvas.clearData();
    const Lit cleared = litPixels(canvas.grab().toImage());
    // Red is still switched off at this point, so only the green count can show that the data is
    // gone.
    EXPECT_EQ(cleared.green, 0);
}

TEST(ScopeCanvasDrawing, RawWaveformAndHistogramDraw) {
    // The samples rise from 64, the black level, in the first column to 64 + 63 * 12 = 820 in the
    // last, so none reaches the white code 1023.
    std::vector<uint16_t> plane(64 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) plane[static_cast<size_t>(y * 64 + x)] = static_cast<uint16_t>(64 + x * 12);
    const float black[4] = {64, 64, 64, 64};
    ScopeCanvas canvas;
    canvas.resize(300, 200);
    canvas.setRawSource(true);
    canvas.setBrightness(100);
    canvas.setRawScopeData(core::computeRawScopeHistogram(plane.data(), 64, 32, 64, 10, 1023, black,
                                                          core::BayerPattern::RGGB, 2));
    // The four channels agree in every column: their traces add up to a bright, near-white line.
    EXPECT_GT(brightPixels(canvas.grab().toImage()), 200);
    canvas.setDisplayMode(ScopeCanvas::HistogramSeparate);
    // One grab serves both the check and the saved file, so the picture on disk is the one that
    // was counted.
    const QImage histogram = canvas.grab().toImage();
    EXPECT_GT(brightPixels(histogram), 50);
    QDir().mkpath(QStringLiteral(QUORVEX_UI_ARTIFACT_DIR));
    histogram.save(QStringLiteral(QUORVEX_UI_ARTIFACT_DIR "/scope_raw_histogram_separate.png"));
}

}  // namespace
}  // namespace quorvex::app::ui
