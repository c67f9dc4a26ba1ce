// The name of a button that shows only an icon: what it does, for its tooltip and for assistive
// technology.
#pragma once

#include <QString>

class QAbstractButton;

namespace quorvex::app::ui {

// Accessible name `name`; tooltip `name`, followed by its key in brackets when it has one
// ("Next Frame (Right)"). Nothing for null.
void NameIconButton(QAbstractButton* button, const QString& name, const QString& key = QString());

}  // namespace quorvex::app::ui
