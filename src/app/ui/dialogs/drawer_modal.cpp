/*
 * Dims a host widget and keeps a dialog centred over its visible part for as long as a scoped
 * object lives. The constructor lays the backdrop and hooks an event filter into the application;
 * the filter turns geometry changes of the dialog, the host or the host's ancestors into one
 * queued sync, which does all the placing. Hiding or minimising on the host's side rejects the
 * dialog. A free function separately brings buttons back to a true pressed and hover state.
 */
#include "app/ui/dialogs/drawer_modal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QLayout>
#include <QPainter>
#include <QPointingDevice>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include "app/ui/dialogs/confirm_dialog.h"
#include "app/ui/theme/brand_theme_palette.h"

namespace quorvex::app::ui {
namespace {

constexpr int kBackdropAlpha = 140;
// The dialog's visible surface stays this much narrower than the visible part of the sheet.
constexpr int kSideRoom = 32;

// Global coordinates let rectangles of widgets from different windows be intersected.
QRect globalRect(const QWidget* widget) {
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

}  // namespace

void DrawerModalBackdrop::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), color);
}

ScopedDrawerModal::ScopedDrawerModal(QWidget* host, ConfirmDialog* dialog, bool dark)
    : host(host), dialog(dialog) {
    // The host is the backdrop's parent and may delete it first; the QPointer is then null and the
    // delete in the destructor does nothing.
    backdrop = new DrawerModalBackdrop(host);
    backdrop->setObjectName(QStringLiteral("presetModalBackdrop"));
    backdrop->setAttribute(Qt::WA_NoSystemBackground);
    backdrop->setAutoFillBackground(false);
    const theme::BrandThemePalette palette = theme::activeBrandThemePalette(dark);
    QColor color = dark ? palette.SURFACE : palette.TEXT;
    color.setAlpha(kBackdropAlpha);
    backdrop->color = color;
    backdrop->setFocusPolicy(Qt::StrongFocus);

    if (dialog != nullptr) {
        dialog->setProperty("drawerModal", true);
        // Style rules that select on a property are matched at polish, so the buttons are polished
        // again once drawerModal is set.
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            button->style()->unpolish(button);
            button->style()->polish(button);
        }
    }
    // A filter on the application sees the events of the host's ancestors too, without a filter on
    // each of them.
    qApp->installEventFilter(this);
    if (host != nullptr) backdrop->setGeometry(host->rect());
    backdrop->show();
    backdrop->raise();
}

ScopedDrawerModal::~ScopedDrawerModal() {
    qApp->removeEventFilter(this);
    delete backdrop.data();
}

void ScopedDrawerModal::sync() {
    if (host == nullptr || dialog == nullptr || backdrop == nullptr || !dialog->isVisible()) return;
    // The move and resize below send events back through eventFilter; the flag keeps them from
    // queuing another sync.
    syncing = true;
    backdrop->setGeometry(host->rect());
    backdrop->raise();
    // Brings pending layout changes into effect first, so the content width measured below is
    // current.
    if (QLayout* layout = dialog->layout()) layout->activate();

    QWidget* content = dialog->findChild<QWidget*>(QStringLiteral("contentWidget"));
    if (content == nullptr) content = dialog;
    const QRect area = globalRect(host) & globalRect(host->window());
    // At least 33, so the width left for the content never falls below 1.
    const int available = qMax(area.width(), kSideRoom + 1);
    if (content->width() > available - kSideRoom) {
        // With an area 400 wide and a 420 wide content in a 460 wide dialog, the dialog becomes
        // 408; its 40 px around the content stay and the content gets 368, which leaves 16 on each
        // side.
        dialog->resize(dialog->width() - content->width() + available - kSideRoom,
                       dialog->height());
        if (QLayout* layout = dialog->layout()) layout->activate();
    }
    // The content is centred, not the dialog, so its offset inside the dialog is taken off the
    // target.
    const QPoint contentOffset = content == dialog ? QPoint() : content->mapTo(dialog, QPoint());
    const QPoint target =
        area.topLeft() - contentOffset +
        QPoint((area.width() - content->width()) / 2, (area.height() - content->height()) / 2);
    if (dialog->pos() != target) dialog->move(target);
    syncing = false;
}

bool ScopedDrawerModal::eventFilter(QObject* watched, QEvent* event) {
    if (host == nullptr || dialog == nullptr || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    auto* widget = static_cast<QWidget*>(watched);
    const bool isDialog = widget == dialog;
    if (!isDialog && widget != host && !widget->isAncestorOf(host))
        return QObject::eventFilter(watched, event);

    const QEvent::Type type = event->type();
    if (!isDialog &&
        (type == QEvent::Hide || (type == QEvent::WindowStateChange && widget->isMinimized()))) {
        dialog->reject();
    } else if ((type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show ||
                type == QEvent::LayoutRequest) &&
               !syncing && !syncQueued) {
        syncQueued = true;
        // The zero timer waits for the event loop, so a burst of events ends in one sync that
        // reads the final geometry. With this as context, the call is dropped if the object is
        // gone by then.
        QTimer::singleShot(0, this, [this] {
            syncQueued = false;
            sync();
        });
    }
    return QObject::eventFilter(watched, event);
}

// Every button is first sent leave events, whatever its state, and then at most the hovered ones
// get enter events, so the widget and its style see a full change.
void resetModalButtonPointerState(QWidget* root, bool restoreHover) {
    if (root == nullptr) return;
    const QPoint cursor = QCursor::pos();
    QWidget* hovered = restoreHover && QApplication::activeModalWidget() == nullptr
                           ? QApplication::widgetAt(cursor)
                           : nullptr;
    const QPointingDevice* device = QPointingDevice::primaryPointingDevice();
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        const QPoint local = button->mapFromGlobal(cursor);
        button->setDown(false);
        button->setAttribute(Qt::WA_UnderMouse, false);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
        QHoverEvent hoverLeave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(cursor), QPointF(local),
                               Qt::NoModifier, device);
        QApplication::sendEvent(button, &hoverLeave);

        // The widget under the cursor can be a child of the button, so an ancestor of it counts as
        // hovered as well.
        if (hovered != nullptr && button->isVisible() && button->isEnabled() &&
            (button == hovered || button->isAncestorOf(hovered))) {
            button->setAttribute(Qt::WA_UnderMouse, true);
            QEnterEvent enter(QPointF(local), QPointF(button->window()->mapFromGlobal(cursor)),
                              QPointF(cursor), device);
            QApplication::sendEvent(button, &enter);
            QHoverEvent hoverEnter(QEvent::HoverEnter, QPointF(local), QPointF(cursor),
                                   QPointF(-1, -1), Qt::NoModifier, device);
            QApplication::sendEvent(button, &hoverEnter);
        }
        button->update();
    }
}

}  // namespace quorvex::app::ui
