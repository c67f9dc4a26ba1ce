// The main window's behaviour: the central event filter on sliders, settings fields and the FPS
// choice, splitter drags, full screen with the floating controls and the cursor, the title with
// its diagnostics, and theme switches that restyle every open themed widget once. Screenshots
// of a compact and a large window and of full screen land in the build folder, light and dark.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <cmath>
#include <filesystem>

#include "app/platform/qt_platform_gl.h"
#include "app/ui/dialogs/busy_progress_dialog.h"
#include "app/ui/dialogs/confirm_dialog.h"
#include "app/ui/main_window_form.h"
#include "app/ui/theme/brand_theme_palette.h"
#include "app/ui/widgets/dialog_host_overlay.h"
#include "app/ui/widgets/expanding_tab_widget.h"
#include "app/ui/widgets/gl_view_window.h"
#include "app/ui/widgets/popup_action_card.h"
#include "app/ui/widgets/preserving_list_widget.h"
#include "app/ui/widgets/queue_panel_widget.h"
#include "app/ui/widgets/styled_splitter.h"
#include "app/ui/widgets/time_range_bar.h"
#include "app/ui/widgets/toast.h"
#include "app/ui/window_title_diagnostics.h"
#include "core/interfaces/platform_gl.h"
#include "core/isp/raw_isp_processor_gl.h"
#include "tests/app/ui/gl_test_support.h"
#include "tests/app/ui/main_window_test_support.h"
#include "tests/support/clip_synth.h"

namespace quorvex::app::ui {
namespace {

using Access = MainWindowTestAccess;
using test_support::MainWindowTest;

QString artifact(const QString& name) {
    QDir().mkpath(QStringLiteral(QUORVEX_UI_ARTIFACT_DIR));
    return QDir(QStringLiteral(QUORVEX_UI_ARTIFACT_DIR)).filePath(name);
}

// Shows the window unmaximised at a fixed geometry (no window manager places it here).
void showAt(MainWindow& window, const QRect& geometry) {
    window.setWindowState(Qt::WindowNoState);
    window.setGeometry(geometry);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(60);
}

// Counts the events of one type that reach an object past the application's filters.
class EventCounter : public QObject {
public:
    EventCounter(QObject* target, QEvent::Type type) : type_(type) { target->installEventFilter(this); }
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_) ++count;
        return false;
    }

private:
    QEvent::Type type_;
};

// Wheel-event steps: one step per event, whatever its size; no delta, no step.
TEST_F(MainWindowTest, EventFilterStepsSlidersRevertsEditsAndMakesRoomForTheWarning) {
    auto window = makeWindow(false);
    showAt(*window, {40, 40, 1440, 860});
    Ui_MainWindowUI& ui = Access::form(*window);
    QSlider* exposure = ui.horizontalSlider_Exposure;
    ASSERT_NE(exposure, nullptr);
    // Without a clip the adjustments are disabled; the wheel rules are those of a usable slider.
    EXPECT_FALSE(exposure->isEnabled());
    exposure->setEnabled(true);
    exposure->setRange(-100, 100);
    exposure->setSingleStep(5);
    exposure->setPageStep(50);
    EventCounter reached(exposure, QEvent::Wheel);
    struct WheelCase {
        QPoint pixelDelta;
        QPoint angleDelta;
        int expectedChange;
    };
    const WheelCase wheels[] = {{{}, {0, -120}, -5}, {{}, {0, -480}, -5}, {{}, {0, 120}, 5}, {{0, 3}, {}, 5}, {{}, {}, 0}};
    for (const WheelCase& c : wheels) {
        exposure->setValue(0);
        const QPointF centre = exposure->rect().center();
        QWheelEvent wheel(centre, exposure->mapToGlobal(centre), c.pixelDelta, c.angleDelta, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(exposure, &wheel);
        EXPECT_EQ(exposure->value(), c.expectedChange) << c.angleDelta.y() << " " << c.pixelDelta.y();
    }
    // Only the event without a delta reached the slider itself.
    EXPECT_EQ(reached.count, 1);

    // The slider's cursor: a resize cursor over the handle, a pointing hand elsewhere.
    const QPoint leftEnd(3, exposure->height() / 2);
    exposure->setValue(exposure->minimum());
    QMouseEvent overHandle(QEvent::MouseMove, leftEnd, exposure->mapToGlobal(leftEnd), Qt::NoButton, Qt::NoButton,
                           Qt::NoModifier);
    QApplication::sendEvent(exposure, &overHandle);
    EXPECT_EQ(exposure->cursor().shape(), Qt::SizeHorCursor);
    exposure->setValue(exposure->maximum());
    QMouseEvent besideHandle(QEvent::MouseMove, leftEnd, exposure->mapToGlobal(leftEnd), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
    QApplication::sendEvent(exposure, &besideHandle);
    EXPECT_EQ(exposure->cursor().shape(), Qt::PointingHandCursor);

    // Escape while editing a field brings back the text it had when it got the focus.
    QSpinBox* wb = ui.lineEdit_WB;
    ASSERT_NE(wb, nullptr);
    wb->setEnabled(true);  // as with a clip loaded
    QApplication::setActiveWindow(window.get());
    wb->setValue(5600);
    const QString before = wb->text();
    wb->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wb->hasFocus(); }, 2000));
    wb->selectAll();
    QTest::keyClicks(wb, QStringLiteral("3200"));
    ASSERT_NE(wb->text(), before);
    QTest::keyClick(wb, Qt::Key_Escape);
    EXPECT_EQ(wb->text(), before);
    EXPECT_EQ(wb->value(), 5600);
    EXPECT_FALSE(wb->hasFocus());

    // The FPS choice narrows while the slow-playback warning shows; the group keeps its width.
    QLabel* warning = Access::perfWarningLabel(*window);
    ASSERT_NE(warning, nullptr);
    ASSERT_NE(ui.comboBox_FPS, nullptr);
    warning->show();
    QTest::qWait(20);
    EXPECT_EQ(ui.comboBox_FPS->width(), 98);
    EXPECT_EQ(Access::perfWarningContainer(*window)->width(), 118);
    warning->hide();
    QTest::qWait(20);
    EXPECT_EQ(ui.comboBox_FPS->width(), 118);
    EXPECT_EQ(Access::perfWarningContainer(*window)->width(), 118);
}

