// Presets: the preset store, saving the current settings as a preset, the presets drawer, and
// resetting or applying the current settings.
#include <QStandardPaths>

#include "app/ui/main_window.h"
#include "core/settings/preset_store.h"
#include "core/utils/logger.h"

namespace quorvex::app::ui {

void MainWindow::loadPresetStore() {
    delete presetStore;
    presetStore = new core::PresetStore(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString());
    const core::PresetStoreResult result = presetStore->load();
    if (!result.ok) LogBuilder(Logger::Warning) << "[Presets] Failed to load presets: " << result.error;
}

// Will save the current settings as a named preset.
void MainWindow::saveCurrentSettingsAsPreset() {}

// Will open the presets drawer on the preset store.
void MainWindow::openPresetPanel() {}

// Will reset the current clip's settings.
void MainWindow::resetCurrentSettings() {}

// Will apply the current settings to all clips ("Apply to all").
void MainWindow::on_pushButton_reset_clicked() {}

}  // namespace quorvex::app::ui
