// The per-clip parameter record and the settings panel: reading the record from the widgets,
// putting a record on the widgets and the engine, copying the adjustments into the preview ISP,
// the preview frame-rate choice and the export-format note of the settings tab.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "app/export/export_format.h"
#include "app/ui/desqueeze_ratios.h"
#include "app/ui/main_window.h"
#include "app/ui/preview_rate_choice.h"
#include "app/ui/widgets/expanding_tab_widget.h"
#include "app/ui/widgets/gl_view_window.h"
#include "app/ui/widgets/preserving_list_widget.h"
#include "core/isp/raw_isp_processor_gl.h"
#include "core/player/player_engine.h"

namespace quorvex::app::ui {
namespace {

// getUIParams and updateUIParams both clamp to this range, so a speed read from the widgets and
// one put back obey the same limits.
constexpr float kMinSpeed = 1.0f;
constexpr float kMaxSpeed = 16.0f;
// Speeds this close to 1 count as normal speed.
constexpr float kSpeedEpsilon = 0.0001f;

// Linear search that gives the first match or -1. Most callers wrap the result in std::max(0,
// ...), so an unknown value selects the first entry.
int comboIndexOfData(const QComboBox* combo, const QVariant& data) {
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemData(i) == data) return i;
    return -1;
}

// The output size an item text of the frame-resolution list stands for; 0 x 0 is the source size.
std::pair<int, int> outputSizeFromText(const QString& text) {
    // A key without an "x", such as "custom", ends here as the source size.
    if (text.isEmpty() || !text.contains(QLatin1Char('x')) || text == QLatin1String("0x0"))
        return {0, 0};
    const QStringList parts = text.split(QLatin1Char('x'));
    // "1920x1080" gives two parts and goes on; "1x2x3" gives three and falls back to the source
    // size.
    if (parts.size() != 2) return {0, 0};
    bool okWidth = false;
    bool okHeight = false;
    const int width = parts[0].toInt(&okWidth, 10);
    const int height = parts[1].toInt(&okHeight, 10);
    // One bad side rejects both, so callers get either two positive numbers or 0 x 0 and no
    // half-set size.
    if (!okWidth || !okHeight || width < 1 || height < 1) return {0, 0};
    return {width, height};
}

}  // namespace

