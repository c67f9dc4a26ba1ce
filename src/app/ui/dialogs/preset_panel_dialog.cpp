// The drawer window: construction, geometry beside the parent, sliding in and out, following the
// parent, outside presses and keys. The pages live in preset_panel_list_page.cpp and
// preset_panel_detail_page.cpp.
#include "app/ui/dialogs/preset_panel_dialog.h"

#include <QApplication>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "app/ui/button_return_key.h"
#include "app/ui/dialogs/confirm_dialog.h"
#include "app/ui/dialogs/drawer_modal.h"
#include "app/ui/platform/platform_window.h"
#include "app/ui/qt_compat.h"
#include "app/ui/theme/brand_theme_palette.h"
#include "app/ui/widgets/focus_ring.h"
#include "app/ui/widgets/preset_card.h"
#include "app/ui/widgets/preset_drawer_shadow.h"

namespace quorvex::app::ui {
namespace {

// This size lasts only for a window without a parent; a drawer with one gets its size from
// syncGeometry before it is shown.
constexpr int kInitialWidth = 520;
constexpr int kInitialHeight = 620;
constexpr int kMinPanelWidth = 320;
constexpr int kMaxPanelWidth = 520;
// The share is capped by kMaxPanelWidth: an 800 px parent starts with a 400 px panel, a 1200 px
// parent with 520 rather than 600.
constexpr double kPanelShareOfParent = 0.5;
constexpr int kShadowWidth = 38;
constexpr int kSlideInMs = 180;
constexpr int kSlideOutMs = 160;

bool nativeDrawerWindows() { return QGuiApplication::platformName() == QLatin1String("cocoa"); }

// Whether window is parentWindow or one of its child windows (the embedded preview, for one).
bool isWithinWindow(const QWindow* window, const QWindow* parentWindow) {
    // The walk starts at the window itself, so the parent window counts as within itself. A null
    // window gives false.
    for (; window != nullptr; window = window->parent())
        if (window == parentWindow) return true;
    return false;
}

}  // namespace

PresetPanelDialog::PresetPanelDialog(QWidget* parent, bool dark, quorvex::core::PresetStore* store)
    : QDialog(parent), store(store), dark(dark) {
    setObjectName(QStringLiteral("DialogPresetPanel"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(false);

    // Each animation step calls setSlideOffset, which moves the sheet and shadow inside the
    // window; the window itself stays in place.
    slideAnimation = new QPropertyAnimation(this, "slideOffset", this);
    // The filter sits on the application because a press outside the sheet can go to any window.
    // eventFilter therefore sees every object's events and must compare watched itself.
    if (parent != nullptr) qApp->installEventFilter(this);
    resize(kInitialWidth, kInitialHeight);

    surface = new QWidget(this);
    surface->setObjectName(QStringLiteral("presetPanelSurface"));
    surface->setAttribute(Qt::WA_StyledBackground);
    if (parent != nullptr) {
        // A drawer's sheet gets no layout: syncShadow places it by hand, and a layout would pull
        // it back during the slide.
        shadow = new PresetDrawerShadow(this);
    } else {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(surface);
    }

    auto* surfaceLayout = new QVBoxLayout(surface);
    surfaceLayout->setContentsMargins(0, 0, 0, 0);
    surfaceLayout->setSpacing(0);
    stack = new QStackedWidget(surface);
    stack->setObjectName(QStringLiteral("presetStack"));
    surfaceLayout->addWidget(stack);
    // The order of adding fixes the indexes: 0 is the list and 1 the detail page, which
    // keyPressEvent relies on for Escape.
    stack->addWidget(buildListPage(stack));
    stack->addWidget(buildDetailPage(stack));
    stack->setCurrentIndex(0);

    focusRing = new FocusRing(this, dark);
    applyTheme(dark);
    refresh();
}

// The QPointer turns null if the shadow was destroyed earlier, and deleting null does nothing.
PresetPanelDialog::~PresetPanelDialog() { delete shadow.data(); }

void PresetPanelDialog::applyTheme(bool dark) {
    this->dark = dark;
    const QIcon close = theme::themedIcon(QStringLiteral(":/QUORVEX/icon/action_close.svg"), dark);
    if (closeButton != nullptr) closeButton->setIcon(close);
    if (detailCloseButton != nullptr) detailCloseButton->setIcon(close);
    if (backButton != nullptr)
        backButton->setIcon(
            theme::themedIcon(QStringLiteral(":/QUORVEX/icon/back_to_presets.svg"), dark));
    if (focusRing != nullptr) focusRing->applyTheme(dark);
}

QToolButton* PresetPanelDialog::headerToolButton(const QString& name, const QString& text,
                                                 int iconSize, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    // Reached with Tab and pressed with Return (see keyPressEvent); a click leaves the focus.
    button->setFocusPolicy(Qt::TabFocus);
    button->setAutoRaise(true);
    button->setFixedSize(24, 24);
    button->setIconSize(QSize(iconSize, iconSize));
    button->setToolTip(text);
    button->setAccessibleName(text);
    return button;
}

void PresetPanelDialog::setSlideOffset(int offset) {
    currentSlideOffset = offset;
    syncShadow();
}

void PresetPanelDialog::syncGeometry() {
    QWidget* host = parentWidget();
    // setFixedSize and move below can send a Move event back into event(), which would call this
    // method again; the flag stops that.
    if (host == nullptr || syncingGeometry) return;
    syncingGeometry = true;
    const int parentWidth = host->width();
    // The fraction comes from the first parent width and is then kept. A first width of 1200 gives
    // 520 / 1200 = 0.433, so shrinking the parent to 900 gives a 390 px panel, not 450. A
    // zero-width parent leaves the fraction at 0, so the next call works it out again.
    if (widthFraction == 0.0)
        widthFraction = std::min(parentWidth * kPanelShareOfParent, double(kMaxPanelWidth)) /
                        std::max(parentWidth, 1);
    const int panel = std::clamp(static_cast<int>(std::lround(widthFraction * parentWidth)),
                                 kMinPanelWidth, kMaxPanelWidth);
    // A narrow parent wins over the minimum panel: at 300 px, 320 + 38 is cut to 300, which leaves
    // 262 px for the sheet.
    const int drawerWidth = std::min(panel + kShadowWidth, parentWidth);
    setFixedSize(drawerWidth, host->height());
    // The drawer is a top-level window, so its position is in screen coordinates. For a 1200 px
    // parent and a 558 px drawer, the left edge is 642 px into the parent.
    move(host->mapToGlobal(QPoint(parentWidth - drawerWidth, 0)));
    // Needed even after a resize, since Qt holds back the resize event of a hidden widget until it
    // is shown.
    syncShadow();
    syncingGeometry = false;
}

void PresetPanelDialog::syncShadow() {
    if (parentWidget() == nullptr || surface == nullptr) return;
    const int strip = std::min(kShadowWidth, width());
    // With a 558 px window the sheet is 520 px wide and rests at x = 38. At offset 558 both strip
    // and sheet lie past the window's right edge and are clipped.
    surface->setGeometry(currentSlideOffset + strip, 0, width() - strip, height());
    if (shadow != nullptr) {
        shadow->setGeometry(currentSlideOffset, 0, strip, height());
        shadow->show();
    }
}

void PresetPanelDialog::scheduleScreenSync() {
    // Several changes in one pass of the event loop lead to a single sync.
    if (screenSyncQueued || parentWidget() == nullptr) return;
    screenSyncQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the sync, so a change that arrives during it can queue another.
        screenSyncQueued = false;
        syncGeometry();
        update();
    });
}

void PresetPanelDialog::setVisible(bool visible) {
    QWidget* host = parentWidget();
    if (!visible) {
        // winId() would create a native window, so the handle is checked first.
        if (windowHandle() != nullptr && nativeDrawerWindows()) detachMacDrawerWindow(winId());
        QDialog::setVisible(false);
        return;
    }
    if (!isVisible() && host != nullptr) {
        // The geometry must come first, because width() is the fully-out offset. Without these
        // steps the sheet could appear in its final place before the slide starts.
        syncGeometry();
        currentSlideOffset = width();
        syncShadow();
    }
    QDialog::setVisible(true);
    if (host == nullptr) return;
    // Showing repeats, and each connect would add another handler; the old connection is dropped
    // first.
    disconnect(screenChangedConnection);
    if (QWindow* hostWindow = host->window()->windowHandle())
        screenChangedConnection = connect(hostWindow, &QWindow::screenChanged, this,
                                          [this](QScreen*) { scheduleScreenSync(); });
    if (nativeDrawerWindows()) attachMacDrawerWindow(winId(), host->window()->winId());
}

void PresetPanelDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    closing = false;
    loadIssued = false;
    slideAnimation->stop();
    // Removes the handler left by an earlier animateOutAndClose. If it stayed, the end of this
    // slide-in would finish the dialog.
    disconnect(slideAnimation, &QAbstractAnimation::finished, this, nullptr);
    syncGeometry();
    if (parentWidget() != nullptr) {
        slideAnimation->setDuration(kSlideInMs);
        slideAnimation->setEasingCurve(QEasingCurve::OutCubic);
        slideAnimation->setStartValue(width());
        slideAnimation->setEndValue(0);
        slideAnimation->start();
    }
    // Focus on the close button keeps Escape with the drawer rather than a field. The drawer
    // takes the keyboard from the window that opened it, which gets it back when the drawer hides.
    if (closeButton != nullptr) closeButton->setFocus(Qt::OtherFocusReason);
    activateWindow();
}

