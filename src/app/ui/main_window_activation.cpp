// Activating a clip of either list, tab switching, and the refresh that re-derives the state of
// every list and clip control.
#include "app/ui/main_window.h"

namespace quorvex::app::ui {

// Will open the import row's clip in the engine and restore its stored state.
void MainWindow::activateImportItem(QListWidgetItem* /*item*/, FileScanPolicy /*policy*/) {}

// Will open the queue row's clip with the job's settings.
void MainWindow::activateQueueItem(QListWidgetItem* /*item*/, FileScanPolicy /*policy*/) {}

// Will activate the new current import row.
void MainWindow::onImportCurrentRowChanged(int /*row*/) {}

// Will activate the new current queue row.
void MainWindow::onQueueCurrentRowChanged(int /*row*/) {}

// Will queue one refresh of the selection-dependent widgets.
void MainWindow::onCheckedSelectionChanged() {}

// Will store the current clip's settings, range and position in the library.
void MainWindow::syncCurrentFileState() {}

// Will reconcile the widgets, the lists and the current clip with the library and the files.
void MainWindow::updateUIImpl(FileScanPolicy /*policy*/) {}

// Clicks do not activate rows; the current-row change does (connected at construction).
void MainWindow::on_listWidget_import_itemClicked(QListWidgetItem* /*item*/) {}
void MainWindow::on_listWidget_queue_itemClicked(QListWidgetItem* /*item*/) {}

// Will switch the active list, the settings scope and the preview between the two tabs.
void MainWindow::on_tabWidget_currentChanged(int /*index*/) {}

}  // namespace quorvex::app::ui
