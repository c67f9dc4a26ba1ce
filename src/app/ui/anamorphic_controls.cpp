/*
 * Sets the enabled state and cursor of two linked controls from one flag and the chosen direction,
 * so it has to be called again whenever either changes.
 */
#include "app/ui/anamorphic_controls.h"

#include <QComboBox>
#include <QWidget>

namespace quorvex::app::ui {

void updateAnamorphicControls(QComboBox* direction, QWidget* ratio, bool enabled) {
    if (direction == nullptr || ratio == nullptr) return;
    direction->setEnabled(enabled);
    if (!enabled) {
        ratio->setEnabled(false);
        direction->unsetCursor();
        ratio->unsetCursor();
        return;
    }
    // With no current item the data is an invalid QVariant, which converts to 0 and so counts as
    // Off.
    const bool squeezed = direction->currentData().toInt() != 0;
    ratio->setEnabled(squeezed);
    direction->setCursor(Qt::PointingHandCursor);
    if (squeezed)
        ratio->setCursor(Qt::PointingHandCursor);
    else
        ratio->unsetCursor();
}

}  // namespace quorvex::app::ui
