// Desqueeze ratios: the built-in and saved custom ratios, the ratio combo box and the popup that
// asks for a custom ratio.
#include <QDialog>

#include "app/ui/main_window.h"

namespace quorvex::app::ui {

// Will read the saved custom ratios ("anamorphic/customSqueezeFactors").
void MainWindow::loadCustomAnamorphicFactors() {}

// Will write the custom ratios.
void MainWindow::saveCustomAnamorphicFactors() {}

// Will fill the ratio combo with the built-in and custom ratios.
void MainWindow::populateAnamorphicFactorOptions() {}

// Will open the popup that asks for a custom ratio.
void MainWindow::promptForCustomAnamorphicFactor() {}

void MainWindow::closeCustomAnamorphicFactorPopup() {
    QDialog* popup = customRatioPopup.data();
    if (popup == nullptr) return;
    customRatioPopup.clear();
    customRatioPopupDragOffset = QPoint(0, 0);
    popup->hide();
    popup->deleteLater();
}

}  // namespace quorvex::app::ui
