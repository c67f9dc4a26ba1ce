// Video full screen with its floating controls, and the window title with its optional
// frame-rate diagnostics.
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <vector>

#include "app/ui/main_window.h"
#include "app/ui/widgets/expanding_tab_widget.h"
#include "app/ui/widgets/gl_view_window.h"
#include "app/ui/widgets/scope_widget.h"
#include "app/ui/widgets/speed_sampling_notice.h"
#include "app/ui/window_title_diagnostics.h"

namespace quorvex::app::ui {
namespace {

// Switches the window between normal and full-screen video, moving the playback controls out of
// the layout into a floating tool window and back, and builds the window title. Everything goes
// through setFullscreen, which flips isFullscreen before the enter or leave half runs, because the
// timers, the change handler and the show and hide methods all read that flag. What entering saves
// (geometry, maximized state, focus, the controls' layout index) is used up by leaving. While full
// screen lasts, a timer hides the panel and blanks the cursor, and showing the panel lifts that
// blank cursor again.
constexpr int kFloatingControlsHideMs = 2000;
constexpr int kFloatingControlsWidth = 600;
constexpr int kFloatingControlsBottomGap = 60;

// The floating panel is 600 px wide down to a 640 px window and keeps 20 px each side below that.
int floatingControlsWidth(int windowWidth) {
    // A window 500 px wide gets a 460 px panel, which centring places 20 px from each side.
    return windowWidth >= 841 ? kFloatingControlsWidth : std::min(windowWidth, 640) - 40;
}

void setContainerMarginsToZero(QWidget* container) {
    if (container != nullptr && container->layout() != nullptr) container->layout()->setContentsMargins(0, 0, 0, 0);
}

}  // namespace

void MainWindow::setFullscreen(bool on) {
    // A repeated call must stop here: entering twice would overwrite the saved geometry, focus and
    // layout index with their full-screen values.
    if (on == isFullscreen) return;
    if (glViewWindow != nullptr) glViewWindow->cancelPointerInteraction();
    if (speedSamplingNotice != nullptr) {
        speedSamplingNotice->hide();
        if (speedNoticeHideTimer != nullptr) speedNoticeHideTimer->stop();
    }
    // Set before the halves run: showFullScreen and showNormal lead to changeEvent, and
    // showFloatingControls starts its timer only while this is true.
    isFullscreen = on;
    QFrame* controls = ui.controlsFrame;
    if (controls != nullptr) {
        controls->setProperty("floating", on);
        // Qt does not re-evaluate style sheet selectors when a dynamic property changes, so the
        // style is taken off and applied again for "floating" to show.
        controls->style()->unpolish(controls);
        controls->style()->polish(controls);
    }
    if (glViewWindow != nullptr) glViewWindow->setAspectFill(on);

    if (on) enterFullscreen();
    else leaveFullscreen();

    // Deferred to the next pass of the event loop, so that the mat and the panel are placed after
    // the calls above have finished. With this as context, the call is dropped if the window is
    // destroyed first.
    QTimer::singleShot(0, this, [this] {
        updateVideoAspectMat();
        updateFloatingControls();
    });
}

// Saves the window's state first, then strips it down to the video, and only then goes full
// screen. Saving later would record the hidden panes and the full-screen size instead of what
// leaveFullscreen has to bring back.
void MainWindow::enterFullscreen() {
    geometryBeforeFullscreen = saveGeometry();
    maximizedBeforeFullscreen = isMaximized();
    // Hiding the panes takes the focus from the control that has it, and nothing gives it back.
    focusBeforeFullscreen = focusWidget();
    if (ui.tabWidget != nullptr && findChild<QSplitter*>(QStringLiteral("splitter_left_center")) != nullptr)
        ui.tabWidget->hide();
    if (ui.rightPanelFrame != nullptr) ui.rightPanelFrame->hide();
    // Here the menu bar is part of the window (elsewhere it belongs to the desktop): it makes way
    // for the video too.
    if (QMenuBar* bar = menuBar(); bar != nullptr && !bar->isNativeMenuBar()) bar->hide();
    if (glViewWindow != nullptr) {
        glViewWindow->setScopeEnabled(false);
        glViewWindow->setRawScopeEnabled(false);
    }
    setClipInfoVisible(false);

    if (QFrame* controls = ui.controlsFrame) {
        controlsHomeParent = controls->parentWidget();
        if (ui.verticalLayout_11 != nullptr) {
            // The index must be read before removeWidget, after which the layout no longer knows
            // the controls. It is -1 if they were not in this layout, and leaving then appends
            // them.
            controlsHomeIndex = ui.verticalLayout_11->indexOf(controls);
            ui.verticalLayout_11->removeWidget(controls);
        }
        // These flags turn the child frame into a top-level window, so from here on its geometry
        // is in screen coordinates. setParent also hides the widget.
        controls->setParent(this, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                       Qt::NoDropShadowWindowHint);
        controls->setAttribute(Qt::WA_TranslucentBackground);
        controls->setAttribute(Qt::WA_StyledBackground);
        controls->setAttribute(Qt::WA_NoSystemBackground);
        controls->setFocusPolicy(Qt::StrongFocus);
        lastFullscreenCursorPos = QCursor::pos();
        controls->hide();
    }
    floatingControlsVisible = false;
    // Created and connected once, then reused on later entries, so the timeout is never connected
    // twice. The timer repeats; a timeout that finds the panel already hidden returns early in
    // hideFloatingControls.
    if (floatingControlsHideTimer == nullptr) {
        floatingControlsHideTimer = new QTimer(this);
        floatingControlsHideTimer->setInterval(kFloatingControlsHideMs);
        connect(floatingControlsHideTimer, &QTimer::timeout, this, &MainWindow::hideFloatingControls);
    }
    showFullScreen();
    QTimer::singleShot(0, this, [this] {
        // Full screen may have been left again before this queued call runs, so the flag is
        // checked anew.
        if (!isFullscreen || ui.mainContainer == nullptr || ui.mainContainer->layout() == nullptr) return;
        ui.mainContainer->layout()->setContentsMargins(0, 0, 0, 0);
        ui.mainContainer->layout()->activate();
    });
    showFloatingControls();
}

// Undoes enterFullscreen: the controls go back into the layout, the panes return, then the window
// state, and the focus comes last.
void MainWindow::leaveFullscreen() {
    if (floatingControlsHideTimer != nullptr) floatingControlsHideTimer->stop();
    // Full screen is already off: this only shows the controls and gives the cursor back.
    showFloatingControls();
    QFrame* controls = ui.controlsFrame;
    // controlsHomeParent serves here only as the sign that the controls were once detached; the
    // parent they get is centerFrame.
    if (controls != nullptr && controlsHomeParent != nullptr) {
        // Empty window flags make the frame an ordinary child again. The change of parent hides
        // it, hence the show() below.
        controls->setParent(ui.centerFrame, Qt::WindowFlags());
        controls->setFocusPolicy(Qt::NoFocus);
        controls->setAttribute(Qt::WA_TranslucentBackground, false);
        if (ui.verticalLayout_11 != nullptr) {
            if (controlsHomeIndex < 0) ui.verticalLayout_11->addWidget(controls);
            else ui.verticalLayout_11->insertWidget(controlsHomeIndex, controls);
        }
        controls->show();
        // Back in the window the controls join the end of its Tab order; they take their place.
        applyTabOrder();
    }
    if (ui.tabWidget != nullptr) ui.tabWidget->show();
    if (ui.rightPanelFrame != nullptr) ui.rightPanelFrame->show();
    if (QMenuBar* bar = menuBar(); bar != nullptr && !bar->isNativeMenuBar()) bar->show();
    if (glViewWindow != nullptr && scopeWidget != nullptr) {
        const bool scopes = scopeWidget->scopeVisible();
        auto* source = scopeWidget->findChild<QComboBox*>(QStringLiteral("comboBox_scope_source"));
        // Raw scope needs both a visible scope and a source entry whose user data is true; a
        // missing combo box counts as not raw.
        const bool raw = scopes && source != nullptr && source->currentData(Qt::UserRole).toBool();
        glViewWindow->setScopeEnabled(scopes);
        glViewWindow->setRawScopeEnabled(raw);
    }
    setClipInfoVisible(true);
    if (controls != nullptr) controls->setStyleSheet(QString());
    if (glViewWindow != nullptr) glViewWindow->setAspectFill(false);
    setContainerMarginsToZero(ui.mainContainer);
    if (maximizedBeforeFullscreen) {
        showMaximized();
    } else {
        showNormal();
        // Comes after showNormal, so that the saved geometry is applied to a window that is no
        // longer full screen. A window that was maximized skips this.
        if (!geometryBeforeFullscreen.isEmpty()) restoreGeometry(geometryBeforeFullscreen);
    }
    // Runs last because the control may sit in a pane or in the controls frame, which pass the
    // window and visibility tests only once they are back and shown.
    if (QWidget* control = focusBeforeFullscreen; control != nullptr && control->window() == this &&
                                                   control->isVisible() && control->isEnabled())
        control->setFocus(Qt::OtherFocusReason);
}

// The clip's name, metadata, preview information and frame line above the video.
void MainWindow::setClipInfoVisible(bool visible) {
    QWidget* infoFrame =
        ui.centerFrame != nullptr ? ui.centerFrame->findChild<QWidget*>(QStringLiteral("previewInfoFrame")) : nullptr;
    for (QWidget* each : {static_cast<QWidget*>(ui.label_filename), static_cast<QWidget*>(ui.label_metadata), infoFrame,
                          static_cast<QWidget*>(ui.label_frame)})
        if (each != nullptr) each->setVisible(visible);
}

void MainWindow::toggleFullscreen() { setFullscreen(!isFullscreen); }

// Each call while the panel is already up just restarts the 2000 ms countdown. Otherwise the panel
// is positioned before it is shown, so that it does not appear in its old place and jump. Outside
// full screen it neither moves the panel nor starts the timer.
void MainWindow::showFloatingControls() {
    QFrame* controls = ui.controlsFrame;
    if (floatingControlsVisible && controls != nullptr && controls->isVisible()) {
        if (isFullscreen && floatingControlsHideTimer != nullptr) floatingControlsHideTimer->start();
        return;
    }
    floatingControlsVisible = true;
    if (isFullscreen) updateFloatingControls();
    if (controls != nullptr) {
        controls->show();
        controls->raise();
    }
    if (isFullscreen && floatingControlsHideTimer != nullptr) floatingControlsHideTimer->start();
    restoreFloatingControlsCursor();
}

void MainWindow::hideFloatingControls() {
    if (!isFullscreen || !floatingControlsVisible) return;
    QFrame* controls = ui.controlsFrame;
    // While paused, a pointer resting on the panel keeps it up for another interval; during
    // playback it is hidden even under the pointer.
    if (controls != nullptr && pointerOnFloatingControls() && !isPlaying) {
        if (floatingControlsHideTimer != nullptr) floatingControlsHideTimer->start();
        return;
    }
    floatingControlsVisible = false;
    if (controls != nullptr) controls->hide();
    // The flag keeps it to one pushed blank cursor, matching the single one that
    // restoreFloatingControlsCursor takes off.
    if (!floatingControlsCursorBlanked) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
        floatingControlsCursorBlanked = true;
    }
}

