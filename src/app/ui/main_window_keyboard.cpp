// The window from the keyboard: a Tab order that follows the panes as they are drawn, Return on
// the focused button, the arrow keys on a focused tab bar, the keyboard handed back to the
// window when one of its dialogs closes, and the focus kept in the lists pane when it switches
// tabs.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

#include "app/ui/button_return_key.h"
#include "app/ui/main_window.h"
#include "app/ui/tab_order.h"
#include "app/ui/widgets/expanding_tab_widget.h"
#include "app/ui/widgets/preserving_list_widget.h"
#include "app/ui/widgets/queue_panel_widget.h"
#include "app/ui/widgets/scope_widget.h"
#include "app/ui/widgets/time_range_bar.h"

namespace quorvex::app::ui {
namespace {

// A tab bar with somewhere to go takes Left and Right while it has the focus, as tab bars do;
// everywhere else they step frames.
bool isArrowForFocusedTabBar(QObject* watched, QEvent* event) {
    auto* bar = qobject_cast<QTabBar*>(watched);
    if (bar == nullptr || !bar->hasFocus() || bar->count() < 2) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    return (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Without a window manager nobody gives the keyboard back when the dialog that had it closes:
// the window it belongs to takes it on the next turn, unless another window has it by then. A
// dialog that closes while the user works in another program leaves the keyboard there.
void returnKeyboardFromClosingDialog(QWidget* dialog) {
    QWidget* parent = dialog->parentWidget();
    // Qt lets go of the dialog's activation as it hides it; the program is still the active one.
    // A popup of the dialog's (its file name completer, when Return takes the completion and
    // accepts at once) may have been handed the keyboard by the X server just before.
    const QWidget* active = QApplication::activeWindow();
    const bool hadKeyboard =
        active == dialog || (active != nullptr && active->windowType() == Qt::Popup) ||
        (active == nullptr && QGuiApplication::applicationState() == Qt::ApplicationActive);
    if (parent == nullptr || !hadKeyboard) return;
    QWidget* owner = parent->window();
    QTimer::singleShot(0, owner, [owner] {
        const QWidget* active = QApplication::activeWindow();
        if (owner->isVisible() && !owner->isMinimized() &&
            (active == nullptr || !active->isVisible()))
            owner->activateWindow();
    });
}

}  // namespace

bool MainWindow::handleKeyboardEvent(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
            // Return and Enter press the focused button; Space stays play/pause.
            return PressFocusedButtonOnReturn(watched, event, this);
        case QEvent::ShortcutOverride:
            if (isArrowForFocusedTabBar(watched, event)) event->accept();
            return false;
        case QEvent::Hide:
            if (auto* dialog = qobject_cast<QDialog*>(watched);
                dialog != nullptr && dialog->isWindow())
                returnKeyboardFromClosingDialog(dialog);
            // A tab switch hides the lists pane's page before it shows the other one, and Qt
            // passes the focus of the hidden page on to the window's next control, far out of
            // the pane (on_tabWidget_currentChanged hands it back). The window's own focus
            // counts: a dialog that has just closed may still hold the keyboard.
            if (ui.tabWidget != nullptr && ui.tabWidget->isVisible() && watched->isWidgetType() &&
                ui.tabWidget->indexOf(static_cast<QWidget*>(watched)) >= 0 &&
                static_cast<QWidget*>(watched)->isAncestorOf(focusWidget()))
                listsPageHidFocus = true;
            return false;
        default:
            return false;
    }
}

void MainWindow::applyTabOrder() {
    // A tab widget hands its focus to its tab bar; the bar is the stop, placed below, and the
    // widget none (left where it was made, it would lead Tab to the bar out of turn). A focus
    // policy passes on to the focus proxy, so the bar gets its own back.
    for (QTabWidget* tabs :
         {static_cast<QTabWidget*>(ui.tabWidget), static_cast<QTabWidget*>(ui.tabWidget_2)}) {
        if (tabs == nullptr) continue;
        tabs->setFocusPolicy(Qt::NoFocus);
        tabs->tabBar()->setFocusPolicy(Qt::TabFocus);
    }
    // The clips pane: its tabs, the header's actions, the list, the footer's actions; then the
    // export queue's panel in its own order.
    QList<QWidget*> stops{ui.tabWidget != nullptr ? ui.tabWidget->tabBar() : nullptr,
                          clipSelectButton,
                          clipSelectAllButton,
                          clipDoneButton,
                          ui.pushButton_import,
                          ui.listWidget_import,
                          ui.pushButton_delete_import,
                          renderSelectedImportButton};
    stops += TabStopsWithin(queuePanel);
    stops += TabStopsWithin(ui.tabWidget);
    // The viewer: its tools, the playback options, the time bar, the transport left to right.
    stops += QList<QWidget*>{ui.pushButton_false_color,
                             ui.comboBox_FPS,
                             speedToggle,
                             speedSpinBox,
                             timeRangeBar,
                             ui.pushButton_to1,
                             ui.pushButton_is1,
                             ui.pushButton_back1,
                             ui.pushButton_playpause,
                             ui.pushButton_forward1,
                             ui.pushButton_is2,
                             ui.pushButton_to2,
                             reverseClipButton,
                             playbackModeButton};
    stops += TabStopsWithin(ui.centerFrame);
    // The right pane from the top: the scopes, then the settings with their header's actions.
    stops += TabStopsWithin(scopeWidget);
    stops += QList<QWidget*>{ui.tabWidget_2 != nullptr ? ui.tabWidget_2->tabBar() : nullptr,
                             saveSettingsButton, openPresetsButton, resetSettingsButton};
    stops += TabStopsWithin(ui.tabWidget_2);
    stops += TabStopsWithin(ui.rightPanelFrame);
    ChainTabOrder(stops);
}

void MainWindow::placeStartingFocus() {
    // A window activated with no focus widget gives the focus to its first Tab stop, the lists'
    // tab bar, which then takes Left and Right from the frame steps. The window itself takes no
    // keys of its own and shows no ring, and Tab from it reaches that first stop.
    setFocus(Qt::OtherFocusReason);
}

}  // namespace quorvex::app::ui
