// Dynamic properties that the application style sheets select on: a widget whose property
// changed must be polished again before the sheets see the new value. GUI thread only.
#pragma once

#include <QVariant>

class QWidget;

namespace quorvex::app::ui {

// Polishes the widget again through its style and repaints it; nothing for null.
void Repolish(QWidget* widget);

// Sets the property and repolishes the widget when the value differs from the current one.
// Returns whether it changed; nothing happens for null.
bool SetStyleProperty(QWidget* widget, const char* name, const QVariant& value);

}  // namespace quorvex::app::ui
