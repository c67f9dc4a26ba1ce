// Watching the active clip's file and folder, the 2000 ms existence poll of the listed clips, the
// once-a-second check of the active clip from the UI tick, and re-opening a clip whose file came
// back. The watcher holds at most the active clip's file and its folder: a vanished file leaves
// the watch, and its return shows up as a change of the folder.
#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QListWidget>
#include <QSet>
#include <QTimer>

#include "app/export/export_queue_model.h"
#include "app/ui/main_window.h"
#include "app/ui/source_availability.h"
#include "app/ui/widgets/expanding_tab_widget.h"
#include "app/ui/widgets/import_queue_panel_controller.h"
#include "app/ui/widgets/list_row_role.h"
#include "app/ui/widgets/preserving_list_widget.h"
#include "app/ui/widgets/queue_panel_widget.h"
#include "core/file/file_instance_manager.h"
#include "core/player/player_engine.h"
#include "core/utils/logger.h"

namespace quorvex::app::ui {
namespace {

constexpr qint64 kActiveFileCheckIntervalMs = 1000;

// Without empty entries and duplicates, in ascending order.
QStringList normalizedWatcherPaths(const QStringList& paths) {
    // Sorting is what makes the lists comparable: refreshFileWatcherPaths tests the watched set
    // against the wanted set with ==, which depends on order, and the watcher promises none for
    // the paths it returns.
    QStringList result;
    for (const QString& path : paths)
        if (!path.isEmpty()) result << path;
    result.sort();
    result.removeDuplicates();
    return result;
}

// The missing mark on every row of the list that points at the path.
void markRowsMissing(QListWidget* list, const QString& path,
                     ImportQueuePanelController* controller) {
    if (list == nullptr) return;
    bool marked = false;
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        // The match is on the exact string, so the path must be spelled as the row stores it.
        // Several rows may hold the same path, hence no break after the first hit.
        if (item == nullptr || item->data(ListRowRole::SourcePath).toString() != path) continue;
        setListItemMissingMark(item, true, true, nullptr);
        marked = true;
    }
    // The widgets are refreshed once after the loop, and only if a row matched, instead of once
    // per marked row.
    if (marked && controller != nullptr) controller->refreshListItemWidgets(list);
}

// A row marked missing, or one whose recorded reason goes away with the file's return, whose
// source is usable again.
bool hasReturnedRow(const QListWidget* list) {
    if (list == nullptr) return false;
    for (int row = 0; row < list->count(); ++row) {
        const QListWidgetItem* item = list->item(row);
        if (item == nullptr) continue;
        const bool waiting =
            isListItemMarkedMissing(item) ||
            isTransientSourceUnavailableReason(item->data(ListRowRole::StatusText).toString()) ||
            isTransientSourceUnavailableReason(
                item->data(ListRowRole::UnavailableReason).toString());
        // The source is checked only for rows that wait for their file, so rows in good order cost
        // nothing here. An empty reason means the source is usable, and one such row is enough for
        // the caller to refresh everything.
        if (waiting &&
            sourceFileUnavailableReason(item->data(ListRowRole::SourcePath).toString()).isEmpty())
            return true;
    }
    return false;
}

}  // namespace

// The visible import list decides first, the queue tab second; in any other view, or with no
// current row, the result is empty. The row number doubles as the index into the instance manager
// or the queue model, so lists and models must keep the same order.
QString MainWindow::activeSourcePath() const {
    // isVisibleTo asks about visibility relative to this window, so the answer stays the same
    // while the window itself is hidden.
    if (ui.listWidget_import != nullptr && ui.listWidget_import->isVisibleTo(this)) {
        const int row = ui.listWidget_import->currentRow();
        if (row < 0 || fileInstanceManager == nullptr) return {};
        const core::FileInstance* instance = fileInstanceManager->getFileInstance(row);
        return instance != nullptr ? QString::fromStdString(instance->filePath) : QString();
    }
    if (ui.tabWidget != nullptr && ui.tabWidget->currentIndex() == 1 &&
        ui.listWidget_queue != nullptr) {
        const int row = ui.listWidget_queue->currentRow();
        ExportItem item;
        if (row < 0 || exportQueueModel == nullptr || !exportQueueModel->GetItem(row, item))
            return {};
        return QString::fromStdString(item.filePath);
    }
    return {};
}

