#include "app/ui/animated_key_click.h"

#include <QAbstractButton>

namespace quorvex::app::ui {

AnimatedKeyClick::AnimatedKeyClick(QAbstractButton* button) : QObject(button), button(button) {
    landing.setSingleShot(true);
    landing.setInterval(kDownMs);
    connect(&landing, &QTimer::timeout, this, [this] {
        this->button->setDown(false);
        this->button->click();  // nothing when the button was disabled meanwhile
    });
}

void AnimatedKeyClick::press() {
    if (landing.isActive()) {
        landing.stop();
        button->setDown(false);
        return;
    }
    if (!button->isEnabled()) return;
    if (button->isCheckable() && (button->focusPolicy() & Qt::ClickFocus)) button->setFocus();
    button->setDown(true);
    landing.start();
}

}  // namespace quorvex::app::ui
