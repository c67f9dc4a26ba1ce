// What the main-window tests share: a private settings store and application-data folder per
// test, a window in a chosen appearance, and read access to the window's members.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QDir>
#include <QSettings>
#include <QString>
#include <memory>

#include "app/export/export_queue_model.h"
#include "app/ui/main_window.h"
#include "app/ui/theme/application_theme.h"
#include "app/ui/theme/brand_theme_palette.h"
#include "app/ui/widgets/gl_view_window.h"
#include "tests/app/ui/theme_test_support.h"
#include "tests/app/ui/ui_artifact.h"
#include "tests/support/clip_synth.h"
#include "tests/support/temp_dir.h"

namespace quorvex::app::ui {

// Read access to the members the tests check.
class MainWindowTestAccess {
public:
    // Clips: import, activation, preview, refresh and the per-clip parameters.
    static bool importRunning(MainWindow& window) { return window.importRunning; }
    static bool clipLoaded(MainWindow& window) { return window.clipLoaded; }
    static GLViewWindow* previewView(MainWindow& window) { return window.glViewWindow; }
    static std::shared_ptr<core::RawISPProcessorGL> isp(MainWindow& window) { return window.ispProcessor; }
    static QWidget* glContainer(MainWindow& window) { return window.glViewContainer; }
    static void refresh(MainWindow& window) { window.updateUIImpl(MainWindow::FileScanPolicy::Full); }
    static UIParams getUIParams(MainWindow& window) { return window.getUIParams(); }
    static void updateUIParams(MainWindow& window, const UIParams& params) { window.updateUIParams(params); }

    static Ui_MainWindowUI& form(MainWindow& window) { return window.ui; }
    static ExportQueueModel* queueModel(MainWindow& window) { return window.exportQueueModel; }
    static QueuePanelWidget* queuePanel(MainWindow& window) { return window.queuePanel; }
    static core::FileInstanceManager* library(MainWindow& window) { return window.fileInstanceManager; }
    static core::PresetStore* presets(MainWindow& window) { return window.presetStore; }
    static bool continuousRender(MainWindow& window) { return window.continuousRender; }
    static const QString& baseTitle(MainWindow& window) { return window.baseWindowTitle; }
    static QComboBox* playbackModeCombo(MainWindow& window) { return window.playbackModeCombo; }
    static QPushButton* playbackModeButton(MainWindow& window) { return window.playbackModeButton; }
    static QTimer* uiTickTimer(MainWindow& window) { return window.uiTickTimer; }
    static QTimer* fileExistenceTimer(MainWindow& window) { return window.fileExistenceTimer; }
    static bool restoreFinished(MainWindow& window) { return window.importRestoreFinished; }

    // Layout, full screen, title and theme.
    static QDoubleSpinBox* speedSpinBox(MainWindow& window) { return window.speedSpinBox; }
    static QLabel* perfWarningLabel(MainWindow& window) { return window.perfWarningLabel; }
    static QWidget* perfWarningContainer(MainWindow& window) { return window.perfWarningContainer; }
    static bool& importSelectMode(MainWindow& window) { return window.importSelectMode; }
    static bool splitterUserAdjusted(MainWindow& window) { return window.splitterUserAdjusted; }
    static bool splitterHandlePressed(MainWindow& window) { return window.splitterHandlePressed; }
    static bool isFullscreen(MainWindow& window) { return window.isFullscreen; }
    static bool floatingControlsVisible(MainWindow& window) { return window.floatingControlsVisible; }
    static QTimer* floatingControlsHideTimer(MainWindow& window) { return window.floatingControlsHideTimer; }
    static bool& isPlaying(MainWindow& window) { return window.isPlaying; }
    static void hideFloatingControls(MainWindow& window) { window.hideFloatingControls(); }
    static double& actualFps(MainWindow& window) { return window.actualFps; }
    static GLViewWindow* glView(MainWindow& window) { return window.glViewWindow; }
    static bool isDarkTheme(MainWindow& window) { return window.isDarkTheme; }
    // Settings inputs, the input hint, desqueeze ratios and size choices.
    static std::shared_ptr<core::PlayerEngine> engine(MainWindow& window) { return window.playerEngine; }
    static CINEMADNG_HEADER& header(MainWindow& window) { return window.currentHeader; }
    static QLabel* settingsHint(MainWindow& window) { return window.settingsInputHint; }
    static QTimer* settingsHintTimer(MainWindow& window) { return window.settingsHintTimer; }
    static void showHint(MainWindow& window, QWidget* widget, const QString& text, bool isError, int ms) {
        window.showSettingsWidgetHint(widget, text, isError, ms);
    }
    static void hideHint(MainWindow& window, QWidget* widget) { window.hideSettingsInputHint(widget); }
    static QDialog* ratioPopup(MainWindow& window) { return window.customRatioPopup; }
    static QStringList customRatios(MainWindow& window) { return window.customSqueezeFactors; }
    static float anamorphicFactor(MainWindow& window) { return window.currentAnamorphicFactor; }
    static bool commitRatio(MainWindow& window, const QString& text, bool showError) {
        return window.commitAnamorphicFactorText(text, showError);
    }
    static void removeRatio(MainWindow& window, const QString& value) { window.removeCustomAnamorphicFactor(value, true); }
    static void refillFrameSizes(MainWindow& window) { window.populateFrameResolutionOptions(false); }
    static void refillExportSizes(MainWindow& window, bool keep) { window.populateExportResolutionOptions(keep); }