// A mouse move to a new place in full screen brings the floating controls back. Sent straight to
// the window: the display's pointer is shared with other programs, whose moves can hide them.
void moveMouseIn(MainWindow& window, const QPoint& local) {
    QMouseEvent move(QEvent::MouseMove, local, window.mapToGlobal(local), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &move);
}

// Drags a handle of the main splitter: press, four moves and release, sent straight to the
// handle, so the pointer of other programs on the display cannot interfere.
void dragHandle(MainWindow& window, QSplitter* splitter, int handleIndex, int dx) {
    QSplitterHandle* handle = splitter->handle(handleIndex);
    const QPoint start = handle->rect().center();
    const auto send = [&](QEvent::Type type, const QPoint& local, Qt::MouseButtons buttons) {
        QMouseEvent event(type, local, handle->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    EXPECT_TRUE(Access::splitterHandlePressed(window));
    for (int step = 1; step <= 4; ++step) send(QEvent::MouseMove, start + QPoint(dx * step / 4, 0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + QPoint(dx, 0), Qt::NoButton);
    QTest::qWait(40);
}

TEST_F(MainWindowTest, SplitterDragsStayWithinTheirLimitsAndSurviveResizes) {
    auto window = makeWindow(false);
    showAt(*window, {40, 40, 1440, 860});
    QSplitter* splitter = Access::form(*window).splitter_left_center;
    ASSERT_NE(splitter, nullptr);
    ASSERT_EQ(splitter->count(), 3);
    // The test screen (1920 x 1080) is large: lists 300..., right panel 280...; the first show
    // gives the preferred widths.
    const QList<int> first = splitter->sizes();
    EXPECT_EQ(first[0], 340);
    EXPECT_EQ(first[2], 280);
    EXPECT_FALSE(Access::splitterUserAdjusted(*window));

    const int room = first[0] + first[1] + first[2];
    const int cap = std::min(room / 3, 420);
    struct Drag {
        const char* name;
        int handle;
        int dx;
        int pane;
        int expected;
    };
    const Drag drags[] = {
        {"lists pane up to its cap", 1, 1000, 0, std::min(std::max(room - 280 - 180, 300), std::max(300, cap))},
        {"lists pane down to its minimum", 1, -1000, 0, 300},
        {"right panel up to its cap", 2, -1000, 2, std::min(std::max(room - 300 - 180, 280), std::max(280, cap))},
        {"right panel down to its minimum", 2, 1000, 2, 280},
    };
    for (const Drag& drag : drags) {
        SCOPED_TRACE(drag.name);
        dragHandle(*window, splitter, drag.handle, drag.dx);
        EXPECT_FALSE(Access::splitterHandlePressed(*window));
        EXPECT_TRUE(Access::splitterUserAdjusted(*window));
        EXPECT_EQ(splitter->sizes()[drag.pane], drag.expected);
        EXPECT_EQ(splitter->handle(drag.handle)->cursor().shape(), Qt::SplitHCursor);
    }
    // A resize keeps the user's widths instead of going back to the preferred ones.
    dragHandle(*window, splitter, 1, 50);
    const QList<int> dragged = splitter->sizes();
    ASSERT_GT(dragged[0], 340);
    window->resize(1500, 860);
    QTest::qWait(80);
    EXPECT_EQ(splitter->sizes()[0], dragged[0]);
    EXPECT_EQ(splitter->sizes()[2], dragged[2]);

    // Select mode on the clips tab widens the lists pane to at least 360.
    dragHandle(*window, splitter, 1, -1000);
    ASSERT_EQ(splitter->sizes()[0], 300);
    Access::importSelectMode(*window) = true;
    window->resize(1480, 860);
    QTest::qWait(80);
    EXPECT_GE(splitter->widget(0)->minimumWidth(), 360);
    EXPECT_GE(splitter->sizes()[0], 360);
}

TEST_F(MainWindowTest, FullScreenFloatsTheControlsAndGivesEverythingBack) {
    auto window = makeWindow(true);
    showAt(*window, {40, 40, 1300, 860});
    // The first show centres the window; that is where it must come back to.
    const QRect normal = window->geometry();
    Ui_MainWindowUI& ui = Access::form(*window);
    QFrame* controls = ui.controlsFrame;
    ASSERT_NE(controls, nullptr);
    ASSERT_NE(ui.verticalLayout_11, nullptr);
    const int homeIndex = ui.verticalLayout_11->indexOf(controls);
    ASSERT_GE(homeIndex, 0);

    window->setFullscreen(true);
    EXPECT_TRUE(controls->isVisible());
    QTest::qWait(40);
    ASSERT_TRUE(Access::isFullscreen(*window));
    EXPECT_TRUE(controls->isWindow());
    EXPECT_TRUE(controls->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(controls->property("floating").toBool());
    EXPECT_TRUE(ui.tabWidget->isHidden());
    EXPECT_TRUE(ui.rightPanelFrame->isHidden());
    EXPECT_TRUE(ui.label_filename->isHidden());
    EXPECT_TRUE(window->menuBar()->isHidden());
    QTimer* hideTimer = Access::floatingControlsHideTimer(*window);
    ASSERT_NE(hideTimer, nullptr);
    EXPECT_EQ(hideTimer->interval(), 2000);
    EXPECT_TRUE(hideTimer->isActive());

    // A second request changes nothing.
    window->setFullscreen(true);
    EXPECT_EQ(Access::floatingControlsHideTimer(*window), hideTimer);
    EXPECT_TRUE(controls->isWindow());

    // On a 1440-pixel-wide window the panel is 600 wide at x 420, 60 px over the bottom.
    window->setGeometry(0, 0, 1440, 900);
    QTest::qWait(40);
    moveMouseIn(*window, {500, 300});
    const int panelHeight = controls->sizeHint().height();
    EXPECT_EQ(controls->geometry(),
              QRect(window->mapToGlobal(QPoint(420, 900 - panelHeight - 60)), QSize(600, panelHeight)));

    // Return in the speed field moves the focus to the floating controls.
    QDoubleSpinBox* speed = Access::speedSpinBox(*window);
    ASSERT_NE(speed, nullptr);
    QTest::keyClick(speed, Qt::Key_Return);
    EXPECT_EQ(controls->focusWidget(), controls);

    // Paused with the mouse on the controls they stay; playing they hide and blank the cursor.
    // (The hover state is set by hand: other programs share the display's pointer.)
    moveMouseIn(*window, {600, 300});
    ASSERT_TRUE(controls->isVisible());
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    controls->setAttribute(Qt::WA_UnderMouse, true);
    Access::hideFloatingControls(*window);
    EXPECT_TRUE(controls->isVisible());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    Access::isPlaying(*window) = true;
    Access::hideFloatingControls(*window);
    EXPECT_FALSE(Access::floatingControlsVisible(*window));
    EXPECT_FALSE(controls->isVisible());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
    // Further timeouts push nothing more.
    Access::hideFloatingControls(*window);

    // Another part of the program sets a cursor of its own meanwhile; it survives the controls
    // coming back, and only the blank cursor goes.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    moveMouseIn(*window, {700, 300});
    EXPECT_TRUE(controls->isVisible());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // A double click on the controls keeps full screen; elsewhere (here: with the controls
    // hidden) it ends it.
    moveMouseIn(*window, {600, 320});
    controls->setAttribute(Qt::WA_UnderMouse, true);
    QTest::mouseDClick(controls, Qt::LeftButton, {}, controls->rect().center());
    EXPECT_TRUE(Access::isFullscreen(*window));
    controls->setAttribute(Qt::WA_UnderMouse, false);
    Access::hideFloatingControls(*window);
    ASSERT_FALSE(controls->isVisible());
    QTest::mouseDClick(ui.label_video, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::qWait(40);

    EXPECT_FALSE(Access::isFullscreen(*window));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(controls->isWindow());
    EXPECT_EQ(controls->parentWidget(), ui.centerFrame);
    EXPECT_EQ(ui.verticalLayout_11->indexOf(controls), homeIndex);
    EXPECT_TRUE(controls->isVisible());
    EXPECT_FALSE(controls->property("floating").toBool());
    EXPECT_TRUE(ui.tabWidget->isVisible());
    EXPECT_TRUE(ui.rightPanelFrame->isVisible());
    EXPECT_TRUE(ui.label_filename->isVisible());
    EXPECT_TRUE(window->menuBar()->isVisible());
    EXPECT_FALSE(hideTimer->isActive());
    EXPECT_EQ(window->geometry(), normal);

    // A maximised window returns maximised.
    window->showMaximized();
    QTest::qWait(40);
    window->setFullscreen(true);
    QTest::qWait(40);
    window->setFullscreen(false);
    QTest::qWait(40);
    EXPECT_TRUE(window->isMaximized());
    EXPECT_EQ(Access::floatingControlsHideTimer(*window), hideTimer);
}

// Entering full screen lays the preview's own native window under a pointer that stays where it
// was, and the window is told the pointer has left it: with the pointer still over the window the
// controls stay, their hide timer running; with it off the window's area they go. (The program
// has an X server of its own, so the pointer is its to move.)
TEST_F(MainWindowTest, FullScreenControlsGoOnlyWhenThePointerHasLeftTheWindow) {
    auto window = makeWindow(false);
    showAt(*window, {40, 40, 1300, 860});
    QFrame* controls = Access::form(*window).controlsFrame;
    ASSERT_NE(controls, nullptr);
    window->setFullscreen(true);
    ASSERT_TRUE(Access::isFullscreen(*window));
    // No window manager here lays it over the screen.
    window->setGeometry(100, 100, 1200, 800);
    QTest::qWait(40);
    QTimer* hideTimer = Access::floatingControlsHideTimer(*window);
    ASSERT_NE(hideTimer, nullptr);

    struct Case {
        const char* pointer;
        QPoint global;
        bool shown;
    };
    for (const Case& c : {Case{"over the window", window->mapToGlobal(QPoint(200, 200)), true},
                          Case{"off the window", QPoint(30, 30), false}}) {
        SCOPED_TRACE(c.pointer);
        QCursor::setPos(c.global);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == c.global; }, 2000));
        // A move to a new place shows the controls.
        moveMouseIn(*window, {300, c.global.y()});
        ASSERT_TRUE(controls->isVisible());
        ASSERT_FALSE(controls->frameGeometry().contains(c.global));

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(window.get(), &leave);
        EXPECT_EQ(Access::floatingControlsVisible(*window), c.shown);
        EXPECT_EQ(controls->isVisible(), c.shown);
        if (c.shown) {
            EXPECT_TRUE(hideTimer->isActive());
        }
    }
    window->setFullscreen(false);
}

// The widget keeps the base title; the native window carries the diagnostics when they are on.
TEST_F(MainWindowTest, TitleCarriesTheDiagnosticsOnlyOnTheNativeWindow) {
    auto window = makeWindow(false);
    showAt(*window, {40, 40, 1300, 860});
    const QString base = Access::baseTitle(*window);
    ASSERT_FALSE(base.isEmpty());
    EXPECT_EQ(window->windowHandle()->title(), base);

    window->setShowActualFps(true);
    WindowTitleDiagnostics expected;
    if (GLViewWindow* view = Access::glView(*window)) {
        expected.refreshRate = view->screen() != nullptr ? view->screen()->refreshRate() : 0.0;
        expected.devicePixelRatio = view->devicePixelRatio();
        expected.width = view->geometry().width();
        expected.height = view->geometry().height();
    }
    EXPECT_EQ(window->windowTitle(), base);
    EXPECT_EQ(window->windowHandle()->title(), base + QStringLiteral(" | ") + windowTitleDiagnosticsText(expected));
    EXPECT_TRUE(window->windowHandle()->title().startsWith(base + QStringLiteral(" | FPS -- | RR ")));

    window->setBaseWindowTitle(QStringLiteral("clip_a.qvxc"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("clip_a.qvxc"));
    window->setShowActualFps(false);
    EXPECT_EQ(window->windowHandle()->title(), QStringLiteral("clip_a.qvxc"));
}

// The style sheets and label texts of a widget and its descendants: what applyTheme changes.
QString sheetsOf(const QWidget* widget) {
    QString sheets = widget->styleSheet();
    for (const QWidget* child : widget->findChildren<QWidget*>()) {
        sheets += child->styleSheet();
        if (const auto* label = qobject_cast<const QLabel*>(child)) sheets += label->text();
    }
    return sheets;
}

TEST_F(MainWindowTest, ThemeChangesInOneTurnRestyleEveryOpenThemedWidgetOnce) {
    auto window = makeWindow(false);
    showAt(*window, {40, 40, 1300, 860});
    ConfirmDialog confirm(window.get(), false);
    confirm.setTitle(QStringLiteral("Check"));
    confirm.setMessage(QStringLiteral("<span style='color: {{THEME_SECONDARY}}'>Nothing to do</span>"), false);
    confirm.show();
    BusyProgressDialog busy(window.get(), false);
    busy.show();
    // Both delete themselves when they close.
    QPointer<PopupActionCard> card = new PopupActionCard(false, {QStringLiteral("Reveal")}, window.get());
    card->show();
    QPointer<Toast> toast = new Toast(window.get(), QStringLiteral("Saved"));
    toast->applyTheme(false);
    toast->show();
    QueuePanelWidget* queue = Access::queuePanel(*window);
    ASSERT_NE(queue, nullptr);
    ASSERT_FALSE(queue->isDark());
    QTest::qWait(20);
    const QList<QPointer<QWidget>> themed{&confirm, &busy, card.data(), toast.data()};
    QList<QString> lightSheets;
    for (const QPointer<QWidget>& widget : themed) lightSheets.append(sheetsOf(widget));

    // Every refresh restyles the application once; a bystander sees one style change each.
    QWidget bystander;
    EventCounter styleChanges(&bystander, QEvent::StyleChange);
    qApp->setProperty("quorvexAppearance", QStringLiteral("light"));
    qApp->setProperty("quorvexAccentTheme", QStringLiteral("mars"));
    qApp->setProperty("quorvexAppearance", QStringLiteral("dark"));
    EXPECT_EQ(styleChanges.count, 0);
    QTest::qWait(30);
    EXPECT_EQ(styleChanges.count, 1);
    EXPECT_TRUE(Access::isDarkTheme(*window));
    EXPECT_TRUE(queue->isDark());
    for (int i = 0; i < themed.size(); ++i) {
        ASSERT_FALSE(themed[i].isNull()) << i;
        EXPECT_NE(sheetsOf(themed[i]), lightSheets[i]) << themed[i]->metaObject()->className();
    }

    // With the appearance "system" its menu entry stays checked through a colour-scheme change.
    qApp->setProperty("quorvexAppearance", QStringLiteral("system"));
    QTest::qWait(30);
    QEvent schemeChange(QEvent::ThemeChange);
    QCoreApplication::sendEvent(window->windowHandle(), &schemeChange);
    QTest::qWait(30);
    EXPECT_EQ(styleChanges.count, 3);
    int checkedModes = 0;
    for (QAction* action : window->findChildren<QAction*>()) {
        const QString mode = action->property("appearanceMode").toString();
        if (mode.isEmpty()) continue;
        EXPECT_EQ(action->isChecked(), mode == QStringLiteral("system")) << mode.toStdString();
        checkedModes += action->isChecked() ? 1 : 0;
    }
    EXPECT_EQ(checkedModes, 1);
}

// Where two pictures of one size differ: how many pixels, within which rectangle; empty when
// they are alike.
std::string differences(const QImage& first, const QImage& second) {
    if (first.size() != second.size()) return "the sizes differ";
    const QImage a = first.convertToFormat(QImage::Format_RGB32);
    const QImage b = second.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    QRect within;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ++count;
                within |= QRect(x, y, 1, 1);
            }
    if (count == 0) return {};
    return QStringLiteral("%1 pixels differ within %2x%3 at (%4, %5)")
        .arg(count)
        .arg(within.width())
        .arg(within.height())
        .arg(within.x())
        .arg(within.y())
        .toStdString();
}

QMenu* menuTitled(const MainWindow& window, const QString& title) {
    for (QMenu* menu : window.menuBar()->findChildren<QMenu*>())
        if (menu->title() == title) return menu;
    return nullptr;
}

// After View > Appearance is switched live, each way, the window looks as one started in that
// appearance does: all of it with a clip open and a job queued (the clip's import time aside), its
// menu bar, and the View menu with its Appearance submenu open. Screenshots:
// artifacts/ui/live_switch_to_{dark,light}.png and live_switch_menus_to_{dark,light}.png.
TEST_F(MainWindowTest, ALiveAppearanceSwitchLeavesNoPartOfTheWindowBehind) {
    struct Look {
        QImage window;
        QRect importTime;  // where the clip's row names the second it was imported in
        QImage menuBar;
        QImage viewMenu;
        QImage appearanceMenu;
    };
    // A window started in one appearance and shown in another, switched from its menu.
    const auto look = [&](bool startedDark, bool shownDark) {
        Look seen;
        // Each window imports the clip itself: a row restored from the last window's library is
        // laid out anew.
        std::filesystem::remove_all(appData());
        QSettings().clear();
        std::unique_ptr<MainWindow> window = openWindowWithClipAndJob(startedDark);
        if (startedDark != shownDark) {
            test_support::chooseAppearance(*window, shownDark);
            EXPECT_TRUE(QTest::qWaitFor([&] { return Access::isDarkTheme(*window) == shownDark; }, 5000));
        }
        QTest::qWait(100);
        seen.window = window->grab().toImage();
        for (QLabel* label : Access::form(*window).listWidget_import->findChildren<QLabel*>())
            if (label->text().startsWith(QStringLiteral("Imported ")))
                seen.importTime = QRect(label->mapTo(window.get(), QPoint(0, 0)), label->size());
        EXPECT_FALSE(seen.importTime.isEmpty());
        seen.menuBar = window->menuBar()->grab().toImage();
        QMenu* view = menuTitled(*window, QStringLiteral("View"));
        QMenu* appearance = menuTitled(*window, QStringLiteral("Appearance"));
        EXPECT_TRUE(view != nullptr && appearance != nullptr);
        if (view != nullptr && appearance != nullptr) {
            view->popup(window->mapToGlobal(QPoint(0, window->menuBar()->height())));
            appearance->popup(view->mapToGlobal(QPoint(view->width(), 0)));
            QTest::qWait(50);
            seen.viewMenu = view->grab().toImage();
            seen.appearanceMenu = appearance->grab().toImage();
            appearance->hide();
            view->hide();
        }
        Access::queueModel(*window)->Clear();  // so the window closes without asking
        window->close();
        return seen;
    };
    // Two windows need not import the clip in the same second.
    const auto withoutImportTimes = [](const Look& look, const Look& other) {
        QImage picture = look.window;
        QPainter painter(&picture);
        painter.fillRect(look.importTime, Qt::black);
        painter.fillRect(other.importTime, Qt::black);
        return picture;
    };

    for (const bool dark : {true, false}) {
        const QString shown = dark ? QStringLiteral("dark") : QStringLiteral("light");
        SCOPED_TRACE(("switched to " + shown).toStdString());
        const Look started = look(dark, dark);
        const Look switched = look(!dark, dark);
        EXPECT_EQ(differences(switched.menuBar, started.menuBar), "");
        EXPECT_EQ(differences(switched.viewMenu, started.viewMenu), "");
        EXPECT_EQ(differences(switched.appearanceMenu, started.appearanceMenu), "");
        EXPECT_EQ(differences(withoutImportTimes(switched, started), withoutImportTimes(started, switched)), "");
        EXPECT_TRUE(switched.window.save(artifact(QStringLiteral("live_switch_to_%1.png").arg(shown))));
        QImage menus(switched.viewMenu.width() + switched.appearanceMenu.width(),
                     std::max(switched.viewMenu.height(), switched.appearanceMenu.height()), QImage::Format_RGB32);
        menus.fill(Qt::black);
        QPainter painter(&menus);
        painter.drawImage(0, 0, switched.viewMenu);
        painter.drawImage(switched.viewMenu.width(), 0, switched.appearanceMenu);
        painter.end();
        EXPECT_TRUE(menus.save(artifact(QStringLiteral("live_switch_menus_to_%1.png").arg(shown))));
    }
}

// Synthesises a clip, hands it to the window as the desktop does once the start-up restore has
// finished, and waits until the clip is loaded.
::testing::AssertionResult openSynthesisedClip(MainWindow& window, const std::filesystem::path& clip, uint32_t width,
                                               uint32_t height, uint32_t frames) {
    if (test::writeSyntheticClip(clip, width, height, frames).empty())
        return ::testing::AssertionFailure() << "the clip " << clip << " could not be written";
    if (!QTest::qWaitFor([&] { return Access::restoreFinished(window); }, 5000))
        return ::testing::AssertionFailure() << "the start-up restore did not finish";
    window.openFilesFromOS({QString::fromStdString(clip.string())});
    if (!QTest::qWaitFor([&] { return !Access::importRunning(window) && Access::clipLoaded(window); }, 20000))
        return ::testing::AssertionFailure() << "the clip " << clip << " was not loaded";
    return ::testing::AssertionSuccess();
}

// The clip's picture in the preview, cropped to where it is drawn and brought to one size, so
// pictures drawn at different view sizes compare.
QImage previewPicture(GLViewWindow& view) {
    const QRect drawn = view.imageRect();
    const QImage frame = view.grabFramebuffer();
    if (drawn.isEmpty() || frame.isNull()) return QImage();
    return frame.copy(drawn)
        .scaled(64, 36, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

// Mean difference of the grey levels of two pictures of the same size.
double meanGreyDifference(const QImage& a, const QImage& b) {
    double sum = 0.0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
    return sum / (double(a.width()) * a.height());
}

double meanGrey(const QImage& image) {
    QImage black(image.size(), image.format());
    black.fill(Qt::black);
    return meanGreyDifference(image, black);
}

class MainWindowScreens : public MainWindowTest, public ::testing::WithParamInterface<bool> {
protected:
    // The preview draws as in the program: OpenGL 4.1 core through the Qt platform layer.
    static void SetUpTestSuite() {
        test::useCoreProfileByDefault();
        core::RegisterPlatformGL(std::make_shared<QtPlatformGL>());
    }
};

// The whole window with a synthesised clip open, from its appearance to the other one and back,
// through its sizes and into and out of full screen: nothing is left in an override cursor and
// the preview still draws the clip. Saves the screenshots of the behaviours.
TEST_P(MainWindowScreens, SwitchesResizesAndFullScreenLeaveAWorkingWindow) {
    const bool dark = GetParam();
    const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
    auto window = makeWindow(dark);
    showAt(*window, {0, 0, 1440, 900});
    ASSERT_TRUE(openSynthesisedClip(*window, folder() / "behaviour.qvxc", 256, 144, 2));
    GLViewWindow* view = Access::previewView(*window);
    ASSERT_NE(view, nullptr);
    QImage opened;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(opened = previewPicture(*view)).isNull(); }, 10000));
    QTest::qWait(100);
    opened = previewPicture(*view);
    // The clip's colour bars, not a black or flat picture.
    ASSERT_GT(meanGrey(opened), 40.0);
    ASSERT_NE(opened.pixel(8, 18), opened.pixel(56, 18));
    // The preview shows the clip as it was first drawn.
    const auto expectDrawsTheClip = [&](const char* when) {
        QImage now;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return !(now = previewPicture(*view)).isNull() &&
                       meanGreyDifference(now, opened) < 6.0;
            },
            5000))
            << when << ": the picture differs from the opened clip's by "
            << (now.isNull() ? -1.0 : meanGreyDifference(now, opened));
    };

    for (const bool appearance : {!dark, dark}) {
        qApp->setProperty("quorvexAppearance",
                          appearance ? QStringLiteral("dark") : QStringLiteral("light"));
        QTest::qWait(30);
        EXPECT_EQ(Access::isDarkTheme(*window), appearance);
    }
    expectDrawsTheClip("after the appearance changes");

    QSplitter* splitter = Access::form(*window).splitter_left_center;
    ASSERT_NE(splitter, nullptr);
    // Large, medium and compact window sizes: the window never goes below its minimum and the
    // panes keep their bounds.
    for (const QSize size : {QSize(1440, 900), QSize(1280, 800), QSize(800, 600)}) {
        window->resize(size);
        QTest::qWait(60);
        EXPECT_GE(window->width(), window->minimumWidth());
        EXPECT_GE(window->height(), window->minimumHeight());
        const QList<int> sizes = splitter->sizes();
        for (int i = 0; i < splitter->count(); ++i) {
            EXPECT_GE(sizes[i], splitter->widget(i)->minimumWidth()) << i;
            EXPECT_LE(sizes[i], splitter->widget(i)->maximumWidth()) << i;
        }
    }
    expectDrawsTheClip("in the compact window");
    const QImage compact = test_support::grabWithPreview(*window);
    EXPECT_EQ(compact.size(), window->minimumSize() * compact.devicePixelRatio());
    ASSERT_TRUE(compact.save(artifact(QStringLiteral("behaviour_compact_%1.png").arg(suffix))));

    window->setGeometry(0, 0, 1440, 900);
    QTest::qWait(60);
    expectDrawsTheClip("in the large window");
    ASSERT_TRUE(test_support::grabWithPreview(*window).save(
        artifact(QStringLiteral("behaviour_large_%1.png").arg(suffix))));

    window->setFullscreen(true);
    window->setGeometry(0, 0, 1440, 900);
    QTest::qWait(80);
    expectDrawsTheClip("in full screen");
    QFrame* controls = Access::form(*window).controlsFrame;
    moveMouseIn(*window, {640, 360});
    ASSERT_TRUE(controls->isVisible());
    // The floating controls are a window of their own: they are painted over the window's grab
    // the way a compositor would show them (the display here has none, and other programs' windows
    // share it).
    QImage fullscreen = test_support::grabWithPreview(*window);
    {
        QPainter painter(&fullscreen);
        painter.drawPixmap(
            QRect(window->mapFromGlobal(controls->geometry().topLeft()), controls->size()),
            controls->grab());
    }
    ASSERT_TRUE(
        fullscreen.save(artifact(QStringLiteral("behaviour_fullscreen_%1.png").arg(suffix))));
    Access::isPlaying(*window) = true;
    Access::hideFloatingControls(*window);
    window->setFullscreen(false);
    Access::isPlaying(*window) = false;
    QTest::qWait(60);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(controls->isWindow());
    EXPECT_FALSE(window->grab().isNull());
    expectDrawsTheClip("after full screen");
}

