// Small steps that make the style sheets see a widget's changed state.
#pragma once

#include <QVariant>
#include <Qt>

class QWidget;

namespace quorvex::app::ui {

// Unpolishes and polishes the widget, so rules on its dynamic properties apply again, and
// repaints it; nothing for null.
void RepolishWidget(QWidget* widget);

// Sets the property and repolishes the widget when the value differs from the current one.
// Returns whether it changed; nothing happens for null.
bool SetStyleProperty(QWidget* widget, const char* name, const QVariant& value);

// Sets the cursor only when its shape differs (setting it costs a cursor update).
void SetCursorShapeIfDifferent(QWidget* widget, Qt::CursorShape shape);

}  // namespace quorvex::app::ui
