// RAW-correction and bad-pixel settings: their saved values, the settings panel's bad-pixel
// block and the corrections handed to the preview ISP and the engine.
//
// The window creates no calibration corrector and no RAW-correction menu: rawCorrector stays
// empty and the bad-pixel enable action does not exist, so its flag reads false. The corrector
// hooks below still do their whole job when a corrector is present.
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QSettings>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStringList>
#include <QTabWidget>
#include <QWidget>

#include <algorithm>
#include <string>

#include "app/ui/dialogs/confirm_dialog.h"
#include "app/ui/main_window.h"
#include "app/ui/rich_text_escape.h"
#include "app/ui/widgets/expanding_tab_widget.h"
#include "app/ui/widgets/gl_view_window.h"
#include "core/isp/raw_isp_processor_gl.h"
#include "core/player/player_engine.h"
#include "core/raw/calibration_raw_corrector.h"
#include "core/raw/half_field_servo_mode.h"
#include "core/utils/logger.h"

namespace quorvex::app::ui {
namespace {

// Must match the place of the queue page in the tab widget.
constexpr int kQueueTabIndex = 1;
// Limits for a threshold read from the settings; 5 becomes 20 and 500 becomes 200.
constexpr int kMinThreshold = 20;
constexpr int kMaxThreshold = 200;
constexpr int kRawSettingsVersion = 3;

// The clip header's ISO field holds 0..4 as codes of the five base ISOs, anything else as is.
int isoFromHeaderField(unsigned field) {
    static constexpr int kCodes[] = {400, 640, 800, 1250, 1600};
    // Field 2 gives 800, while 5 or 3200 come back unchanged.
    return field < 5 ? kCodes[field] : static_cast<int>(field);
}

// Brings an action in line with a state that is already set. Its signals are blocked so that the
// change does not call back into the setter that made it.
void setCheckedQuietly(QAction* action, bool on) {
    if (action == nullptr || action->isChecked() == on) return;
    const QSignalBlocker block(action);
    action->setChecked(on);
}

}  // namespace

// Reads the controls directly, so they are the only source of these values: code that changes a
// setting must update its control before it saves or applies. A missing check box counts as on and
// a missing spin box as 100, the same as the defaults for unsaved settings.
core::BadPixelCorrectionParams MainWindow::currentBadPixelCorrectionParams() const {
    core::BadPixelCorrectionParams params;
    // Unlike the detection boxes, a missing action means off.
    params.enabled = badPixelAction != nullptr && badPixelAction->isChecked();
    params.detectHot = ui.checkBox_BadPixelHot == nullptr || ui.checkBox_BadPixelHot->isChecked();
    params.detectDead = ui.checkBox_BadPixelDead == nullptr || ui.checkBox_BadPixelDead->isChecked();
    params.threshold = ui.spinBox_BadPixelThreshold != nullptr ? ui.spinBox_BadPixelThreshold->value() : 100;
    return params;
}

// The queue tab shows a queue item, whose settings are not edited here.
void MainWindow::onBadPixelSettingChanged() {
    if (ui.tabWidget != nullptr && ui.tabWidget->currentIndex() == kQueueTabIndex) return;
    persistBadPixelCorrectionSettings();
    syncBadPixelCorrection();
}

// Saves what the controls show now, under the same four keys that
// restoreBadPixelCorrectionSettings reads.
void MainWindow::persistBadPixelCorrectionSettings() {
    const core::BadPixelCorrectionParams params = currentBadPixelCorrectionParams();
    QSettings settings;
    settings.setValue(QStringLiteral("badPixelCorrection/enabled"), params.enabled);
    settings.setValue(QStringLiteral("badPixelCorrection/detectHot"), params.detectHot);
    settings.setValue(QStringLiteral("badPixelCorrection/detectDead"), params.detectDead);
    settings.setValue(QStringLiteral("badPixelCorrection/threshold"), params.threshold);
}

// Loads all the values first, then sets each control with its signals blocked, and applies the
// result once at the end. Live signals could save a half-restored mix of old and new values over
// the stored ones.
void MainWindow::restoreBadPixelCorrectionSettings() {
    QSettings settings;
    const bool enabled = settings.value(QStringLiteral("badPixelCorrection/enabled"), false).toBool();
    const bool hot = settings.value(QStringLiteral("badPixelCorrection/detectHot"), true).toBool();
    const bool dead = settings.value(QStringLiteral("badPixelCorrection/detectDead"), true).toBool();
    // A value that is not a number reads as 0 and so becomes the minimum.
    const int threshold = std::clamp(settings.value(QStringLiteral("badPixelCorrection/threshold"), 100).toInt(),
                                     kMinThreshold, kMaxThreshold);
    if (badPixelAction != nullptr) {
        const QSignalBlocker block(badPixelAction);
        badPixelAction->setChecked(enabled);
    }
    // Pairs each box with its stored value so that both are restored in the same way; a missing
    // box is skipped.
    for (const auto& [box, on] : {std::pair{ui.checkBox_BadPixelHot, hot}, std::pair{ui.checkBox_BadPixelDead, dead}}) {
        if (box == nullptr) continue;
        const QSignalBlocker block(box);
        box->setChecked(on);
    }
    if (ui.horizontalSlider_BadPixelThreshold != nullptr) {
        // The slider and the spin box are each set here, since with their signals blocked neither
        // can pass the value to the other.
        const QSignalBlocker block(ui.horizontalSlider_BadPixelThreshold);
        ui.horizontalSlider_BadPixelThreshold->setValue(threshold);
    }
    if (ui.spinBox_BadPixelThreshold != nullptr) {
        const QSignalBlocker block(ui.spinBox_BadPixelThreshold);
        ui.spinBox_BadPixelThreshold->setValue(threshold);
    }
    if (ui.frame_BadPixelSettings != nullptr) ui.frame_BadPixelSettings->setVisible(enabled);
    syncBadPixelCorrection();
}

// A preview ISP made later gets the parameters when its shaders are provided.
void MainWindow::syncBadPixelCorrection() {
    if (!ispProcessor) return;
    ispProcessor->setBadPixelCorrectionParams(currentBadPixelCorrectionParams());
    // A paused picture would keep the old correction, so its frame is processed again and a
    // repaint asked for. During playback the frames that follow go through the updated processor
    // anyway.
    if (playerEngine && !playerEngine->isPlaying()) {
        playerEngine->requestReprocessCurrentFrame();
        if (glViewWindow != nullptr) glViewWindow->requestUpdate();
    }
}

// The action has to change first, because saving and applying both read the flag back from it.
void MainWindow::setBadPixelCorrectionEnabled(bool on) {
    setCheckedQuietly(badPixelAction, on);
    if (ui.frame_BadPixelSettings != nullptr) ui.frame_BadPixelSettings->setVisible(on);
    persistBadPixelCorrectionSettings();
    syncBadPixelCorrection();
}

// Without a corrector nothing is written, so values stored earlier stay as they are.
void MainWindow::persistRawCorrectionSettings() {
    if (!rawCorrector) return;
    QSettings settings;
    settings.setValue(QStringLiteral("rawCorrection/settingsVersion"), kRawSettingsVersion);
    settings.setValue(QStringLiteral("rawCorrection/calibrationPath"), rawCalibrationPath);
    settings.setValue(QStringLiteral("rawCorrection/enabled"), rawCorrector->enabled());
    // What the settings and menu call CUC correction is the corrector's half-field servo; the
    // switch and its mode are saved separately.
    settings.setValue(QStringLiteral("rawCorrection/cucCorrectionEnabled"), rawCorrector->halfFieldServoEnabled());
    settings.setValue(QStringLiteral("rawCorrection/halfFieldServoMode"),
                      static_cast<int>(rawCorrector->halfFieldServoMode()));
}

// No stored RAW-correction choice is read back: the window starts without a corrector.
void MainWindow::restoreRawCorrectionSettings() {
    // The player lets go of the corrector before the window drops its own pointer.
    if (playerEngine) playerEngine->setRawPostProcessor(nullptr);
    rawCorrector.reset();
}

// Hands the corrector over again on each call, so an empty one takes the correction out of the
// player. The refresh request must follow, or it would run with the previous corrector, and the
// repaint comes last.
void MainWindow::refreshRawCorrectionPreview() {
    if (!playerEngine) return;
    playerEngine->setRawPostProcessor(rawCorrector);
    playerEngine->requestRawPostProcessRefresh();
    if (glViewWindow != nullptr) glViewWindow->requestUpdate();
}

// Rebuilds the menu texts and enabled states from the corrector, so setters call it after changing
// the corrector and not before. With no corrector the actions keep what they had.
void MainWindow::updateRawCorrectionIndicator() {
    if (!rawCorrector) return;
    const QString path = QString::fromStdString(rawCorrector->calibrationPath());
    const bool hasPath = !path.isEmpty();
    const bool fpnOn = rawCorrector->enabled();
    // The state is shown through the menu actions alone.
    if (rawCorrectionIndicatorWidget != nullptr) rawCorrectionIndicatorWidget->hide();

    const QString displayName = hasPath ? QFileInfo(path).fileName() : tr("None");
    if (currentCalibrationAction != nullptr) {
        currentCalibrationAction->setEnabled(hasPath);
        currentCalibrationAction->setText(tr("Current Calibration: %1").arg(displayName));
        currentCalibrationAction->setStatusTip(path);
    }
    if (rawCorrectionAction != nullptr) rawCorrectionAction->setEnabled(hasPath);
    // Always available, since this correction needs no calibration file.
    if (cucCorrectionAction != nullptr) cucCorrectionAction->setEnabled(true);

    // The header may hold a code, so it is turned into an ISO first: code 2 asks the corrector for
    // the value it would select at 800.
    const int frameIso = isoFromHeaderField(currentHeader.iso());
    const int shownIso = rawCorrector->selectedIsoValue(frameIso);
    const bool servoOn = rawCorrector->halfFieldServoEnabled();
    // FPN counts as active only with a calibration loaded, even if its switch is on.
    const bool fpnPart = fpnOn && hasPath;
    QStringList parts;
    if (fpnPart) parts << tr("FPN • Auto ISO %1").arg(shownIso);
    if (servoOn) parts << tr("CUC • Auto");
    // With both active and ISO 800 this reads "Status: On | FPN • Auto ISO 800 | CUC • Auto"; with
    // neither, "Status: Off".
    const QString status =
        parts.isEmpty() ? tr("Status: Off") : tr("Status: On | %1").arg(parts.join(QStringLiteral(" | ")));
    // One text for each combination of the two corrections. The path is filled in last, so a
    // percent sign in a file name cannot be taken for a placeholder by a later arg().
    QString tip;
    if (fpnPart && servoOn)
        tip = tr("RAW FPN calibration correction is enabled.\nAuto ISO %1\nCalibration: %2\n\nCUC color-bias "
                 "correction is enabled.")
                  .arg(shownIso)
                  .arg(path);
    else if (fpnPart)
        tip = tr("RAW FPN calibration correction is enabled.\nAuto ISO %1\nCalibration: %2").arg(shownIso).arg(path);
    else if (servoOn)
        tip = tr("CUC color-bias correction is enabled independently of FPN calibration.");
    else
        tip = tr("RAW correction is disabled.");
    if (rawCorrectionStatusAction != nullptr) {
        rawCorrectionStatusAction->setText(status);
        rawCorrectionStatusAction->setToolTip(tip);
    }
}

// The indicator uses the current header's ISO, so this belongs after the new clip's header has
// been stored.
void MainWindow::refreshRawCorrectionForCurrentFile() {
    updateRawCorrectionIndicator();
    refreshRawCorrectionPreview();
}

void MainWindow::loadRawCalibrationBin() {
    QSettings settings;
    QString startDir = settings.value(QStringLiteral("rawCorrection/lastCalibrationDir")).toString();
    // The remembered folder may have been deleted or be on a drive that is no longer there.
    if (startDir.isEmpty() || !QFileInfo(startDir).isDir()) startDir = QDir::homePath();
    const QString path = QFileDialog::getOpenFileName(this, tr("Load RAW Calibration File"), startDir,
                                                      tr("Calibration files (*.bin *.npz);;All files (*)"));
    if (path.isEmpty() || !rawCorrector) return;

    std::string error;
    // A failed load returns before the remembered path, the settings and the menu are touched.
    if (!rawCorrector->loadCalibrationFile(path.toStdString(), &error)) {
        ConfirmDialog failure(this, isDarkTheme);
        failure.setTitle(tr("RAW Calibration"));
        failure.setCancelVisible(false);
        failure.setMessage(
            EscapeForRichText(tr("Failed to load calibration file:\n%1").arg(QString::fromStdString(error))), true);
        failure.exec();
        return;
    }
    // Set before the settings are saved below, which write this field.
    rawCalibrationPath = path;
    settings.setValue(QStringLiteral("rawCorrection/lastCalibrationDir"), QFileInfo(path).absolutePath());
    // The action follows the corrector here, so the menu shows whatever state the load left it in.
    setCheckedQuietly(rawCorrectionAction, rawCorrector->enabled());
    persistRawCorrectionSettings();
    updateRawCorrectionIndicator();
    refreshRawCorrectionPreview();
    // Shown last, so the preview and the menu are already up to date while the message is open.
    ConfirmDialog loaded(this, isDarkTheme);
    loaded.setCancelVisible(false);
    loaded.setMessage(EscapeForRichText(tr("Calibration file loaded.\n\nAvailable ISO groups:\n%1")
                                            .arg(QString::fromStdString(rawCorrector->calibrationIsoGroups()))),
                      false);
    loaded.exec();
}

// Changes the corrector first and then the action, the settings, the indicator and the preview, as
// the later steps read the corrector's state. Turning it on without a calibration is refused with
// a notice.
void MainWindow::setRawCorrectionEnabled(bool on) {
    if (!rawCorrector) return;
    if (on && rawCorrector->calibrationPath().empty()) {
        // The clicked action has already checked itself and must be unchecked again, silently, or
        // its signal would call this function a second time. In a direct call there is no sending
        // action and nothing to undo.
        if (auto* sender = qobject_cast<QAction*>(QObject::sender())) {
            const QSignalBlocker block(sender);
            sender->setChecked(false);
        }
        ConfirmDialog notice(this, isDarkTheme);
        notice.setTitle(tr("RAW Calibration"));
        notice.setCancelVisible(false);
        notice.setMessage(EscapeForRichText(tr("Load a calibration bin file before enabling RAW correction.")), false);
        notice.exec();
        return;
    }
    rawCorrector->setEnabled(on);
    setCheckedQuietly(rawCorrectionAction, on);
    persistRawCorrectionSettings();
    updateRawCorrectionIndicator();
    refreshRawCorrectionPreview();
}

void MainWindow::setCucCorrectionEnabled(bool on) {
    if (!rawCorrector) return;
    // Switching by hand always returns to automatic mode, replacing a mode set at startup.
    rawCorrector->setHalfFieldServoMode(core::HalfFieldServoMode::Auto);
    rawCorrector->setHalfFieldServoEnabled(on);
    setCheckedQuietly(cucCorrectionAction, on);
    persistRawCorrectionSettings();
    updateRawCorrectionIndicator();
    refreshRawCorrectionPreview();
}

// Limits the mode to 0..2, so -1 becomes 0 and 7 becomes 2, and 0 also switches the correction
// off. The choice is remembered even without a corrector, and unlike the menu switch it is not
// saved to the settings.
void MainWindow::setStartupRawServoMode(int mode) {
    startupRawServoMode = std::clamp(mode, 0, 2);
    if (!rawCorrector) return;
    rawCorrector->setHalfFieldServoMode(static_cast<core::HalfFieldServoMode>(startupRawServoMode));
    rawCorrector->setHalfFieldServoEnabled(startupRawServoMode != 0);
    setCheckedQuietly(cucCorrectionAction, startupRawServoMode != 0);
    updateRawCorrectionIndicator();
    refreshRawCorrectionPreview();
}

void MainWindow::setStartupRawIso(int iso) {
    // Zero and negative values all mean automatic, so -5 is kept as 0.
    startupRawIso = iso > 0 ? iso : 0;
    if (!rawCorrector) return;
    if (startupRawIso < 1)
        rawCorrector->setAutoIso(true);
    else
        rawCorrector->setManualIso(startupRawIso);
    {
        // The braces end the log builder's life before the refresh calls that follow.
        LogBuilder log(Logger::Info);
        log << "[GuiAutomation] startup ISO override=";
        if (startupRawIso == 0)
            log << "auto";
        else
            log << startupRawIso;
    }
    updateRawCorrectionIndicator();
    refreshRawCorrectionPreview();
}

}  // namespace quorvex::app::ui
