/*
 * Gives an icon-only button its accessible name and tooltip; the key goes into the tooltip alone.
 */
#include "app/ui/icon_button_name.h"

#include <QAbstractButton>

namespace quorvex::app::ui {

void NameIconButton(QAbstractButton* button, const QString& name, const QString& key) {
    if (button == nullptr) return;
    button->setAccessibleName(name);
    button->setToolTip(key.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, key));
}

}  // namespace quorvex::app::ui
