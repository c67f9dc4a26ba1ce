// The hidden queue list that mirrors the export queue model row for row, and the queue panel's
// requests (activate, remove, export, edit).
#include <QCheckBox>
#include <QListWidget>
#include <QSignalBlocker>
#include <QTimer>

#include <set>

#include "app/export/export_queue_model.h"
#include "app/export/render_task_draft.h"
#include "app/ui/dialogs/render_settings_dialog.h"
#include "app/ui/main_window.h"
#include "app/ui/widgets/import_queue_panel_controller.h"
#include "app/ui/widgets/list_row_role.h"
#include "app/ui/widgets/preserving_list_widget.h"
#include "app/ui/widgets/queue_item_widget.h"
#include "app/ui/widgets/queue_panel_widget.h"
#include "app/ui/widgets/time_range_bar.h"
#include "core/utils/logger.h"

namespace quorvex::app::ui {
namespace {

// Restores the list's signal state when it goes out of scope (QSignalBlocker would too, but the
// updates switch must come back as well).
class QuietListUpdate {
public:
    // The member blocker_ silences the list before this body turns repainting off. On the way out
    // the destructor body runs first, so repainting comes back while the signals are still
    // blocked, and only then does blocker_ restore them.
    explicit QuietListUpdate(QListWidget* list) : list_(list), blocker_(list) { list_->setUpdatesEnabled(false); }
    ~QuietListUpdate() { list_->setUpdatesEnabled(true); }

private:
    // Not owned; the list has to outlive the guard.
    QListWidget* list_;
    QSignalBlocker blocker_;
};

}  // namespace

// Adds the row at the end of the list and knows nothing of the job's model index, so callers must
// pass jobs in model order for row N to stay job N. They also block the list's signals around the
// call.
void MainWindow::appendQueueMirrorRow(const ExportItem& job) {
    QListWidget* list = ui.listWidget_queue;
    const QString name = formatClipDisplayName(QString::fromStdString(job.fileName), &job.uiParams);
    const QString path = QString::fromStdString(job.filePath);
    auto* item = new QListWidgetItem(name);
    item->setData(ListRowRole::SourcePath, path);
    item->setData(Qt::ToolTipRole, path);
    item->setData(ListRowRole::ItemId, QString::fromStdString(job.id));
    // From here the list owns the item. Without a panel controller the row stays a plain text row
    // with no rename or relayout callbacks.
    list->addItem(item);
    if (importQueuePanel == nullptr) return;
    importQueuePanel->configureQueueItem(
        item, &job,
        [this](const QString& id, const QString& outputName) {
            // The rename can come long after the row was built, when other removals have shifted
            // the rows, so the job is looked up by id and not by a remembered index. An id that is
            // gone changes nothing.
            const std::string wanted = id.toStdString();
            const std::vector<ExportItem> jobs = exportQueueModel->GetItems();
            for (size_t i = 0; i < jobs.size(); ++i) {
                if (jobs[i].id != wanted) continue;
                ExportItem renamed = jobs[i];
                renamed.outputName = outputName.toStdString();
                // A blank name turns the override off. The text itself is stored untrimmed, so " a
                // " keeps its spaces and counts as a name, while "  " is stored but not used.
                renamed.useOutputName = !outputName.trimmed().isEmpty();
                exportQueueModel->UpdateItem(static_cast<int>(i), renamed);
                return;
            }
        },
        [this](QListWidgetItem* row) {
            // Only a row that carries a QueueItemWidget can change its height this way, so other
            // rows cost no relayout.
            if (qobject_cast<QueueItemWidget*>(ui.listWidget_queue->itemWidget(row)) != nullptr)
                relayoutQueueListItems();
        });
}

void MainWindow::clearQueueClip() {
    if (ui.listWidget_queue != nullptr) ui.listWidget_queue->clearSelection();
    currentQueueRow = -1;
    clipLoaded = false;
    updateStatusDisplays();
    if (timeRangeBar != nullptr) timeRangeBar->setRestrictToSelection(false);
}

// Has to be called by hand after each change made under a signal blocker, since the list cannot
// report that change itself.
void MainWindow::refreshQueueHeaderCheck() {
    if (importQueuePanel != nullptr)
        ImportQueuePanelController::updateHeaderCheckState(ui.listWidget_queue, ui.checkBox_queue_all);
}

void MainWindow::onQueueItemAdded(int index) {
    QListWidget* list = ui.listWidget_queue;
    if (list == nullptr || exportQueueModel == nullptr) return;
    {
        // The blocker covers only the new row and the header check. It ends with this scope, so
        // the refresh below runs with the list's signals live again.
        const QSignalBlocker blocker(list);
        ExportItem job;
        // An index the model does not know leaves both the list and the rest of the window as they
        // were.
        if (!exportQueueModel->GetItem(index, job)) return;
        appendQueueMirrorRow(job);
        refreshQueueHeaderCheck();
    }
    updateQueueExpandCollapseButton();
    refreshFileWatcherPaths();
    updateUIImpl(FileScanPolicy::Full);
}

// Batch form of onQueueItemAdded: rows go in with repainting and signals off, and the costly
// refreshes run once at the end instead of once per row.
void MainWindow::onQueueItemsAdded(int firstIndex, int count) {
    QListWidget* list = ui.listWidget_queue;
    if (count <= 0 || list == nullptr || exportQueueModel == nullptr) return;
    {
        const QuietListUpdate quiet(list);
        // With firstIndex 3 and count 2 this reads jobs 3 and 4. An index the model cannot supply
        // is skipped and the loop goes on.
        for (int index = firstIndex; index < firstIndex + count; ++index) {
            ExportItem job;
            if (exportQueueModel->GetItem(index, job)) appendQueueMirrorRow(job);
        }
    }
    refreshQueueHeaderCheck();
    updateQueueExpandCollapseButton();
    // A batched addition refreshes once, when it ends.
    if (!pendingQueueItems.empty()) return;
    refreshFileWatcherPaths();
    updateUIImpl(FileScanPolicy::Full);
}

// Drops the mirrored row, then moves the current row by hand, because the blocked list tells no
// handler about it. Only when the current job itself went, or there was none, is the job at the
// new row activated, and that happens later from the event loop.
void MainWindow::onQueueItemRemoved(int index) {
    QListWidget* list = ui.listWidget_queue;
    if (index < 0 || list == nullptr) return;
    // Both values must be read before takeItem, which can move the list's current row and shortens
    // the list.
    const int previousCurrent = list->currentRow();
    const int previousCount = list->count();
    int row = -1;
    {
        const QSignalBlocker blocker(list);
        if (index < list->count()) {
            // takeItem hands ownership to the caller, so the item must be deleted here.
            delete list->takeItem(index);
            LogBuilder(Logger::Info) << "Queue ItemRemoved: removed idx=" << index;
        }
        const int count = list->count();
        LogBuilder(Logger::Info) << "Queue ItemRemoved: newCount=" << count << " prevCur=" << previousCurrent;
        // With nothing left to select, the clip state is cleared and the function ends here; the
        // row arithmetic below needs at least one row.
        if (count == 0) {
            clearQueueClip();
            updateQueueExpandCollapseButton();
            refreshFileWatcherPaths();
            updateUIImpl(FileScanPolicy::Full);
            return;
        }
        // Keeps the same job current where possible. With five rows and row 2 current, removing
        // row 2 stays at 2 (the next job moved up), removing row 1 gives 1, and removing row 3
        // leaves 2. If the last row, 4, was current and went, min(3, 4) gives 3. With no current
        // row the result is 0.
        if (previousCurrent == index)
            row = std::min(count - 1, index);
        else if (previousCurrent > index)
            row = previousCurrent - 1;
        else
            row = previousCurrent >= 0 && previousCurrent < previousCount ? previousCurrent : 0;
        if (row < 0 || row >= count) row = 0;
        setCurrentRowAndSelectionAnchor(list, row);
        // Set by hand because the current-row change above was made with the signals blocked.
        currentQueueRow = row;
        LogBuilder(Logger::Info) << "Queue ItemRemoved: adjusted selection to " << row;
    }
    const bool hadNoCurrent = previousCurrent < 0 || previousCurrent >= previousCount;
    // Deferred to the event loop so that activation does not run inside the model's removal
    // notice. Having the window as context object cancels the call if the window is destroyed
    // first. While queueRemovalSyncActive is set, no activation is queued here.
    if (!queueRemovalSyncActive && (previousCurrent == index || hadNoCurrent)) {
        QTimer::singleShot(0, this, [this, row] {
            QListWidget* queueList = ui.listWidget_queue;
            // More rows may have gone or another may have been chosen since the timer was set, so
            // a request whose row is no longer current is dropped.
            if (row >= queueList->count() || queueList->currentRow() != row) return;
            if (QListWidgetItem* item = queueList->item(row)) {
                ++activationGeneration;
                activateQueueItem(item, FileScanPolicy::ActiveOnly);
            }
        });
    }
    refreshQueueHeaderCheck();
    updateQueueExpandCollapseButton();
    refreshFileWatcherPaths();
}

void MainWindow::onQueueModelReset() {
    QListWidget* list = ui.listWidget_queue;
    if (list == nullptr || exportQueueModel == nullptr) return;
    // Held to the end of the function, so the refreshes and clearQueueClip below are silent too.
    // The guard inside nests: when it ends, it leaves the signals blocked, as it found them.
    const QSignalBlocker blocker(list);
    {
        const QuietListUpdate quiet(list);
        list->clear();
        // The returned list lives until the loop ends, so each job may be passed by reference.
        for (const ExportItem& job : exportQueueModel->GetItems()) appendQueueMirrorRow(job);
    }
    refreshQueueHeaderCheck();
    updateQueueExpandCollapseButton();
    refreshFileWatcherPaths();
    if (list->count() == 0) clearQueueClip();
    updateUIImpl(FileScanPolicy::Full);
}

void MainWindow::onQueueItemUpdated(int index) {
    QListWidget* list = ui.listWidget_queue;
    if (list == nullptr || exportQueueModel == nullptr || index < 0 || index >= list->count()) return;
    ExportItem job;
    QListWidgetItem* item = list->item(index);
    if (!exportQueueModel->GetItem(index, job) || item == nullptr) return;
    const QString path = QString::fromStdString(job.filePath);
    // Compared before the role is overwritten below; afterwards the two paths would always match.
    const bool pathChanged = item->data(ListRowRole::SourcePath).toString() != path;
    item->setData(ListRowRole::DisplayName, QString::fromStdString(job.fileName));
    item->setData(ListRowRole::SourcePath, path);
    // From the first update on, the item's own text and tooltip are empty, and the name is held
    // under DisplayName alone.
    item->setData(Qt::ToolTipRole, QString());
    item->setData(Qt::DisplayRole, QString());
    if (auto* widget = qobject_cast<QueueItemWidget*>(list->itemWidget(item))) {
        widget->RefreshFromExportItem(job);
        widget->RefreshFromItem();
        relayoutQueueListItems();
    }
    // Other edits, such as a new output name, leave the set of source files unchanged, so the
    // watcher and the full scan are needed only for a new path.
    if (pathChanged) {
        refreshFileWatcherPaths();
        updateUIImpl(FileScanPolicy::Full);
    }
    updateQueueExpandCollapseButton();
}

// Shows the job at a row even if that row is already current, a case in which the list reports no
// change and the current-row handler never runs.
void MainWindow::onQueueRowActivated(int row) {
    QListWidget* list = ui.listWidget_queue;
    if (list == nullptr || row < 0 || row >= list->count()) return;
    // The counter tells the two cases apart: if it moved while the row was being set, the handler
    // has activated the job; if not, it is done below, exactly once.
    const std::uint64_t before = activationGeneration;
    setCurrentRowAndSelectionAnchor(list, row);
    // A new current row was activated by the current-row handler already.
    if (activationGeneration != before) return;
    if (QListWidgetItem* item = list->item(row)) {
        ++activationGeneration;
        activateQueueItem(item, FileScanPolicy::ActiveOnly);
    }
}

// Works by id, since row numbers shift as jobs go. The next row and the job on screen are both
// noted beforehand, while the old numbering still holds.
void MainWindow::onQueueRemoveRequested(QList<int> rows) {
    if (exportQueueModel == nullptr || rows.isEmpty()) return;
    const int size = exportQueueModel->Size();
    const int current = queuePanel != nullptr ? queuePanel->currentRow() : currentQueueRow;
    // The set sorts the rows and drops duplicates. This must run before the removal, because size,
    // current and rows all refer to the old queue.
    const int select = rowAfterQueueRemoval(size, current, std::set<int>(rows.begin(), rows.end()));
    ExportItem shown;
    const bool hadShown = currentQueueRow >= 0 && exportQueueModel->GetItem(currentQueueRow, shown);
    std::vector<std::string> ids;
    for (int row : rows) {
        ExportItem job;
        // Rows outside the queue and jobs without an id are left out, so they are not removed.
        if (exportQueueModel->GetItem(row, job) && !job.id.empty()) ids.push_back(job.id);
    }
    if (!ids.empty()) exportQueueModel->RemoveItemsByIds(ids);
    // The job on screen keeps its place when it stays (found by its id); when it went, there is
    // none, so the current-row handler shows the row chosen below.
    currentQueueRow = -1;
    if (hadShown && !shown.id.empty()) {
        const std::vector<ExportItem> remaining = exportQueueModel->GetItems();
        for (size_t i = 0; i < remaining.size(); ++i)
            if (remaining[i].id == shown.id) currentQueueRow = static_cast<int>(i);
    }
    if (exportQueueModel->Size() == 0) {
        checkAndDeferImportTabSwitch();
    } else if (select >= 0) {
        if (queuePanel != nullptr) queuePanel->setCurrentRow(select);
        setCurrentRowAndSelectionAnchor(ui.listWidget_queue, select);
        // Set last and directly, since the call above raises no signal if the list already stood
        // on this row.
        currentQueueRow = select;
    }
    updateUIImpl(FileScanPolicy::Full);
}

// Turns the requested rows into check marks and then runs the form's own export handler. With a
// panel controller present, earlier check marks are cleared first so that they do not join the
// export.
void MainWindow::onQueueExportSelectedRequested(QList<int> rows) {
    QListWidget* list = ui.listWidget_queue;
    if (list == nullptr || rows.isEmpty()) return;
    if (importQueuePanel != nullptr && ImportQueuePanelController::checkedCount(list) > 0) {
        importQueuePanel->setAllCheckState(list, Qt::Unchecked);
        if (ui.checkBox_queue_all != nullptr)
            ImportQueuePanelController::updateHeaderCheckState(list, ui.checkBox_queue_all);
    }
    // A row beyond the list yields no item and is passed over.
    for (int row : rows)
        if (QListWidgetItem* item = list->item(row)) item->setCheckState(Qt::Checked);
    on_pushButton_exportone_clicked();
}

// Takes the job by value: the dialog runs its own event loop, during which the queue may change,
// so the job's id is what ties the edit to an entry afterwards.
void MainWindow::onQueueEditRequested(int row, ExportItem job) {
    if (exportQueueModel == nullptr) return;
    RenderSettingsDialog* dialog =
        RenderSettingsDialog::createForEdit(RenderTaskDraft::fromExportItem(job), isDarkTheme, this);
    if (dialog->exec() == QDialog::Accepted &&
        dialog->selectedAction() == RenderSettingsAction::SaveChanges && !dialog->drafts().empty()) {
        int index = -1;
        ExportItem atRow;
        // The row is trusted only if it still holds the same job. Otherwise the whole queue is
        // searched, and if the job was removed meanwhile, index stays -1 and the edit is dropped.
        if (exportQueueModel->GetItem(row, atRow) && atRow.id == job.id) {
            index = row;
        } else {
            const std::vector<ExportItem> jobs = exportQueueModel->GetItems();
            for (size_t i = 0; i < jobs.size() && index < 0; ++i)
                if (jobs[i].id == job.id) index = static_cast<int>(i);
        }
        if (index >= 0) {
            ExportItem edited = dialog->drafts().front().toExportItem();
            // The entry keeps its old id whatever the draft produced, so later lookups by id still
            // find it.
            edited.id = job.id;
            exportQueueModel->UpdateItem(index, edited);
        }
    }
    // Reached on accept and cancel alike, and only after the drafts have been read.
    dialog->deleteLater();
}

// Unreachable: the form's delete button stays hidden behind the queue panel, whose Remove goes
// through onQueueRemoveRequested.
void MainWindow::on_pushButton_delete_queue_clicked() {}

}  // namespace quorvex::app::ui