// The controls a panel shows: buttons, labels with text, choices, fields, sliders and the time bar,
// without their inner parts.
QList<QWidget*> visibleControlsOf(QWidget* root, const QList<QWidget*>& leftOut) {
    const auto isControl = [](QWidget* widget) {
        if (auto* label = qobject_cast<QLabel*>(widget)) return !label->text().isEmpty();
        return qobject_cast<QAbstractButton*>(widget) != nullptr || qobject_cast<QComboBox*>(widget) != nullptr ||
               qobject_cast<QAbstractSpinBox*>(widget) != nullptr || qobject_cast<QSlider*>(widget) != nullptr ||
               qobject_cast<TimeRangeBar*>(widget) != nullptr;
    };
    QList<QWidget*> controls;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisible() || !isControl(widget) || leftOut.contains(widget)) continue;
        bool inner = false;
        for (QWidget* parent = widget->parentWidget(); parent != nullptr && parent != root; parent = parent->parentWidget())
            inner = inner || isControl(parent);
        if (!inner) controls << widget;
    }
    return controls;
}

QRect inWindow(const QWidget* widget) { return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size()); }

QString describe(const QWidget* widget) {
    const auto* label = qobject_cast<const QLabel*>(widget);
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    const QString text = label != nullptr ? label->text() : button != nullptr ? button->text() : QString();
    return QStringLiteral("%1 '%2'").arg(widget->objectName(), text.trimmed());
}

