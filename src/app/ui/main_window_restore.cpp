// The start-up restore of the import list, removal of import rows, the row context menu and the
// import list's select mode.
#include "app/ui/main_window.h"
#include "core/utils/logger.h"

namespace quorvex::app::ui {

// Will restore the saved import list in timer-driven batches; for now the restore is over at once
// and hands over the files that arrived meanwhile.
void MainWindow::startImportListRestore(int count) {
    LogBuilder(Logger::Info) << "[ImportProgress] restore_start total=" << count;
    restoreRunning = false;
    importRestoreFinished = true;
    if (pendingOsOpenFiles.isEmpty()) return;
    const QList<QString> pending = pendingOsOpenFiles;
    pendingOsOpenFiles.clear();
    importFiles(pending);
}

// Will remove the current or checked import rows from the list and the library.
void MainWindow::on_pushButton_delete_import_clicked() {}

// Will show the context menu of an import row.
void MainWindow::showImportItemContextMenu(const QPoint& /*pos*/) {}

// Will switch the import list into select mode with row check boxes.
void MainWindow::enterImportSelectMode() {}

// Will leave select mode and clear the checks.
void MainWindow::exitImportSelectMode() {}

// Will show "Clips (%1) Selected" for the checked import rows in select mode.
void MainWindow::updateImportSelectionCount() {}

// Will uncheck the rows of the visible list; true when it cleared any.
bool MainWindow::clearCheckedFromActiveLeftListIfApplicable() { return false; }

}  // namespace quorvex::app::ui
