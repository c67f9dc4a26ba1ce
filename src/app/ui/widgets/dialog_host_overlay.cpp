/*
 * Lays a child widget over the window behind a dialog and keeps it fitted there. attach() picks
 * the host, creates the overlay and puts an event filter on the host; that filter and a zero-delay
 * timer both lead to updateGeometry(), which sizes, masks and raises the overlay. drop() undoes
 * this and also runs from the destructor, where it finds nothing left to do if the dialog has
 * dropped already. Both widgets are held by QPointer because the host may be destroyed first and
 * take its child overlay along.
 */
#include "app/ui/widgets/dialog_host_overlay.h"

#include <QApplication>
#include <QEvent>
#include <QRegion>
#include <QTimer>

namespace quorvex::app::ui {

DialogHostOverlay::DialogHostOverlay(QWidget* dialog) : QObject(dialog), dialog_(dialog) {}

DialogHostOverlay::~DialogHostOverlay() { drop(); }

QWidget* DialogHostOverlay::hostFor(const QWidget* dialog) {
    if (dialog == nullptr) return nullptr;
    QWidget* host = dialog->parentWidget() != nullptr ? dialog->parentWidget()->window()
                                                      : QApplication::activeWindow();
    // A parentless dialog may itself be the active window, and must not be covered by its own
    // overlay.
    return host == dialog ? nullptr : host;
}

bool DialogHostOverlay::attach() {
    // A repeated call keeps the first host, even if the dialog has another parent by now.
    if (overlay_ != nullptr) return true;
    QWidget* host = hostFor(dialog_);
    if (host == nullptr) return false;
    host_ = host;
    auto* overlay = new QWidget(host);
    overlay->setObjectName(dialog_->objectName() + QStringLiteral("Overlay"));
    // It catches the clicks aimed at the window behind the dialog.
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    overlay->setAttribute(Qt::WA_StyledBackground, true);
    overlay_ = overlay;
    // Size and mask are set before show(), so the overlay does not appear at a default size first.
    updateGeometry();
    overlay->show();
    overlay->raise();
    host->installEventFilter(this);
    // The window may still be laid out or moved before the first frame.
    QTimer::singleShot(0, this, [this] { updateGeometry(); });
    return true;
}

void DialogHostOverlay::updateGeometry() {
    if (overlay_ == nullptr || host_ == nullptr) return;
    const QRect cover(0, 0, host_->width(), host_->height());
    overlay_->setGeometry(cover);
    auto* preview = host_->findChild<QWidget*>(QStringLiteral("glContainer"));
    if (preview != nullptr) {
        // Host coordinates serve as overlay coordinates because the overlay starts at (0, 0).
        const QRect hole(preview->mapTo(host_.data(), QPoint(0, 0)), preview->size());
        overlay_->setMask(QRegion(cover).subtracted(QRegion(hole)));
        // Nothing can be drawn over the native surface: the preview dims its own picture.
        if (!preview->property(kPreviewDimmedProperty).toBool()) preview->setProperty(kPreviewDimmedProperty, true);
    } else {
        // Removes the hole left by an earlier call that still found a container.
        overlay_->clearMask();
    }
    overlay_->raise();
    overlay_->update();
}

void DialogHostOverlay::drop() {
    if (host_ != nullptr) {
        host_->removeEventFilter(this);
        if (auto* preview = host_->findChild<QWidget*>(QStringLiteral("glContainer"));
            preview != nullptr && preview->property(kPreviewDimmedProperty).toBool())
            preview->setProperty(kPreviewDimmedProperty, false);
    }
    host_ = nullptr;
    if (overlay_ != nullptr) {
        overlay_->hide();
        delete overlay_.data();
    }
    overlay_ = nullptr;
}

bool DialogHostOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (overlay_ != nullptr && watched == host_) {
        const QEvent::Type type = event->type();
        if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show)
            updateGeometry();
    }
    // The filter only observes: the base returns false, so the host still handles the event.
    return QObject::eventFilter(watched, event);
}

}  // namespace quorvex::app::ui
