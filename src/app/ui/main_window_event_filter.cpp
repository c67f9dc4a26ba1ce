// The window's one event filter, installed on the application: metadata-line painting, combo
// popups, theme refresh on appearance changes, splitter handles, slider hover and wheel, settings
// field editing, Escape on checked rows, the ratio popup's drag, tooltips, full-screen mouse.
#include <QSplitter>

#include "app/ui/main_window.h"

namespace quorvex::app::ui {

// Will apply the window's event rules; for now every event goes on unchanged.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) { return QMainWindow::eventFilter(watched, event); }

// Will remember that the user moved a splitter handle and keep the panes within their bounds.
void MainWindow::checkSplitterDragging() {}

// Will react to a drag of splitter_left_center's handle.
void MainWindow::handleSplitterMoved(QSplitter* /*splitter*/, int /*pos*/, int /*index*/) {}

}  // namespace quorvex::app::ui
