// The render-settings dialog as a window: showing with the dimming overlay, dragging by the
// header, keys, closing, and sizing to its content within the screen and the parent window.
#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QStyleOption>
#include <QTimer>

#include "app/ui/button_return_key.h"
#include "app/ui/dialogs/dialog_drag_bounds.h"
#include "app/ui/dialogs/render_settings_dialog.h"
#include "app/ui/export_root_paths.h"
#include "app/ui/platform/platform_window.h"
#include "app/ui/widgets/dialog_host_overlay.h"

namespace quorvex::app::ui {
namespace {

// These widths, heights and margins are in Qt's logical pixels. The "Start" values serve
// startingSize() only; kMinWidth, kMinHeight and kEdgeMargin shape the limits that sizeLimits()
// sets for every later resize.
constexpr int kStartWidth = 800;
constexpr int kNarrowStartWidth = 760;
constexpr int kScreenMargin = 32;
constexpr int kMinStartMaxHeight = 560;
constexpr int kMinWidth = 640;
constexpr int kMinHeight = 480;
constexpr int kEdgeMargin = 16;

// Lays out widget and everything inside it again, innermost first, so that size hints asked
// for next reflect the current content.
void relayoutDepthFirst(QWidget* widget) {
    // children() also lists layouts and other plain objects, hence the cast. A child that is a
    // window of its own has no part in this layout and is skipped.
    for (QObject* child : widget->children()) {
        if (auto* childWidget = qobject_cast<QWidget*>(child);
            childWidget != nullptr && !childWidget->isWindow())
            relayoutDepthFirst(childWidget);
    }
    // Drops the cached hints only after the children have dropped theirs; in the other order a
    // parent could cache a hint built on stale children.
    if (widget->layout() != nullptr) widget->layout()->invalidate();
    widget->updateGeometry();
}

// A default QSize (-1 x -1) or the size of a null QRect (0 x 0) fails here, which is how a missing
// parent or screen is recognised.
bool usable(const QSize& size) { return size.width() > 0 && size.height() > 0; }

// The frame moved into the available area: left by any overhang on the right, up by any at the
// bottom, then onto the left and top edges when it starts before them.
QRect keptInside(QRect frame, const QRect& available) {
    if (frame.right() > available.right()) frame.translate(available.right() - frame.right(), 0);
    if (frame.bottom() > available.bottom())
        frame.translate(0, available.bottom() - frame.bottom());
    // Left and top come last so that they win when the frame is larger than the area. With an area
    // of x 0..799 and a frame 900 wide at x 50, the overhang first moves it to -100, then this
    // line puts it at 0.
    if (frame.left() < available.left()) frame.moveLeft(available.left());
    if (frame.top() < available.top()) frame.moveTop(available.top());
    return frame;
}

}  // namespace

// Picks the height by draft count (one: 605, three or more: 690, otherwise 630), then caps it to
// the screen. With three drafts and 700 available, the cap is 668, so the height becomes 668 and
// *needsScroll is true.
QSize RenderSettingsDialog::startingSize(std::size_t draftCount, const QSize& available,
                                         bool* needsScroll) {
    int height = draftCount == 1 ? 605 : (draftCount >= 3 ? 690 : 630);
    if (needsScroll != nullptr) *needsScroll = false;
    if (available.isEmpty()) return {kStartWidth, height};
    const int maxHeight = std::max(kMinStartMaxHeight, available.height() - kScreenMargin);
    if (height > maxHeight) {
        if (needsScroll != nullptr) *needsScroll = true;
        height = maxHeight;
    }
    // The full width needs 832 available. At 800 the result is 768; below 792 it stays at 760,
    // even when that is wider than the screen.
    const int width = available.width() >= kStartWidth + kScreenMargin
                          ? kStartWidth
                          : std::max(kNarrowStartWidth, available.width() - kScreenMargin);
    return {width, height};
}

// Works out the bounds that resizeToContent() applies. For a 1000 x 700 screen and a 900 x 600
// parent the minimum is 640 x 480 and the maximum 884 x 584, as the parent is the tighter of the
// two.
RenderSettingsDialog::SizeLimits RenderSettingsDialog::sizeLimits(const QSize& available,
                                                                  const QSize& parentContents,
                                                                  int currentWidth,
                                                                  int desiredHeight) {
    SizeLimits limits;
    if (usable(available)) {
        // The minimum shrinks with a small screen, down to 320 x 240: at 500 available the width
        // minimum is 484, not 640.
        limits.minimum =
            QSize(std::min(kMinWidth, std::max(320, available.width() - kEdgeMargin)),
                  std::min(kMinHeight, std::max(240, available.height() - kEdgeMargin)));
        limits.maxWidth = std::max(limits.minimum.width(), available.width() - kEdgeMargin);
        limits.maxHeight = std::max(limits.minimum.height(), available.height() - kEdgeMargin);
    } else {
        // With no screen known there is nothing to cap against, so the maxima are simply what the
        // dialog has or wants.
        limits.minimum = QSize(kMinWidth, kMinHeight);
        limits.maxWidth = currentWidth;
        limits.maxHeight = desiredHeight;
    }
    if (usable(parentContents)) {
        const int width = parentContents.width() - kEdgeMargin;
        // The parent only ever tightens a limit, and only while the minimum still fits: a parent
        // 600 wide would give 584, below 640, so it is ignored and the dialog may be wider than
        // it.
        if (width >= limits.minimum.width() && width < limits.maxWidth) limits.maxWidth = width;
        const int height = parentContents.height() - kEdgeMargin;
        if (height >= limits.minimum.height() && height < limits.maxHeight)
            limits.maxHeight = height;
    }
    return limits;
}

void RenderSettingsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Runs on the next pass of the event loop, when the dialog may already be hidden again, hence
    // the check. With this as context, the timer is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (isVisible()) setupMacModalDialogWindow(winId());
    });
    fitHeightToContent();
    // Fits a second time once control is back in the event loop, to take in layout changes that
    // arrived while showing.
    QTimer::singleShot(0, this, [this] { fitHeightToContent(); });
    overlay->attach();
    // Raised after the overlay is attached, so that the dialog ends up on top.
    raise();
    activateWindow();
    loadOutputRootIfEmpty();
}

