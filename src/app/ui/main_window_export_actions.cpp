// Export entry points: Export Current/Selected and Export All in the export dialog, the removal
// of exported jobs from the queue, the export folder the user picks, and the render-settings
// round trip that turns checked clips into queued jobs (in batches) or an immediate export.
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <set>

#include "app/export/export_queue_model.h"
#include "app/export/render_task_draft.h"
#include "app/ui/dialogs/busy_progress_dialog.h"
#include "app/ui/dialogs/export_dialog.h"
#include "app/ui/dialogs/render_settings_dialog.h"
#include "app/ui/export_root_paths.h"
#include "app/ui/main_window.h"
#include "app/ui/source_availability.h"
#include "app/ui/widgets/import_queue_panel_controller.h"
#include "app/ui/widgets/list_row_role.h"
#include "app/ui/widgets/preserving_list_widget.h"
#include "app/ui/widgets/queue_panel_widget.h"
#include "app/ui/widgets/toast.h"
#include "core/decoder/decoder.h"
#include "core/file/file_instance_manager.h"
#include "core/player/player_engine.h"
#include "core/utils/logger.h"

namespace quorvex::app::ui {
namespace {

constexpr int kRefusalToastMs = 2500;
constexpr int kNoticeToastMs = 2000;
// Jobs handed to the queue model per event loop turn. A larger value means fewer turns but a
// longer stretch in which the window cannot repaint.
constexpr int kQueueBatchSize = 4;

// A draft of a clip that was never given a range covers the whole clip, as does a reversed one.
void applyWholeClipRange(RenderTaskDraft& draft, bool rangeInitialized) {
    // With no frame count there is no last frame to compute, so the range is left as it came.
    if (draft.frameCount == 0) return;
    const bool reversed = draft.range.end < draft.range.start;
    // A 0..0 range is ambiguous. With 100 frames and no initialized flag it counts as unset and
    // becomes 0..99; with the flag set it is a deliberate one-frame pick and stays. A one-frame
    // clip is excluded because 0..0 already covers it.
    const bool untouched = draft.frameCount != 1 && draft.range.start == 0 && draft.range.end == 0 &&
                           !rangeInitialized;
    if (!reversed && !untouched) return;
    // The end is inclusive, hence frameCount - 1.
    draft.range = MyPoint{0, static_cast<int32_t>(draft.frameCount - 1)};
    draft.rangeInitialized = true;
}

}  // namespace

// Works out which row to select after a removal, in the numbering the list will have afterwards.
// All arguments use the numbering from before it. With 10 rows, row 5 current and rows 1, 3 and 5
// removed, two removed rows lie above, so the result is 3, the new place of old row 6. Returns -1
// when no row is left.
int MainWindow::rowAfterQueueRemoval(int count, int current, const std::set<int>& removedRows) {
    const int remaining = count - static_cast<int>(removedRows.size());
    if (remaining < 1) return -1;
    if (current < 0 || current >= count) return 0;
    // lower_bound leaves the current row itself out of the count, so when that row is removed the
    // selection moves to the next surviving one.
    const auto below = std::distance(removedRows.begin(), removedRows.lower_bound(current));
    // The clamp covers removal at the tail: with 3 rows and row 2 both current and removed, 2
    // becomes 1. The early return for an emptied list keeps the upper bound from falling below 0.
    return std::clamp(current - static_cast<int>(below), 0, remaining - 1);
}

// The result is ignored here, so the check marks in the import list are not cleared by this
// handler, unlike in the Export Current path.
void MainWindow::on_pushButton_addtoqueue_clicked() { openRenderSettingsForImportClips(); }

void MainWindow::stopPlaybackForExport() {
    if (!isPlaying) return;
    // Cleared before updatePlayUI so that the refresh already finds playback stopped.
    isPlaying = false;
    updatePlayUI();
    if (playerEngine) playerEngine->stop();
}

// Builds the dialog for jobs that live in the queue and wires it before any export starts, so that
// requests raised during the run find their handlers. The caller runs it and schedules its
// deletion.
ExportDialog* MainWindow::createQueueExportDialog() {
    auto* dialog = new ExportDialog(this, playerEngine, isDarkTheme);
    // Exports started here run without a RAW post-processor; the bad-pixel settings are read
    // from the panel each time the dialog asks.
    dialog->setRawPostProcessorProvider([] { return std::shared_ptr<core::RawPostProcessor>(); });
    // A missing action or check box counts as switched off, and a missing spin box gives a
    // threshold of 100.
    dialog->setBadPixelCorrectionProvider([this] {
        core::BadPixelCorrectionParams params;
        params.enabled = badPixelAction != nullptr && badPixelAction->isChecked();
        params.detectHot = ui.checkBox_BadPixelHot != nullptr && ui.checkBox_BadPixelHot->isChecked();
        params.detectDead = ui.checkBox_BadPixelDead != nullptr && ui.checkBox_BadPixelDead->isChecked();
        params.threshold = ui.spinBox_BadPixelThreshold != nullptr ? ui.spinBox_BadPixelThreshold->value() : 100;
        return params;
    });
    // Removal requests are connected only when there is a queue model to remove from.
    if (exportQueueModel != nullptr) {
        connect(dialog, &ExportDialog::RemoveQueueItemRequested, this,
                &MainWindow::onExportDialogRemoveQueueItemRequested);
        connect(dialog, &ExportDialog::RemoveQueueItemsRequested, this,
                &MainWindow::onExportDialogRemoveQueueItemsRequested);
    }
    connect(dialog, &ExportDialog::OutPathSelected, this, &MainWindow::UpdateExportPath);
    return dialog;
}

// Shared tail of both queue exports. The jobs are passed in ready-made, so clearing the check
// marks and refreshing the window do not change what is exported.
void MainWindow::runQueueExportDialog(const std::vector<ExportItem>& items, bool batch) {
    // exec() runs a nested event loop in which the dialog could be destroyed, for example along
    // with its parent. QPointer then turns null and the deleteLater below is skipped.
    QPointer<ExportDialog> dialog = createQueueExportDialog();
    dialog->StartExportWithItems(items, QString(), batch, -1);
    if (importQueuePanel != nullptr && ImportQueuePanelController::checkedCount(ui.listWidget_queue) > 0) {
        importQueuePanel->setAllCheckState(ui.listWidget_queue, Qt::Unchecked);
        ImportQueuePanelController::updateHeaderCheckState(ui.listWidget_queue, ui.checkBox_queue_all);
    }
    updateUIImpl(FileScanPolicy::Full);
    // Blocks until the dialog closes. Removal requests delivered meanwhile run their slots inside
    // this call, so the queue may be shorter on return.
    dialog->exec();
    if (dialog) dialog->deleteLater();
}

// The visible list decides the route: with the import list showing, clips go through render
// settings; otherwise rows of the queue are exported directly.
void MainWindow::on_pushButton_exportone_clicked() {
    if (ui.listWidget_import != nullptr && ui.listWidget_import->isVisible()) {
        // Check marks are cleared only after success, so a cancelled or refused dialog leaves the
        // user's choice in place. Batches still waiting to be queued are unaffected, since the
        // jobs were already built.
        if (openRenderSettingsForImportClips() && importQueuePanel != nullptr &&
            ImportQueuePanelController::checkedCount(ui.listWidget_import) > 0) {
            importQueuePanel->setAllCheckState(ui.listWidget_import, Qt::Unchecked);
            ImportQueuePanelController::updateHeaderCheckState(ui.listWidget_import, ui.checkBox_import_all);
        }
        return;
    }

    QList<int> rows = queuePanel != nullptr ? queuePanel->selectedRows()
                                            : ImportQueuePanelController::checkedRows(ui.listWidget_queue);
    // With no row chosen, the current queue row stands in.
    if (rows.isEmpty() && currentQueueRow >= 0) rows << currentQueueRow;
    if (rows.isEmpty()) {
        Toast::showToast(this, QStringLiteral("please choose export file"), kRefusalToastMs);
        return;
    }
    const std::vector<ExportItem> items = buildQueueExportItems(rows);
    // Unusable rows are dropped silently by buildQueueExportItems; the error appears only when
    // none survive. If one of three rows is unavailable, the other two still export.
    if (items.empty()) {
        updateUIImpl(FileScanPolicy::Full);
        Toast::showToast(this, tr("Cannot export: File error"), kNoticeToastMs);
        return;
    }
    stopPlaybackForExport();
    // The stored folder is read only while lastExportDir is empty, so a folder already chosen in
    // this window wins.
    if (lastExportDir.isEmpty()) lastExportDir = LoadExportRootPath(QSettings(), nullptr);
    // Counted on the surviving jobs, not on the chosen rows. Export All passes true even for a
    // single job.
    const bool batch = items.size() >= 2;
    LogBuilder(Logger::Info) << "MainWindow: launching ExportDialog export selection outpath="
                             << lastExportDir.toStdString() << " count=" << items.size()
                             << " batch=" << (batch ? 1 : 0) << " source=queue";
    runQueueExportDialog(items, batch);
}

void MainWindow::on_pushButton_exportall_clicked() {
    if (exportQueueModel == nullptr || exportQueueModel->Size() == 0) {
        Toast::showToast(this, QStringLiteral("The output list is empty"), kRefusalToastMs);
        return;
    }
    stopPlaybackForExport();
    // Every job as queued: a source that went missing is left to the run's own source check.
    const std::vector<ExportItem> items = exportQueueModel->GetItems();
    if (items.empty()) {
        Toast::showToast(this, QStringLiteral("The output list is empty"), kRefusalToastMs);
        return;
    }
    LogBuilder(Logger::Info) << "MainWindow: launching ExportDialog exportall outpath="
                             << lastExportDir.toStdString() << " queue_count=" << items.size();
    runQueueExportDialog(items, true);
}

// Keeps the window's copy and the persisted setting in step when a folder is picked in an export
// dialog.
void MainWindow::UpdateExportPath(const QString& path) {
    lastExportDir = path;
    QSettings settings;
    SaveUserSelectedExportRootPath(settings, lastExportDir, QByteArray());
}

void MainWindow::onExportDialogRemoveQueueItemRequested(const QString& itemId) {
    LogBuilder(Logger::Info) << "ExportDialog requested RemoveQueueItemRequested id=" << itemId.toStdString();
    if (exportQueueModel == nullptr) return;
    if (itemId.isEmpty()) {
        LogBuilder(Logger::Error)
            << "RemoveQueueItemRequested received empty id; this should not happen for queue items";
        return;
    }
    const std::string id = itemId.toStdString();
    // Looking the id up first lets an unknown one, such as a job already removed, be logged and
    // ignored instead of reaching the model.
    const std::vector<ExportItem> snapshot = exportQueueModel->GetItems();
    const bool present = std::any_of(snapshot.begin(), snapshot.end(),
                                     [&](const ExportItem& job) { return job.id == id; });
    if (!present) {
        LogBuilder(Logger::Info) << "Remove requested for id not present in queue: " << id
                                 << " (queueSize=" << snapshot.size() << ")";
        return;
    }
    LogBuilder(Logger::Info) << "Removing queue item id=" << id;
    exportQueueModel->RemoveItemById(id);
    if (exportQueueModel->Size() == 0) checkAndDeferImportTabSwitch();
}

// Removes several jobs in one model call and then moves the selection. The two lists are parallel:
// entry i of each describes the same job. Either may be shorter, so 3 ids with 2 paths make 3
// entries, the last having an id only.
void MainWindow::onExportDialogRemoveQueueItemsRequested(const QList<QString>& itemIds,
                                                         const QList<QString>& filePaths) {
    const int count = static_cast<int>(std::max(itemIds.size(), filePaths.size()));
    LogBuilder(Logger::Info) << "ExportDialog requested RemoveQueueItemsRequested ids=" << itemIds.size()
                             << " paths=" << filePaths.size() << " requestCount=" << count;
    if (exportQueueModel == nullptr) return;
    // Raised for the whole removal and lowered once the model has changed. No return may be added
    // between the two points without resetting it.
    queueRemovalSyncActive = true;
    // Every entry is resolved against this one snapshot, so row numbers stay in the numbering from
    // before the removal, as rowAfterQueueRemoval expects.
    const std::vector<ExportItem> snapshot = exportQueueModel->GetItems();
    std::vector<std::string> idsToRemove;
    int removed = 0;
    int missing = 0;
    std::set<int> goneRows;
    // Gives the first matching row, or -1. For a path shared by several jobs that is the earliest
    // one in the queue.
    auto findRow = [&](auto matches) {
        for (size_t i = 0; i < snapshot.size(); ++i)
            if (matches(snapshot[i])) return static_cast<int>(i);
        return -1;
    };
    for (int i = 0; i < count; ++i) {
        const std::string id = i < itemIds.size() ? itemIds[i].toStdString() : std::string();
        const QString path = i < filePaths.size() ? filePaths[i] : QString();
        if (id.empty() && path.isEmpty()) {
            LogBuilder(Logger::Error) << "Batch removal entry " << i
                                      << " has both empty id and empty path; skipping";
            ++missing;
            continue;
        }
        if (id.empty())
            LogBuilder(Logger::Warning) << "Batch removal entry " << i
                                        << " has empty id; using path fallback=" << path.toStdString();
        int row = id.empty() ? -1 : findRow([&](const ExportItem& job) { return job.id == id; });
        if (row >= 0) {
            // The path is tried when the id is empty and also when a given id matches no job.
            LogBuilder(Logger::Info) << "Removing queue item id=" << id;
        } else if (!path.isEmpty()) {
            const std::string pathText = path.toStdString();
            row = findRow([&](const ExportItem& job) { return job.filePath == pathText; });
            if (row >= 0)
                LogBuilder(Logger::Info) << "Fallback removing queue item by path=" << pathText
                                         << " (id=" << snapshot[row].id << ")";
        }
        if (row < 0) {
            LogBuilder(Logger::Info) << "Remove requested for id not present in queue: " << id
                                     << " (queueSize=" << snapshot.size() << ")";
            ++missing;
            continue;
        }
        ++removed;
        idsToRemove.push_back(snapshot[row].id);
        // Being a set, goneRows counts a row once even if two entries resolve to it.
        goneRows.insert(row);
    }
    LogBuilder(Logger::Info) << "Batch removal result: removed=" << removed << " missing=" << missing;

    QListWidget* list = ui.listWidget_queue;
    const int rowCount = list != nullptr ? list->count() : 0;
    const int current = list != nullptr ? list->currentRow() : -1;
    // Must be computed before the model removes anything, while the list still has its old count
    // and current row. It also relies on list rows and model rows being in the same order.
    const int select = rowAfterQueueRemoval(rowCount, current, goneRows);
    if (!idsToRemove.empty()) exportQueueModel->RemoveItemsByIds(idsToRemove);
    queueRemovalSyncActive = false;

    // The count is read again because the list may have changed with the model. An emptied queue
    // gives -1 and skips the reselection.
    if (list != nullptr && select >= 0 && select < list->count()) {
        {
            // Silences the list's signals while the row is set, so its change handlers do not run;
            // currentQueueRow and the activation are then handled explicitly below.
            const QSignalBlocker blocker(list);
            setCurrentRowAndSelectionAnchor(list, select);
        }
        currentQueueRow = select;
        if (QListWidgetItem* item = list->item(select)) {
            ++activationGeneration;
            activateQueueItem(item, FileScanPolicy::ActiveOnly);
        }
    }
    if (exportQueueModel->Size() == 0) checkAndDeferImportTabSwitch();
}

// ---------------------------------------------------------------------------------------------
// The render-settings round trip for import clips.

std::vector<RenderTaskDraft> MainWindow::buildImportDrafts(const QList<int>& rows) {
    std::vector<RenderTaskDraft> drafts;
    QListWidget* list = ui.listWidget_import;
    for (int row : rows) {
        QListWidgetItem* item = list != nullptr && row >= 0 && row < list->count() ? list->item(row) : nullptr;
        // An out-of-range row arrives here as a null item, so isActionableItem has to reject null
        // before item->data is read.
        if (!isActionableItem(item) || !item->data(ListRowRole::SourceAvailable).toBool()) continue;
        if (fileInstanceManager == nullptr) break;
        const core::FileInstance* stored = fileInstanceManager->getFileInstance(row);
        if (stored == nullptr) continue;
        // A copy, so the live values below go into the draft without being written back to the
        // stored instance.
        core::FileInstance instance = *stored;
        // The clip on screen carries its live in and out points and adjustments.
        if (row == list->currentRow() && clipLoaded) {
            instance.range = MyPoint{rangeStart, rangeEnd};
            // Marks the live range as deliberate, so in and out points both at frame 0 stay a
            // one-frame export in applyWholeClipRange.
            instance.rangeInitialized = true;
            instance.uiParams = getUIParams();
        }
        RenderTaskDraft draft = BuildDraftFromInstance(instance, std::string(), FormatType::H264);
        const bool noFps = instance.recordedFps <= 0.001f;
        // The decoder is fetched only when the stored details are incomplete. Width, height and
        // frame count are replaced only by positive values, and the frame rate only when the
        // recorded one was missing.
        if (draft.sourceWidth < 1 || draft.sourceHeight < 1 || draft.frameCount == 0 || noFps) {
            if (std::shared_ptr<core::Decoder> decoder = fileInstanceManager->getDecoder(row)) {
                if (decoder->getWidth() > 0) draft.sourceWidth = decoder->getWidth();
                if (decoder->getHeight() > 0) draft.sourceHeight = decoder->getHeight();
                if (decoder->getFrameCount() > 0) draft.frameCount = decoder->getFrameCount();
                if (noFps) draft.fps = static_cast<float>(decoder->getFPS());
            }
        }
        // Has to follow the decoder fallback, which may be what supplies the frame count the
        // whole-clip range is computed from.
        applyWholeClipRange(draft, instance.rangeInitialized);
        drafts.push_back(std::move(draft));
    }
    return drafts;
}

// Returns true once jobs have been handed to the queue or an export dialog has run, and false on a
// refusal or cancel. True does not mean that an export succeeded or that queueing has finished.
bool MainWindow::openRenderSettingsForImportClips() {
    QList<int> rows = ImportQueuePanelController::checkedRows(ui.listWidget_import);
    if (rows.isEmpty()) {
        const int current = ui.listWidget_import != nullptr ? ui.listWidget_import->currentRow() : -1;
        if (current < 0) {
            Toast::showToast(this, QStringLiteral("please choose export file"), kRefusalToastMs);
            return false;
        }
        // Falling back to the current row requires a loaded clip; checked rows do not, as they are
        // vetted one by one in buildImportDrafts.
        if (!clipLoaded) {
            Toast::showToast(this, tr("Cannot export: File error"), kNoticeToastMs);
            return false;
        }
        rows << current;
    }
    std::vector<RenderTaskDraft> drafts = buildImportDrafts(rows);
    if (drafts.empty()) {
        updateUIImpl(FileScanPolicy::Full);
        Toast::showToast(this, tr("Cannot export: File error"), kNoticeToastMs);
        return false;
    }

    auto* dialog = new RenderSettingsDialog(std::move(drafts), isDarkTheme, this, false);
    if (dialog->exec() != QDialog::Accepted) {
        dialog->deleteLater();
        return false;
    }
    const RenderSettingsAction action = dialog->selectedAction();
    // The action and the drafts are copied out before the dialog is scheduled for deletion, as
    // both are used after it.
    const std::vector<RenderTaskDraft> edited = dialog->drafts();
    dialog->deleteLater();
    if (edited.empty()) return false;

    // The first draft's folder is the one checked, and it becomes lastExportDir for the window. A
    // path that is blank after trimming, or is not an existing directory, stops the whole set
    // before anything is queued or exported.
    const QString root = QString::fromStdString(edited.front().outputDir).trimmed();
    if (root.isEmpty() || !QFileInfo(root).isDir()) {
        Toast::showToast(this, tr("Export folder not found or inaccessible"), kRefusalToastMs);
        return false;
    }
    lastExportDir = root;
    std::vector<ExportItem> items;
    items.reserve(edited.size());
    for (const RenderTaskDraft& draft : edited) items.push_back(draft.toExportItem());

    if (action == RenderSettingsAction::AddToQueue) {
        if (exportQueueModel == nullptr) {
            updateUIImpl(FileScanPolicy::Full);
            return false;
        }
        // The items and the index live in members because the work continues across timer
        // callbacks after this method returns. They must be set before the first batch runs.
        pendingQueueItems = std::move(items);
        pendingQueueIndex = 0;
        showBusyProgress(tr("Add to Export Queue"), tr("Adding to export queue"),
                         static_cast<int>(pendingQueueItems.size()), false);
        // The first batch is added within this call and later ones from the event loop, so true is
        // returned while jobs may still be pending.
        processRenderSettingsQueueBatch();
        return true;
    }

    stopPlaybackForExport();
    const bool batch = items.size() >= 2;
    LogBuilder(Logger::Info) << "MainWindow: launching export via render settings outpath="
                             << lastExportDir.toStdString() << " count=" << items.size()
                             << " batch=" << (batch ? 1 : 0);
    // The jobs are not queued: no removal requests, and the dialog's own processing defaults.
    QPointer<ExportDialog> exportDialog = new ExportDialog(this, playerEngine, isDarkTheme);
    connect(exportDialog, &ExportDialog::OutPathSelected, this, &MainWindow::UpdateExportPath);
    exportDialog->StartExportWithItems(items, lastExportDir, batch, -1);
    exportDialog->exec();
    if (exportDialog) exportDialog->deleteLater();
    return true;
}

// Adds one slice and schedules itself again. Ten jobs go in as 4, 8 and 10 in total; a fourth call
// finds the index at the end and finishes. An empty list finishes at once.
void MainWindow::processRenderSettingsQueueBatch() {
    const int count = static_cast<int>(pendingQueueItems.size());
    if (pendingQueueIndex >= count) {
        finishRenderSettingsQueueBatch();
        return;
    }
    const int next = std::min(pendingQueueIndex + kQueueBatchSize, count);
    const std::vector<ExportItem> batch(pendingQueueItems.begin() + pendingQueueIndex,
                                        pendingQueueItems.begin() + next);
    pendingQueueIndex = next;
    if (exportQueueModel != nullptr) exportQueueModel->AddItems(batch);
    const QString label = tr("Adding %1/%2").arg(next).arg(count);
    if (BusyProgressDialog* busy = busyProgressDialog) {
        if (!label.isEmpty()) busy->setLabelText(label);
        busy->setValue(std::max(next, 0));
    }
    // A zero-delay timer returns to the event loop between slices, letting the progress dialog
    // repaint. With this as its context, the callback is dropped if the window is destroyed first.
    QTimer::singleShot(0, this, [this] { processRenderSettingsQueueBatch(); });
}

void MainWindow::finishRenderSettingsQueueBatch() {
    hideBusyProgress();
    // Read before the clear below, since the toast and the log need the number.
    const int added = static_cast<int>(pendingQueueItems.size());
    pendingQueueItems.clear();
    pendingQueueIndex = 0;
    // Watcher paths are refreshed once after the last slice rather than per batch.
    refreshFileWatcherPaths();
    // Selects the first job only when no queue row was current, so an existing selection is not
    // disturbed.
    if (queuePanel != nullptr && currentQueueRow < 0) queuePanel->setCurrentRow(0);
    Toast::showToast(this, tr("%1 item(s) added to export queue").arg(added), kNoticeToastMs);
    updateUIImpl(FileScanPolicy::Full);
    LogBuilder(Logger::Info) << "MainWindow: added " << added << " item(s) to export queue via render settings";
}

// Collects the jobs for the given rows in the order given, leaving out those the model cannot
// supply or whose source is unavailable. Callers must handle an empty result.
std::vector<ExportItem> MainWindow::buildQueueExportItems(const QList<int>& rows) const {
    std::vector<ExportItem> items;
    if (exportQueueModel == nullptr) return items;
    for (int row : rows) {
        ExportItem job;
        if (!exportQueueModel->GetItem(row, job)) continue;
        const QListWidgetItem* item = ui.listWidget_queue != nullptr ? ui.listWidget_queue->item(row) : nullptr;
        if (item != nullptr && !item->data(ListRowRole::UnavailableReason).toString().isEmpty()) continue;
        // The list's recorded reason may be out of date, so the source path is checked again at
        // the moment of export.
        if (!sourceFileUnavailableReason(QString::fromStdString(job.filePath)).isEmpty()) continue;
        items.push_back(job);
    }
    return items;
}

}  // namespace quorvex::app::ui
