// The main window driven from the keyboard: Tab follows the panes as they are drawn and reaches
// the action buttons, the transport and the current clip's check mark; Return and Enter press
// the focused one while Space stays play/pause; the arrows switch tabs on a focused tab bar and
// step frames elsewhere; every control the Tab key stops at shows a focus mark, light and dark;
// leaving full screen gives the focus back to the control that had it; Select and Done hand it to
// each other; on the queue's tab the settings fields are no Tab stops. The window's one-button
// notices answer Return and Enter, the export dialog's ring stays on
// its run button while a task is finalised, and a dialog closed while its completer has the
// keyboard gives the keyboard back. Screenshots of the window with a focused button, a
// sheet of every focused control and the notices with their focused button land in the build
// folder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QAbstractSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/export/export_queue_model.h"
#include "app/export/exporter_run_contract.h"
#include "app/platform/qt_platform_gl.h"
#include "app/ui/dialogs/confirm_dialog.h"
#include "app/ui/dialogs/export_dialog.h"
#include "app/ui/main_window_form.h"
#include "app/ui/widgets/expanding_tab_widget.h"
#include "app/ui/widgets/focus_ring.h"
#include "app/ui/widgets/preserving_list_widget.h"
#include "app/ui/widgets/queue_panel_widget.h"
#include "core/file/file_instance_manager.h"
#include "core/interfaces/platform_gl.h"
#include "core/player/player_engine.h"
#include "tests/app/ui/export_dialog_test_support.h"
#include "tests/app/ui/gl_test_support.h"
#include "tests/app/ui/main_window_playback_probe.h"
#include "tests/app/ui/main_window_test_support.h"
#include "tests/support/clip_synth.h"

namespace quorvex::app::ui {
namespace {

using Access = MainWindowTestAccess;
using test_support::MainWindowTest;

class KeyboardTest : public MainWindowTest {
protected:
    static void SetUpTestSuite() {
        test::useCoreProfileByDefault();
        core::RegisterPlatformGL(std::make_shared<QtPlatformGL>());
    }

    // A shown, active window with one clip open and one job in the export queue, so the clip
    // and queue actions are enabled.
    std::unique_ptr<MainWindow> openWorkingWindow(bool dark) { return openWindowWithClipAndJob(dark); }

    static QWidget* focused() { return QApplication::focusWidget(); }
    // A widget's name, or its class when it has none.
    static std::string nameOf(const QWidget* widget) {
        if (widget == nullptr) return "nothing";
        return widget->objectName().isEmpty() ? widget->metaObject()->className()
                                              : widget->objectName().toStdString();
    }

    // Gives `widget` the focus. A window that has just got the keyboard back from a dialog may
    // still see its activation settle, and takes the focus when it does.
    static bool focusOn(QWidget* widget) {
        widget->setFocus(Qt::TabFocusReason);
        return QTest::qWaitFor([widget] { return widget->hasFocus(); }, 3000);
    }

    // Presses Tab from the focused widget until `target` has the focus; false when the chain
    // comes round without reaching it.
    static bool tabTo(QWidget* target) {
        for (int presses = 0; presses < 200 && focused() != nullptr; ++presses) {
            if (focused() == target) return true;
            QTest::keyClick(focused(), Qt::Key_Tab);
        }
        return focused() == target;
    }

    // The class name of the modal dialog that `press` opens (closed again at once), or empty. A
    // button pressed from the keyboard clicks a moment later, so the dialog is looked for by a
    // timer rather than waited for.
    static QString modalOpenedBy(const std::function<void()>& press) {
        QString seen;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&seen] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !seen.isEmpty()) return;
            seen = QString::fromLatin1(dialog->metaObject()->className());
            dialog->reject();
        });
        poll.start(10);
        press();
        (void)QTest::qWaitFor([&] { return !seen.isEmpty(); }, 1500);
        QTest::qWait(20);
        return seen;
    }
};

