// Confirmations confined to the presets drawer: while a ScopedDrawerModal lives, a backdrop dims
// the drawer's sheet and the dialog stays centred over the part of the sheet that is visible;
// hiding or minimising the drawer ends the dialog as cancelled. GUI thread only.
#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace quorvex::app::ui {

class ConfirmDialog;

// Fills itself with one colour; made and owned by ScopedDrawerModal.
class DrawerModalBackdrop : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    QColor color;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A stack object around the exec of a dialog whose parent is the drawer (see
// PresetPanelDialog::execDrawerModal).
class ScopedDrawerModal : public QObject {
    Q_OBJECT
public:
    ScopedDrawerModal(QWidget* host, ConfirmDialog* dialog, bool dark);
    ~ScopedDrawerModal() override;
    ScopedDrawerModal(const ScopedDrawerModal&) = delete;
    ScopedDrawerModal& operator=(const ScopedDrawerModal&) = delete;

    // Covers the host with the backdrop and centres the dialog's visible surface over the host's
    // visible area, narrowing the dialog to fit it with 16 px each side.
    void sync();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> host;
    QPointer<ConfirmDialog> dialog;
    QPointer<DrawerModalBackdrop> backdrop;
    bool syncing = false;
    bool syncQueued = false;
};

// Clears pressed and hover states that buttons below root keep across a modal dialog (the
// dialog took the release and leave events). With restoreHover, the button under the cursor is
// marked hovered again when no modal dialog is active.
void resetModalButtonPointerState(QWidget* root, bool restoreHover);

}  // namespace quorvex::app::ui
