/*
 * Sets a widget's dynamic property and restyles the widget only when the value really differs,
 * which spares needless restyling.
 */
#include "app/ui/style_property.h"

#include <QStyle>
#include <QWidget>

namespace quorvex::app::ui {

void Repolish(QWidget* widget) {
    if (widget == nullptr) return;
    // Unpolish comes first so the style drops what it set up before polish applies the rules
    // again.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

bool SetStyleProperty(QWidget* widget, const char* name, const QVariant& value) {
    if (widget == nullptr || widget->property(name) == value) return false;
    widget->setProperty(name, value);
    Repolish(widget);
    return true;
}

}  // namespace quorvex::app::ui