TEST_F(KeyboardTest, ReturnAndEnterPressTheFocusedButtonAndSpaceStaysPlayPause) {
    std::unique_ptr<MainWindow> window = openWorkingWindow(false);
    Ui_MainWindowUI& form = Access::form(*window);

    // From the clips list, Tab reaches Import.
    ASSERT_TRUE(focusOn(form.listWidget_import));
    ASSERT_TRUE(tabTo(form.pushButton_import)) << "stopped at "
                                               << (focused() ? focused()->objectName().toStdString() : "nothing");

    // Space is the player's: it plays and pauses, and does not press the focused button.
    EXPECT_TRUE(modalOpenedBy([&] { QTest::keyClick(form.pushButton_import, Qt::Key_Space); }).isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Access::isPlaying(*window); }, 2000));
    QTest::keyClick(form.pushButton_import, Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Access::isPlaying(*window); }, 2000));

    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Enter");
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(focusOn(form.pushButton_import));
        EXPECT_EQ(modalOpenedBy([&] { QTest::keyClick(form.pushButton_import, key); }), QStringLiteral("QFileDialog"));
    }

    // The other actions the keyboard reaches answer Return the same way.
    struct Case {
        const char* button;
        int tab;
        const char* dialog;
    };
    for (const Case& c : {Case{"pushButton_delete_import", 0, "quorvex::app::ui::ConfirmDialog"},
                          Case{"pushButton_render_selected_import", 0, "quorvex::app::ui::RenderSettingsDialog"},
                          Case{"pushButton_queue_export_all", 1, "ExportDialog"}}) {
        SCOPED_TRACE(c.button);
        form.tabWidget->setCurrentIndex(c.tab);
        // The window has the keyboard again once the last dialog has gone.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        auto* button = window->findChild<QAbstractButton*>(QString::fromLatin1(c.button));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible() && button->isEnabled());
        EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus);
        ASSERT_TRUE(focusOn(button));
        EXPECT_EQ(modalOpenedBy([&] { QTest::keyClick(button, Qt::Key_Return); }), QString::fromLatin1(c.dialog));
    }
    // Nothing was removed or queued by the answered dialogs.
    EXPECT_EQ(Access::library(*window)->getFileCount(), 1);
    EXPECT_EQ(Access::queueModel(*window)->Size(), 1);
}

// Tab walks the panes as they are drawn: the clips pane from its tabs to the Render button, the
// viewer from its tools along the transport to the playback mode, then the scopes and the
// settings, and comes round to the tabs.
TEST_F(KeyboardTest, TabFollowsThePanesAsTheyAreDrawn) {
    std::unique_ptr<MainWindow> window = openWorkingWindow(false);
    Ui_MainWindowUI& form = Access::form(*window);
    QWidget* tabs = form.tabWidget->tabBar();
    ASSERT_TRUE(focusOn(tabs));
    const QStringList drawn{QStringLiteral("pushButton_clip_select"), QStringLiteral("pushButton_import"),
                            QStringLiteral("listWidget_import"), QStringLiteral("pushButton_delete_import"),
                            QStringLiteral("pushButton_render_selected_import"), QStringLiteral("pushButton_false_color"),
                            QStringLiteral("comboBox_FPS"), QStringLiteral("playbackSpeedToggle"),
                            QStringLiteral("timeRangeBar"), QStringLiteral("pushButton_to1"),
                            QStringLiteral("pushButton_is1"), QStringLiteral("pushButton_back1"),
                            QStringLiteral("pushButton_playpause"), QStringLiteral("pushButton_forward1"),
                            QStringLiteral("pushButton_is2"), QStringLiteral("pushButton_to2"),
                            QStringLiteral("pushButton_reverseClip"), QStringLiteral("pushButton_playbackMode"),
                            QStringLiteral("comboBox_scope_mode")};
    QStringList walked;
    for (int presses = 0; presses < drawn.size(); ++presses) {
        QTest::keyClick(focused(), Qt::Key_Tab);
        walked << focused()->objectName();
    }
    EXPECT_EQ(walked.join(QLatin1Char(' ')).toStdString(), drawn.join(QLatin1Char(' ')).toStdString());
    // The settings come last: the round ends back on the tabs without passing them again.
    EXPECT_TRUE(tabTo(tabs));
}

