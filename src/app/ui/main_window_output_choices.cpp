// The export-format choice of the export panel with the encoder support watcher.
#include <QComboBox>
#include <QSettings>

#include "app/export/export_format.h"
#include "app/ui/main_window.h"

namespace quorvex::app::ui {

void MainWindow::onExportFormatChanged(int index) {
    // Rebuilds run with the signals blocked, so this is the user's own pick.
    pendingExportFormatId = -1;
    applyExportFormatChoice(index);
    populateExportResolutionOptions(true);
    refreshImageSettingsScopeUi();
    QComboBox* format = ui.comboBox_export_format_main;
    if (format == nullptr) return;
    QSettings settings;
    settings.setValue(QStringLiteral("exportFormatId"), format->currentData());
    settings.setValue(QStringLiteral("exportFormatIndex"), format->currentIndex());
    fitComboDisplayText(format);
}

void MainWindow::applyExportFormatChoice(int index) {
    QComboBox* format = ui.comboBox_export_format_main;
    QComboBox* resolution = ui.comboBox_export_resolution_main;
    if (format == nullptr || resolution == nullptr) return;
    const ExportFormat* row = FindExportFormat(format->itemData(index).toInt());
    if (row != nullptr && row->isVideo) {
        resolution->setEnabled(true);
        return;
    }
    // Sizes only apply to video: the choice goes back to the source size.
    if (resolution->isEnabled()) {
        resolution->setCurrentIndex(0);
        populateExportResolutionOptions(true);
    }
    resolution->setEnabled(false);
}

}  // namespace quorvex::app::ui