// The window's leave event comes before the controls' enter event when the pointer moves onto
// them, so the pointer's position decides, not the under-mouse flag.
bool MainWindow::pointerOnFloatingControls() const {
    QFrame* controls = ui.controlsFrame;
    if (controls == nullptr || !controls->isVisible()) return false;
    return controls->underMouse() || controls->frameGeometry().contains(QCursor::pos());
}

// Lifts only the blank cursor that hiding pushed. Cursors other code pushed on top of it are
// taken off and put back in their order; cursors below it stay where they are.
void MainWindow::restoreFloatingControlsCursor() {
    if (!floatingControlsCursorBlanked) return;
    floatingControlsCursorBlanked = false;
    std::vector<QCursor> above;
    while (const QCursor* top = QGuiApplication::overrideCursor()) {
        // Copied before the pop, since the pointer refers to the stack entry that
        // restoreOverrideCursor removes. With a stack of wait, blank, busy (top last), busy is
        // kept aside, blank is dropped and busy is pushed back, leaving wait, busy.
        const QCursor cursor = *top;
        QGuiApplication::restoreOverrideCursor();
        if (cursor.shape() == Qt::BlankCursor) break;
        above.push_back(cursor);
    }
    for (auto it = above.rbegin(); it != above.rend(); ++it) QGuiApplication::setOverrideCursor(*it);
}