// Compares what is watched with what the active clip needs and swaps the whole set only on a
// difference. Calling it again without a change does nothing, so handlers can call it after any
// event.
void MainWindow::refreshFileWatcherPaths() {
    if (fileWatcher == nullptr) return;
    const QStringList watchedFiles = normalizedWatcherPaths(fileWatcher->files());
    const QStringList watchedDirs = normalizedWatcherPaths(fileWatcher->directories());
    const QString active = activeSourcePath();
    if (active.isEmpty()) {
        // Returning before the log line keeps repeated calls without an active clip silent.
        if (watchedFiles.isEmpty() && watchedDirs.isEmpty()) return;
        if (!watchedFiles.isEmpty()) fileWatcher->removePaths(watchedFiles);
        if (!watchedDirs.isEmpty()) fileWatcher->removePaths(watchedDirs);
        LogBuilder(Logger::Info) << "[Watcher] Monitoring disabled (no active file)";
        return;
    }
    const QFileInfo info(active);
    const QString absolute = info.absoluteFilePath();
    QStringList wantedFiles;
    // A missing file cannot be added to the watcher. After a loss only the folder is wanted; when
    // the file returns, the wanted file list goes from empty to one entry, the comparison below
    // fails, and the file is watched again.
    if (!absolute.isEmpty() && QFileInfo::exists(absolute)) wantedFiles << absolute;
    QStringList wantedDirs;
    if (const QString folder = info.absolutePath(); QFileInfo(folder).isDir()) wantedDirs << folder;
    wantedFiles = normalizedWatcherPaths(wantedFiles);
    wantedDirs = normalizedWatcherPaths(wantedDirs);
    if (watchedFiles == wantedFiles && watchedDirs == wantedDirs) return;
    if (!watchedFiles.isEmpty()) fileWatcher->removePaths(watchedFiles);
    if (!watchedDirs.isEmpty()) fileWatcher->removePaths(watchedDirs);
    if (!wantedFiles.isEmpty()) fileWatcher->addPaths(wantedFiles);
    if (!wantedDirs.isEmpty()) fileWatcher->addPaths(wantedDirs);
    LogBuilder(Logger::Info) << "[Watcher] Monitoring active file=" << absolute.toStdString()
                             << " watchedDirs=" << wantedDirs.size();
}

void MainWindow::onWatchedDirectoryChanged(const QString& path) {
    LogBuilder(Logger::Debug) << "[Watcher] Directory changed: " << path.toStdString();
    // A rename reports the folder and the file at once, in no fixed order; re-targeting the
    // watcher first would drop the file's own report of the active clip's loss.
    if (fileWatcher != nullptr) {
        const QString active = activeSourcePath();
        // The clip is gone while its file is still in the watch, so its own report has not been
        // dealt with yet. The loss is handled here at once, and that handler re-targets the
        // watcher itself, hence the return.
        if (!active.isEmpty() && !QFileInfo::exists(active) &&
            fileWatcher->files().contains(QFileInfo(active).absoluteFilePath())) {
            onFileSystemChanged(QFileInfo(active).absoluteFilePath());
            return;
        }
    }
    refreshFileWatcherPaths();
    updateUIImpl(FileScanPolicy::Full);
}

// All three must hold: same path, message still on show, no clip loaded. If a clip has been loaded
// since, a disappearance of the same path counts as a new loss.
bool MainWindow::isLossAlreadyHandled(const QString& path) const {
    return path == missingActiveFilePath && videoStatusVisible && !clipLoaded;
}

void MainWindow::onFileSystemChanged(const QString& path) {
    if (path.isEmpty()) {
        LogBuilder(Logger::Warning) << "[Watcher] Empty path change event received, ignoring.";
        return;
    }
    // Modified or replaced in place: the clip stays; the lists and the watch follow.
    if (QFileInfo::exists(path)) {
        updateUIImpl(FileScanPolicy::Full);
        // A file replaced by deleting or renaming drops out of the watch even though the path
        // exists again, so it has to be added anew.
        refreshFileWatcherPaths();
        return;
    }
    if (isLossAlreadyHandled(path)) {
        refreshFileWatcherPaths();
        return;
    }
    LogBuilder(Logger::Warning) << "[Watcher] File vanished: " << path.toStdString();
    if (path == activeSourcePath()) {
        LogBuilder(Logger::Info) << "[Watcher] Stopping playback/detaching deleted file";
        // This is one of the values isLossAlreadyHandled tests; it is cleared once the file is
        // seen to exist again, so that a later loss is handled afresh.
        missingActiveFilePath = path;
        detachLostClip(path, true, buildFileNotFoundMessage(QFileInfo(path).fileName()));
    } else {
        // The lost file is not the active clip, so the preview is left alone and only the lists
        // are refreshed.
        updateUIImpl(FileScanPolicy::Full);
    }
    if (fileInstanceManager != nullptr)
        markRowsMissing(ui.listWidget_import, path, importQueuePanel);
    // The same file can stand in both lists, so both are marked, whichever is on show.
    markRowsMissing(ui.listWidget_queue, path, importQueuePanel);
    if (queuePanel != nullptr) queuePanel->refreshFileAvailability();
    refreshFileWatcherPaths();
}