// Each widget is tested for null first; where one is missing, the field keeps the default of a
// fresh UIParams unless a fallback is written out.
UIParams MainWindow::getUIParams() const {
    UIParams params;
    params.nISO = 0;
    if (ui.lineEdit_Exposure != nullptr)
        params.fExposureCompensation = static_cast<float>(ui.lineEdit_Exposure->value());
    if (ui.lineEdit_Lightness != nullptr) params.nLightness = ui.lineEdit_Lightness->value();
    if (ui.lineEdit_WB != nullptr) params.nWB = ui.lineEdit_WB->value();
    if (ui.lineEdit_Tint != nullptr) params.fTint = static_cast<float>(ui.lineEdit_Tint->value());
    // Contrast and saturation can come from the sliders because slider and field hold the same
    // whole number. Exposure, white balance and tint have coarser sliders, so they are read from
    // the fields above.
    if (ui.horizontalSlider_Contrast != nullptr)
        params.fContrast = static_cast<float>(ui.horizontalSlider_Contrast->value());
    if (ui.horizontalSlider_Saturation != nullptr)
        params.fSaturation = static_cast<float>(ui.horizontalSlider_Saturation->value());
    if (ui.comboBox_FPS != nullptr) {
        const int index = ui.comboBox_FPS->currentIndex();
        // Entries 1 to 6 pass through unchanged; 0, the -1 of an empty selection and anything
        // above 6 become 0.
        params.emsubFPS = index >= 1 && index <= 6 ? index : 0;
    }
    params.fFPS = 0.0f;
    // With the toggle off the speed is 1 whatever the spin box still shows: a box at 4 counts as 4
    // only while the toggle is checked.
    if (speedToggle != nullptr && speedSpinBox != nullptr)
        params.playbackSpeedFactor =
            speedToggle->isChecked()
                ? std::clamp(static_cast<float>(speedSpinBox->value()), kMinSpeed, kMaxSpeed)
                : 1.0f;
    params.playbackMode =
        playbackModeCombo != nullptr ? playbackModeCombo->currentData().toInt() : playbackMode;
    if (reverseClipButton != nullptr) params.playbackOrder = reverseClipButton->isChecked() ? 1 : 0;
    if (ui.comboBox_frame_fit_rule != nullptr)
        params.fitRule = ui.comboBox_frame_fit_rule->currentData().toInt();
    // The "custom" entry takes its size from the two spin boxes, other entries from their own key.
    // If a spin box is missing, "custom" goes through the parser and yields 0 x 0, the source
    // size.
    if (QComboBox* resolution = ui.comboBox_frame_resolution) {
        const QString text = resolution->currentData().toString();
        std::pair<int, int> size{0, 0};
        if (text == QLatin1String("custom") && ui.spinBox_frame_width != nullptr &&
            ui.spinBox_frame_height != nullptr)
            size = {ui.spinBox_frame_width->value(), ui.spinBox_frame_height->value()};
        else
            size = outputSizeFromText(text);
        params.outputWidth = size.first;
        params.outputHeight = size.second;
    }
    if (ui.comboBox_AnamorphicDirection != nullptr)
        params.anamorphicDirection = ui.comboBox_AnamorphicDirection->currentData().toInt();
    if (ui.comboBox_AnamorphicFactor != nullptr) {
        // Text that is no number means no squeeze, 1.0; a parsed factor is held to 1.0 to 2.5, so
        // 3 becomes 2.5.
        bool ok = false;
        const float factor = currentAnamorphicFactorValue().toFloat(&ok);
        params.anamorphicSqueezeFactor = ok ? std::clamp(factor, 1.0f, 2.5f) : 1.0f;
    }
    // Zoom and pan are recorded here, but updateUIParams does not put them back on the view.
    if (glViewWindow != nullptr) {
        params.viewScale = glViewWindow->viewScale();
        params.viewOffsetX = static_cast<float>(glViewWindow->viewOffset().x());
        params.viewOffsetY = static_cast<float>(glViewWindow->viewOffset().y());
    }
    return params;
}