// Centres the panel near the bottom edge. In a 1920 x 1080 window with a size hint 80 px high, it
// is 600 wide at x = 660 and y = 1080 - 80 - 60 = 940, then mapped to the screen because the panel
// is a top-level window.
void MainWindow::updateFloatingControls() {
    if (!isFullscreen || ui.controlsFrame == nullptr) return;
    QFrame* controls = ui.controlsFrame;
    const int panelWidth = floatingControlsWidth(width());
    const int panelHeight = controls->sizeHint().height();
    const QPoint local((width() - panelWidth) / 2, height() - panelHeight - kFloatingControlsBottomGap);
    const QRect target(mapToGlobal(local), QSize(panelWidth, panelHeight));
    if (controls->geometry() != target) controls->setGeometry(target);
}

void MainWindow::setShowActualFps(bool on) {
    showActualFps = on;
    if (glViewWindow != nullptr) glViewWindow->setShowActualFps(on);
    applyWindowTitle();
}

void MainWindow::setBaseWindowTitle(const QString& title) {
    baseWindowTitle = title;
    applyWindowTitle();
}

// The order matters: setWindowTitle also writes the native title, so the text with diagnostics has
// to be set on the handle afterwards. Before the native window exists, only the base title is
// stored.
void MainWindow::applyWindowTitle() {
    QString diagnostics;
    if (showActualFps) {
        WindowTitleDiagnostics values;
        values.actualFps = actualFps;
        if (glViewWindow != nullptr) {
            values.refreshRate = glViewWindow->screen() != nullptr ? glViewWindow->screen()->refreshRate() : 0.0;
            values.devicePixelRatio = glViewWindow->devicePixelRatio();
            values.width = glViewWindow->geometry().width();
            values.height = glViewWindow->geometry().height();
        }
        diagnostics = windowTitleDiagnosticsText(values);
    }
    setWindowTitle(baseWindowTitle);
    if (!testAttribute(Qt::WA_WState_Created)) return;
    const QString text = diagnostics.isEmpty() ? baseWindowTitle : baseWindowTitle + QStringLiteral(" | ") + diagnostics;
    // The window manager draws the title from the native window, so the diagnostics go there and
    // the widget keeps the base title (the platform call would set the widget's title).
    if (QWindow* handle = windowHandle()) handle->setTitle(text);
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    if (speedSamplingNotice != nullptr && (isMinimized() || isFullscreen)) {
        speedSamplingNotice->hide();
        if (speedNoticeHideTimer != nullptr) speedNoticeHideTimer->stop();
    }
    if (!isMinimized())
        QTimer::singleShot(0, this, [this] {
            // Checked again when the queued call runs, because the state may have changed since it
            // was posted.
            if (!isFullscreen && !isMinimized()) setupWindowStyle();
        });
    setContainerMarginsToZero(ui.mainContainer);
}

void MainWindow::paintEvent(QPaintEvent* event) { QMainWindow::paintEvent(event); }

bool MainWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    return QMainWindow::nativeEvent(eventType, message, result);
}

}  // namespace quorvex::app::ui