void PresetPanelDialog::animateOutAndClose() {
    // closing is tested first, so a second request during the slide-out does not ask about unsaved
    // edits again. It is set only after consent, so a refusal leaves the drawer open and usable.
    if (closing || !confirmDiscard()) return;
    closing = true;
    slideAnimation->stop();
    slideAnimation->setDuration(kSlideOutMs);
    slideAnimation->setEasingCurve(QEasingCurve::InCubic);
    // Starting from the current offset avoids a jump when closing interrupts the slide-in: at
    // offset 200 of 558 it runs from 200 to 558.
    slideAnimation->setStartValue(currentSlideOffset);
    slideAnimation->setEndValue(width());
    // loadIssued is read when the slide ends, not here. Without a parent nothing moves, and the
    // window finishes after the same delay.
    connect(slideAnimation, &QAbstractAnimation::finished, this,
            [this] { QDialog::done(loadIssued ? 1 : 0); });
    slideAnimation->start();
}

bool PresetPanelDialog::event(QEvent* event) {
    // Escape is the drawer's own (keyPressEvent): the window's Escape shortcut, which its tool
    // windows share, must not take it.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // Accepting the override makes Qt deliver Escape as an ordinary key press instead of
            // triggering a shortcut.
            event->accept();
            return true;
        }
    }
    const bool handled = QDialog::event(event);
    if (compat::isDevicePixelRatioChange(event)) {
        scheduleScreenSync();
    } else if (event->type() == QEvent::Resize) {
        syncShadow();
    } else if (event->type() == QEvent::Move && isVisible() && !syncingGeometry) {
        // Nothing moves the drawer away from its parent's right edge.
        syncGeometry();
    }
    return handled;
}

