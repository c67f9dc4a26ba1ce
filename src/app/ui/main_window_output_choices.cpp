// Output choices of the settings panel: the frame resolution with its custom size and fit rule,
// and the export format and export resolution with the encoder support watcher.
#include "app/ui/main_window.h"

namespace quorvex::app::ui {

// Will fill the frame-resolution combo for the current clip.
void MainWindow::populateFrameResolutionOptions(bool /*keepSelection*/) {}

// Will show the custom width and height row only while the custom entry is chosen.
void MainWindow::refreshFrameResolutionControls() {}

// Will store a new frame resolution in the clip and update the preview aspect.
void MainWindow::onFrameResolutionChanged() {}

// Will store a new fit rule in the clip and update the desqueeze controls and the preview.
void MainWindow::onFrameFitRuleChanged() {}

// Will rebuild the export-format combo from the format table and the saved choice.
void MainWindow::repopulateExportFormatCombo(bool /*keepCurrent*/) {}

// Will start the encoder support probe once and rebuild the format combo until it ends.
void MainWindow::startEncoderSupportWatcher() {}

// Will apply and save a new export format.
void MainWindow::onExportFormatChanged(int /*index*/) {}

// Will enable the export-resolution choice for formats that allow one.
void MainWindow::applyExportFormatChoice(int /*index*/) {}

// Will set the note under the export-format choice for the chosen format.
void MainWindow::refreshImageSettingsScopeUi() {}

// Will fill the export-resolution combo.
void MainWindow::populateExportResolutionOptions(bool /*keepSelection*/) {}

// Will set whether the export-resolution combo is enabled.
void MainWindow::refreshExportResolutionEnabled() {}

}  // namespace quorvex::app::ui