// Widgets are set with their signals blocked, so their handlers do not run halfway through the
// record; the engine is therefore told directly near the end.
void MainWindow::updateUIParams(const UIParams& params) {
    // The earlier value is put back at the end rather than false, so a call made inside another
    // commit does not lift that one's suppression. While the flag is set, the event filter's
    // focus-out and hover-leave rules commit no field.
    const bool savedSuppress = settingsCommitInProgress;
    settingsCommitInProgress = true;
    // Optional widgets first; every blocker gives back the widget's earlier state when it ends.
    std::optional<QSignalBlocker> optionalBlockers[3];
    if (speedToggle != nullptr) optionalBlockers[0].emplace(speedToggle);
    if (speedSpinBox != nullptr) optionalBlockers[1].emplace(speedSpinBox);
    if (playbackModeCombo != nullptr) optionalBlockers[2].emplace(playbackModeCombo);
    std::optional<QSignalBlocker> blockers[14];
    {
        // Slider and field of each adjustment are both blocked, since each is set explicitly
        // below. The count of 14 is repeated in the blocker array and in both loops, so a new
        // widget means changing them together.
        QObject* blocked[14] = {ui.horizontalSlider_Exposure,
                                ui.horizontalSlider_Lightness,
                                ui.horizontalSlider_WB,
                                ui.horizontalSlider_Tint,
                                ui.horizontalSlider_Contrast,
                                ui.horizontalSlider_Saturation,
                                ui.lineEdit_Exposure,
                                ui.lineEdit_Lightness,
                                ui.lineEdit_WB,
                                ui.lineEdit_Tint,
                                ui.lineEdit_Contrast,
                                ui.lineEdit_Saturation,
                                ui.comboBox_AnamorphicDirection,
                                ui.comboBox_AnamorphicFactor};
        for (int i = 0; i < 14; ++i)
            if (blocked[i] != nullptr) blockers[i].emplace(blocked[i]);
    }

    // The slider works in twentieths: 1.5 becomes 30, and the limits -5 and 12 become -100 and
    // 240, the same range syncISPParams clamps to before dividing by 20.
    const float exposure = std::clamp(params.fExposureCompensation, -5.0f, 12.0f);
    if (ui.horizontalSlider_Exposure != nullptr)
        ui.horizontalSlider_Exposure->setValue(static_cast<int>(std::lroundf(20.0f * exposure)));
    if (ui.lineEdit_Exposure != nullptr) ui.lineEdit_Exposure->setValue(exposure);
    const int lightness = std::clamp(params.nLightness, -100, 100);
    if (ui.horizontalSlider_Lightness != nullptr)
        ui.horizontalSlider_Lightness->setValue(lightness);
    if (ui.lineEdit_Lightness != nullptr) ui.lineEdit_Lightness->setValue(lightness);
    // The slider holds whole hundreds, the field the full value: 5650 puts 56 on the slider and
    // 5650 in the field.
    const int kelvin = std::clamp(params.nWB, 2000, 11000);
    if (ui.horizontalSlider_WB != nullptr) ui.horizontalSlider_WB->setValue(kelvin / 100);
    if (ui.lineEdit_WB != nullptr) ui.lineEdit_WB->setValue(kelvin);
    // The CC slider works in tenths, truncated toward zero.
    if (ui.horizontalSlider_Tint != nullptr)
        ui.horizontalSlider_Tint->setValue(static_cast<int>(params.fTint * 10.0f));
    if (ui.lineEdit_Tint != nullptr) ui.lineEdit_Tint->setValue(params.fTint);
    // Rounded to the nearest whole number before clamping, so 12.6 shows as 13 on both slider and
    // field.
    const int contrast = std::clamp(static_cast<int>(std::lroundf(params.fContrast)), -100, 100);
    const int saturation =
        std::clamp(static_cast<int>(std::lroundf(params.fSaturation)), -100, 100);
    if (ui.horizontalSlider_Contrast != nullptr) ui.horizontalSlider_Contrast->setValue(contrast);
    if (ui.horizontalSlider_Saturation != nullptr)
        ui.horizontalSlider_Saturation->setValue(saturation);
    if (ui.lineEdit_Contrast != nullptr) ui.lineEdit_Contrast->setValue(contrast);
    if (ui.lineEdit_Saturation != nullptr) ui.lineEdit_Saturation->setValue(saturation);

    // Same rule as in getUIParams. The index also picks the engine's rate from kPreviewRateChoices
    // further down, so it must be bounded first.
    const int fpsIndex = params.emsubFPS >= 1 && params.emsubFPS <= 6 ? params.emsubFPS : 0;
    if (ui.comboBox_FPS != nullptr) {
        // Without this blocker the index change would run on_comboBox_FPS_currentIndexChanged,
        // which resets the slow-playback warning and syncs the file state in the middle of the
        // update.
        const QSignalBlocker blocker(ui.comboBox_FPS);
        ui.comboBox_FPS->setCurrentIndex(fpsIndex);
    }
    if (QComboBox* direction = ui.comboBox_AnamorphicDirection)
        direction->setCurrentIndex(
            std::max(0, comboIndexOfData(direction, params.anamorphicDirection)));
    if (QComboBox* factorCombo = ui.comboBox_AnamorphicFactor) {
        // The two-decimal text is the key for comparing, storing and finding a ratio: 1.333
        // becomes "1.33".
        const QString factor =
            QString::number(std::clamp(params.anamorphicSqueezeFactor, 1.0f, 2.5f), 'f', 2);
        // A ratio that is neither built in nor known yet joins the custom list and is saved. This
        // comes before the list is refilled, so that the lookup after it can find the new entry.
        if (!customSqueezeFactors.contains(factor) && !IsBuiltInRatio(factor)) {
            customSqueezeFactors.append(factor);
            saveCustomAnamorphicFactors();
        }
        populateAnamorphicFactorOptions();
        if (const int index = comboIndexOfData(factorCombo, factor); index >= 0)
            factorCombo->setCurrentIndex(index);
        // The member takes the rounded text, so it agrees with the entry's key and not with the
        // record's extra decimals.
        currentAnamorphicFactor = factor.toFloat();
    }
    if (QComboBox* fitRule = ui.comboBox_frame_fit_rule) {
        const QSignalBlocker blocker(fitRule);
        fitRule->setCurrentIndex(std::max(0, comboIndexOfData(fitRule, params.fitRule)));
    }
    if (QComboBox* resolution = ui.comboBox_frame_resolution) {
        {
            // These blockers live in an inner scope so that they have ended when
            // refreshFrameResolutionControls runs after it.
            std::optional<QSignalBlocker> widthBlocker;
            std::optional<QSignalBlocker> heightBlocker;
            const QSignalBlocker comboBlocker(resolution);
            if (ui.spinBox_frame_width != nullptr) widthBlocker.emplace(ui.spinBox_frame_width);
            if (ui.spinBox_frame_height != nullptr) heightBlocker.emplace(ui.spinBox_frame_height);
            // Both sides must be positive; a record with one side at 0 is shown as the source
            // size.
            const bool sized = params.outputWidth > 0 && params.outputHeight > 0;
            // The spin boxes get the size even when a listed entry matches, because getUIParams
            // reads them back if the choice ends up on "custom".
            if (sized && ui.spinBox_frame_width != nullptr && ui.spinBox_frame_height != nullptr) {
                ui.spinBox_frame_width->setValue(params.outputWidth);
                ui.spinBox_frame_height->setValue(params.outputHeight);
            }
            populateFrameResolutionOptions(false);
            const QString key =
                sized ? QStringLiteral("%1x%2").arg(params.outputWidth).arg(params.outputHeight)
                      : QStringLiteral("0x0");
            // Looked up after the refill, since earlier indexes may no longer hold. The order is
            // exact size, then "custom", then the first entry: 1234x700 without an entry of its
            // own selects "custom".
            int index = comboIndexOfData(resolution, key);
            if (index < 0 && sized) index = comboIndexOfData(resolution, QStringLiteral("custom"));
            resolution->setCurrentIndex(std::max(0, index));
        }
        refreshFrameResolutionControls();
    }
    if (reverseClipButton != nullptr) {
        const QSignalBlocker blocker(reverseClipButton);
        reverseClipButton->setChecked(params.playbackOrder == 1);
    }
    const float speed = std::clamp(params.playbackSpeedFactor, kMinSpeed, kMaxSpeed);
    if (speedToggle != nullptr && speedSpinBox != nullptr) {
        const bool queueTab = ui.tabWidget != nullptr && ui.tabWidget->currentIndex() == 1;
        // A speed of 1.00005 is within the tolerance and leaves the toggle off.
        const bool sampled = speed > 1.0f + kSpeedEpsilon;
        speedToggle->setChecked(sampled);
        speedSpinBox->setValue(speed);
        speedSpinBox->setReadOnly(queueTab);
        // The speed can be edited only outside the queue tab (index 1), with a clip loaded and the
        // toggle on.
        speedSpinBox->setEnabled(!queueTab && clipLoaded && sampled);
        updatePlaybackTimelineFps();
    }
    // The combo shows the window's own playbackMode, not the record's, so applying a record leaves
    // the mode as it was.
    if (playbackModeCombo != nullptr)
        playbackModeCombo->setCurrentIndex(
            std::max(0, comboIndexOfData(playbackModeCombo, playbackMode)));
    updateReverseClipButtonStyle();
    if (playerEngine) {
        playerEngine->setReversePlayback(params.playbackOrder == 1);
        playerEngine->setPlaybackSpeed(speed);
        setTargetFps(kPreviewRateChoices[static_cast<size_t>(fpsIndex)]);
    }
    settingsCommitInProgress = savedSuppress;
    // Runs with the flag already restored but with the adjustment widgets still blocked.
    updateAnamorphicAvailability();
    // The optional blockers end first, then the others in reverse order.
    for (auto& blocker : optionalBlockers) blocker.reset();
    for (int i = 13; i >= 0; --i) blockers[i].reset();
}

