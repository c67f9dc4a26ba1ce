// Watching the active clip's file and folder, and the 2000 ms existence poll of the listed clips.
#include <QListWidget>
#include <QTabWidget>

#include "app/ui/main_window.h"
#include "app/ui/widgets/preserving_list_widget.h"
#include "app/ui/widgets/expanding_tab_widget.h"
#include "app/ui/source_availability.h"
#include "core/file/file_instance_manager.h"
#include "core/utils/logger.h"

namespace quorvex::app::ui {

// Will look at the active clip's file at most once a second and react to its loss or return.
void MainWindow::pollActiveFileAvailability() {}

void MainWindow::markCurrentVisibleItemMissing() {
    QListWidget* list = nullptr;
    if (ui.listWidget_import != nullptr && ui.listWidget_import->isVisibleTo(this))
        list = ui.listWidget_import;
    else if (isQueueTabCurrent())
        list = ui.listWidget_queue;
    if (list == nullptr) return;
    QListWidgetItem* item = list->item(list->currentRow());
    if (item == nullptr || isListItemMarkedMissing(item)) return;
    setListItemMissingMark(item, true, true, importQueuePanel);
}

void MainWindow::releaseDecoderCacheForPath(const QString& path) {
    if (fileInstanceManager == nullptr || path.isEmpty()) return;
    fileInstanceManager->releaseDecoderByPath(path.toStdString());
    LogBuilder(Logger::Info) << "[MainWindow] Released decoder cache for " << path.toStdString();
}

// Will react to a change of a watched clip file.
void MainWindow::onFileSystemChanged(const QString& /*path*/) {}

// Will refresh the watched paths and the controls after a change in a watched folder.
void MainWindow::onWatchedDirectoryChanged(const QString& /*path*/) {}

// Will check whether the listed clips still exist and mark the rows.
void MainWindow::pollFileExistence() {}

// Will watch the active clip and its folder.
void MainWindow::refreshFileWatcherPaths() {}

// Will reopen the row's clip on the next turn once its file is back.
void MainWindow::scheduleRecoveredCurrentItemReload(bool /*importList*/, int /*row*/, const QString& /*path*/) {}

}  // namespace quorvex::app::ui
