// Theme application: the whole application restyled for the appearance and accent, and the
// styles of the reverse, playback-mode and settings-header buttons.
#include "app/ui/main_window.h"

namespace quorvex::app::ui {

// Will restyle the window and every open themed widget for the current appearance.
void MainWindow::updateThemeStyle() {}

// Will queue one updateThemeStyle for all requests of one event-loop turn.
void MainWindow::scheduleThemeRefresh() {}

// Will give the reverse button its icon for its checked state and the appearance.
void MainWindow::updateReverseClipButtonStyle() {}

// Will give the playback-mode button the icon and tooltip of the current mode.
void MainWindow::updatePlaybackModeButtonStyle() {}

// Will re-theme the three settings-header icons.
void MainWindow::refreshSettingsActionIcons() {}

}  // namespace quorvex::app::ui
