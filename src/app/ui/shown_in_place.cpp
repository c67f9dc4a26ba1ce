#include "app/ui/shown_in_place.h"

#include <QWidget>

namespace quorvex::app::ui {

void showInPlaceOf(QWidget* arriving, QWidget* leaving) {
    const bool focused = leaving != nullptr && leaving->window()->focusWidget() == leaving;
    // Shown first, so it can take the focus before the other one lets it go.
    if (arriving != nullptr) arriving->show();
    if (focused && arriving != nullptr && arriving->isEnabled() &&
        (arriving->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
        arriving->setFocus(Qt::TabFocusReason);
    if (leaving != nullptr) leaving->hide();
}

}  // namespace quorvex::app::ui
