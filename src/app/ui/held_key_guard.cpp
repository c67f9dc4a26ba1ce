#include "app/ui/held_key_guard.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace quorvex::app::ui {
namespace {

bool isModifier(int key) {
    switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
            return true;
        default:
            return false;
    }
}

// The keys that press a button or answer a dialog: a repeat of one would press again.
bool answers(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Escape ||
           key == Qt::Key_Select;
}

}  // namespace

HeldKeyGuard::HeldKeyGuard(QObject* parent) : QObject(parent) {}

void HeldKeyGuard::keepHeldKeysIn(QWidget* window) {
    static QPointer<HeldKeyGuard> guard;
    if (guard == nullptr) {
        guard = new HeldKeyGuard(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(guard);
    }
    guard->keepers.removeAll(nullptr);
    guard->keepers.append(window);
}

bool HeldKeyGuard::keepsHeldKeys(const QWindow* window) {
    if (window == nullptr) return false;
    for (const QPointer<QWidget>& keeper : keepers)
        if (keeper != nullptr && keeper->windowHandle() == window) return true;
    return false;
}

bool HeldKeyGuard::isHeldKey(const QKeyEvent& key) const {
    return holding && key.key() == hold.key && key.nativeScanCode() == hold.scanCode;
}

bool HeldKeyGuard::holdsBackPress(QWindow* window, const QKeyEvent& key) {
    // A repeat carries Qt's mark, or else the time of the release just before it. Time 0 is no
    // server's time.
    const bool repeat = isHeldKey(key) &&
                        (key.isAutoRepeat() ||
                         (hold.released && key.timestamp() != 0 && key.timestamp() == hold.releaseTime));
    if (!repeat) {
        // A new press, of this key or another: the key pressed now is the one followed.
        holding = true;
        hold = Hold{key.key(), key.nativeScanCode(), window, keepsHeldKeys(window), false, 0};
        return false;
    }
    hold.released = false;
    if (!hold.originKeeps && !keepsHeldKeys(window)) return false;
    if (window != hold.origin) return true;
    // Where the key was pressed, its repeats go on as they came (a held arrow scrolls, a held
    // letter types), except an unmarked repeat of a key that answers, which would press again.
    return !key.isAutoRepeat() && answers(key.key());
}

bool HeldKeyGuard::holdsBackRelease(QWindow* window, const QKeyEvent& key) {
    if (!isHeldKey(key)) {
        // The release of a key whose press went elsewhere (or came before the guard): its repeats
        // are known by the release's time. A key still held keeps being followed.
        if (holding && !hold.released) return false;
        holding = true;
        hold = Hold{key.key(), key.nativeScanCode(), nullptr, false, false, 0};
    }
    hold.released = true;
    hold.releaseTime = key.timestamp();
    return window != hold.origin && (hold.originKeeps || keepsHeldKeys(window));
}

bool HeldKeyGuard::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::ApplicationStateChange) {
        // The keyboard went to another program: a release may never come here.
        if (QGuiApplication::applicationState() != Qt::ApplicationActive) {
            holding = false;
            checked = false;
        }
        return false;
    }
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    // Each key event reaches the window first and only then the focused widget and its parents.
    if (!watched->isWindowType()) return false;
    auto* window = static_cast<QWindow*>(watched);
    const auto& key = *static_cast<QKeyEvent*>(event);
    if (isModifier(key.key())) return false;

    bool heldBack = false;
    if (type == QEvent::KeyRelease) {
        heldBack = holdsBackRelease(window, key);
        checked = false;
    } else if (type == QEvent::KeyPress && checked && check.time == key.timestamp() &&
               check.key == key.key() && check.scanCode == key.nativeScanCode() && check.window == window) {
        heldBack = check.heldBack;
        checked = false;
    } else {
        heldBack = holdsBackPress(window, key);
        checked = type == QEvent::ShortcutOverride;
        check = Check{key.timestamp(), key.key(), key.nativeScanCode(), window, heldBack};
    }
    if (!heldBack) return false;
    // An accepted shortcut check keeps the key from any shortcut; the press then comes here.
    event->accept();
    return true;
}

}  // namespace quorvex::app::ui
