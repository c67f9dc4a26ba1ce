// A ring around whichever control of one window has the keyboard focus, in the appearance's
// focus colour, so a keyboard user always sees where the focus is, whatever the control draws
// itself. The ring is a child of the window laid over its controls, a few pixels outside the
// focused one; it takes no mouse events and never the focus. It follows the control when the
// control or any of its parents moves, resizes, shows or hides, is cut at the edge of the
// scroll area that shows the control, and hides while the focus is in another window.
// GUI thread only.
#pragma once

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <vector>

namespace quorvex::app::ui {

class FocusRing : public QWidget {
    Q_OBJECT
public:
    FocusRing(QWidget* window, bool dark);
    ~FocusRing() override;

    // How far the ring stands outside its control. A scroll area whose controls reach its edges
    // leaves this much room around them, or their ring is cut.
    static constexpr int kOutset = 3;

    // The ring's colour for the appearance.
    void applyTheme(bool dark);
    // The control the ring is drawn around; null while it is hidden.
    QWidget* target() const { return target_; }
    // While the window itself holds the focus for `control` (a button briefly disabled, which
    // Qt lets keep no focus), the ring stays around that control; null ends it.
    void holdFor(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow(QWidget* focusWidget);
    void place();
    void stopWatching();

    QPointer<QWidget> target_;
    QPointer<QWidget> heldFor_;
    // The control and its parents up to the window, whose moves and resizes move the ring.
    std::vector<QPointer<QWidget>> watched_;
    // The whole ring in the window's coordinates; the widget shows the part of it left uncut.
    QRect ring_;
    QColor colour_;
};

}  // namespace quorvex::app::ui
