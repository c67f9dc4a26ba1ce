/*
 * Runs a widget's style polishing again so that style sheet selectors on its properties are
 * matched anew, which Qt does not do by itself when a dynamic property changes.
 */
#include "app/ui/widget_restyle.h"

#include <QStyle>
#include <QWidget>

namespace quorvex::app::ui {

void RepolishWidget(QWidget* widget) {
    if (widget == nullptr) return;
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

bool SetStyleProperty(QWidget* widget, const char* name, const QVariant& value) {
    if (widget == nullptr || widget->property(name) == value) return false;
    widget->setProperty(name, value);
    RepolishWidget(widget);
    return true;
}

// Unlike the two functions above, this one dereferences widget unchecked, so it must not be null.
void SetCursorShapeIfDifferent(QWidget* widget, Qt::CursorShape shape) {
    if (widget->cursor().shape() != shape) widget->setCursor(shape);
}

}  // namespace quorvex::app::ui