// Return presses the transport's reverse and playback-mode buttons, ticks the current clip's
// check mark (the Tab stop after the list in select mode) and opens the current queue row's task
// from its edit button; the arrows switch the tabs while their bar has the focus and step frames
// while the clip list has it.
TEST_F(KeyboardTest, ReverseModeCheckMarkAndTabsAnswerTheKeyboard) {
    std::unique_ptr<MainWindow> window = openWorkingWindow(false);
    Ui_MainWindowUI& form = Access::form(*window);
    using Probe = MainWindowPlaybackProbe;

    ASSERT_TRUE(focusOn(form.pushButton_to2));
    ASSERT_TRUE(tabTo(Probe::reverseButton(*window)));
    QTest::keyClick(focused(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Probe::reverseButton(*window)->isChecked(); }, 2000));
    ASSERT_TRUE(tabTo(Probe::modeButton(*window)));
    const int mode = Probe::modeCombo(*window)->currentIndex();
    QTest::keyClick(focused(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Probe::modeCombo(*window)->currentIndex() != mode; }, 2000));

    // Select mode: the current row's check box follows the list, Return ticks it.
    window->findChild<QPushButton*>(QStringLiteral("pushButton_clip_select"))->click();
    ASSERT_TRUE(focusOn(form.listWidget_import));
    QTest::keyClick(focused(), Qt::Key_Tab);
    auto* checkMark = qobject_cast<QCheckBox*>(focused());
    ASSERT_NE(checkMark, nullptr) << focused()->metaObject()->className();
    EXPECT_TRUE(form.listWidget_import->isAncestorOf(checkMark));
    QTest::keyClick(checkMark, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.listWidget_import->item(0)->checkState() == Qt::Checked; }, 2000));
    QTest::keyClick(focused(), Qt::Key_Tab);
    EXPECT_EQ(focused(), static_cast<QWidget*>(form.pushButton_delete_import));

    // Left and Right: frames on the list, tabs on the tab bar.
    ASSERT_TRUE(focusOn(form.listWidget_import));
    const int frame = Probe::currentFrame(*window);
    QTest::keyClick(focused(), Qt::Key_Right);
    EXPECT_EQ(Probe::currentFrame(*window), frame + 1);
    ASSERT_TRUE(focusOn(form.tabWidget->tabBar()));
    QTest::keyClick(focused(), Qt::Key_Right);
    EXPECT_EQ(form.tabWidget->currentIndex(), 1);
    QTest::keyClick(focused(), Qt::Key_Left);
    EXPECT_EQ(form.tabWidget->currentIndex(), 0);
    EXPECT_EQ(Probe::currentFrame(*window), frame + 1);

    // The current queue row's edit button follows the queue's list; Return opens the task.
    form.tabWidget->setCurrentIndex(1);
    auto* queueList = Access::queuePanel(*window)->findChild<QListWidget*>(QStringLiteral("listWidget_export_queue_panel"));
    ASSERT_NE(queueList, nullptr);
    queueList->setCurrentRow(0);
    ASSERT_TRUE(focusOn(queueList));
    QTest::keyClick(focused(), Qt::Key_Tab);
    ASSERT_TRUE(queueList->isAncestorOf(focused())) << focused()->objectName().toStdString();
    EXPECT_EQ(modalOpenedBy([&] { QTest::keyClick(focused(), Qt::Key_Return); }),
              QStringLiteral("quorvex::app::ui::RenderSettingsDialog"));
}

// From the window's first activation, with a clip opened then or named at start-up (opened as the
// window shows, before it is active), Left and Right step frames: the list's tab bar takes them
// only once Tab has moved the focus onto it, with its ring. Keys go to the native window, as the
// keyboard's do.
TEST_F(KeyboardTest, TheArrowsStepFramesFromTheStartUntilTabReachesTheTabBar) {
    using Probe = MainWindowPlaybackProbe;
    for (const bool atStartUp : {false, true}) {
        SCOPED_TRACE(atStartUp ? "named at start-up" : "opened once active");
        std::unique_ptr<MainWindow> window;
        if (atStartUp) {
            const std::filesystem::path clip = folder() / "A001_C002.qvxc";
            ASSERT_FALSE(test::writeSyntheticClip(clip, 64, 32, 48).empty());
            window = makeWindow(false);
            window->setWindowState(Qt::WindowNoState);
            window->setGeometry(40, 40, 1440, 860);
            window->show();
            window->activateWindow();
            window->openFilesFromOS({QString::fromStdString(clip.string())});
            ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return !Access::importRunning(*window) && Access::clipLoaded(*window); }, 20000));
        } else {
            window = openWorkingWindow(false);
        }
        Ui_MainWindowUI& form = Access::form(*window);
        QTabBar* tabs = form.tabWidget->tabBar();
        auto* ring = window->findChild<FocusRing*>(QStringLiteral("focusRing"));
        ASSERT_NE(ring, nullptr);
        QWindow* native = window->windowHandle();
        const auto engineFrame = [&] { return Probe::engine(*window)->getCurrentFrameIndex(); };
        ASSERT_TRUE(QTest::qWaitFor([&] { return engineFrame() >= 0; }, 5000));

        const int frame = Probe::currentFrame(*window);
        const QString label = form.label_frame->text();
        QTest::keyClick(native, Qt::Key_Right);
        EXPECT_EQ(form.tabWidget->currentIndex(), 0) << "Right went to " << nameOf(focused());
        EXPECT_EQ(Probe::currentFrame(*window), frame + 1);
        EXPECT_NE(form.label_frame->text().toStdString(), label.toStdString());
        EXPECT_TRUE(QTest::qWaitFor([&] { return engineFrame() == frame + 1; }, 5000));
        QTest::keyClick(native, Qt::Key_Left);
        EXPECT_EQ(Probe::currentFrame(*window), frame);
        EXPECT_EQ(form.tabWidget->currentIndex(), 0);

        // Tab reaches the tab bar first, with its ring; there the arrows switch the tabs.
        QTest::keyClick(native, Qt::Key_Tab);
        EXPECT_EQ(focused(), static_cast<QWidget*>(tabs)) << "Tab went to " << nameOf(focused());
        EXPECT_TRUE(ring->isVisible() && ring->target() == tabs);
        QTest::keyClick(native, Qt::Key_Right);
        EXPECT_EQ(form.tabWidget->currentIndex(), 1);
        QTest::keyClick(native, Qt::Key_Left);
        EXPECT_EQ(form.tabWidget->currentIndex(), 0);
        EXPECT_EQ(Probe::currentFrame(*window), frame);
    }
}