    // RAW correction and bad pixels.
    static std::shared_ptr<core::RawISPProcessorGL> previewIsp(MainWindow& window) { return window.ispProcessor; }
    static std::shared_ptr<core::CalibrationRawCorrector>& rawCorrector(MainWindow& window) {
        return window.rawCorrector;
    }
    static QAction*& rawCorrectionStatusAction(MainWindow& window) { return window.rawCorrectionStatusAction; }
    static QAction*& cucCorrectionAction(MainWindow& window) { return window.cucCorrectionAction; }
    static int startupRawServoMode(MainWindow& window) { return window.startupRawServoMode; }
    static int startupRawIso(MainWindow& window) { return window.startupRawIso; }
    static void updateRawCorrectionIndicator(MainWindow& window) { window.updateRawCorrectionIndicator(); }

    // Read-ahead thread.
    static void scheduleFilePrewarm(MainWindow& window, const std::string& path, int frame, bool reverse) {
        window.scheduleFilePrewarm(path, frame, reverse);
    }
    static bool prewarmThreadStarted(MainWindow& window) { return window.prewarmThread.joinable(); }
};

namespace test_support {

#ifdef QUORVEX_UI_ARTIFACT_DIR
using quorvex::test::uiArtifact;
#endif

// Chooses the appearance in the window's own menu, as the user does.
inline void chooseAppearance(MainWindow& window, bool dark) {
    const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
    for (QAction* action : window.findChildren<QAction*>())
        if (action->property("appearanceMode").toString() == mode) action->trigger();
}

// Waits until the preview draws a clip: a picture that is not one flat colour.
inline bool waitForPreviewPicture(MainWindow& window, int timeoutMs = 10000) {
    GLViewWindow* view = MainWindowTestAccess::previewView(window);
    return view != nullptr && QTest::qWaitFor(
                                  [&] {
                                      const QImage frame = view->grabFramebuffer();
                                      return !view->imageRect().isEmpty() &&
                                             frame.pixel(frame.width() / 4, frame.height() / 2) !=
                                                 frame.pixel(frame.width() * 3 / 4, frame.height() / 2);
                                  },
                                  timeoutMs);
}

// The window as the screen shows it: a widget grab leaves the preview's window container black, so
// the preview's own picture is painted over it.
inline QImage grabWithPreview(MainWindow& window) {
    QImage shot = window.grab().toImage();
    QWidget* container = MainWindowTestAccess::glContainer(window);
    GLViewWindow* view = MainWindowTestAccess::previewView(window);
    if (container != nullptr && view != nullptr && container->isVisible()) {
        QPainter painter(&shot);
        painter.drawImage(QRect(container->mapTo(&window, QPoint(0, 0)), container->size()),
                          view->grabFramebuffer());
    }
    return shot;
}

// Each test gets its own settings file and application-data folder, so parallel test processes
// and earlier tests leave nothing behind for it.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString((dir_ / "config").string()));
        QSettings().clear();
        MainWindow::setFileInstanceManagerFactory({});
    }
    void TearDown() override { MainWindow::setFileInstanceManagerFactory({}); }

    const std::filesystem::path& folder() const { return dir_.path(); }
    // The folder the window keeps its clip library and presets in.
    std::filesystem::path appData() const { return dir_ / "data" / "QUORVEX-test" / "quorvex-ui-test"; }

    // Applies the appearance the way the program entry does (palette and style sheet) and
    // builds a window in it.
    std::unique_ptr<MainWindow> makeWindow(bool dark) {
        qApp->setProperty("quorvexAppearance", dark ? QStringLiteral("dark") : QStringLiteral("light"));
        QApplication::setPalette(theme::applicationPalette(QApplication::palette(), dark));
        qApp->setStyleSheet(theme::composeThemeStyleSheet(dark, {}));
        return std::make_unique<MainWindow>();
    }

    // A window shown at a fixed size whose start-up restore has finished.
    std::unique_ptr<MainWindow> openShownWindow(bool dark) {
        std::unique_ptr<MainWindow> window = makeWindow(dark);
        window->setWindowState(Qt::WindowNoState);
        window->setGeometry(40, 40, 1440, 860);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return MainWindowTestAccess::restoreFinished(*window); }, 5000));
        return window;
    }

    // A shown, active window with one clip open and one job of it in the export queue, so the
    // clip and queue actions are enabled.
    std::unique_ptr<MainWindow> openWindowWithClipAndJob(bool dark) {
        const std::filesystem::path clip = folder() / "A001_C001.qvxc";
        EXPECT_FALSE(quorvex::test::writeSyntheticClip(clip, 64, 32, 48).empty());
        std::unique_ptr<MainWindow> window = openShownWindow(dark);
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->openFilesFromOS({QString::fromStdString(clip.string())});
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !MainWindowTestAccess::importRunning(*window) && MainWindowTestAccess::clipLoaded(*window); },
            20000));
        ExportItem job;
        job.id = "job-1";
        job.filePath = clip.string();
        job.fileName = clip.filename().string();
        job.range = {0, 47};
        job.formatIndex = 1;
        job.uiParams.fFPS = 24.0f;
        job.sourceWidth = 64;
        job.sourceHeight = 32;
        job.frameCount = 48;
        MainWindowTestAccess::queueModel(*window)->AddItem(job);
        QTest::qWait(50);
        return window;
    }

private:
    quorvex::test::TempDir dir_;
    quorvex::test::ScopedEnv dataHome_{"XDG_DATA_HOME", (dir_ / "data").c_str()};
    quorvex::test::CleanTheme theme_;
};

}  // namespace test_support
}  // namespace quorvex::app::ui