void MainWindow::syncISPParams() {
    if (!ispProcessor) return;
    // Starts from the current parameters so that those without a slider here keep their values.
    core::ISPProcessor::ISPParams params = ispProcessor->getParams();
    // A missing slider counts as 0, meaning no adjustment. White balance is the exception and
    // keeps its former value, as 0 lies outside its 2000 to 11000 range.
    auto position = [](const QSlider* slider) { return slider != nullptr ? slider->value() : 0; };
    params.exposure =
        static_cast<float>(std::clamp(position(ui.horizontalSlider_Exposure), -100, 240)) / 20.0f;
    params.lightness = static_cast<float>(position(ui.horizontalSlider_Lightness));
    params.whiteBalance = ui.horizontalSlider_WB != nullptr ? ui.horizontalSlider_WB->value() * 100
                                                            : params.whiteBalance;
    params.tint = static_cast<float>(position(ui.horizontalSlider_Tint)) / 10.0f;
    params.contrast = static_cast<float>(position(ui.horizontalSlider_Contrast));
    params.saturation = static_cast<float>(position(ui.horizontalSlider_Saturation));
    ispProcessor->setParams(params);
    // When playback is stopped no new frame would bring the change to the screen, so the current
    // one is processed again and the view asked to redraw.
    if (playerEngine && !playerEngine->isPlaying()) {
        playerEngine->requestReprocessCurrentFrame();
        if (glViewWindow != nullptr) glViewWindow->requestUpdate();
    }
}

