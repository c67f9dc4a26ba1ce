// The main window's clip-settings stores: the bad-pixel block with its stored choices and the
// preview ISP, the hooks for a RAW corrector, and the file read-ahead thread.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QFrame>
#include <QLineEdit>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>

#include "app/ui/widgets/expanding_tab_widget.h"
#include "core/isp/raw_isp_processor_gl.h"
#include "core/raw/calibration_raw_corrector.h"
#include "core/raw/half_field_servo_mode.h"
#include "tests/app/ui/main_window_test_support.h"
#include "tests/core/isp/log_capture.h"
#include "tests/support/clip_synth.h"

namespace quorvex::app::ui {
namespace {

using Access = MainWindowTestAccess;
using quorvex::test::LogCapture;
using quorvex::test::ScopedEnv;
using test_support::MainWindowTest;

// Waits until the log holds the text; the read-ahead thread logs from its own thread.
bool waitForLog(const LogCapture& log, const std::string& text) {
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (log.contains(text)) return true;
        QTest::qWait(20);
    }
    return false;
}

using ClipSettingsTest = MainWindowTest;

TEST_F(ClipSettingsTest, FreshSettingsHideTheBadPixelBlockAndGiveTheIspCorrectionOff) {
    auto window = makeWindow(false);
    Ui_MainWindowUI& form = Access::form(*window);
    EXPECT_TRUE(form.frame_BadPixelSettings->isHidden());
    EXPECT_TRUE(form.checkBox_BadPixelHot->isChecked());
    EXPECT_TRUE(form.checkBox_BadPixelDead->isChecked());
    EXPECT_EQ(form.horizontalSlider_BadPixelThreshold->value(), 100);
    EXPECT_EQ(form.spinBox_BadPixelThreshold->value(), 100);
    const core::BadPixelCorrectionParams params = Access::previewIsp(*window)->badPixelCorrectionParams();
    EXPECT_FALSE(params.enabled);
    EXPECT_TRUE(params.detectHot);
    EXPECT_TRUE(params.detectDead);
    EXPECT_EQ(params.threshold, 100);
}

TEST_F(ClipSettingsTest, StoredChoicesAreRestoredWithTheThresholdClamped) {
    struct Case {
        QVariant threshold;
        int shown;
    };
    for (const Case& c : {Case{250, 200}, Case{5, 20}, Case{QStringLiteral("high"), 20}, Case{144, 144}}) {
        SCOPED_TRACE(c.threshold.toString().toStdString());
        {
            QSettings settings;
            settings.setValue(QStringLiteral("badPixelCorrection/enabled"), true);
            settings.setValue(QStringLiteral("badPixelCorrection/detectHot"), false);
            settings.setValue(QStringLiteral("badPixelCorrection/threshold"), c.threshold);
        }
        auto window = makeWindow(false);
        Ui_MainWindowUI& form = Access::form(*window);
        EXPECT_FALSE(form.frame_BadPixelSettings->isHidden());
        EXPECT_FALSE(form.checkBox_BadPixelHot->isChecked());
        EXPECT_TRUE(form.checkBox_BadPixelDead->isChecked());
        EXPECT_EQ(form.horizontalSlider_BadPixelThreshold->value(), c.shown);
        EXPECT_EQ(form.spinBox_BadPixelThreshold->value(), c.shown);
        const core::BadPixelCorrectionParams params = Access::previewIsp(*window)->badPixelCorrectionParams();
        // The enable action does not exist, so the ISP always gets correction off.
        EXPECT_FALSE(params.enabled);
        EXPECT_FALSE(params.detectHot);
        EXPECT_EQ(params.threshold, c.shown);
    }
}

// How many pixels a value field's text area has to spare for what it shows (negative: the text is
// cut). A line edit draws its text 2 px in from either side and keeps a pixel for its cursor; a
// text wider than that scrolls and is cut at the edge.
int roomToSpare(QAbstractSpinBox* field) {
    const QLineEdit* edit = field->findChild<QLineEdit*>();
    if (edit == nullptr) return -1000;
    const QMargins margins = edit->textMargins();
    const int text = QFontMetrics(edit->font()).horizontalAdvance(field->text());
    return edit->contentsRect().width() - margins.left() - margins.right() - (text + 2 * 2 + 1);
}

// With the bad-pixel correction on, the threshold field shows its largest value whole, stored as
// it is (200) or clamped (500), and so does every adjustment field at either end of its range, in
// the narrowest settings pane the window allows, light and dark; the threshold row keeps its
// label, slider and field side by side. The settings pane with the block and the fields at the
// top of their ranges is saved.
TEST_F(ClipSettingsTest, ValueFieldsShowTheEndsOfTheirRangesWhole) {
    for (const bool dark : {false, true}) {
        for (const int stored : {500, 200}) {
            SCOPED_TRACE(std::string(dark ? "dark, " : "light, ") + std::to_string(stored));
            {
                QSettings settings;
                settings.setValue(QStringLiteral("badPixelCorrection/enabled"), true);
                settings.setValue(QStringLiteral("badPixelCorrection/threshold"), stored);
            }
            std::unique_ptr<MainWindow> window = openShownWindow(dark);
            window->resize(window->minimumSize());
            Ui_MainWindowUI& form = Access::form(*window);
            QWidget* pane = form.rightPanelFrame;
            ASSERT_TRUE(QTest::qWaitFor([&] { return pane->width() == pane->minimumWidth(); }, 3000))
                << pane->width() << " wide, at least " << pane->minimumWidth();

            QSpinBox* threshold = form.spinBox_BadPixelThreshold;
            ASSERT_TRUE(threshold->isVisible());
            EXPECT_EQ(threshold->text(), QStringLiteral("200"));
            EXPECT_GE(roomToSpare(threshold), 0) << "in a field " << threshold->width() << " px wide";
            QWidget* label = form.label_BadPixelThreshold;
            QWidget* slider = form.horizontalSlider_BadPixelThreshold;
            EXPECT_LT(label->geometry().right(), slider->geometry().left());
            EXPECT_LT(slider->geometry().right(), threshold->geometry().left());
            EXPECT_GT(slider->width(), 0);
            EXPECT_LE(threshold->geometry().right(), form.frame_BadPixelSettings->contentsRect().right());
            if (stored != 500) continue;

            for (QAbstractSpinBox* field : std::initializer_list<QAbstractSpinBox*>{
                     form.lineEdit_Exposure, form.lineEdit_Lightness, form.lineEdit_WB, form.lineEdit_Tint,
                     form.lineEdit_Contrast, form.lineEdit_Saturation}) {
                SCOPED_TRACE(field->objectName().toStdString());
                for (const bool top : {false, true}) {
                    if (auto* whole = qobject_cast<QSpinBox*>(field))
                        whole->setValue(top ? whole->maximum() : whole->minimum());
                    if (auto* real = qobject_cast<QDoubleSpinBox*>(field))
                        real->setValue(top ? real->maximum() : real->minimum());
                    EXPECT_GE(roomToSpare(field), 0)
                        << field->text().toStdString() << " in a field " << field->width() << " px wide";
                }
            }
            // The pane with every field at the top of its range.
            const QString shot = QStringLiteral("settings_bad_pixel_threshold_%1.png").arg(dark ? "dark" : "light");
            EXPECT_TRUE(pane->grab().save(test_support::uiArtifact(shot)));
        }
    }
}

TEST_F(ClipSettingsTest, ControlChangesAreStoredAndReachTheIspExceptOnTheQueueTab) {
    auto window = makeWindow(false);
    Ui_MainWindowUI& form = Access::form(*window);

    form.tabWidget->setCurrentIndex(1);
    form.checkBox_BadPixelHot->setChecked(false);
    EXPECT_FALSE(QSettings().contains(QStringLiteral("badPixelCorrection/detectHot")));
    EXPECT_TRUE(Access::previewIsp(*window)->badPixelCorrectionParams().detectHot);

    form.tabWidget->setCurrentIndex(0);
    form.checkBox_BadPixelDead->setChecked(false);
    form.spinBox_BadPixelThreshold->setValue(60);
    EXPECT_EQ(form.horizontalSlider_BadPixelThreshold->value(), 60);
    emit form.spinBox_BadPixelThreshold->editingFinished();
    QSettings settings;
    EXPECT_FALSE(settings.value(QStringLiteral("badPixelCorrection/enabled")).toBool());
    EXPECT_FALSE(settings.value(QStringLiteral("badPixelCorrection/detectHot")).toBool());
    EXPECT_FALSE(settings.value(QStringLiteral("badPixelCorrection/detectDead")).toBool());
    EXPECT_EQ(settings.value(QStringLiteral("badPixelCorrection/threshold")).toInt(), 60);
    const core::BadPixelCorrectionParams params = Access::previewIsp(*window)->badPixelCorrectionParams();
    EXPECT_FALSE(params.detectHot);
    EXPECT_FALSE(params.detectDead);
    EXPECT_EQ(params.threshold, 60);
}

TEST_F(ClipSettingsTest, StartupRawOptionsAreKeptAndDriveAGivenCorrector) {
    LogCapture log;
    auto window = makeWindow(false);
    // Without a corrector only the values are kept, and nothing is logged.
    window->setStartupRawServoMode(7);
    window->setStartupRawIso(-3);
    EXPECT_EQ(Access::startupRawServoMode(*window), 2);
    EXPECT_EQ(Access::startupRawIso(*window), 0);
    EXPECT_FALSE(log.contains("[GuiAutomation]"));

    auto corrector = std::make_shared<core::CalibrationRawCorrector>();
    Access::rawCorrector(*window) = corrector;
    auto* status = new QAction(window.get());
    auto* cuc = new QAction(window.get());
    cuc->setCheckable(true);
    Access::rawCorrectionStatusAction(*window) = status;
    Access::cucCorrectionAction(*window) = cuc;

    window->setStartupRawServoMode(2);
    EXPECT_EQ(corrector->halfFieldServoMode(), core::HalfFieldServoMode::Force);
    EXPECT_TRUE(corrector->halfFieldServoEnabled());
    EXPECT_TRUE(cuc->isChecked());
    EXPECT_EQ(status->text(), QStringLiteral("Status: On | CUC • Auto"));
    EXPECT_EQ(status->toolTip(), QStringLiteral("CUC color-bias correction is enabled independently of FPN calibration."));

    window->setStartupRawIso(800);
    EXPECT_FALSE(corrector->autoIso());
    EXPECT_EQ(corrector->manualIso(), 800);
    window->setStartupRawIso(0);
    EXPECT_TRUE(corrector->autoIso());
    EXPECT_TRUE(log.contains("[GuiAutomation] startup ISO override=800"));
    EXPECT_TRUE(log.contains("[GuiAutomation] startup ISO override=auto"));

    // FPN without a calibration file is no part of the status.
    corrector->setEnabled(true);
    window->setStartupRawServoMode(0);
    EXPECT_FALSE(cuc->isChecked());
    EXPECT_EQ(status->text(), QStringLiteral("Status: Off"));
    EXPECT_EQ(status->toolTip(), QStringLiteral("RAW correction is disabled."));
}

TEST_F(ClipSettingsTest, ReadAheadIsOffByDefault) {
    LogCapture log;
    auto window = makeWindow(false);
    EXPECT_TRUE(log.contains("[Prewarm] enabled=0 reason=default-off opt_in=QUORVEX_FILE_PREWARM=1"));
    const std::string clip = (folder() / "A001.QVXC").string();
    Access::scheduleFilePrewarm(*window, clip, 0, false);
    Access::scheduleFilePrewarm(*window, (folder() / "notes.txt").string(), 0, false);
    EXPECT_EQ(log.count("[Prewarm] skipped file=" + clip + " reason=policy-disabled (default-off-or-MAS)"), 1);
    EXPECT_EQ(log.count("[Prewarm] skipped file="), 1);
    EXPECT_FALSE(Access::prewarmThreadStarted(*window));
}

TEST_F(ClipSettingsTest, ReadAheadReadsTheLastRequestAndSkipsRepeats) {
    ScopedEnv optIn("QUORVEX_FILE_PREWARM", "1");
    ScopedEnv frames("QUORVEX_PREWARM_FRAMES", "9");
    const std::filesystem::path clipPath = folder() / "clip.qvxc";
    ASSERT_FALSE(quorvex::test::writeSyntheticClip(clipPath, 64, 32, 12).empty());
    const std::string clip = clipPath.string();
    LogCapture log;
    auto window = makeWindow(false);
    EXPECT_TRUE(log.contains("[Prewarm] enabled=1 reason=explicit-opt-in opt_in=QUORVEX_FILE_PREWARM=1"));
    EXPECT_FALSE(Access::prewarmThreadStarted(*window));

    // More than four frames asked for reads four.
    Access::scheduleFilePrewarm(*window, clip, 2, false);
    EXPECT_TRUE(Access::prewarmThreadStarted(*window));
    ASSERT_TRUE(waitForLog(log, "[Prewarm] background_io_only=1 file=" + clip + " startFrame=2 reverse=0 decoded=4"));
    Access::scheduleFilePrewarm(*window, clip, 9, false);
    EXPECT_TRUE(log.contains("[Prewarm] skipped file=" + clip + " reason=cooldown"));

    // A pending request absorbs one within 7 frames and is replaced by a newer one; only the
    // last is read. A reverse read ends at its frame; past the end it starts at the last frame.
    Access::scheduleFilePrewarm(*window, clip, 5000, false);
    Access::scheduleFilePrewarm(*window, clip, 4995, false);
    // Back to back: reading the log waits on the logger, and the thread takes a request once it
    // has settled for 150 ms.
    Access::scheduleFilePrewarm(*window, clip, 6, true);
    EXPECT_TRUE(log.contains("[Prewarm] skipped file=" + clip + " reason=duplicate_pending"));
    ASSERT_TRUE(waitForLog(log, "startFrame=3 reverse=1 decoded=4"));
    EXPECT_FALSE(log.contains("startFrame=11"));
    EXPECT_EQ(log.count("[Prewarm] background_io_only=1"), 2);

    // Closing while a request settles ends the thread before it reads.
    Access::scheduleFilePrewarm(*window, clip, 5000, true);
    window.reset();
    EXPECT_EQ(log.count("[Prewarm] background_io_only=1"), 2);
}

}  // namespace
}  // namespace quorvex::app::ui
