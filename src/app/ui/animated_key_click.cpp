/*
 * Delays a button's click behind a single-shot timer, and the running timer is the only record
 * that a press is pending. press() starts it, its timeout clicks, and takeBack() stops it; land()
 * and the event filter both build on takeBack().
 */
#include "app/ui/animated_key_click.h"

#include <QAbstractButton>
#include <QMouseEvent>

namespace quorvex::app::ui {

AnimatedKeyClick::AnimatedKeyClick(QAbstractButton* button) : QObject(button), button(button) {
    landing.setSingleShot(true);
    landing.setInterval(kDownMs);
    connect(&landing, &QTimer::timeout, this, [this] {
        this->button->setDown(false);
        this->button->click();  // nothing when the button was disabled meanwhile
    });
    button->installEventFilter(this);
}

bool AnimatedKeyClick::takeBack() {
    if (!landing.isActive()) return false;
    landing.stop();
    button->setDown(false);
    return true;
}

bool AnimatedKeyClick::land() {
    // Stopping the timer first ensures that the press clicks once, not again at the timeout.
    if (!takeBack()) return false;
    button->click();
    return true;
}

bool AnimatedKeyClick::eventFilter(QObject* watched, QEvent* event) {
    const auto isLeft = [event] { return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton; };
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        // Qt sends a double click in place of the second press, so it has to be handled like one.
        case QEvent::MouseButtonDblClick:
            // The button is tested first, so a right or middle press leaves the pending click
            // running.
            if (isLeft() && takeBack()) {
                // The press is withheld from the button, so its release must be withheld too.
                swallowRelease = true;
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (isLeft() && swallowRelease) {
                swallowRelease = false;
                return true;
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void AnimatedKeyClick::press() {
    if (takeBack()) return;
    if (!button->isEnabled()) return;
    // Checkable buttons that accept focus by click receive it here, as they would from the
    // pointer.
    if (button->isCheckable() && (button->focusPolicy() & Qt::ClickFocus)) button->setFocus();
    button->setDown(true);
    landing.start();
}

}  // namespace quorvex::app::ui
