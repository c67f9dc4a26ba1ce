// Presets: the preset store, saving the current settings as a preset, the presets drawer with
// loading into the current clip, resetting the clip, and applying its settings to every clip.
#include <QDate>
#include <QDateTime>
#include <QListWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>
#include <cmath>

#include "app/export/export_queue_model.h"
#include "app/ui/dialogs/confirm_dialog.h"
#include "app/ui/dialogs/preset_panel_dialog.h"
#include "app/ui/dialogs/save_preset_dialog.h"
#include "app/ui/main_window.h"
#include "app/ui/rich_text_escape.h"
#include "app/ui/widgets/expanding_tab_widget.h"
#include "app/ui/widgets/gl_view_window.h"
#include "app/ui/widgets/list_row_role.h"
#include "app/ui/widgets/preserving_list_widget.h"
#include "app/ui/widgets/toast.h"
#include "core/file/file_instance_manager.h"
#include "core/settings/preset_store.h"
#include "core/settings/vado_settings.h"
#include "core/utils/logger.h"

namespace quorvex::app::ui {
namespace {

// currentTabIndex() also falls back to this value when there is no tab widget, so the window then
// behaves as if the Clips tab were current.
constexpr int kClipsTabIndex = 0;
constexpr int kQueueTabIndex = 1;
// Toast durations grow with what is at stake: 2000 for plain notices, 2500 for refusals and the
// apply-to-all result, 3000 for failures, 4000 when settings were applied but could not be saved.
constexpr int kNoticeMs = 2000;
constexpr int kRefusalMs = 2500;
constexpr int kFailureMs = 3000;
constexpr int kApplySaveFailureMs = 4000;
// Delay before the "after-slide" trace sample in openPresetPanel(); no behaviour of the drawer
// depends on it.
constexpr int kSlideTraceMs = 220;

// Milliseconds since the epoch, unsigned to fit the timestamps of a preset record.
std::uint64_t nowMs() { return static_cast<std::uint64_t>(QDateTime::currentMSecsSinceEpoch()); }

int currentTabIndex(const Ui_MainWindowUI& ui) {
    return ui.tabWidget != nullptr ? ui.tabWidget->currentIndex() : kClipsTabIndex;
}

}  // namespace

// True when a clip is loaded and its row in the clip list can be acted on and has its source
// available. currentItem() is null when no row is current, so data() is read only after
// isActionableItem has accepted the item.
bool MainWindow::isCurrentClipLoadable() const {
    if (!clipLoaded || ui.listWidget_import == nullptr) return false;
    const QListWidgetItem* item = ui.listWidget_import->currentItem();
    return isActionableItem(item) && item->data(ListRowRole::SourceAvailable).toBool();
}

// Replaces the store and deletes the earlier one, so a raw pointer taken from presetStore before
// this call is no longer valid. openPresetPanel() hands that pointer to the drawer, which makes
// the moment of a reload matter.
void MainWindow::loadPresetStore() {
    delete presetStore;
    presetStore = new core::PresetStore(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString());
    const core::PresetStoreResult result = presetStore->load();
    // A failed load is only logged. The store object stays in place, so the null checks in the
    // other preset methods still let saving and the drawer go on.
    if (!result.ok)
        LogBuilder(Logger::Warning) << "[Presets] Failed to load presets: " << result.error;
}

// Suggests Preset_ plus today's date, or the first numbered variant no stored preset uses. With
// the plain name and the one ending in _2 both taken, the result ends in _3.
std::string MainWindow::defaultPresetName() const {
    const QString base =
        QStringLiteral("Preset_") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    if (presetStore == nullptr) return base.toStdString();
    const std::vector<core::PresetRecord> records = presetStore->records();
    // Names that differ only in case count as the same, so "preset_x" also blocks "Preset_x".
    auto taken = [&records](const QString& candidate) {
        for (const core::PresetRecord& record : records)
            if (QString::fromStdString(record.name).compare(candidate, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    QString candidate = base;
    // Numbering starts at 2 because the plain name counts as the first. The list of records is
    // finite, so a free number is always reached.
    for (int n = 2; taken(candidate); ++n)
        candidate = base + QStringLiteral("_") + QString::number(n);
    return candidate.toStdString();
}

// Saves either the shown clip's settings or those of the selected export job under a name the user
// picks. Settings are captured before the dialog opens, so the stored preset is what was set when
// saving was asked for.
void MainWindow::saveCurrentSettingsAsPreset() {
    if (presetStore == nullptr) return;
    const int tab = currentTabIndex(ui);
    // currentRow() is -1 when nothing is selected. At most one of the two flags can be true, since
    // each needs a different tab to be current.
    const bool onClip = tab == kClipsTabIndex && ui.listWidget_import != nullptr &&
                        ui.listWidget_import->currentRow() >= 0;
    const bool onQueueItem = tab == kQueueTabIndex && ui.listWidget_queue != nullptr &&
                             ui.listWidget_queue->currentRow() >= 0;
    if (!onClip && !onQueueItem) {
        Toast::showToast(this, tr("Select a clip or queue item to save its settings as a preset."),
                         kNoticeMs);
        return;
    }
    // For a clip the panel's values are used; for a queue item they are replaced by the parameters
    // stored with that job.
    UIParams params = getUIParams();
    if (onQueueItem) {
        ExportItem item;
        if (exportQueueModel == nullptr ||
            !exportQueueModel->GetItem(ui.listWidget_queue->currentRow(), item))
            return;
        params = item.uiParams;
    }
    const core::VadoSettings settings = core::CaptureVadoSettings(params);
    const core::VadoSettingsValidation validation = core::ValidateVadoSettings(settings);
    // Checked ahead of the dialog, so nobody is asked to name settings that would then be refused.
    // Reading front() relies on a failed validation carrying at least one message.
    if (!validation.ok()) {
        Toast::showToast(
            this,
            tr("Cannot save preset: %1").arg(QString::fromStdString(validation.messages.front())),
            kRefusalMs);
        return;
    }

    SavePresetDialog dialog(this, isDarkTheme);
    QList<QString> names;
    for (const core::PresetRecord& record : presetStore->records())
        names << QString::fromStdString(record.name);
    dialog.setExistingNames(names);
    dialog.setDefaultName(QString::fromStdString(defaultPresetName()));
    if (dialog.exec() != QDialog::Accepted) return;

    core::PresetRecord record;
    // A fresh id for each save. Loading finds a preset by this id and not by its name, so it has
    // to stay unique.
    record.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    record.name = dialog.presetName().toStdString();
    // One clock reading fills both fields, so a new record starts with equal creation and
    // modification times.
    record.createdAtMs = record.modifiedAtMs = nowMs();
    record.settings = settings;
    const core::PresetStoreResult result = presetStore->upsert(record);
    if (result.ok)
        Toast::showToast(this, tr("Preset saved."), kNoticeMs);
    else
        Toast::showToast(this,
                         tr("Failed to save preset: %1").arg(QString::fromStdString(result.error)),
                         kFailureMs);
}

void MainWindow::openPresetPanel() {
    if (presetStore == nullptr) return;
    const bool loadable = currentTabIndex(ui) == kClipsTabIndex && isCurrentClipLoadable();
    // One drawer at a time: an existing one, found among the window's children, gets its loading
    // state refreshed and comes to the front.
    if (auto* open = findChild<PresetPanelDialog*>()) {
        open->setLoadingEnabled(loadable);
        open->raise();
        return;
    }
    auto* drawer = new PresetPanelDialog(this, isDarkTheme, presetStore);
    drawer->setLoadingEnabled(loadable);
    // The drawer is the context object, so Qt drops this connection when the drawer is destroyed
    // and the captured pointer is not used after that.
    if (ui.tabWidget != nullptr)
        connect(ui.tabWidget, &QTabWidget::currentChanged, drawer, [this, drawer](int index) {
            drawer->setLoadingEnabled(index == kClipsTabIndex && isCurrentClipLoadable());
        });
    // Diagnostics for the drawer over the native preview window. The variable only has to exist;
    // its value, even an empty one, is not looked at.
    if (qEnvironmentVariableIsSet("QUORVEX_PRESET_WINDOW_TRACE")) {
        // The trace can run while the drawer is going away. A QPointer turns null then, and
        // drawerVisible is logged as 0.
        const QPointer<PresetPanelDialog> guarded(drawer);
        auto trace = [this, guarded](const char* stage) {
            const QRect rect =
                glViewWindow != nullptr ? glViewWindow->geometry() : QRect(0, 0, 0, 0);
            const QWindow* parent = glViewWindow != nullptr ? glViewWindow->parent() : nullptr;
            LogBuilder(Logger::Info)
                << "[PresetWindow] stage=" << stage << " clipOpen=" << (clipLoaded ? 1 : 0)
                << " containerVisible="
                << (glViewContainer != nullptr && glViewContainer->isVisible() ? 1 : 0)
                << " glVisible=" << (glViewWindow != nullptr && glViewWindow->isVisible() ? 1 : 0)
                << " glExposed=" << (glViewWindow != nullptr && glViewWindow->isExposed() ? 1 : 0)
                << " gl=" << static_cast<const void*>(glViewWindow)
                << " glParent=" << static_cast<const void*>(parent) << " glRect=" << rect.x() << ","
                << rect.y() << "," << rect.width() << "," << rect.height()
                << " drawerVisible=" << (guarded && guarded->isVisible() ? 1 : 0);
        };
        trace("before-show");
        // A zero timer fires once control is back in the event loop, thus after drawer->show() at
        // the end of this method. Both timers have the drawer as context and are dropped if it is
        // destroyed first.
        QTimer::singleShot(0, drawer, [trace] { trace("after-show"); });
        QTimer::singleShot(kSlideTraceMs, drawer, [trace] { trace("after-slide"); });
        connect(drawer, &QDialog::finished, this, [trace] { trace("closed"); });
    }
    // deleteLater waits for the event loop, so the drawer is not destroyed in the middle of its
    // own finished signal.
    connect(drawer, &QDialog::finished, drawer, &QObject::deleteLater);
    connect(drawer, &PresetPanelDialog::loadRequested, this,
            [this](const QString& id) { applyPresetToCurrentClip(id.toStdString()); });
    drawer->show();
}

// Loads a stored preset into the current clip at the drawer's request. The conditions behind
// setLoadingEnabled are tested again, because the clip or the tab may have changed while the
// drawer was open.
void MainWindow::applyPresetToCurrentClip(const std::string& presetId) {
    if (!isCurrentClipLoadable() || currentTabIndex(ui) == kQueueTabIndex || presetStore == nullptr)
        return;
    // A local copy of the records; the iterator found below points into it and stays valid to the
    // end of the method.
    const std::vector<core::PresetRecord> records = presetStore->records();
    const auto found = std::find_if(
        records.begin(), records.end(),
        [&presetId](const core::PresetRecord& record) { return record.id == presetId; });
    if (found == records.end()) {
        Toast::showToast(this, tr("Preset no longer exists."), kNoticeMs);
        return;
    }
    if (!core::ValidateVadoSettings(found->settings).ok()) {
        Toast::showToast(this, tr("Preset is invalid and cannot be applied."), kFailureMs);
        return;
    }
    if (ui.listWidget_import->currentRow() < 0) {
        Toast::showToast(this, tr("Select a clip to load the preset."), kNoticeMs);
        return;
    }
    // The order counts: the merged values go into the controls first, the two sync calls follow,
    // and the clip list is saved only after syncCurrentFileState().
    updateUIParams(core::MergeVadoSettings(found->settings, getUIParams()));
    syncISPParams();
    syncCurrentFileState();
    if (fileInstanceManager != nullptr) fileInstanceManager->saveToSettings();
    updateVideoAspectMat();
    if (glViewWindow != nullptr) glViewWindow->requestUpdate();
    Toast::showToast(this, tr("Preset loaded."), kNoticeMs);
}

// Puts the current clip back to neutral settings, with white balance and tint taken from its
// header where they are plausible. The queue tab is left alone, so stored export jobs keep their
// parameters.
void MainWindow::resetCurrentSettings() {
    if (currentTabIndex(ui) == kQueueTabIndex) return;
    const int headerWb = currentHeader.colorTemperature;
    const float headerTint = currentHeader.tint;
    // The header's colour temperature counts from 2000 to 11000 inclusive, otherwise 6500 is used;
    // the tint counts only strictly between -16 and 16, otherwise 0. So 5600 with -3.5 is kept,
    // while 0 with 16 becomes 6500 with 0. A NaN tint fails the comparison and also gives 0.
    const core::VadoSettings neutral =
        core::BuildResetVadoSettings(headerWb >= 2000 && headerWb <= 11000 ? headerWb : 6500,
                                     std::fabs(headerTint) < 16.0f ? headerTint : 0.0f);
    if (currentTabIndex(ui) == kClipsTabIndex && ui.listWidget_import != nullptr &&
        ui.listWidget_import->currentRow() >= 0) {
        updateUIParams(core::MergeVadoSettings(neutral, getUIParams()));
        syncISPParams();
        syncCurrentFileState();
        if (fileInstanceManager != nullptr) fileInstanceManager->saveToSettings();
    }
    // Runs even when no clip row is current and nothing was reset, so the mat and the picture are
    // refreshed in both cases.
    updateVideoAspectMat();
    if (glViewWindow != nullptr) glViewWindow->requestUpdate();
}

// Copies the current clip's settings into every clip of the list after a confirmation. All
// refusals come before the dialog, and no clip is touched until the user confirms.
void MainWindow::applyCurrentSettingsToAll() {
    if (fileInstanceManager == nullptr) return;
    if (currentTabIndex(ui) != kClipsTabIndex) {
        Toast::showToast(this, tr("Apply to all is available for Clips."), kNoticeMs);
        return;
    }
    const int count = fileInstanceManager->getFileCount();
    if (count == 0) return;
    if (ui.listWidget_import == nullptr || ui.listWidget_import->currentRow() < 0) {
        Toast::showToast(this, tr("Select a clip whose settings to apply."), kNoticeMs);
        return;
    }
    const core::VadoSettings settings = core::CaptureVadoSettings(getUIParams());
    if (!core::ValidateVadoSettings(settings).ok()) {
        Toast::showToast(this, tr("Current settings are invalid."), kRefusalMs);
        return;
    }
    ConfirmDialog confirm(this, isDarkTheme);
    confirm.setTitle(tr("Apply settings to all clips?"));
    confirm.setMessage(tr("Apply the current settings to all clips?") + QStringLiteral("<br/>") +
                           tr("%1 clips · RAW, Frame and Anamorphic Lens").arg(count),
                       false);
    confirm.setCancelText(tr("CANCEL"));
    confirm.setConfirmText(tr("CONFIRM"));
    confirm.setCardPresentation(true);
    // Only a result of 1 goes on; any other way of closing the dialog leaves the clips as they
    // were.
    if (confirm.exec() != 1) return;

    for (int index = 0; index < count; ++index) {
        core::FileInstance* instance = fileInstanceManager->getFileInstance(index);
        if (instance == nullptr) continue;
        // The merge starts from each clip's own parameters, not from those of the current clip.
        instance->uiParams = core::MergeVadoSettings(settings, instance->uiParams);
        // A first open would otherwise take white balance and tint from the clip's header.
        instance->uiParamsInitialized = true;
        instance->wbTintInitializedFromHeader = true;
    }
    // The checked variant is used because the user is told the outcome. A failed save does not
    // roll the clips back: they keep the new settings in memory.
    if (fileInstanceManager->saveToSettingsChecked()) {
        updateUIImpl(FileScanPolicy::Full);
        Toast::showToast(this, tr("Applied to %1 clips.").arg(count), kRefusalMs);
    } else {
        Toast::showToast(this,
                         tr("Settings applied, but saving failed. Changes may be lost on restart."),
                         kApplySaveFailureMs);
    }
}

// This button runs the apply-to-all flow with its confirmation; resetCurrentSettings() is not
// called from here.
void MainWindow::on_pushButton_reset_clicked() { applyCurrentSettingsToAll(); }

}  // namespace quorvex::app::ui
