// The rounded surface of a combo-box popup window: a filter that paints the window's background
// and border itself, and an effect that makes everything outside the rounded corners transparent.
#pragma once

#include <QGraphicsEffect>
#include <QObject>

namespace quorvex::app::ui {

// A child of the popup window and its event filter: paints the window with the brand SURFACE
// and a 1-px POPUP_BORDER rounded at 6 px, for the appearance in the window's "darkTheme".
class ComboPopupSurface : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The popup window's graphics effect: clips the rendered window to the rounded rectangle, so the
// corners stay transparent whatever the children paint.
class ComboPopupCorners : public QGraphicsEffect {
    Q_OBJECT
public:
    using QGraphicsEffect::QGraphicsEffect;

protected:
    void draw(QPainter* painter) override;
};

}  // namespace quorvex::app::ui