// No two controls of the playback panel, and no two of the settings column, lie over each other,
// and the playback panel's labels show their whole text.
void expectNoOverlap(MainWindow& window, const QString& when) {
    Ui_MainWindowUI& form = Access::form(window);
    const QList<QWidget*> leftOut{form.label_filename, form.label_clip_version, form.label_metadata, form.label_video};
    for (QWidget* root : {static_cast<QWidget*>(form.controlsFrame), static_cast<QWidget*>(form.tabWidget_2)}) {
        const QList<QWidget*> controls = visibleControlsOf(root, leftOut);
        EXPECT_GE(controls.size(), 8) << when.toStdString();
        for (int i = 0; i < controls.size(); ++i)
            for (int j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE(inWindow(controls[i]).intersects(inWindow(controls[j])))
                    << when.toStdString() << ": " << describe(controls[i]).toStdString() << " "
                    << qPrintable(QStringLiteral("%1,%2 %3x%4").arg(inWindow(controls[i]).x()).arg(inWindow(controls[i]).y()).arg(controls[i]->width()).arg(controls[i]->height()))
                    << " over " << describe(controls[j]).toStdString() << " "
                    << qPrintable(QStringLiteral("%1,%2 %3x%4").arg(inWindow(controls[j]).x()).arg(inWindow(controls[j]).y()).arg(controls[j]->width()).arg(controls[j]->height()));
        if (root != form.controlsFrame) continue;
        for (QWidget* control : controls)
            if (auto* label = qobject_cast<QLabel*>(control)) {
                const QMargins margins = label->contentsMargins();
                EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()) + margins.left() + margins.right())
                    << when.toStdString() << ": " << describe(label).toStdString() << " is cut";
            }
    }
}

