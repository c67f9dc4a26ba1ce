// The hidden queue list that mirrors the export queue model row for row, and the queue panel's
// requests (activate, remove, export, edit, expand).
#include "app/ui/main_window.h"

namespace quorvex::app::ui {

// Will append the new job's row to the hidden queue list.
void MainWindow::onQueueItemAdded(int /*index*/) {}

// Will append the rows of the new jobs.
void MainWindow::onQueueItemsAdded(int /*firstIndex*/, int /*count*/) {}

// Will remove the job's row.
void MainWindow::onQueueItemRemoved(int /*index*/) {}

// Will rebuild the hidden queue list from the model.
void MainWindow::onQueueModelReset() {}

// Will refresh the job's row.
void MainWindow::onQueueItemUpdated(int /*index*/) {}

// Will make the row current and activate its job.
void MainWindow::onQueueRowActivated(int /*row*/) {}

// Will remove the rows' jobs from the queue and pick the nearest remaining row.
void MainWindow::onQueueRemoveRequested(QList<int> /*rows*/) {}

// Will export the listed rows' jobs.
void MainWindow::onQueueExportSelectedRequested(QList<int> /*rows*/) {}

// Will edit the job in the render-settings dialog and write the result back.
void MainWindow::onQueueEditRequested(int /*row*/, ExportItem /*item*/) {}

// Will remove the current or checked queue rows.
void MainWindow::on_pushButton_delete_queue_clicked() {}

}  // namespace quorvex::app::ui