// Return on Select (which gives way to Select All and Done) puts the focus, with its ring, on Done
// in its place, and Return on Done back on Select, in the clips pane and in the export queue's
// panel; a second Return never reaches the control after them (+ Import, Export All). The lists
// pane with Done focused is saved, light and dark.
TEST_F(KeyboardTest, SelectAndDoneHandTheFocusToTheButtonInTheirPlace) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    std::unique_ptr<MainWindow> window = openWorkingWindow(dark);
    Ui_MainWindowUI& form = Access::form(*window);
    auto* ring = window->findChild<FocusRing*>(QStringLiteral("focusRing"));
    ASSERT_NE(ring, nullptr);
    // Any dialog a press opens is noted and closed again.
    QStringList opened;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&opened] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            opened << QString::fromLatin1(dialog->metaObject()->className());
            dialog->reject();
        }
    });
    poll.start(10);
    for (const auto& [tab, pane] : {std::pair{0, "clip"}, std::pair{1, "queue"}}) {
        opened.clear();
        SCOPED_TRACE(pane);
        form.tabWidget->setCurrentIndex(tab);
        const QString prefix = QStringLiteral("pushButton_%1_").arg(QLatin1String(pane));
        auto* select = window->findChild<QPushButton*>(prefix + QStringLiteral("select"));
        auto* done = window->findChild<QPushButton*>(prefix + QStringLiteral("done"));
        ASSERT_TRUE(select != nullptr && done != nullptr);
        ASSERT_TRUE(focusOn(select));
        for (QPushButton* next : {done, select}) {
            // A button pressed from the keyboard clicks a moment later.
            QTest::keyClick(focused(), Qt::Key_Return);
            EXPECT_TRUE(QTest::qWaitFor([next] { return next->isVisible(); }, 2000));
            EXPECT_EQ(focused(), static_cast<QWidget*>(next))
                << "the focus went to " << (focused() != nullptr ? focused()->objectName().toStdString() : "nothing");
            EXPECT_TRUE(ring->isVisible() && ring->target() == next);
            if (next == done) {
                // The lists pane with Done focused.
                QTest::qWait(30);
                const QRect area(form.tabWidget->mapTo(window.get(), QPoint(0, 0)), form.tabWidget->size());
                const QString shot = QStringLiteral("select_gives_way_to_done_%1_%2.png")
                                         .arg(QLatin1String(pane), QLatin1String(dark ? "dark" : "light"));
                EXPECT_TRUE(window->grab(area.adjusted(0, 0, 0, -area.height() / 2)).save(test_support::uiArtifact(shot)));
            }
        }
        // Return twice: in and out of select mode, and nothing opens.
        for (int press = 0; press < 2; ++press) {
            QTest::keyClick(focused(), Qt::Key_Return);
            QTest::qWait(300);
        }
        EXPECT_TRUE(opened.isEmpty()) << opened.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(focused(), static_cast<QWidget*>(select));
    }
  }
}