// A window of any size from its minimum up, with a clip open, lays its playback panel and
// settings column out without overlap. 1024 x 700 is set on the native window, as a resize
// from the user's display server does it without a window manager to keep the minimum.
TEST_P(MainWindowScreens, SmallWindowsLayTheirControlsOutWithoutOverlap) {
    const bool dark = GetParam();
    auto window = makeWindow(dark);
    showAt(*window, {0, 0, 1440, 900});
    ASSERT_TRUE(openSynthesisedClip(*window, folder() / "small.qvxc", 64, 32, 72));
    Ui_MainWindowUI& form = Access::form(*window);
    for (int step = 0; step < 56; ++step) form.pushButton_forward1->click();
    ASSERT_EQ(form.label_frame->text().toStdString(), "[0, 71] \u2022 Current 56 - Total 72");

    struct Size {
        const char* name;
        QSize size;
    };
    for (const Size& s : {Size{"minimum", window->minimumSize()}, Size{"1024x700", QSize(1024, 700)},
                          Size{"1440x900", QSize(1440, 900)}}) {
        window->windowHandle()->resize(s.size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == s.size; }, 5000)) << s.name;
        QTest::qWait(100);
        expectNoOverlap(*window, QString::fromLatin1(s.name));
        EXPECT_TRUE(test_support::grabWithPreview(*window).save(artifact(
                QStringLiteral("small_window_%1_%2.png").arg(QLatin1String(s.name), dark ? "dark" : "light"))));
    }
}