void RenderSettingsDialog::loadOutputRootIfEmpty() {
    // Runs at every show, so a path already in the field must survive hiding and showing again.
    if (!outputRootEdit->text().isEmpty()) return;
    const QString saved = LoadExportRootPath(QSettings(), &outputAuthExpired);
    if (!saved.isEmpty()) {
        outputRootEdit->setText(saved);
    } else if (outputAuthExpired) {
        showOutputAuthExpiredHint();
    }
}

void RenderSettingsDialog::closeEvent(QCloseEvent* event) {
    // QDialog::closeEvent() rejects a visible dialog, which leads to done(), so destroyOverlay()
    // can run twice for one close.
    destroyOverlay();
    QDialog::closeEvent(event);
}

void RenderSettingsDialog::done(int result) {
    destroyOverlay();
    QDialog::done(result);
}

void RenderSettingsDialog::paintEvent(QPaintEvent* event) {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QDialog::paintEvent(event);
}

void RenderSettingsDialog::destroyOverlay() {
    if (overlay != nullptr) overlay->drop();
}

bool RenderSettingsDialog::eventFilter(QObject* watched, QEvent* event) {
    // Return on a focused button is tried before dragging; what neither takes goes on to QDialog.
    if (PressFocusedButtonOnReturn(watched, event, this)) return true;
    // The type check must come first, as it makes the cast valid. The ancestor check keeps a
    // widget of the same name in another window from dragging this one.
    const bool header = watched->isWidgetType() &&
                        watched->objectName() == QLatin1String("headerWidget") &&
                        isAncestorOf(static_cast<QWidget*>(watched));
    const auto insideParentWindow = [this](const QPoint& wanted) {
        return DragPositionInsideParentWindow(*this, wanted);
    };
    if (header && headerDrag.handle(this, event, insideParentWindow)) return true;
    return QDialog::eventFilter(watched, event);
}

void RenderSettingsDialog::keyPressEvent(QKeyEvent* event) {
    // No button is a default one, so Return and Enter press nothing unless a button has the
    // focus (eventFilter).
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void RenderSettingsDialog::fitHeightToContentLater() {
    // Waits for the event loop, so that changes made by the caller in the same go are measured
    // together.
    QTimer::singleShot(0, this, [this] { fitHeightToContent(); });
}

void RenderSettingsDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The hints wrap, so a new width changes the height the body needs. The dialog stays where
    // it is, so that a window manager's resize by an edge is not undone.
    if (!isVisible() || !event->oldSize().isValid() ||
        event->oldSize().width() == event->size().width())
        return;
    // Resizing is put off until this event is done. resizeToContent() keeps a width within its
    // limits, so its own resize normally changes just the height, which the width check above
    // ignores, and the cycle ends.
    QTimer::singleShot(0, this, [this] {
        if (!resizeToContent()) return;
        const QRect available = availableArea();
        if (usable(available.size())) move(keptInside(frameGeometry(), available).topLeft());
    });
}

