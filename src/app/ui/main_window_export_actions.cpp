// Export entry points: export the current clip, export all, add to the queue, and the
// render-settings path for the checked clips.
#include "app/ui/main_window.h"

namespace quorvex::app::ui {

// Will add the current clip's job to the export queue.
void MainWindow::on_pushButton_addtoqueue_clicked() {}

// Will export the current clip.
void MainWindow::on_pushButton_exportone_clicked() {}

// Will export every job of the queue.
void MainWindow::on_pushButton_exportall_clicked() {}

// Will open the render-settings dialog for the checked clips ("Render Selected").
void MainWindow::openRenderSettingsForImportClips() {}

}  // namespace quorvex::app::ui
