// The start-up restore of the import list, removal of import rows, the row context menu and the
// import list's select mode.
//
// The rest of the window addresses a clip by its row, which must equal its index in the clip
// library; so every stored clip gets a row, also one whose file is missing (a drive not plugged
// in): it is marked missing, keeps its settings, opens again when its file returns, and can be
// removed.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <utility>

#include "app/ui/dialogs/busy_progress_dialog.h"
#include "app/ui/dialogs/confirm_dialog.h"
#include "app/ui/main_window.h"
#include "app/ui/platform/reveal_file_in_folder.h"
#include "app/ui/rich_text_escape.h"
#include "app/ui/shown_in_place.h"
#include "app/ui/source_availability.h"
#include "app/ui/widgets/check_name_item_widget.h"
#include "app/ui/widgets/expanding_tab_widget.h"
#include "app/ui/widgets/gl_view_window.h"
#include "app/ui/widgets/import_queue_panel_controller.h"
#include "app/ui/widgets/list_row_role.h"
#include "app/ui/widgets/popup_action_card.h"
#include "app/ui/widgets/preserving_list_widget.h"
#include "app/ui/widgets/scope_widget.h"
#include "core/file/file_instance_manager.h"
#include "core/player/player_engine.h"
#include "core/settings/preset_store.h"
#include "core/utils/logger.h"

