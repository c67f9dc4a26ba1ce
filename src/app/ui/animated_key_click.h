// A key that presses a button shows it as a pointer's click would: the button is down for a
// moment, then clicks (as QAbstractButton::animateClick). animateClick folds a second press that
// comes within that moment into the first click, and the second press is lost (Space twice in
// quick succession would play the clip, not pause it). Here a second press within the moment
// takes the first one back: the two cancel, and nothing is clicked. A third press starts anew.
// A click of the pointer on the button within the moment takes it back the same way. A press
// can also click at once, before the moment is over, when the window is about to move on from
// what it was pressed for.
#pragma once

#include <QObject>
#include <QTimer>

class QAbstractButton;

namespace quorvex::app::ui {

class AnimatedKeyClick : public QObject {
public:
    // How long the button shows down before it clicks, as animateClick.
    static constexpr int kDownMs = 100;

    // A child of the button, so it goes with it.
    explicit AnimatedKeyClick(QAbstractButton* button);

    void press();
    // Takes back a press whose click has not come yet; false when there is none.
    bool takeBack();
    // Clicks at once for a press whose click has not come yet; false when there is none.
    bool land();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractButton* button;
    QTimer landing;
    // The pointer's press took a key's press back: its release clicks nothing either.
    bool swallowRelease = false;
};

}  // namespace quorvex::app::ui