void MainWindow::on_comboBox_FPS_currentIndexChanged(int index) {
    // On the queue tab the choice leaves the preview rate and the current file's state alone.
    if (ui.tabWidget != nullptr && ui.tabWidget->currentIndex() == 1) return;
    lowSpeedTickCount = 0;
    if (perfWarningLabel != nullptr) perfWarningLabel->hide();
    // An index outside the list, such as the -1 of an emptied combo, falls back to 24.
    const double rate = index >= 0 && index < static_cast<int>(kPreviewRateChoices.size())
                            ? kPreviewRateChoices[static_cast<size_t>(index)]
                            : 24.0;
    setTargetFps(rate);
    updatePlaybackTimelineFps();
    syncCurrentFileState();
}

void MainWindow::refreshImageSettingsScopeUi() {
    const int index = ui.comboBox_export_format_main != nullptr
                          ? ui.comboBox_export_format_main->currentData().toInt()
                          : 0;
    const ExportFormat* format = FindExportFormat(index);
    // Also the note used when the format is unknown, because FindExportFormat may return null and
    // both tests below check for that.
    const QString dngNote =
        tr("DNG export keeps RAW image data unchanged. Adjustments, FPS, and anamorphic settings "
           "affect preview only.");
    QString note = dngNote;
    if (format != nullptr && format->isVideo)
        note = tr("%1 exports apply the current adjustments, FPS setting, and anamorphic lens "
                  "settings.")
                   .arg(format->displayName);
    else if (format != nullptr && format->target == ExportFormat::QvxcFile)
        note =
            tr("QVXC trim exports copy the selected RAW frame range into a new .qvxc file. "
               "Adjustments, FPS, and "
               "anamorphic settings affect preview only.");
    if (ui.tabWidget_2 != nullptr && ui.tab != nullptr) {
        const int page = ui.tabWidget_2->indexOf(ui.tab);
        // The note is kept as tab data and the tab's own tooltip is emptied; handleTooltipEvent
        // reads the data and shows it in the styled tooltip. indexOf gives -1 when the page is not
        // in the widget.
        if (page >= 0) {
            ui.tabWidget_2->setTabText(page, QString());
            ui.tabWidget_2->tabBar()->setTabData(page, note);
            ui.tabWidget_2->setTabToolTip(page, QString());
        }
    }
    if (ui.label_export_format_main != nullptr)
        ui.label_export_format_main->setToolTip(
            tr("Used by Export Current and when adding new items to the queue."));
    // Each combo repeats the tooltip of its selected entry, so this has to run again after the
    // selection changes.
    for (QComboBox* combo : {ui.comboBox_export_format_main, ui.comboBox_export_resolution_main})
        if (combo != nullptr) combo->setToolTip(combo->currentData(Qt::ToolTipRole).toString());
    if (ui.label_export_resolution_main != nullptr)
        ui.label_export_resolution_main->setToolTip(QString());
    if (ui.line_export_section != nullptr) ui.line_export_section->setToolTip(QString());
}

}  // namespace quorvex::app::ui