// On the export queue's tab nothing of the settings edits the job on show: the number fields are
// greyed with their sliders and Tab passes them by, and the scroll area round them; back on the
// clips tab they take input again and the scroll area is a stop again. The settings panel on the
// queue's tab is saved, light and dark.
TEST_F(KeyboardTest, OnTheQueueTabTheSettingsFieldsAreGreyedWithTheirSliders) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    std::unique_ptr<MainWindow> window = openWorkingWindow(dark);
    Ui_MainWindowUI& form = Access::form(*window);
    const std::vector<std::pair<QAbstractSpinBox*, QSlider*>> fields{
        {form.lineEdit_Exposure, form.horizontalSlider_Exposure},
        {form.lineEdit_Lightness, form.horizontalSlider_Lightness},
        {form.lineEdit_WB, form.horizontalSlider_WB},
        {form.lineEdit_Tint, form.horizontalSlider_Tint},
        {form.lineEdit_Contrast, form.horizontalSlider_Contrast},
        {form.lineEdit_Saturation, form.horizontalSlider_Saturation},
        {form.spinBox_BadPixelThreshold, form.horizontalSlider_BadPixelThreshold},
        {form.spinBox_frame_width, nullptr},
        {form.spinBox_frame_height, nullptr}};
    // The Tab stops of one round from the clips tab bar.
    const auto tabStops = [&] {
        QStringList stops;
        QWidget* start = form.tabWidget->tabBar();
        if (!focusOn(start)) return stops;
        for (int presses = 0; presses < 200; ++presses) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            if (focused() == nullptr || focused() == start) break;
            stops << focused()->objectName();
        }
        return stops;
    };

    for (const int tab : {1, 0}) {
        SCOPED_TRACE(tab == 1 ? "export queue" : "clips");
        form.tabWidget->setCurrentIndex(tab);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Access::clipLoaded(*window); }, 5000));
        QTest::qWait(50);
        const QStringList stops = tabStops();
        for (const auto& [field, slider] : fields) {
            ASSERT_NE(field, nullptr);
            SCOPED_TRACE(field->objectName().toStdString());
            EXPECT_EQ(field->isEnabled(), tab == 0);
            if (slider != nullptr) {
                EXPECT_EQ(field->isEnabled(), slider->isEnabled());
            }
            if (field->isVisible()) {
                EXPECT_EQ(stops.contains(field->objectName()), tab == 0) << stops.join(' ').toStdString();
            }
        }
        // Nor the scroll area round them, where everything in it is greyed.
        EXPECT_EQ(stops.contains(form.settingsScroll->objectName()), tab == 0) << stops.join(' ').toStdString();
        if (tab == 1) {
            const QString shot = QStringLiteral("settings_on_queue_tab_%1.png").arg(dark ? "dark" : "light");
            EXPECT_TRUE(form.rightPanelFrame->grab().save(test_support::uiArtifact(shot)));
        }
    }
  }
}

// A dialog may close while a popup of its own has the keyboard: the file dialog's name completer,
// when Return takes the completion and accepts the dialog at once, and the X server has already
// given the popup the keyboard. The window has the keyboard again once both have gone.
TEST_F(KeyboardTest, ADialogClosedWhileItsCompleterHasTheKeyboardGivesItBack) {
    std::unique_ptr<MainWindow> window = openShownWindow(false);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    QDialog dialog(window.get());
    auto* name = new QLineEdit(&dialog);
    auto* completer = new QCompleter(QStringList{QStringLiteral("A001_C001.qvxc"), QStringLiteral("A001_C002.qvxc")}, name);
    name->setCompleter(completer);
    QObject::connect(name, &QLineEdit::returnPressed, &dialog, &QDialog::accept);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    ASSERT_TRUE(focusOn(name));
    QTest::keyClicks(name, QStringLiteral("A001"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return completer->popup()->isVisible(); }, 3000));
    // What the X server does at times, done here every time.
    QApplication::setActiveWindow(completer->popup());
    ASSERT_EQ(QApplication::activeWindow(), completer->popup());

    QTest::keyClick(completer->popup(), Qt::Key_Return);
    ASSERT_FALSE(dialog.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isActiveWindow(); }, 5000))
        << "the keyboard stays with "
        << (QApplication::activeWindow() != nullptr ? QApplication::activeWindow()->metaObject()->className() : "no window");
}