// Compares each listed path with the answer remembered from the previous poll. A path seen for the
// first time is only recorded: a new row stores true without a refresh, and if its file is gone at
// the next poll, true against false sets changed.
void MainWindow::pollFileExistence() {
    QStringList paths;
    for (const QListWidget* list : {ui.listWidget_import, ui.listWidget_queue}) {
        if (list == nullptr) continue;
        for (int row = 0; row < list->count(); ++row) {
            const QString path = list->item(row)->data(ListRowRole::SourcePath).toString();
            if (!path.trimmed().isEmpty()) paths << path;
        }
    }
    // A clip listed several times, or in both lists, is looked up on disk once.
    paths.removeDuplicates();
    bool changed = false;
    QSet<QString> seen;
    for (const QString& path : paths) {
        seen.insert(path);
        const bool exists = QFileInfo::exists(path);
        const auto known = rowFileExistence.find(path);
        if (known == rowFileExistence.end()) {
            rowFileExistence.insert(path, exists);
        } else if (known.value() != exists) {
            known.value() = exists;
            changed = true;
        }
    }
    // Paths no longer listed are forgotten, so a clip added again later starts as a first
    // sighting. erase already returns the next iterator, so only kept entries are advanced.
    for (auto it = rowFileExistence.begin(); it != rowFileExistence.end();)
        it = seen.contains(it.key()) ? std::next(it) : rowFileExistence.erase(it);
    if (!changed) return;
    LogBuilder(Logger::Info) << "[Poll] Row file existence changed; refreshing missing states.";
    updateUIImpl(FileScanPolicy::Full);
    refreshFileWatcherPaths();
}

void MainWindow::pollActiveFileAvailability() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The UI tick calls more often than the check is due: 999 ms after the last accepted call this
    // returns, at 1000 ms it goes on.
    if (now - lastActiveFilePollMs < kActiveFileCheckIntervalMs) return;
    lastActiveFilePollMs = now;

    // The refresh clears the marks and queues the re-opening of the current row.
    if (hasReturnedRow(ui.listWidget_import) || hasReturnedRow(ui.listWidget_queue))
        updateUIImpl(FileScanPolicy::Full);

    const QString active = activeSourcePath();
    if (active.isEmpty()) return;
    if (QFileInfo::exists(active)) {
        if (missingActiveFilePath == active) missingActiveFilePath.clear();
        QListWidget* list =
            ui.listWidget_import != nullptr && ui.listWidget_import->isVisibleTo(this)
                ? ui.listWidget_import
                : ui.listWidget_queue;
        const QListWidgetItem* item = list != nullptr ? list->currentItem() : nullptr;
        // The file exists, yet its row is still marked or the message still stands in place of a
        // clip: a full refresh is needed to bring the two back in line.
        if (item != nullptr &&
            (isListItemMarkedMissing(item) || (videoStatusVisible && !clipLoaded)))
            updateUIImpl(FileScanPolicy::Full);
        return;
    }
    // Catches a loss that the watcher did not report and sends it through the same handler;
    // without the test, the handler would be entered every second while the file stays away.
    if (!isLossAlreadyHandled(active)) onFileSystemChanged(active);
}

void MainWindow::markCurrentVisibleItemMissing() {
    QListWidget* list = nullptr;
    if (ui.listWidget_import != nullptr && ui.listWidget_import->isVisibleTo(this))
        list = ui.listWidget_import;
    else if (ui.tabWidget != nullptr && ui.tabWidget->currentIndex() == 1)
        list = ui.listWidget_queue;
    if (list == nullptr) return;
    // With no current row currentRow() is -1, for which item() returns null, so the next check
    // covers that case too.
    QListWidgetItem* item = list->item(list->currentRow());
    if (item == nullptr || isListItemMarkedMissing(item)) return;
    setListItemMissingMark(item, true, true, importQueuePanel);
}

void MainWindow::releaseDecoderCacheForPath(const QString& path) {
    if (fileInstanceManager == nullptr || path.isEmpty()) return;
    fileInstanceManager->releaseDecoderByPath(path.toStdString());
    LogBuilder(Logger::Info) << "[MainWindow] Released decoder cache for " << path.toStdString();
}

void MainWindow::scheduleRecoveredCurrentItemReload(bool importList, int row, const QString& path) {
    // Repeated requests for the same path collapse into one. A request for another path takes
    // over: after A then B, the callback for A finds B pending and returns, and only B is
    // re-opened.
    if (path.isEmpty() || path == pendingRecoveredReloadPath) return;
    pendingRecoveredReloadPath = path;
    // The zero timer runs once control is back in the event loop, after the caller has finished.
    // With this as context, the callback is dropped if the window is destroyed first.
    QTimer::singleShot(0, this, [this, importList, row, path] {
        if (pendingRecoveredReloadPath != path) return;
        pendingRecoveredReloadPath.clear();
        QListWidget* list = importList ? ui.listWidget_import : ui.listWidget_queue;
        // The user may have moved on or rows may have gone since the request, so the row must
        // still be the current one.
        if (list == nullptr || row < 0 || row >= list->count() || list->currentRow() != row) return;
        if (!QFileInfo::exists(path)) return;
        if (missingActiveFilePath == path) missingActiveFilePath.clear();
        // The decoder kept for this path is released before activation, so the clip is not
        // re-opened on one from before the loss.
        releaseDecoderCacheForPath(path);
        hideVideoStatusMessage();
        ++activationGeneration;
        if (importList)
            activateImportItem(list->item(row), FileScanPolicy::ActiveOnly);
        else
            activateQueueItem(list->item(row), FileScanPolicy::ActiveOnly);
    });
}

}  // namespace quorvex::app::ui
