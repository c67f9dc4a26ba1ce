// The window's two combo-box sizing steps: the popup width from the entries and the display
// font that lets the current text fit. Both follow the window's appearance.
#include "app/ui/main_window.h"
#include "app/ui/widgets/combo_display_text_fit.h"
#include "app/ui/widgets/combo_popup_width.h"

namespace quorvex::app::ui {

void MainWindow::updateComboPopupWidth(QComboBox* combo, int /*reserved*/, bool clamp, bool contentWidthOnly) {
    // The window filters the popup so it can apply the width again when the popup shows.
    ui::updateComboPopupWidth(combo, clamp, contentWidthOnly, isDarkTheme, this);
}

void MainWindow::fitComboDisplayText(QComboBox* combo) { ui::fitComboDisplayText(combo); }

}  // namespace quorvex::app::ui