// A modal dialog's layer dims the whole window, the preview's native surface too, and lets the
// picture come back when the dialog goes.
TEST_P(MainWindowScreens, ADialogsLayerDimsThePreviewToo) {
    const bool dark = GetParam();
    auto window = makeWindow(dark);
    showAt(*window, {0, 0, 1440, 900});
    ASSERT_TRUE(openSynthesisedClip(*window, folder() / "dimmed.qvxc", 256, 144, 2));
    GLViewWindow* view = Access::previewView(*window);
    QImage bright;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(bright = previewPicture(*view)).isNull() && meanGrey(bright) > 40.0; }, 10000));
    {
        QDialog dialog(window.get());
        dialog.setObjectName(QStringLiteral("DialogExport"));
        DialogHostOverlay layer(&dialog);
        ASSERT_TRUE(layer.attach());
        QImage now;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !(now = previewPicture(*view)).isNull() && meanGrey(now) < 0.75 * meanGrey(bright); }, 5000))
            << "the preview stays at " << meanGrey(now) << " of " << meanGrey(bright);
        EXPECT_TRUE(test_support::grabWithPreview(*window).save(
            artifact(QStringLiteral("dialog_layer_over_preview_%1.png").arg(dark ? "dark" : "light"))));
    }
    QImage back;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !(back = previewPicture(*view)).isNull() && meanGreyDifference(back, bright) < 6.0; }, 5000));
}

