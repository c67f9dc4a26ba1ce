// Small steps that make the style sheets see a widget's changed state.
#pragma once

#include <Qt>

class QWidget;

namespace quorvex::app::ui {

// Unpolishes and polishes the widget, so rules on its dynamic properties apply again, and
// repaints it.
void RepolishWidget(QWidget* widget);

// Sets the cursor only when its shape differs (setting it costs a cursor update).
void SetCursorShapeIfDifferent(QWidget* widget, Qt::CursorShape shape);

}  // namespace quorvex::app::ui