QRect RenderSettingsDialog::availableArea() const {
    const QScreen* screen =
        this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

void RenderSettingsDialog::fitHeightToContent() {
    // Without a layout, scroll area and body nothing was resized, so the position is left alone
    // too.
    if (!resizeToContent()) return;
    const QRect available = availableArea();
    const QWidget* parentWindow = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    QRect frame = frameGeometry();
    if (parentWindow != nullptr) {
        frame.moveCenter(parentWindow->frameGeometry().center());
    } else if (usable(available.size())) {
        frame.moveCenter(available.center());
    } else {
        return;
    }
    // Centring over a parent near a screen edge can push the frame off the screen; the screen has
    // the last word.
    if (usable(available.size())) frame = keptInside(frame, available);
    move(frame.topLeft());
}

// Sizes the dialog in two passes: first with the body's plain size hint, to settle the width, then
// with the height the body needs at that width. Returns false, changing nothing, when a needed
// part is absent.
bool RenderSettingsDialog::resizeToContent() {
    QLayout* root = layout();
    if (root == nullptr || scrollArea == nullptr || bodyWidget == nullptr) return false;

    relayoutDepthFirst(bodyWidget);
    if (bodyWidget->layout() != nullptr) bodyWidget->layout()->activate();
    root->invalidate();
    root->activate();

    const QMargins margins = root->contentsMargins();
    // chrome is the height of all but the scrolled body. With no margins, a header of 60, a footer
    // of 70 and a spacing of 10 between three visible items, it is 60 + 70 + 20 = 150.
    int chrome = margins.top() + margins.bottom();
    int visibleItems = 0;
    for (int i = 0; i < root->count(); ++i) {
        QLayoutItem* item = root->itemAt(i);
        // Hidden items take neither height nor spacing. The scroll area counts for spacing, but
        // its height comes from the body instead.
        if (item->isEmpty()) continue;
        ++visibleItems;
        if (item->widget() != scrollArea) chrome += item->sizeHint().height();
    }
    if (visibleItems >= 2 && root->spacing() > 0) chrome += root->spacing() * (visibleItems - 1);
    const int desiredHeight = chrome + bodyWidget->sizeHint().height();

    const QRect available = availableArea();
    const QWidget* parentWindow = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    const SizeLimits limits = sizeLimits(
        available.size(), parentWindow != nullptr ? parentWindow->contentsRect().size() : QSize(),
        width(), desiredHeight);
    // Set before resizing, because a larger minimum left from another screen would hold the size
    // up.
    setMinimumSize(limits.minimum);

    // std::clamp needs its upper bound not below the lower one. With no screen and a width of 500,
    // maxWidth is 500 and the minimum 640; the inner max makes both 640.
    const int newWidth = std::clamp(width(), limits.minimum.width(),
                                    std::max(limits.minimum.width(), limits.maxWidth));
    const auto boundHeight = [&limits](int height) {
        return std::max(limits.minimum.height(), std::min(limits.maxHeight, height));
    };
    resize(newWidth, boundHeight(desiredHeight));
    // Applies the new width to the children at once, so that the viewport width read below is
    // current.
    root->activate();

    // The hints wrap, so the body's height depends on the width it is given.
    QLayout* bodyLayout = bodyWidget->layout();
    const int viewportWidth = scrollArea->isVisible() ? scrollArea->viewport()->width()
                                                      : scrollArea->maximumViewportSize().width();
    const int bodyHeight = bodyLayout != nullptr && bodyLayout->hasHeightForWidth()
                               ? bodyLayout->totalHeightForWidth(viewportWidth)
                               : bodyWidget->sizeHint().height();
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // When the limit cuts this height short, the body scrolls.
    resize(newWidth, boundHeight(chrome + bodyHeight));
    return true;
}

}  // namespace quorvex::app::ui