// How a piece of text reads on screen: the colour of its strokes and the colour right behind it.
struct TextOnScreen {
    QColor ink;
    QColor backing;
};

// Colours within 40 of each other in every channel look the same.
bool looksAlike(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 40 && std::abs(a.green() - b.green()) <= 40 &&
           std::abs(a.blue() - b.blue()) <= 40;
}

// The label's text in a picture of `shown` (which the label is painted into at its place): the
// backing is the colour most of the label's area has, the ink the colour furthest from it.
TextOnScreen textOnScreen(const QImage& picture, const QWidget* shown, const QLabel* label) {
    const qreal scale = picture.devicePixelRatio();
    const QRect area((QPointF(label->mapTo(shown, QPoint(0, 0))) * scale).toPoint(),
                     (QSizeF(label->size()) * scale).toSize());
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++counts[picture.pixel(x, y)];
    TextOnScreen text;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            text.backing = QColor::fromRgb(it.key());
        }
    int furthest = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            const int distance = std::abs(c.red() - text.backing.red()) +
                                 std::abs(c.green() - text.backing.green()) +
                                 std::abs(c.blue() - text.backing.blue());
            if (distance > furthest) {
                furthest = distance;
                text.ink = c;
            }
        }
    return text;
}

// In full screen the floating controls' "View Tools" heading reads as the panel's own heading
// ("Playback / Output") does: the same ink on the same backing, over the black around a picture
// and over a white picture. The controls are a translucent window of their own: they are painted
// over the surroundings the way a compositor shows them (artifacts/ui/
// fullscreen_controls_over_{black,white}_{light,dark}.png).
TEST_P(MainWindowScreens, TheFloatingControlsHeadingReadsAsThePanelsOwnText) {
    const bool dark = GetParam();
    auto window = makeWindow(dark);
    showAt(*window, {0, 0, 1440, 900});
    ASSERT_TRUE(openSynthesisedClip(*window, folder() / "heading.qvxc", 256, 144, 2));
    window->setFullscreen(true);
    Ui_MainWindowUI& ui = Access::form(*window);
    QFrame* controls = ui.controlsFrame;
    // They stay while the test reads them, however long that takes beside other work.
    Access::floatingControlsHideTimer(*window)->stop();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return controls->isVisible() && controls->width() == 600; }, 2000));
    auto* panelHeading = window->findChild<QLabel*>(QStringLiteral("playbackModeLabel"));
    ASSERT_NE(panelHeading, nullptr);
    ASSERT_TRUE(ui.label_viewer_tools->isVisible());
    ASSERT_TRUE(panelHeading->isVisible());
    const QPixmap floating = controls->grab();
    for (const auto& [name, around] :
         {std::pair{"black", QColor(Qt::black)}, std::pair{"white", QColor(Qt::white)}}) {
        SCOPED_TRACE(std::string("over ") + name);
        QImage shown(floating.size(), QImage::Format_RGB32);
        shown.setDevicePixelRatio(floating.devicePixelRatio());
        shown.fill(around);
        {
            QPainter painter(&shown);
            painter.drawPixmap(0, 0, floating);
        }
        EXPECT_TRUE(shown.save(artifact(QStringLiteral("fullscreen_controls_over_%1_%2.png")
                                            .arg(QLatin1String(name), dark ? "dark" : "light"))));
        const TextOnScreen heading = textOnScreen(shown, controls, ui.label_viewer_tools);
        const TextOnScreen panel = textOnScreen(shown, controls, panelHeading);
        EXPECT_TRUE(looksAlike(heading.ink, panel.ink) &&
                    looksAlike(heading.backing, panel.backing))
            << "the heading is " << heading.ink.name().toStdString() << " on "
            << heading.backing.name().toStdString() << ", the panel's text "
            << panel.ink.name().toStdString() << " on " << panel.backing.name().toStdString();
    }
    window->setFullscreen(false);
}

