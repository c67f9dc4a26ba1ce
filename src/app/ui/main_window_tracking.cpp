// Watching the active clip's file and folder, and the 2000 ms existence poll of the listed clips.
#include "app/ui/main_window.h"

namespace quorvex::app::ui {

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
