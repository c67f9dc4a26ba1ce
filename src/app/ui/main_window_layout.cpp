// Responsive layout: pane widths for the screen's size profile, the right panel's split, the
// list rows fitted to their viewports, and the window's move, resize and first show.
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/ui/main_window.h"

namespace quorvex::app::ui {

// Will set the minimum window size and the pane widths for the screen's profile and keep the
// window inside the available area.
void MainWindow::applyResponsiveLayoutConstraints(bool /*resetToPreferred*/) {}

// Will run one layout pass 30 ms after the last request.
void MainWindow::scheduleResponsiveLayoutRefresh(bool /*resetToPreferred*/) {}

// Will re-create the connections to the window's screen and its geometry signals.
void MainWindow::reconnectScreenLayoutSignals() {}

// Will fit the lists pane to the current tab and the select mode.
void MainWindow::updateImportPanelResponsiveLayout() {}

// Will build the right panel's splitter with the scopes panel on top, once; for now the settings
// scroll area fills the settings page.
void MainWindow::setupRightPanelLayout() {
    if (ui.tab == nullptr || ui.settingsScroll == nullptr || ui.tab->layout() != nullptr) return;
    auto* page = new QVBoxLayout(ui.tab);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(ui.settingsScroll);
}

// Will give the right panel its first split between scopes and settings.
void MainWindow::applyInitialRightPanelSplit() {}

// Will re-fit every row widget of the import list to its viewport width.
void MainWindow::relayoutImportListItems() {}

// Will re-fit every row widget of the hidden queue list to its viewport width.
void MainWindow::relayoutQueueListItems() {}

// Will centre the window on its screen's available area.
void MainWindow::centerWindowOnScreen() {}

// Will intersect the window's global rectangle with its screen's available area; for now the
// window's global rectangle.
QRect MainWindow::safePopupBounds() const { return QRect(mapToGlobal(QPoint(0, 0)), size()); }

// Will pick the screen the layout is made for; for now the window's screen.
QScreen* MainWindow::currentLayoutScreen() const { return screen(); }

// Will place the rule above the export block across the settings panel.
void MainWindow::updateExportDividerGeometry() {}

// Will keep the floating controls in place while full screen is on.
void MainWindow::moveEvent(QMoveEvent* event) { QMainWindow::moveEvent(event); }

// Will refresh the layout for the new size, re-fit the list rows and re-place the notices.
void MainWindow::resizeEvent(QResizeEvent* event) { QMainWindow::resizeEvent(event); }

// Will run the first-show layout pass and apply the window title.
void MainWindow::showEvent(QShowEvent* event) { QMainWindow::showEvent(event); }

}  // namespace quorvex::app::ui