namespace quorvex::app::ui {
namespace {

// Rebuilds the import list in small batches on the event loop, so the window stays responsive, and
// then opens the clip that was current last time. The batches share restoreBatch: the rows still
// to add, the next position and a generation number that lets delayed callbacks notice that their
// restore is over. A restore ends in finishRestoreImportListBatch, or early in endRestoreForImport
// when an import cannot wait. Removal and select mode work on the finished list, and removal
// changes the library and the list together so that row and index stay equal.
constexpr int kRestoreRowsPerTurn = 4;
// From this many clips on, the restore's busy dialog is shown, 300 ms late when it is not
// visible yet.
constexpr int kRestoreBusyThreshold = 6;
constexpr int kRestoreBusyDelayMs = 300;
// The saved clip opens this late, unless the user opened another one meanwhile.
constexpr int kSavedRowOpenDelayMs = 200;
// Compared with busyProgressKind, so that the batches update, and an early end hides, the
// restore's own dialog and not one shown for other work.
constexpr int kRestoreBusyKind = 1;

}  // namespace

// Resets the shared batch state, queues rows 0 to count - 1 and starts the first batch on the next
// turn of the event loop.
void MainWindow::startImportListRestore(int count) {
    importRestoreFinished = false;
    restoreRunning = true;
    restoreBatch.showScheduled = false;
    // A new generation makes any delayed dialog callback left from an earlier restore stale.
    ++restoreBatch.generation;
    restoreBatch.pendingRows.clear();
    for (int index = 0; index < count; ++index) restoreBatch.pendingRows << index;
    restoreBatch.nextIndex = 0;
    // Read now and kept for the end of the restore; -1 means that no clip was saved as current.
    restoreBatch.savedRow =
        fileInstanceManager != nullptr ? fileInstanceManager->getCurrentIndex() : -1;
    LogBuilder(Logger::Info) << "[ImportProgress] restore_start total=" << count
                             << " threshold=" << kRestoreBusyThreshold
                             << " delayMs=" << kRestoreBusyDelayMs
                             << " savedIndex=" << restoreBatch.savedRow;
    // With nothing to restore the end step still has to run, since it sets the list's controls,
    // marks the restore finished and imports files that were held back.
    if (count <= 0) {
        finishRestoreImportListBatch();
        return;
    }
    showBusyProgress(tr("Loading Files"), tr("Restoring import list"), count, false);
    QTimer::singleShot(0, this, &MainWindow::processRestoreImportListBatch);
}

void MainWindow::setRestoreBusyProgressText() {
    if (!busyProgressDialog) return;
    const int total = static_cast<int>(restoreBatch.pendingRows.size());
    // The position counts the rows handled so far: with 10 clips the text reads 4/10, 8/10 and
    // then 10/10.
    const int done = std::min(restoreBatch.nextIndex, total);
    busyProgressDialog->setLabelText(tr("Restoring %1/%2").arg(done).arg(total));
    busyProgressDialog->setValue(std::max(done, 0));
}

// Adds one stored clip as a row. The manager must exist, which both callers check before they come
// here.
void MainWindow::restoreRow(int index) {
    const core::FileInstance* instance = fileInstanceManager->getFileInstance(index);
    if (instance == nullptr) return;
    const core::SourceType kind = core::ClassifySourcePath(instance->filePath);
    const QString path = QString::fromStdString(instance->filePath);
    QListWidgetItem* item =
        appendImportRow(QString::fromStdString(instance->fileName), path, instance, kind);
    if (item == nullptr) return;
    item->setData(ListRowRole::ItemId, path);
    // An unsupported kind covers files that are missing as well as files that exist but cannot be
    // used; any other kind is finished here.
    if (kind != core::SourceType::Unsupported) return;
    // The file is missing: the row stays, marked, so that every later row still addresses its
    // own clip and the clip comes back with its file.
    const QString reason = sourceFileUnavailableReason(path);
    LogBuilder(Logger::Warning) << "[ImportProgress] Restored row source unavailable: "
                                << instance->filePath << " reason=" << reason.toStdString();
    setListItemActionAvailable(item, false, reason);
    // The second argument separates the two cases: it is true when nothing exists at the path, and
    // false when the file is there but unavailable for another reason.
    setListItemMissingMark(item, !QFileInfo::exists(path), true, importQueuePanel);
}

// Adds up to four rows, updates the progress and queues itself until all rows are handled. Ten
// clips take three turns, of 4, 4 and 2 rows.
void MainWindow::processRestoreImportListBatch() {
    // A turn that was already queued when endRestoreForImport completed the list arrives here with
    // restoreRunning false and must do nothing, or the later steps would run on cleared state.
    if (!restoreRunning || fileInstanceManager == nullptr) return;
    QListWidget* list = ui.listWidget_import;
    const int total = static_cast<int>(restoreBatch.pendingRows.size());
    // Painting is held back during the batch so that the list repaints once per turn instead of
    // after each row.
    if (list != nullptr) list->setUpdatesEnabled(false);
    for (int handled = 0; handled < kRestoreRowsPerTurn && restoreBatch.nextIndex < total;
         ++handled)
        restoreRow(restoreBatch.pendingRows.at(restoreBatch.nextIndex++));
    if (list != nullptr) list->setUpdatesEnabled(true);
    if (busyProgressDialog && busyProgressKind == kRestoreBusyKind &&
        busyProgressDialog->isVisible())
        setRestoreBusyProgressText();
    else
        maybeShowRestoreBusyProgress();
    if (list != nullptr) showClipCount(list->count());
    // A zero timer lets waiting input and paint events run before the next batch.
    if (restoreBatch.nextIndex < total)
        QTimer::singleShot(0, this, &MainWindow::processRestoreImportListBatch);
    else
        finishRestoreImportListBatch();
}

// Schedules the busy dialog for a long restore that has no visible one yet. It is called after
// every batch, so it must tolerate repeated calls.
void MainWindow::maybeShowRestoreBusyProgress() {
    if (!restoreRunning) return;
    const int total = static_cast<int>(restoreBatch.pendingRows.size());
    if (total < kRestoreBusyThreshold) {
        if (restoreBatch.nextIndex == 0)
            LogBuilder(Logger::Info)
                << "[ImportProgress] restore_skip_below_threshold total=" << total
                << " threshold=" << kRestoreBusyThreshold;
        return;
    }
    const bool visible = busyProgressDialog && busyProgressKind == kRestoreBusyKind &&
                         busyProgressDialog->isVisible();
    // One delayed show at a time is enough; without the flag each batch would start another timer.
    if (visible || restoreBatch.showScheduled) return;
    restoreBatch.showScheduled = true;
    // Copied into the callback, which compares it with the generation at that moment to tell
    // whether its own restore is still the running one.
    const std::uint64_t generation = restoreBatch.generation;
    LogBuilder(Logger::Info) << "[ImportProgress] restore_schedule_show total=" << total
                             << " delayMs=" << kRestoreBusyDelayMs << " generation=" << generation;
    // Everything is checked again when the timer fires, because the restore may have finished,
    // ended early or been restarted in the meantime. The dialog is shown if this restore still
    // runs and has rows left.
    QTimer::singleShot(kRestoreBusyDelayMs, this, [this, generation] {
        restoreBatch.showScheduled = false;
        const int count = static_cast<int>(restoreBatch.pendingRows.size());
        if (!restoreRunning || restoreBatch.generation != generation) {
            LogBuilder(Logger::Info)
                << "[ImportProgress] restore_skip_stale generation=" << generation;
        } else if (count < kRestoreBusyThreshold) {
            LogBuilder(Logger::Info)
                << "[ImportProgress] restore_skip_below_threshold_after_delay total=" << count
                << " threshold=" << kRestoreBusyThreshold;
        } else if (restoreBatch.nextIndex >= count) {
            LogBuilder(Logger::Info)
                << "[ImportProgress] restore_skip_completed_before_delay total=" << count;
        } else {
            LogBuilder(Logger::Info)
                << "[ImportProgress] restore_show current="
                << std::min(restoreBatch.nextIndex, count) << " total=" << count;
            showBusyProgress(tr("Loading Files"), tr("Restoring import list"), count, false);
            // The dialog opens with a general text, so the current count is filled in at once
            // instead of after the next batch.
            setRestoreBusyProgressText();
        }
    });
}

// Collects a note for each store that had to move an unreadable file aside. It does not show them;
// reportUnreadableSavedData does that once the window can.
void MainWindow::noteUnreadableSavedData() {
    // A long path may wrap after its slashes, dots, dashes and underscores instead of running
    // out of the message box.
    const auto wrappable = [](const std::string& path) {
        QString text;
        for (const QChar c : QString::fromStdString(path)) {
            text += c;
            // A zero-width space is invisible but allows a line break, so "clips/old.db" may wrap
            // after the slash or after the dot.
            if (QStringView(u"/._-").contains(c)) text += QChar(0x200B);
        }
        return text;
    };
    // Starting from an empty list keeps a second call from repeating the same notes.
    unreadableSavedData.clear();
    if (fileInstanceManager != nullptr && !fileInstanceManager->movedAsidePath().empty())
        unreadableSavedData << tr("The clip library could not be read, so the clip list starts empty. "
                                  "The unreadable file was kept as:\n%1")
                                   .arg(wrappable(fileInstanceManager->movedAsidePath()));
    if (presetStore != nullptr && !presetStore->movedAsidePath().empty())
        unreadableSavedData << tr("The saved presets could not be read, so the preset list starts empty. "
                                  "The unreadable file was kept as:\n%1")
                                   .arg(wrappable(presetStore->movedAsidePath()));
}

// Shows the collected notes in one dialog. While the window is hidden or a restore runs it returns
// and keeps the notes, so a later call can still show them.
void MainWindow::reportUnreadableSavedData() {
    if (unreadableSavedData.isEmpty() || !isVisible() || restoreRunning) return;
    // The notes are taken out before the dialog opens. Its exec runs an event loop, and another
    // call made from there then finds the list empty and opens no second dialog.
    const QStringList notes = std::exchange(unreadableSavedData, {});
    ConfirmDialog notice(this, isDarkTheme);
    notice.setTitle(tr("Saved Data Could Not Be Read"));
    notice.setCancelVisible(false);
    notice.setConfirmText(tr("OK"));
    // The message is rich text, and a path may contain characters such as & or < that would
    // otherwise be read as markup.
    notice.setMessage(EscapeForRichText(notes.join(QStringLiteral("\n\n"))), false);
    notice.exec();
}

// Ends a restore whose rows are all in place: brings the list's controls up to date, clears the
// batch state, and then imports waiting files, stops at an empty list, or opens the saved clip
// after a short delay.
void MainWindow::finishRestoreImportListBatch() {
    hideBusyProgress();
    restoreRunning = false;
    // Queued, because the dialog is modal and would otherwise hold up the rest of this method
    // until the user closed it.
    QTimer::singleShot(0, this, &MainWindow::reportUnreadableSavedData);
    restoreBatch.showScheduled = false;
    // Makes a dialog callback that is still waiting stale, so it cannot bring the busy dialog back
    // after the restore.
    ++restoreBatch.generation;
    QListWidget* list = ui.listWidget_import;
    const int rows = list != nullptr ? list->count() : 0;
    LogBuilder(Logger::Info) << "[ImportProgress] restore_finish restored=" << rows
                             << " savedIndex=" << restoreBatch.savedRow;
    relayoutImportListItems();
    // Laid out a second time on the next turn, when the pending layout events of the new rows have
    // been handled.
    QTimer::singleShot(0, this, &MainWindow::relayoutImportListItems);
    if (importQueuePanel != nullptr)
        ImportQueuePanelController::updateHeaderCheckState(list, ui.checkBox_import_all);
    if (ui.checkBox_import_all != nullptr) {
        ui.checkBox_import_all->setVisible(rows > 0);
        ui.checkBox_import_all->setEnabled(rows > 0);
    }
    showClipCount(rows);
    refreshFileWatcherPaths();

    // Copied out first, because the batch state is reset before the value is used.
    const int savedRow = restoreBatch.savedRow;
    restoreBatch.pendingRows.clear();
    restoreBatch.nextIndex = 0;
    restoreBatch.savedRow = -1;
    // Files handed over by the system take precedence: they are imported at once and the saved
    // clip is not opened.
    if (!pendingOsOpenFiles.isEmpty()) {
        importRestoreFinished = true;
        importFiles(std::exchange(pendingOsOpenFiles, {}));
        return;
    }
    if (rows == 0 || list == nullptr) {
        importRestoreFinished = true;
        return;
    }
    // A saved row outside the list falls back to the first one: with 5 rows, a saved row of 7 or
    // of -1 gives 0, and 3 stays 3.
    const int target = savedRow >= 0 && savedRow < rows ? savedRow : 0;
    // -1 means that no clip is open; the delayed callback opens the saved one only if this value
    // is still there.
    currentImportRow = -1;
    {
        // Clearing the current row would otherwise send change signals and could start an
        // activation before the delay is over.
        const QSignalBlocker block(list);
        list->clearSelection();
        list->setCurrentRow(-1);
    }
    list->setProperty(kSelectionAnchorRowProperty, QVariant());
    list->scrollToItem(list->item(target));
    QTimer::singleShot(kSavedRowOpenDelayMs, this, [this, target] {
        QListWidget* importList = ui.listWidget_import;
        // The row count is checked again because rows may have been removed during the delay.
        if (currentImportRow == -1 && importList != nullptr && target < importList->count()) {
            if (QListWidgetItem* item = importList->item(target)) {
                // The restore is not over yet, so the row change itself activates nothing.
                setCurrentRowAndSelectionAnchor(importList, target);
                setupGLViewWindow();
                ++activationGeneration;
                activateImportItem(item, FileScanPolicy::ActiveOnly);
            }
        }
        importRestoreFinished = true;
        // Files the system handed over while the saved clip waited were held back too.
        importFiles(std::exchange(pendingOsOpenFiles, {}));
    });
}

// Completes a running restore at once, so that an import can add its clips behind the stored ones.
// Returns the files held back so far and leaves that list empty; the saved clip is not opened.
// Without a running restore it just resets the state and returns the files.
QList<QString> MainWindow::endRestoreForImport() {
    if (restoreRunning && fileInstanceManager != nullptr) {
        QListWidget* list = ui.listWidget_import;
        if (list != nullptr) list->setUpdatesEnabled(false);
        const int total = static_cast<int>(restoreBatch.pendingRows.size());
        // The remaining rows are added in one go, without returning to the event loop. If new
        // clips came in before them, the later rows would no longer match their index in the
        // library.
        while (restoreBatch.nextIndex < total)
            restoreRow(restoreBatch.pendingRows.at(restoreBatch.nextIndex++));
        if (list != nullptr) list->setUpdatesEnabled(true);
    }
    restoreRunning = false;
    restoreBatch.showScheduled = false;
    // Together with restoreRunning being false, this turns the batch and dialog callbacks that are
    // still queued into no-ops.
    ++restoreBatch.generation;
    restoreBatch.pendingRows.clear();
    restoreBatch.nextIndex = 0;
    restoreBatch.savedRow = -1;
    if (busyProgressKind == kRestoreBusyKind) hideBusyProgress();
    importRestoreFinished = true;
    return std::exchange(pendingOsOpenFiles, {});
}

// Removes the ticked clips, or the current one if none is ticked, after asking the user. It then
// opens the clip that takes the current one's place, or puts the window into its empty state.
void MainWindow::on_pushButton_delete_import_clicked() {
    QListWidget* list = ui.listWidget_import;
    if (list == nullptr) return;
    QList<int> rows =
        importQueuePanel != nullptr ? ImportQueuePanelController::checkedRows(list) : QList<int>{};
    if (rows.isEmpty() && list->currentRow() >= 0) rows << list->currentRow();
    if (rows.isEmpty()) return;

    ConfirmDialog confirm(this, isDarkTheme);
    confirm.setTitle(tr("Remove Clips?"));
    confirm.setMessage(
        rows.size() == 1
            ? tr("Remove this clip? Edited information will not be saved.")
            : tr("Remove %1 clips? Edited information will not be saved.").arg(rows.size()),
        false);
    confirm.setConfirmText(tr("Remove"));
    if (confirm.exec() != 1) return;

    // Removal goes from the highest row down, because taking a row shifts those below it up.
    // Removing 1 before 3 would turn the old row 3 into row 2, and the wrong clip would go.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    const int before = list->count();
    const int remaining = before - static_cast<int>(rows.size());
    const int current = list->currentRow();
    int next = -1;
    if (remaining >= 1) {
        if (current < 0 || current >= before) {
            next = 0;
        } else {
            // The current row moves up by the number of removed rows above it. With 6 clips, rows
            // 1, 3 and 5 removed and row 4 current, two are above it, so next is 2, the same clip.
            // If row 5 is current and removed itself, 5 - 2 = 3 is clamped to 2, the last row
            // left.
            const auto below = std::count_if(rows.begin(), rows.end(),
                                             [current](int row) { return row < current; });
            next = std::clamp(current - static_cast<int>(below), 0, remaining - 1);
        }
    }

    // Watching stops before the library changes and is set up again afterwards from the clips that
    // remain. Each list is tested first because Qt prints a warning when asked to remove an empty
    // one.
    if (fileWatcher != nullptr) {
        if (!fileWatcher->files().isEmpty()) fileWatcher->removePaths(fileWatcher->files());
        if (!fileWatcher->directories().isEmpty())
            fileWatcher->removePaths(fileWatcher->directories());
    }
    {
        // Taking items moves the list's current row, and handling those signals halfway would work
        // on a list and a library that do not match yet.
        const QSignalBlocker block(list);
        list->setUpdatesEnabled(false);
        for (int row : rows) {
            // Library and list drop the same index in the same step, which keeps each row equal to
            // its clip's index.
            if (fileInstanceManager != nullptr) fileInstanceManager->removeFile(row);
            // takeItem hands the item over to the caller, so it has to be deleted here.
            delete list->takeItem(row);
        }
        list->setCurrentRow(-1);
        list->setProperty(kSelectionAnchorRowProperty, QVariant());
        list->setUpdatesEnabled(true);
    }
    refreshFileWatcherPaths();
    if (scopeWidget != nullptr) scopeWidget->clearScopeData();
    list->viewport()->update();
    ImportQueuePanelController::updateHeaderCheckState(list, ui.checkBox_import_all);
    // The old number may now stand for a different clip, so it is cleared before the next
    // activation.
    currentImportRow = -1;

    // No clip is left to open. Playback stops first, then the clip is marked as not loaded, and
    // after the interface update the decoder is taken from the engine and the view is hidden.
    if (next < 0 || next >= list->count()) {
        if (isPlaying) {
            isPlaying = false;
            updatePlayUI();
            if (playerEngine) playerEngine->stop();
        }
        clipLoaded = false;
        // Select mode makes no sense on an empty list; leaving it requests its own interface
        // update, so the full update runs in the other case.
        if (importSelectMode)
            exitImportSelectMode();
        else
            updateUIImpl(FileScanPolicy::Full);
        if (playerEngine) playerEngine->setDecoder(nullptr);
        updateStatusDisplays();
        if (ui.label_frame != nullptr) ui.label_frame->clear();
        if (glViewContainer != nullptr) glViewContainer->hide();
        if (glViewWindow != nullptr) glViewWindow->requestUpdate();
        return;
    }
    {
        // The row is set with signals blocked because the clip is activated explicitly below;
        // otherwise the row change could activate it as well.
        const QSignalBlocker block(list);
        setCurrentRowAndSelectionAnchor(list, next);
    }
    ++activationGeneration;
    activateImportItem(list->item(next), FileScanPolicy::ActiveOnly);
}

// Offers to show the clip's file in its folder. A click beside the rows, a row without a path or a
// file that does not exist opens no menu.
void MainWindow::showImportItemContextMenu(const QPoint& pos) {
    QListWidget* list = ui.listWidget_import;
    if (list == nullptr) return;
    const QListWidgetItem* item = list->itemAt(pos);
    if (item == nullptr) return;
    const QString path = item->data(ListRowRole::SourcePath).toString();
    if (path.isEmpty() || !QFileInfo::exists(path)) return;
    auto* card = new PopupActionCard(isDarkTheme, {tr("Show in Folder")}, this);
    // The path is captured by value, so the action still works if the row is removed while the
    // card is open.
    connect(card, &PopupActionCard::actionTriggered, this, [path](int index) {
        if (index == 0) RevealFileInFolder(path);
    });
    // The position is relative to the list's viewport, as itemAt expects, and has to be mapped
    // from there to the screen.
    card->popupAt(list->viewport()->mapToGlobal(pos));
}

// Switches the flag and the header buttons for both directions; the rows themselves are handled by
// the enter and exit methods.
void MainWindow::setImportSelectModeWidgets(bool on) {
    importSelectMode = on;
    if (ui.label_import_name != nullptr) ui.label_import_name->show();
    // Done takes Select's place and the keyboard focus with it, and the other way round.
    if (on) {
        if (clipSelectAllButton != nullptr) clipSelectAllButton->show();
        showInPlaceOf(clipDoneButton, clipSelectButton);
    } else {
        showInPlaceOf(clipSelectButton, clipDoneButton);
        if (clipSelectAllButton != nullptr) clipSelectAllButton->hide();
    }
    if (ui.horizontalLayout_import_header != nullptr) {
        // Drops the cached sizes and lays the header out now rather than on a later event, so the
        // responsive layout below works with the new set of buttons.
        ui.horizontalLayout_import_header->invalidate();
        ui.horizontalLayout_import_header->activate();
    }
    updateImportPanelResponsiveLayout();
}

// Turns on ticking for each row and allows several rows to be selected. The mode flag is set
// first, because the count at the end depends on it.
void MainWindow::enterImportSelectMode() {
    setImportSelectModeWidgets(true);
    if (QListWidget* list = ui.listWidget_import) {
        for (int row = 0; row < list->count(); ++row) {
            QListWidgetItem* item = list->item(row);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // A row whose widget is absent or of another type gives null here and is skipped.
            if (auto* widget = qobject_cast<CheckNameItemWidget*>(list->itemWidget(item)))
                widget->setCheckboxVisible(true);
        }
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    updateImportSelectionCount();
    requestSelectionUIUpdate();
}

// Undoes select mode: ticks are dropped, the check boxes hidden and the selection reduced to the
// current row.
void MainWindow::exitImportSelectMode() {
    setImportSelectModeWidgets(false);
    if (QListWidget* list = ui.listWidget_import) {
        for (int row = 0; row < list->count(); ++row) {
            QListWidgetItem* item = list->item(row);
            item->setCheckState(Qt::Unchecked);
            if (auto* widget = qobject_cast<CheckNameItemWidget*>(list->itemWidget(item)))
                widget->setCheckboxVisible(false);
        }
        // Remembered before the mode change and the clearing, so that the open clip is the one row
        // selected afterwards.
        QListWidgetItem* current = list->currentItem();
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->clearSelection();
        if (current != nullptr) {
            current->setSelected(true);
            list->setCurrentItem(current);
        }
        if (importQueuePanel != nullptr) importQueuePanel->refreshListItemWidgets(list);
    }
    if (importSelectionCountLabel != nullptr) importSelectionCountLabel->hide();
    requestSelectionUIUpdate();
}

// Counts the ticked rows and shows the number in the clip label. Outside select mode, or with
// nothing ticked, that label is left as it is.
void MainWindow::updateImportSelectionCount() {
    int checked = 0;
    if (const QListWidget* list = ui.listWidget_import)
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->checkState() == Qt::Checked) ++checked;
    if (importSelectionCountLabel != nullptr) importSelectionCountLabel->hide();
    if (currentClipLabel != nullptr && importSelectMode && checked > 0) {
        currentClipLabel->setText(tr("Clips (%1) Selected").arg(checked));
        currentClipLabel->show();
    }
}

// Unticks everything in the list of the current tab and returns true if there was something to
// untick. False tells the caller that the key press was not used and may do something else.
bool MainWindow::clearCheckedFromActiveLeftListIfApplicable() {
    if (importQueuePanel == nullptr) return false;
    const QWidget* modal = QApplication::activeModalWidget();
    // Does nothing while another modal window is open or this window is inactive, since the key
    // press is then not meant for the list.
    if ((modal != nullptr && modal != this) || !isActiveWindow()) return false;
    QListWidget* list = nullptr;
    QCheckBox* header = nullptr;
    // Video full screen hides the tabs; the list shown on the current tab still counts, so that
    // Escape unticks before it leaves full screen.
    if (ui.listWidget_import != nullptr && ui.tabWidget != nullptr &&
        ui.listWidget_import->isVisibleTo(ui.tabWidget)) {
        list = ui.listWidget_import;
        header = ui.checkBox_import_all;
    } else if (ui.tabWidget != nullptr && ui.tabWidget->currentIndex() == 1) {
        list = ui.listWidget_queue;
        header = ui.checkBox_queue_all;
    }
    // With no ticks the method reports false without touching the list, so a second Escape goes on
    // to its next meaning.
    if (list == nullptr || ImportQueuePanelController::checkedCount(list) == 0) return false;
    importQueuePanel->setAllCheckState(list, Qt::Unchecked);
    ImportQueuePanelController::updateHeaderCheckState(list, header);
    requestSelectionUIUpdate();
    return true;
}

}  // namespace quorvex::app::ui
