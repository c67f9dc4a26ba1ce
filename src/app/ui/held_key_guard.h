// A key held down in one of the program's windows that keep their held keys (the main window,
// the notices and questions, the export and render settings dialogs) belongs to that window until
// the key is let go: no other window reacts to it (nothing behind a notice once it has closed),
// and a key held down in another window does not act on such a window that opens meanwhile
// (Return held on Export All opens the export dialog and does not start it). In the window itself
// a held Return, Enter, Space or Escape presses once; other keys repeat as usual. A new press
// after the release acts as usual.
//
// X11 repeats a held key as release and press pairs that carry one server time. Qt marks them as
// repeats only when both halves arrive in one read; on a busy machine they often arrive apart,
// and then every repeated press looks like a new one. So a repeat is known here by the time it
// shares with the release before it, as well as by Qt's mark.
//
// The guard watches the key events where Qt hands them to a window (before any widget, shortcut
// or filter sees them) and holds back the repeats and the release of the held key wherever they
// do not belong. It follows one key, the last one pressed; modifiers are left alone. It lets go
// of a key at its next real press, when another key is pressed, and when the program loses the
// keyboard, so a release it never sees holds back nothing for long. GUI thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QKeyEvent;
class QWidget;
class QWindow;

namespace quorvex::app::ui {

class HeldKeyGuard : public QObject {
public:
    // Makes `window` one whose held keys stay its own and that takes no key held down elsewhere,
    // and starts the guard of the application the first time.
    static void keepHeldKeysIn(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit HeldKeyGuard(QObject* parent);

    // Whether the press (or its shortcut check) is a repeat to be held back; a new press starts
    // the key's hold.
    bool holdsBackPress(QWindow* window, const QKeyEvent& key);
    bool holdsBackRelease(QWindow* window, const QKeyEvent& key);
    bool keepsHeldKeys(const QWindow* window);
    bool isHeldKey(const QKeyEvent& key) const;

    // The windows whose held keys stay their own.
    QList<QPointer<QWidget>> keepers;

    // The key being followed.
    struct Hold {
        int key = 0;
        quint32 scanCode = 0;
        // The window it was pressed in; null when its press was not seen.
        QPointer<QWindow> origin;
        // The window it was pressed in keeps its held keys.
        bool originKeeps = false;
        // A release came after the last press, at this server time.
        bool released = false;
        quint64 releaseTime = 0;
    };
    bool holding = false;
    Hold hold;

    // A press comes twice, first as the shortcut check and then as itself: the verdict on the
    // check stands for the press.
    struct Check {
        quint64 time = 0;
        int key = 0;
        quint32 scanCode = 0;
        const QWindow* window = nullptr;
        bool heldBack = false;
    };
    bool checked = false;
    Check check;
};

}  // namespace quorvex::app::ui