class MainWindowPreviewResize : public MainWindowTest {
protected:
    static void SetUpTestSuite() {
        test::useCoreProfileByDefault();
        core::RegisterPlatformGL(std::make_shared<QtPlatformGL>());
    }
};

// A paused clip while the window grows and shrinks again and again, each time after the
// developed picture was lost (the engine once gave the preview texture 0 while paused, after the
// window grew): after every change of size the preview draws the clip, never its background.
TEST_F(MainWindowPreviewResize, PausedClipIsDrawnAfterEveryResize) {
    auto window = makeWindow(false);
    showAt(*window, {0, 0, 1024, 700});
    ASSERT_TRUE(openSynthesisedClip(*window, folder() / "resized.qvxc", 256, 144, 2));
    GLViewWindow* view = Access::previewView(*window);
    ASSERT_NE(view, nullptr);
    QImage opened;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(opened = previewPicture(*view)).isNull() && meanGrey(opened) > 40.0; }, 10000));

    const QSize sizes[] = {QSize(1440, 900), QSize(1024, 700), QSize(1920, 1040), QSize(1180, 840)};
    for (int round = 0; round < 3; ++round)
        for (const QSize& size : sizes) {
            SCOPED_TRACE(QStringLiteral("round %1 at %2x%3").arg(round).arg(size.width()).arg(size.height()).toStdString());
            Access::isp(*window)->invalidateOutput();
            window->resize(size);
            QImage now;
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return !(now = previewPicture(*view)).isNull() && meanGreyDifference(now, opened) < 6.0; }, 5000))
                << "the preview differs from the clip's picture by " << (now.isNull() ? -1.0 : meanGreyDifference(now, opened))
                << " (mean grey " << (now.isNull() ? -1.0 : meanGrey(now)) << ")";
        }
}

INSTANTIATE_TEST_SUITE_P(Appearance, MainWindowScreens, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Dark" : "Light";
                         });

}  // namespace
}  // namespace quorvex::app::ui