// Full screen from the keyboard (F, then Escape; F11 twice; F twice) takes the panes and with them
// the focused control away; leaving it gives that control the focus back, with its ring, and Tab
// goes on from it in the order drawn (the floating controls, back in the window, take their place
// in it again).
TEST_F(KeyboardTest, LeavingFullScreenGivesTheFocusBackToTheControlThatHadIt) {
    std::unique_ptr<MainWindow> window = openWorkingWindow(false);
    Ui_MainWindowUI& form = Access::form(*window);
    auto* ring = window->findChild<FocusRing*>(QStringLiteral("focusRing"));
    ASSERT_NE(ring, nullptr);
    struct Case {
        QWidget* control;
        Qt::Key enter;
        Qt::Key leave;
        QWidget* next;
    };
    for (const Case& c : {Case{window->findChild<QWidget*>(QStringLiteral("pushButton_render_selected_import")), Qt::Key_F,
                               Qt::Key_Escape, form.pushButton_false_color},
                          Case{form.listWidget_import, Qt::Key_F11, Qt::Key_F11, form.pushButton_delete_import},
                          Case{form.pushButton_playpause, Qt::Key_F, Qt::Key_F, form.pushButton_forward1}}) {
        ASSERT_NE(c.control, nullptr);
        SCOPED_TRACE(c.control->objectName().toStdString());
        ASSERT_TRUE(focusOn(c.control));
        QTest::keyClick(c.control, c.enter);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Access::isFullscreen(*window); }, 3000));
        QTest::qWait(100);
        QTest::keyClick(focused() != nullptr ? focused() : window.get(), c.leave);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Access::isFullscreen(*window); }, 3000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return focused() == c.control; }, 3000))
            << "the focus is on " << (focused() != nullptr ? focused()->objectName().toStdString() : "nothing");
        EXPECT_TRUE(ring->isVisible() && ring->target() == c.control);
        if (focused() == nullptr) continue;
        QTest::keyClick(focused(), Qt::Key_Tab);
        EXPECT_EQ(focused(), c.next) << "Tab goes on to " << (focused() != nullptr ? focused()->objectName().toStdString() : "nothing");
    }
}

// What became of a notice box: its title, the widget that had the focus when it showed, and its
// result (-1: the key left it open, and the test closed it).
struct NoticeAnswer {
    QString title;
    QString focus;
    int result = -2;
};

// Runs `open`, which brings up a notice box modally (and may wait until `answered` is set), and
// presses `key` on the box's focused widget once it shows; the box is saved to `shot` (when
// given) with its focus ring first.
NoticeAnswer answerNotice(const std::function<void(const bool& answered)>& open, Qt::Key key,
                          Qt::KeyboardModifiers modifiers, const QString& shot) {
    NoticeAnswer answer;
    bool done = false;
    // The box comes up inside whatever `open` does: looked for by a timer.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<ConfirmDialog*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        poll.stop();
        box->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(box));
        answer.title = box->windowTitle();
        QWidget* focus = box->focusWidget();
        answer.focus = focus != nullptr ? focus->objectName() : QStringLiteral("(none)");
        if (!shot.isEmpty()) {
            QTest::qWait(30);
            EXPECT_TRUE(box->grab().save(shot)) << shot.toStdString();
        }
        int result = -1;
        const QMetaObject::Connection ended =
            QObject::connect(box, &QDialog::finished, [&result](int code) { result = code; });
        QTest::keyClick(focus != nullptr ? focus : box, key, modifiers);
        // A button pressed from the keyboard clicks a moment later.
        (void)QTest::qWaitFor([&] { return !box->isVisible(); }, 1000);
        QObject::disconnect(ended);
        answer.result = result;
        if (box->isVisible()) box->reject();
        done = true;
    });
    poll.start(10);
    open(done);
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 15000));
    poll.stop();
    return answer;
}

