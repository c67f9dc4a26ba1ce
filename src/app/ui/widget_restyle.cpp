#include "app/ui/widget_restyle.h"

#include <QStyle>
#include <QWidget>

namespace quorvex::app::ui {

void RepolishWidget(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void SetCursorShapeIfDifferent(QWidget* widget, Qt::CursorShape shape) {
    if (widget->cursor().shape() != shape) widget->setCursor(shape);
}

}  // namespace quorvex::app::ui
