// The current-clip label, the clip metadata line and the base window title.
#include "app/ui/main_window.h"

namespace quorvex::app::ui {

// Will show the current clip's name and metadata and set the base window title from it.
void MainWindow::updateStatusDisplays() {}

}  // namespace quorvex::app::ui