// A notice has one answer: Return and keypad Enter press its one button, as Space does, in the
// notices of a failed export ("Export Failed"), of a failed task opened from its ERROR chip
// ("Export Error") and in the About box, light and dark; each is saved with its focused button.
TEST_F(KeyboardTest, OneButtonNoticesAnswerReturnAndEnter) {
    for (const bool dark : {false, true}) {
        const QString appearance = dark ? QStringLiteral("dark") : QStringLiteral("light");
        SCOPED_TRACE(appearance.toStdString());
        std::unique_ptr<MainWindow> window = openShownWindow(dark);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QAction* about = nullptr;
        for (QAction* action : window->findChildren<QAction*>())
            if (action->text() == QStringLiteral("About QUORVEX Ruru")) about = action;
        ASSERT_NE(about, nullptr);

        // An export dialog of the window, shown and active, in the middle of a run, open until
        // the notice `step` brings up has been answered.
        const auto withExportDialog = [&](bool batch, const bool& answered,
                                          const std::function<void(ExportDialog&)>& step) {
            ExportDialog dialog(window.get(), nullptr, dark);
            dialog.StartExportWithItems(test::exportItems(2), QStringLiteral("/tmp/quorvex-notice-test"), batch, -1);
            dialog.show();
            dialog.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
            dialog.updateExportViewState(ExportDialog::ViewState::Running);
            emit test::managerOf(dialog)->SendExportTarget(0, QStringLiteral("/tmp/quorvex-notice-test/out.mp4"));
            step(dialog);
            EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 15000));
            dialog.done(0);
        };
        struct Notice {
            const char* name;
            const char* title;
            std::function<void(const bool& answered)> open;
        };
        const Notice notices[] = {
            {"export_failed", "Export Failed",
             [&](const bool& answered) {
                 withExportDialog(false, answered, [](ExportDialog& dialog) {
                     emit test::managerOf(dialog)->SendExportError(0, QStringLiteral("No space left on device"));
                 });
             }},
            {"export_error", "Export Error",
             [&](const bool& answered) {
                 withExportDialog(true, answered, [](ExportDialog& dialog) {
                     emit test::managerOf(dialog)->SendExportError(0, QStringLiteral("No space left on device"));
                     QToolButton* chip = test::rowChip(dialog, 0);
                     ASSERT_TRUE(chip->isEnabled());
                     chip->setFocus(Qt::TabFocusReason);
                     QTest::keyClick(chip, Qt::Key_Return);
                 });
             }},
            {"about", "About QUORVEX Ruru",
             [&](const bool&) {
                 // The program's name and a version, as the program shows them.
                 const QString testName = QCoreApplication::applicationName();
                 QCoreApplication::setApplicationName(QStringLiteral("QUORVEX Ruru"));
                 QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
                 about->trigger();
                 QCoreApplication::setApplicationName(testName);
                 QCoreApplication::setApplicationVersion(QString());
             }},
        };
        struct Key {
            const char* name;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
        };
        const Key keys[] = {{"Return", Qt::Key_Return, Qt::NoModifier},
                            {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier}};
        for (const Notice& notice : notices) {
            for (const Key& key : keys) {
                SCOPED_TRACE(std::string(notice.name) + ", " + key.name);
                const QString shot =
                    key.key == Qt::Key_Return
                        ? test_support::uiArtifact(QStringLiteral("notice_%1_%2.png").arg(QLatin1String(notice.name), appearance))
                        : QString();
                const NoticeAnswer answer = answerNotice(notice.open, key.key, key.modifiers, shot);
                EXPECT_EQ(answer.title.toStdString(), notice.title);
                EXPECT_EQ(answer.focus.toStdString(), "pushButton_confirm");
                EXPECT_EQ(answer.result, QDialog::Accepted) << "the notice is still open after " << key.name;
            }
        }
    }
}

// While a task is finalised its run button is briefly disabled: the dialog holds the focus for
// it, and the ring stays around the button the whole time, not only once it takes the focus back.
TEST_F(KeyboardTest, TheExportDialogsRingStaysOnItsRunButtonWhileATaskIsFinalised) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        std::unique_ptr<MainWindow> window = openShownWindow(dark);
        ExportDialog dialog(window.get(), nullptr, dark);
        dialog.StartExportWithItems(test::exportItems(2), QStringLiteral("/tmp/quorvex-notice-test"), true, -1);
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QPushButton* run = test::primaryButton(dialog);
        auto* ring = dialog.findChild<FocusRing*>(QStringLiteral("focusRing"));
        ASSERT_NE(ring, nullptr);
        const auto ringAroundRun = [&] {
            const QRect button(run->mapTo(&dialog, QPoint(0, 0)), run->size());
            return ring->isVisible() && ring->target() == run && ring->geometry().contains(button);
        };
        ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(run));
        EXPECT_TRUE(ringAroundRun());

        ExportManager* manager = test::managerOf(dialog);
        dialog.updateExportViewState(ExportDialog::ViewState::Running);
        emit manager->SendExportTarget(0, QStringLiteral("/tmp/quorvex-notice-test/out.mp4"));
        emit manager->SendSaveSig(99, QStringLiteral("1/10"), 3, kRemainingFinalizing);
        ASSERT_FALSE(run->isEnabled());
        QTest::qWait(30);
        EXPECT_TRUE(ringAroundRun()) << "the ring is around "
                                     << (ring->target() != nullptr ? ring->target()->objectName().toStdString() : "nothing");
        const QString shot = QStringLiteral("export_dialog_finalizing_focus_%1.png").arg(dark ? "dark" : "light");
        EXPECT_TRUE(dialog.grab().save(test_support::uiArtifact(shot)));

        // The next task runs: the button has the focus again, and the ring stays.
        emit manager->SendSaveSig(10, QStringLiteral("1/10"), 1, 9);
        ASSERT_TRUE(run->isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(run));
        EXPECT_TRUE(ringAroundRun());
        dialog.done(0);
    }
}

