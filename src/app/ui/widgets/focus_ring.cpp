/*
 * Keeps a ring drawn around the focused control of one window. The application's focusChanged
 * signal, or holdFor(), leads to follow(), which chooses the target and filters the events of it
 * and its parents. Those events lead to place(), which works out the whole ring and the part of it
 * that scroll areas leave visible; paintEvent() then draws the whole ring shifted so that only
 * this part shows. The QApplication must exist before a ring is made.
 */
#include "app/ui/widgets/focus_ring.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <algorithm>

#include "app/ui/theme/brand_theme_palette.h"

namespace quorvex::app::ui {
namespace {

// The ring's stroke and its distance from the control, in pixels.
constexpr int kStroke = 2;
constexpr int kGap = 1;
static_assert(kStroke + kGap == FocusRing::kOutset);
// The controls' own corner radius plus the outset, so the ring runs parallel to their edges.
constexpr qreal kRadius = 6.0 + FocusRing::kOutset;

// A control inside a scroll area shows only through the area's viewport.
bool isScrollViewport(const QWidget* widget) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
    return area != nullptr && area->viewport() == widget;
}

}  // namespace

FocusRing::FocusRing(QWidget* window, bool dark) : QWidget(window) {
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Qt shows child widgets along with their window unless they were hidden explicitly.
    hide();
    applyTheme(dark);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { follow(now); });
}

FocusRing::~FocusRing() { stopWatching(); }

void FocusRing::applyTheme(bool dark) {
    colour_ = theme::activeBrandThemePalette(dark).FOCUS;
    update();
}

void FocusRing::holdFor(QWidget* control) {
    heldFor_ = control;
    // No focus change need follow a new hold, so the target is chosen again at once.
    follow(QApplication::focusWidget());
}

void FocusRing::follow(QWidget* focusWidget) {
    stopWatching();
    target_ = nullptr;
    QWidget* host = parentWidget();
    if (focusWidget != nullptr && focusWidget == host && heldFor_ != nullptr &&
        host->isAncestorOf(heldFor_))
        focusWidget = heldFor_;
    // This also covers the window itself holding the focus without a held control, since a widget
    // is not its own ancestor.
    if (focusWidget == nullptr || host == nullptr || focusWidget->window() != host->window() ||
        !host->isAncestorOf(focusWidget)) {
        hide();
        return;
    }
    target_ = focusWidget;
    // The host is left out: the ring is placed in its coordinates, so moving the window changes
    // nothing.
    for (QWidget* widget = focusWidget; widget != nullptr && widget != host;
         widget = widget->parentWidget()) {
        widget->installEventFilter(this);
        watched_.emplace_back(widget);
    }
    place();
}

void FocusRing::stopWatching() {
    // Widgets destroyed in the meantime have become null here.
    for (const QPointer<QWidget>& widget : watched_)
        if (widget != nullptr) widget->removeEventFilter(this);
    watched_.clear();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            place();
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::place() {
    QWidget* host = parentWidget();
    // isVisible() is also false when a parent is hidden. The target and its filters stay, so a
    // later Show event brings the ring back.
    if (target_ == nullptr || host == nullptr || !target_->isVisible()) {
        hide();
        return;
    }
    const QRect control(target_->mapTo(host, QPoint(0, 0)), target_->size());
    QRect shown = host->rect();
    // Nested scroll areas each narrow the visible part further.
    for (QWidget* widget = target_->parentWidget(); widget != nullptr && widget != host;
         widget = widget->parentWidget())
        if (isScrollViewport(widget))
            shown &= QRect(widget->mapTo(host, QPoint(0, 0)), widget->size());
    // The control is tested, not the larger ring, so one scrolled just out of view leaves no
    // sliver of ring behind.
    if (!control.intersects(shown)) {
        hide();
        return;
    }
    // A 100 x 30 control at (10, 10) gets a 106 x 36 ring at (7, 7).
    ring_ = control.adjusted(-kOutset, -kOutset, kOutset, kOutset);
    setGeometry(ring_ & shown);
    raise();
    show();
    update();
}

void FocusRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // When the left side is cut, the widget starts to the right of the ring; the negative shift
    // crops the ring instead of squeezing it into the widget.
    painter.translate(ring_.topLeft() - geometry().topLeft());
    painter.setPen(QPen(colour_, kStroke));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on its path, so the path is inset by half the stroke: a 106 x 36 ring has
    // a 104 x 34 path at (1, 1).
    const qreal half = kStroke / 2.0;
    const QRectF path(QPointF(half, half), QSizeF(ring_.size()) - QSizeF(kStroke, kStroke));
    // Normally 9 - 1 = 8, but no more than half the shorter side of a small control's path.
    const qreal radius = std::min({kRadius - half, path.width() / 2, path.height() / 2});
    painter.drawRoundedRect(path, radius, radius);
}

}  // namespace quorvex::app::ui