void PresetPanelDialog::followParent(QEvent* event) {
    QWidget* host = parentWidget();
    const QEvent::Type type = event->type();
    if (compat::isDevicePixelRatioChange(event)) {
        // An event filter runs before the parent has handled the change, so the sync waits for the
        // event loop.
        scheduleScreenSync();
    } else if (type == QEvent::Hide || (type == QEvent::WindowStateChange && host->isMinimized())) {
        // Only a drawer that was showing is marked, so one the user had closed does not come back
        // with the parent. hide() skips QDialog::done, so no result is reported.
        if (isVisible()) {
            hiddenWithParent = true;
            hide();
        }
    } else if ((type == QEvent::WindowStateChange || type == QEvent::Show) && hiddenWithParent &&
               host->isVisible() && !host->isMinimized()) {
        hiddenWithParent = false;
        // Goes through setVisible and showEvent again, so the drawer slides in anew.
        show();
    } else if (type == QEvent::Move || type == QEvent::Resize) {
        syncGeometry();
    }
}

bool PresetPanelDialog::closeOnOutsidePress(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress || !isVisible() ||
        QApplication::activePopupWidget() != nullptr ||
        QApplication::activeModalWidget() != nullptr)
        return false;
    const QPoint pressed = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
    // Only the sheet counts as inside; a press on the shadow strip closes the drawer too.
    if (surface != nullptr &&
        QRect(surface->mapToGlobal(QPoint(0, 0)), surface->size()).contains(pressed))
        return false;

    animateOutAndClose();
    // eventFilter has already checked that there is a parent. The return value ignores whether the
    // slide-out began: a press in the parent's window or the drawer is swallowed even if the user
    // keeps the edits, while one in another window still gets through.
    QWidget* hostWindow = parentWidget()->window();
    if (watched->isWidgetType()) {
        const QWidget* top = static_cast<QWidget*>(watched)->window();
        return top == hostWindow || top == this;
    }
    // Qt sends a press to the QWindow before the widget, so both kinds of receiver are handled.
    if (watched->isWindowType())
        return isWithinWindow(static_cast<QWindow*>(watched), hostWindow->windowHandle());
    return false;
}

bool PresetPanelDialog::eventFilter(QObject* watched, QEvent* event) {
    if (parentWidget() != nullptr) {
        if (watched == parentWidget()) followParent(event);
        if (closeOnOutsidePress(watched, event)) return true;
    }
    return QDialog::eventFilter(watched, event);
}

void PresetPanelDialog::keyPressEvent(QKeyEvent* event) {
    // Return and Enter press the focused button, or open the focused card as a press does. Tool
    // buttons and the cards' LOAD leave the key to the drawer; taken here, it never goes on to
    // the page's default button.
    QWidget* focused = focusWidget();
    if (PressFocusedButtonOnReturn(focused, event, this)) return;
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (auto* card = qobject_cast<PresetCard*>(focused);
        card != nullptr && returnKey &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        // A held Return is accepted but activates the card only once.
        if (!event->isAutoRepeat() && card->onActivated) card->onActivated();
        return;
    }
    if (event->key() != Qt::Key_Escape) {
        QDialog::keyPressEvent(event);
        return;
    }
    // Escape never rejects: it steps back from the detail page, or slides the drawer out.
    event->accept();
    if (stack != nullptr && stack->currentIndex() == 1)
        showList();
    else
        animateOutAndClose();
}

int PresetPanelDialog::execDrawerModal(ConfirmDialog& dialog) {
    resetModalButtonPointerState(this, false);
    int result = 0;
    {
        // The braces end the guard before the pointer state is reset below. While the modal dialog
        // is open, closeOnOutsidePress lets presses through, so clicking in it does not close the
        // drawer.
        ScopedDrawerModal guard(surface, &dialog, dark);
        dialog.setModal(true);
        dialog.show();
        guard.sync();
        result = dialog.exec();
    }
    resetModalButtonPointerState(this, true);
    return result;
}

}  // namespace quorvex::app::ui