class FocusMarks : public KeyboardTest, public ::testing::WithParamInterface<bool> {};

// Every control the Tab key stops at looks different while it has the focus.
TEST_P(FocusMarks, EveryControlTheTabKeyReachesShowsAMark) {
    const bool dark = GetParam();
    std::unique_ptr<MainWindow> window = openWorkingWindow(dark);
    Ui_MainWindowUI& form = Access::form(*window);

    struct Stop {
        QString name;
        QRect area;
        QImage focusedLook;
    };
    std::vector<Stop> stops;
    form.listWidget_import->setFocus(Qt::TabFocusReason);
    QWidget* first = focused();
    ASSERT_EQ(first, static_cast<QWidget*>(form.listWidget_import));
    for (int presses = 0; presses < 200; ++presses) {
        QWidget* current = focused();
        ASSERT_NE(current, nullptr);
        if (current->window() != window.get()) break;
        const QRect area =
            QRect(current->mapTo(window.get(), QPoint(0, 0)), current->size()).adjusted(-4, -4, 4, 4) & window->rect();
        const QString name = QStringLiteral("%1 %2").arg(QString::fromLatin1(current->metaObject()->className()),
                                                         current->objectName());
        // Keyboard focus that enters the preview's native window cannot be moved on with Tab.
        EXPECT_FALSE(current->inherits("QWindowContainer")) << "Tab enters " << name.toStdString();
        const QImage focusedLook = window->grab(area).toImage();
        QTest::keyClick(current, Qt::Key_Tab);
        EXPECT_NE(focused(), current) << "Tab stays on " << name.toStdString();
        EXPECT_TRUE(window->grab(area).toImage() != focusedLook) << "no focus mark on " << name.toStdString();
        stops.push_back({name, area, focusedLook});
        if (focused() == first) break;
    }
    EXPECT_EQ(focused(), first) << "the Tab chain does not come round";
    EXPECT_GE(stops.size(), 10u);

    // The window with the Import button focused, and a sheet of every control in its focused look.
    form.pushButton_import->setFocus(Qt::TabFocusReason);
    QTest::qWait(30);
    EXPECT_EQ(focused(), static_cast<QWidget*>(form.pushButton_import));
    const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
    EXPECT_TRUE(window->grab().save(test_support::uiArtifact(QStringLiteral("focus_%1.png").arg(suffix))));
    const int columns = 4;
    int cellWidth = 0;
    int cellHeight = 0;
    for (const Stop& stop : stops) {
        cellWidth = std::max(cellWidth, std::min(stop.area.width(), 420));
        cellHeight = std::max(cellHeight, std::min(stop.area.height(), 160));
    }
    const int rows = static_cast<int>((stops.size() + columns - 1) / columns);
    QImage sheet(columns * (cellWidth + 8) + 8, rows * (cellHeight + 8) + 8, QImage::Format_ARGB32);
    sheet.fill(dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(Qt::white));
    QPainter painter(&sheet);
    for (size_t i = 0; i < stops.size(); ++i) {
        const int x = 8 + static_cast<int>(i % columns) * (cellWidth + 8);
        const int y = 8 + static_cast<int>(i / columns) * (cellHeight + 8);
        painter.drawImage(QPoint(x, y), stops[i].focusedLook.copy(0, 0, cellWidth, cellHeight));
    }
    painter.end();
    EXPECT_TRUE(sheet.save(test_support::uiArtifact(QStringLiteral("focus_controls_%1.png").arg(suffix))));
}

INSTANTIATE_TEST_SUITE_P(Appearances, FocusMarks, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("dark") : std::string("light"); });

}  // namespace
}  // namespace quorvex::app::ui
