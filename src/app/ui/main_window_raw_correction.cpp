// RAW-correction and bad-pixel settings: their saved values, the settings panel's bad-pixel
// block and the corrections handed to the engine.
#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QSettings>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>

#include "app/ui/main_window.h"
#include "core/player/player_engine.h"

namespace quorvex::app::ui {

// Will save and apply a changed bad-pixel setting.
void MainWindow::onBadPixelSettingChanged() {}

void MainWindow::persistBadPixelCorrectionSettings() {
    QSettings settings;
    settings.setValue(QStringLiteral("badPixelCorrection/enabled"),
                      badPixelAction != nullptr && badPixelAction->isChecked());
    settings.setValue(QStringLiteral("badPixelCorrection/detectHot"),
                      ui.checkBox_BadPixelHot == nullptr || ui.checkBox_BadPixelHot->isChecked());
    settings.setValue(QStringLiteral("badPixelCorrection/detectDead"),
                      ui.checkBox_BadPixelDead == nullptr || ui.checkBox_BadPixelDead->isChecked());
    settings.setValue(QStringLiteral("badPixelCorrection/threshold"),
                      ui.spinBox_BadPixelThreshold != nullptr ? ui.spinBox_BadPixelThreshold->value() : 100);
}

void MainWindow::restoreBadPixelCorrectionSettings() {
    QSettings settings;
    const bool enabled = settings.value(QStringLiteral("badPixelCorrection/enabled"), false).toBool();
    const bool hot = settings.value(QStringLiteral("badPixelCorrection/detectHot"), true).toBool();
    const bool dead = settings.value(QStringLiteral("badPixelCorrection/detectDead"), true).toBool();
    const int threshold = std::clamp(settings.value(QStringLiteral("badPixelCorrection/threshold"), 100).toInt(), 20, 200);
    if (badPixelAction != nullptr) {
        const QSignalBlocker block(badPixelAction);
        badPixelAction->setChecked(enabled);
    }
    if (ui.checkBox_BadPixelHot != nullptr) {
        const QSignalBlocker block(ui.checkBox_BadPixelHot);
        ui.checkBox_BadPixelHot->setChecked(hot);
    }
    if (ui.checkBox_BadPixelDead != nullptr) {
        const QSignalBlocker block(ui.checkBox_BadPixelDead);
        ui.checkBox_BadPixelDead->setChecked(dead);
    }
    if (ui.horizontalSlider_BadPixelThreshold != nullptr) {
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

// Nothing to save: no RAW corrector is created in this program.
void MainWindow::persistRawCorrectionSettings() {}

void MainWindow::restoreRawCorrectionSettings() {
    if (playerEngine) playerEngine->setRawPostProcessor(nullptr);
    rawCorrector.reset();
}

// Will hand the bad-pixel parameters to the engine.
void MainWindow::syncBadPixelCorrection() {}

// Will apply the servo mode given at start-up; for now it is kept.
void MainWindow::setStartupRawServoMode(int mode) { startupRawServoMode = mode; }

// Will apply the ISO given at start-up; for now it is kept.
void MainWindow::setStartupRawIso(int iso) { startupRawIso = iso; }

}  // namespace quorvex::app::ui
