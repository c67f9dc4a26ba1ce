// Video full screen with its floating controls, and the window title with its optional
// frame-rate diagnostics.
#include "app/ui/main_window.h"

namespace quorvex::app::ui {

// Will enter or leave the video full-screen mode.
void MainWindow::setFullscreen(bool /*on*/) {}

void MainWindow::toggleFullscreen() { setFullscreen(!isFullscreen); }

// Will show the floating controls and restart their auto-hide timer.
void MainWindow::showFloatingControls() {}

// Will hide the floating controls after the idle time.
void MainWindow::hideFloatingControls() {}

// Will place the floating controls over the video.
void MainWindow::updateFloatingControls() {}

// Will also pass the flag to the GL view and re-apply the title; for now it is kept.
void MainWindow::setShowActualFps(bool on) { showActualFps = on; }

void MainWindow::setBaseWindowTitle(const QString& title) {
    baseWindowTitle = title;
    applyWindowTitle();
}

// Will set the title from baseWindowTitle and the frame-rate diagnostics when they are on.
void MainWindow::applyWindowTitle() {}

// Will re-apply the window style after a window-state change and keep full screen consistent.
void MainWindow::changeEvent(QEvent* event) { QMainWindow::changeEvent(event); }

void MainWindow::paintEvent(QPaintEvent* event) { QMainWindow::paintEvent(event); }

bool MainWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    return QMainWindow::nativeEvent(eventType, message, result);
}

}  // namespace quorvex::app::ui
