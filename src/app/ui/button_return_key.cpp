/*
 * Turns a Return or Enter key press on the focused button into an animated click, and returns
 * false for everything else so that the caller's filter can carry on with the event.
 */
#include "app/ui/button_return_key.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace quorvex::app::ui {

bool PressFocusedButtonOnReturn(QObject* watched, QEvent* event, const QWidget* window) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    // The keypad's Enter carries the keypad modifier, so that one is ignored; Ctrl+Return, for
    // example, is left alone.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (button == nullptr || button->window() != window || !button->hasFocus() ||
        !button->isEnabled() || !button->isVisible())
        return false;
    // A held key presses once.
    if (!key->isAutoRepeat()) button->animateClick();
    // Repeats are used up as well, though they press nothing.
    key->accept();
    return true;
}

}  // namespace quorvex::app::ui
