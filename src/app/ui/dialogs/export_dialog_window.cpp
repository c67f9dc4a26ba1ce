// Export dialog as a window of its own: the dimming overlay over the parent window, dragging by
// the header, the keyboard (Return presses the focused button, Space none, and a running export
// is never dismissed), clicks on the task rows, and the show and resize handling.
#include <QAbstractButton>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <algorithm>

#include "app/ui/button_return_key.h"
#include "app/ui/dialogs/dialog_drag_bounds.h"
#include "app/ui/dialogs/export_dialog.h"
#include "app/ui/platform/platform_window.h"
#include "app/ui/widgets/dialog_host_overlay.h"
#include "app/ui/widgets/focus_ring.h"

namespace {

bool isTaskRowPart(const QObject* watched) {
    const QString name = watched->objectName();
    return name == QLatin1String("taskStatusRow") || name == QLatin1String("taskStatusName") ||
           name == QLatin1String("taskStatusValue");
}

}  // namespace

bool ExportDialog::isSpaceOnButton(QObject* watched, QEvent* event) const {
    const QEvent::Type type = event->type();
    if (qobject_cast<QAbstractButton*>(watched) == nullptr ||
        (type != QEvent::KeyPress && type != QEvent::KeyRelease &&
         type != QEvent::ShortcutOverride))
        return false;
    return static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space;
}

bool ExportDialog::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();

    if (type == QEvent::MouseButtonRelease && isTaskRowPart(watched)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton && taskStatusList != nullptr) {
            showTaskOutputContextMenu(
                taskStatusList->viewport()->mapFromGlobal(mouse->globalPosition().toPoint()));
            return true;
        }
        if (mouse->button() == Qt::LeftButton) {
            const int index = watched->property("taskIndex").toInt();
            inspectedTaskIndex = inspectedTaskIndex == index ? -1 : index;
            UpdateStatusLabel(activeTaskIndex);
            showTaskErrorDetails(index);
            return true;
        }
    }

    // The overlay follows its host through its own filter.

    if (type == QEvent::Resize && watched == ui.statusContainer) placeAccentStrip();
    if (type == QEvent::EnabledChange) returnHeldFocus(watched);

    // Return and Enter press the focused button; Space, the main window's play key, presses
    // none, so a habit never pauses or cancels a run.
    if (quorvex::app::ui::PressFocusedButtonOnReturn(watched, event, this)) return true;
    if (isSpaceOnButton(watched, event)) {
        event->accept();
        return true;
    }

    if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        exportRunning && ui.pushButton_cancel->text() != QLatin1String("Close"))
        return true;

    if (watched == ui.headerWidget) {
        if (type == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            headerDragging = false;
            return true;
        }
        if (type == QEvent::MouseMove && !headerDragging)
            return QDialog::eventFilter(watched, event);
        const auto insideParentWindow = [this](const QPoint& wanted) {
            return quorvex::app::ui::DragPositionInsideParentWindow(*this, wanted);
        };
        if (headerDrag.handle(this, event, insideParentWindow)) {
            if (type == QEvent::MouseButtonPress) headerDragging = true;
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ExportDialog::keyPressEvent(QKeyEvent* event) {
    const bool runningEscape = event->key() == Qt::Key_Escape && exportRunning &&
                               ui.pushButton_cancel->text() != QLatin1String("Close");
    if (runningEscape || event->key() == Qt::Key_Space) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ExportDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && QGuiApplication::platformName() == QLatin1String("cocoa"))
            quorvex::app::ui::setupMacModalDialogWindow(winId());
    });
    fitHeightToContent();
    QTimer::singleShot(0, this, [this] {
        if (isVisible()) fitHeightToContent();
    });
    overlay->attach();
    // The focus starts on the primary button, so the first Return starts (or pauses) the run
    // and never cancels it or flips the removal switch.
    if (!event->spontaneous()) ui.pushButton_startpause->setFocus(Qt::OtherFocusReason);
    raise();
    activateWindow();
    QTimer::singleShot(0, this, [this] { UpdateStatusLabel(activeTaskIndex); });
}

void ExportDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (auto* surface =
            findChild<QWidget*>(QStringLiteral("dialogSurface"), Qt::FindDirectChildrenOnly))
        surface->setGeometry(rect());
    const bool scrollBarChanged = fitBodyScrollBar();
    // A list flowing top to bottom lays its rows out again only when its height changes: at a
    // new width, the dialog's or the body's beside a scroll bar come or gone, the rows would keep
    // the old one, and their chips would stand past the right edge.
    if (taskStatusList != nullptr &&
        (event->size().width() != event->oldSize().width() || scrollBarChanged))
        taskStatusList->doItemsLayout();
    updateElidedText();
    placeAccentStrip();
    UpdateStatusLabel(activeTaskIndex);
}

bool ExportDialog::fitBodyScrollBar() {
    QWidget* body = ui.scrollArea->widget();
    if (body == nullptr) return false;
    // Fitted, the body shows whole and has no scroll bar; made smaller than that, by the user or
    // a window manager, it scrolls, so that the controls at its bottom can still be reached.
    // A wrapped line (the output kept at a cancel) needs the more height the narrower it is.
    const QSize room = ui.scrollArea->maximumViewportSize();
    int needed = std::max(body->minimumSizeHint().height(), body->minimumHeight());
    if (body->hasHeightForWidth()) needed = std::max(needed, body->heightForWidth(room.width()));
    const Qt::ScrollBarPolicy policy =
        needed <= room.height() ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    if (ui.scrollArea->verticalScrollBarPolicy() == policy) return false;
    ui.scrollArea->setVerticalScrollBarPolicy(policy);
    return true;
}

void ExportDialog::holdFocusWhileDisabled(QPushButton* button) {
    if (button == nullptr || focusWidget() != button) return;
    focusHeldFor = button;
    // The user still sees the focus on the button, greyed for the moment.
    if (focusRing != nullptr) focusRing->holdFor(button);
    setFocus(Qt::OtherFocusReason);
}

void ExportDialog::returnHeldFocus(QObject* watched) {
    if (focusHeldFor == nullptr || watched != focusHeldFor || !focusHeldFor->isEnabled()) return;
    QPushButton* button = focusHeldFor;
    focusHeldFor = nullptr;
    // The user moved the focus meanwhile: it stays where they put it.
    if (focusWidget() == this) button->setFocus(Qt::OtherFocusReason);
    if (focusRing != nullptr) focusRing->holdFor(nullptr);
}

void ExportDialog::placeAccentStrip() {
    auto* accent = ui.statusContainer->findChild<QFrame*>(QStringLiteral("currentAccent"));
    if (accent == nullptr) return;
    accent->setGeometry(0, 0, 3, ui.statusContainer->height());
    accent->show();
    accent->raise();
}

void ExportDialog::destroyOverlay() {
    if (overlay != nullptr) overlay->drop();
}
