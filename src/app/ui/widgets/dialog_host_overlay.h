// The dimming layer a modal dialog puts over the window behind it: a plain child widget of that
// window, named after the dialog ("DialogExport" -> "DialogExportOverlay"), painted by the style
// sheets. It takes the mouse events aimed at the window and leaves the preview's native GL
// surface (the window's descendant "glContainer") uncovered, since nothing can be drawn over a
// native surface; instead it sets the container's bool property "previewDimmed" while it lies
// over the window, for the preview to dim itself. It follows the window's moves, resizes and
// shows until it is dropped.
//
// The dialog makes one helper, calls attach() from its show event and drop() when it closes, is
// done or is destroyed. GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace quorvex::app::ui {

// Set on the host's "glContainer" while an overlay lies over the window.
inline constexpr char kPreviewDimmedProperty[] = "previewDimmed";

class DialogHostOverlay : public QObject {
    Q_OBJECT
public:
    // The helper is a child of the dialog; the overlay's name is read from the dialog when it is
    // made.
    explicit DialogHostOverlay(QWidget* dialog);
    ~DialogHostOverlay() override;

    // The window the dialog dims: the top-level window of its parent, else the application's
    // active window; null when there is none or it is the dialog itself.
    static QWidget* hostFor(const QWidget* dialog);

    // Makes the overlay over hostFor(dialog) unless one exists, shows and raises it, and places
    // it again once the event loop has laid the window out. Returns whether an overlay exists.
    bool attach();
    // Covers the whole host, masked around its "glContainer" when it has one; raises the overlay.
    void updateGeometry();
    // Stops following the host and deletes the overlay at once.
    void drop();

    QWidget* overlay() const { return overlay_; }
    QWidget* host() const { return host_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* dialog_;
    QPointer<QWidget> host_;
    QPointer<QWidget> overlay_;
};

}  // namespace quorvex::app::ui
