// The frame-resolution choice of the settings panel (sizes from the source, presets, a custom
// size and the fit rule) and the export-resolution choice of the export panel (with the optional
// desqueezed size and the encoders' size limits), and how the first carries into the second.
#include <QAbstractItemModel>
#include <QColor>
#include <QComboBox>
#include <QCoreApplication>
#include <QSettings>
#include <QSpinBox>
#include <QStandardItemModel>

#include "app/export/export_format.h"
#include "app/ui/desqueeze_ratios.h"
#include "app/ui/main_window.h"
#include "app/ui/resolution_choices.h"
#include "app/ui/widgets/gl_view_window.h"
#include "app/video/encoder_settings.h"
#include "core/encoder/encoder_candidates.h"
#include "core/encoder/ffmpeg_encoder.h"
#include "core/player/player_engine.h"

namespace quorvex::app::ui {
namespace {

// Fills two size lists and keeps them in step with the loaded picture, the chosen format and the
// encoder's limits. Each entry carries a key (source, desqueezed, custom or a width-by-height
// text), and decisions are made on the key, not on the visible label. A frame choice flows one
// way, through carryFrameChoiceToExport, into the export list and then into the current file's
// state. The export list is rebuilt first and then passed through the limit check, which may move
// the selection. Rebuilds block the combo's signals so that clearing and refilling does not pass
// for a user's choice.
constexpr int kExportNoticeMs = 3500;

QString currentKey(const QComboBox* combo) { return combo->currentData().toString(); }

// The desqueezed entry is offered only when switched on, by the environment or the option.
bool desqueezedOriginalEnabled() {
    // An unset, zero or non-numeric variable reads as 0 here, so the command-line option then
    // decides.
    if (qEnvironmentVariableIntValue("QUORVEX_ENABLE_DESQUEEZED_ORIGINAL") != 0) return true;
    return QCoreApplication::arguments().contains(QStringLiteral("--enable-desqueezed-original"));
}

// Whether the codec of a format row would be encoded by a hardware encoder: the best one the
// support probe found so far. Nothing is probed here.
bool formatUsesHardwareEncoder(int formatId) {
    const ExportFormat* format = FindExportFormat(formatId);
    if (format == nullptr || !format->isVideo || format->codec <= 0) return false;
    // The table numbers codecs from 1 and the encoder enum from 0, so codec 1 becomes enum value
    // 0; that is why 0 and below were turned away above.
    const auto codec = static_cast<core::FFmpegEncoder::CodecType>(format->codec - 1);
    const std::vector<std::string> names = core::FFmpegEncoder::GetCachedSupportedCodecCandidates(codec);
    // An empty candidate list counts as software, which is also the answer while the cache holds
    // nothing for this codec.
    return !names.empty() && core::IsHardwareEncoderName(names.front());
}

}  // namespace

QSize MainWindow::engineFrameSize() const {
    if (!playerEngine) return {0, 0};
    return {playerEngine->getWidth(), playerEngine->getHeight()};
}

// Gives 0x0 when there is nothing to desqueeze: no frame, direction 0, or a factor of 1.0 or less
// once clamped. A factor that does not parse as a number counts as 1.0.
QSize MainWindow::desqueezedSourceSize() const {
    const QSize frame = engineFrameSize();
    const int direction = ui.comboBox_AnamorphicDirection != nullptr ? ui.comboBox_AnamorphicDirection->currentData().toInt() : 0;
    bool ok = false;
    double ratio = currentAnamorphicFactorValue().toDouble(&ok);
    if (!ok) ratio = 1.0;
    ratio = std::clamp(ratio, kMinDesqueezeRatio, kMaxDesqueezeRatio);
    if (frame.width() <= 0 || frame.height() <= 0 || ratio <= 1.0 || direction == 0) return {0, 0};
    const auto [width, height] = ComputeDesqueezedOriginalResolution(frame.width(), frame.height(), direction, ratio);
    return {width, height};
}

// Rebuilds the list for the current picture. With keepSelection the old key is looked up again
// afterwards; without it the source size is chosen.
void MainWindow::populateFrameResolutionOptions(bool keepSelection) {
    QComboBox* combo = ui.comboBox_frame_resolution;
    if (combo == nullptr) return;
    // Must be read before the list is cleared, since the key lives in the combo's current item.
    const QString kept = keepSelection ? currentKey(combo) : QString::fromLatin1(kSourceSizeKey);
    // The sizes derive from the active picture, as the status line shows it.
    int width = static_cast<int>(currentHeader.cropWidth);
    int height = static_cast<int>(currentHeader.cropHeight);
    // Width and height fall back to the engine separately, so a header with one crop side missing
    // still uses the side it has.
    if (width == 0) width = playerEngine ? playerEngine->getWidth() : 0;
    if (height == 0) height = playerEngine ? playerEngine->getHeight() : 0;
    const bool blocked = combo->blockSignals(true);
    combo->clear();
    for (const SizeChoice& choice : FrameResolutionChoices(width, height)) {
        combo->addItem(choice.text, choice.key);
        combo->setItemData(combo->count() - 1, choice.fullLabel, Qt::AccessibleTextRole);
    }
    // findData gives -1 for a key that is no longer offered, and the first entry is then taken.
    combo->setCurrentIndex(std::max(0, combo->findData(kept)));
    combo->setProperty("skipDisplayFit", false);
    fitComboDisplayText(combo);
    updateComboPopupWidth(combo, 0, true, true);
    // Restores the earlier blocking state rather than plain false, so a caller that had already
    // blocked the combo keeps it blocked.
    combo->blockSignals(blocked);
}

void MainWindow::refreshFrameResolutionControls() {
    if (ui.comboBox_frame_resolution == nullptr || ui.widget_custom_frame_resolution == nullptr ||
        ui.spinBox_frame_width == nullptr || ui.spinBox_frame_height == nullptr)
        return;
    ui.widget_custom_frame_resolution->setVisible(currentKey(ui.comboBox_frame_resolution) ==
                                                  QLatin1String(kCustomSizeKey));
}

// The queue tab is left out because the panel choice belongs to the clip being edited, and the
// carry step below would write it into the current file's state.
void MainWindow::onFrameResolutionChanged() {
    if (isQueueTabCurrent()) return;
    refreshFrameResolutionControls();
    carryFrameChoiceToExport();
    updateVideoAspectMat();
    if (glViewWindow != nullptr) glViewWindow->requestUpdate();
}

// Selects the frame choice in the export list, adding an entry if the list lacks it, and then
// stores the current file's state. The storing also happens when there is no export combo.
void MainWindow::carryFrameChoiceToExport() {
    if (isQueueTabCurrent() || ui.comboBox_frame_resolution == nullptr) return;
    QString key = currentKey(ui.comboBox_frame_resolution);
    QString label = ui.comboBox_frame_resolution->currentText();
    if (key == QLatin1String(kCustomSizeKey) && ui.spinBox_frame_width != nullptr && ui.spinBox_frame_height != nullptr) {
        // The custom key says nothing about the size, so it is replaced by a concrete one: 1920
        // and 800 give the key "1920x800" and the label "Custom (1920x800)".
        key = QStringLiteral("%1x%2").arg(ui.spinBox_frame_width->value()).arg(ui.spinBox_frame_height->value());
        label = tr("Custom (%1)").arg(key);
    }
    if (QComboBox* exportCombo = ui.comboBox_export_resolution_main) {
        const bool blocked = exportCombo->blockSignals(true);
        int index = exportCombo->findData(key);
        if (index < 0) {
            // Goes in below the first entry, which stays the fallback at index 0. The next carry
            // of the same size finds this entry by its key and adds nothing.
            exportCombo->insertItem(1, label, key);
            index = 1;
        }
        exportCombo->setCurrentIndex(index);
        exportCombo->blockSignals(blocked);
    }
    syncCurrentFileState();
}

// The fit rule changes how the picture sits in the frame, not the frame's size, so the export list
// is left alone.
void MainWindow::onFrameFitRuleChanged() {
    if (isQueueTabCurrent()) return;
    syncCurrentFileState();
    updateAnamorphicAvailability();
    updateVideoAspectMat();
    if (glViewWindow != nullptr) glViewWindow->requestUpdate();
}

// Rebuilds the export sizes from the engine's frame, without the crop that the frame list uses,
// and then applies the encoder limits to the new entries.
void MainWindow::populateExportResolutionOptions(bool keepSelection) {
    QComboBox* combo = ui.comboBox_export_resolution_main;
    if (combo == nullptr) return;
    const QString kept = keepSelection ? currentKey(combo) : QString();
    const QSize frame = engineFrameSize();
    QSize desqueezed(0, 0);
    if (desqueezedOriginalEnabled()) {
        desqueezed = desqueezedSourceSize();
        // A desqueezed size with either side above the limit is reduced to 0x0, the same value
        // that stands for no desqueezed size.
        if (desqueezed.width() > kMaxDesqueezedSide || desqueezed.height() > kMaxDesqueezedSide) desqueezed = {0, 0};
    }
    const bool blocked = combo->blockSignals(true);
    combo->clear();
    for (const SizeChoice& choice :
         ExportResolutionChoices(frame.width(), frame.height(), desqueezed.width(), desqueezed.height())) {
        combo->addItem(choice.text, choice.key);
        if (!choice.toolTip.isEmpty()) combo->setItemData(combo->count() - 1, choice.toolTip, Qt::ToolTipRole);
    }
    int index = kept.isEmpty() ? -1 : combo->findData(kept);
    int width = 0;
    int height = 0;
    // If "2560x1080" was chosen and the new list lacks it, it returns as "Custom (2560x1080)" at
    // index 1. A kept key that is not a size falls back to the first entry.
    if (index < 0 && keepSelection && ParseSizeKey(kept, &width, &height) && width > 0 && height > 0) {
        // A size chosen earlier that the list no longer offers stays available.
        combo->insertItem(1, tr("Custom (%1x%2)").arg(width).arg(height), kept);
        index = 1;
    }
    combo->setCurrentIndex(std::max(0, index));
    // Runs after the selection is set, because it may move that selection off a blocked entry.
    // Signals are still blocked, so such a move is not announced.
    refreshWindowsH264ResolutionLimits();
    updateComboPopupWidth(combo, 0, true, true);
    fitComboDisplayText(combo);
    combo->blockSignals(blocked);
}

// The size applies to video formats alone; others get the first entry and a disabled list. On the
// queue tab both lists are disabled and keep their selections.
void MainWindow::refreshExportResolutionEnabled() {
    QComboBox* format = ui.comboBox_export_format_main;
    QComboBox* resolution = ui.comboBox_export_resolution_main;
    if (format == nullptr || resolution == nullptr) return;
    if (isQueueTabCurrent()) {
        format->setEnabled(false);
        resolution->setEnabled(false);
        refreshImageSettingsScopeUi();
        return;
    }
    const ExportFormat* row = FindExportFormat(format->currentData().toInt());
    const bool video = row != nullptr && row->isVideo;
    // The enabled state still tells what the previous format was, so the reset happens on leaving
    // a video format and is not repeated while the list stays disabled.
    if (!video && resolution->isEnabled()) resolution->setCurrentIndex(0);
    // Called before the list is enabled, because the check shows its notice on an enabled list. On
    // a change from a non-video format to video, a blocked choice is therefore moved without a
    // notice.
    refreshWindowsH264ResolutionLimits();
    resolution->setEnabled(video);
    refreshImageSettingsScopeUi();
}

// Checks each entry's size against the format, encoder kind and graphics chip, greys out the
// blocked ones and, if the current entry is among them, selects another and tells the user why.
void MainWindow::refreshWindowsH264ResolutionLimits() {
    QComboBox* format = ui.comboBox_export_format_main;
    QComboBox* combo = ui.comboBox_export_resolution_main;
    if (format == nullptr || combo == nullptr) return;
    const int formatId = format->currentData().toInt();
    const bool hardware = formatUsesHardwareEncoder(formatId);
    const bool intel = GLViewWindow::isIntelIntegratedGpu();
    const QSize frame = engineFrameSize();
    const QSize desqueezed = desqueezedSourceSize();
    auto* model = qobject_cast<QStandardItemModel*>(combo->model());
    const QColor disabledColour(isDarkTheme ? QStringLiteral("#8A929A") : QStringLiteral("#8A8F96"));
    int lastUsable = 0;
    bool currentBlocked = false;
    QString reason;
    for (int i = 0; i < combo->count(); ++i) {
        const QString key = combo->itemData(i).toString();
        const bool isDesqueezed = key == QLatin1String(kDesqueezedSizeKey);
        // Stays 0x0 for a key that names no size, and the limit check is then asked about 0x0.
        QSize size(0, 0);
        if (key == QLatin1String(kSourceSizeKey)) {
            size = frame;
        } else if (isDesqueezed) {
            size = desqueezed;
        } else if (int w = 0, h = 0; key.contains(QLatin1Char('x')) && ParseSizeKey(key, &w, &h)) {
            size = QSize(w, h);
        }
        const ExportSizeLimit limit =
            CheckExportSizeLimit(isDesqueezed, size.width(), size.height(), formatId, hardware, intel);
        if (model != nullptr) {
            if (QStandardItem* item = model->item(i)) {
                item->setEnabled(!limit.blocked);
                // An empty value removes the colour set by an earlier pass, so an entry that is
                // allowed again gets its normal colour back.
                item->setData(limit.blocked ? QVariant(disabledColour) : QVariant(), Qt::ForegroundRole);
            }
        }
        combo->setItemData(i, limit.toolTip.isEmpty() ? QVariant() : QVariant(limit.toolTip), Qt::ToolTipRole);
        if (!limit.blocked) lastUsable = i;
        if (i == combo->currentIndex() && limit.blocked) {
            currentBlocked = true;
            reason = limit.reason;
        }
    }
    if (!currentBlocked) return;
    // The selection moves after the loop, so the loop compares against one fixed index. With
    // entries 0 and 2 usable and 3 chosen but blocked, the choice goes to 2; with none usable it
    // goes to 0.
    combo->setCurrentIndex(lastUsable > 0 ? lastUsable : 0);
    if (combo->isEnabled())
        showSettingsWidgetHint(combo, reason, false, kExportNoticeMs);
    else
        hideSettingsInputHint(combo);
}

}  // namespace quorvex::app::ui
