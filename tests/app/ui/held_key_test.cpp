// A key held down on the window's notices and questions, with its repeats arriving as a busy
// machine delivers them: the notice or question answers once, and nothing behind it (the export
// dialog, the window's focused button, its Space) reacts to the key until it is let go; a key held
// down before a question opened does not answer it; a new press after the release acts at once.
//
// The keys go in as Qt's X11 layer hands them over: to the window with the keyboard, a press
// first as a shortcut check, each event with the X server's time. A held key repeats as release
// and press pairs that share their time. When both halves come in one read Qt marks them as
// repeats; on a busy machine they come apart and arrive unmarked, which is the order used here
// unless a case says otherwise, so the test does not depend on the machine's load.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>
#include <functional>
#include <memory>
#include <string>

#include "app/export/export_queue_model.h"
#include "app/platform/qt_platform_gl.h"
#include "app/ui/dialogs/confirm_dialog.h"
#include "app/ui/dialogs/export_dialog.h"
#include "app/ui/main_window_form.h"
#include "app/ui/widgets/expanding_tab_widget.h"
#include "app/ui/widgets/preserving_list_widget.h"
#include "core/interfaces/platform_gl.h"
#include "tests/app/ui/export_dialog_test_support.h"
#include "tests/app/ui/gl_test_support.h"
#include "tests/app/ui/main_window_test_support.h"

namespace quorvex::app::ui {
namespace {

using Access = MainWindowTestAccess;
using test_support::MainWindowTest;

// The X server's clock, in milliseconds; every event gets a later time than the one before.
quint64 serverTime = 1'000'000;

QString keyText(Qt::Key key) {
    switch (key) {
        case Qt::Key_Return: return QStringLiteral("\r");
        case Qt::Key_Space: return QStringLiteral(" ");
        case Qt::Key_Escape: return QString(QChar(0x1b));
        case Qt::Key_A: return QStringLiteral("a");
        default: return QString();
    }
}

// Whether a modal dialog blocks the window, so Qt hands it no key events.
bool blockedByModalDialog(const QWindow* window) {
    const QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return false;
    for (const QWidget* top : QApplication::topLevelWidgets())
        if (top->windowHandle() == window) return top != modal && !modal->isAncestorOf(top);
    return false;
}

// One key event as Qt's X11 layer delivers it: to the window that has the keyboard or, while none
// has, to the window the X server reported it on (the one that had it last), unless that window
// is gone or a modal dialog blocks it. False when it went nowhere.
bool deliver(QEvent::Type type, Qt::Key key, quint64 time, bool markedRepeat) {
    static QPointer<QWindow> reportedOn;
    if (QGuiApplication::focusWindow() != nullptr) reportedOn = QGuiApplication::focusWindow();
    QWindow* window = reportedOn;
    if (window == nullptr || blockedByModalDialog(window)) return false;
    const QString text = keyText(key);
    if (type == QEvent::KeyPress && qt_sendShortcutOverrideEvent(window, time, key, Qt::NoModifier, text, markedRepeat))
        return true;
    QKeyEvent event(type, key, Qt::NoModifier, 0, 0, 0, text, markedRepeat);
    event.setTimestamp(time);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(window, &event);
    return true;
}

// How the repeats of a held key arrive.
enum class Arrival { Apart, Together };

// Plays key events one after another from timers, so that they go on inside whatever modal
// dialog opens meanwhile, as a user's keys do.
class KeyPlayer {
public:
    // The key pressed, held for a number of repeats (the first 660 ms after the press, then one
    // each 40 ms, in server time) and let go; the program handles its events in between.
    void hold(Qt::Key key, Arrival arrival, int repeats = 8) {
        const quint64 pressed = serverTime;
        // A notice's button shows pressed for 100 ms before it answers.
        add(QEvent::KeyPress, key, pressed, false, 250);
        quint64 time = pressed + 660;
        const bool marked = arrival == Arrival::Together;
        for (int repeat = 0; repeat < repeats; ++repeat, time += 40) {
            add(QEvent::KeyRelease, key, time, marked, arrival == Arrival::Apart ? 5 : 0);
            // The X server reports both halves on one window: where the release went nowhere,
            // so does the press.
            add(QEvent::KeyPress, key, time, marked, 30, true);
        }
        add(QEvent::KeyRelease, key, time + 20, false, 150);
        serverTime = time + 1000;
    }
    // A press and its release, then a pause for what they do.
    void tap(Qt::Key key) {
        add(QEvent::KeyPress, key, serverTime, false, 0);
        add(QEvent::KeyRelease, key, serverTime + 60, false, 200);
        serverTime += 1000;
    }
    void play() { QTimer::singleShot(0, &context, [this] { playNext(); }); }
    // Every event is in and the pause after the last one is over.
    bool finished() const { return done; }
    // ... and so for `ms` more: a loaded machine may take long for what the keys set off.
    bool finishedFor(int ms) const { return done && sinceDone.elapsed() >= ms; }

private:
    struct Step {
        QEvent::Type type;
        Qt::Key key;
        quint64 time;
        bool marked;
        int thenWaitMs;
        bool pairedWithRelease;
    };
    void add(QEvent::Type type, Qt::Key key, quint64 time, bool marked, int thenWaitMs,
             bool pairedWithRelease = false) {
        steps.push_back({type, key, time, marked, thenWaitMs, pairedWithRelease});
    }
    void playNext() {
        if (next == steps.size()) {
            done = true;
            sinceDone.start();
            return;
        }
        const Step step = steps[next];
        // Counted first: the event may open a dialog and run its loop before it returns.
        ++next;
        QTimer::singleShot(step.thenWaitMs, &context, [this] { playNext(); });
        if (step.pairedWithRelease && !lastDelivered) return;
        lastDelivered = deliver(step.type, step.key, step.time, step.marked);
    }

    std::vector<Step> steps;
    size_t next = 0;
    bool done = false;
    bool lastDelivered = true;
    QElapsedTimer sinceDone;
    QObject context;
};

// Watches a step for modal dialogs: the first one of `boxClass` that comes up is the one the test
// answers with keys (its title and result are noted, and `found` runs once it has the keyboard);
// every other dialog, apart from the expected ones, is noted by its class and title and closed
// again, so the step goes on.
class DialogWatch {
public:
    explicit DialogWatch(const char* boxClass = "quorvex::app::ui::ConfirmDialog",
                         std::function<void(QDialog&)> found = {})
        : boxClass(boxClass), found(std::move(found)) {
        QObject::connect(&poll, &QTimer::timeout, [this] { look(); });
        poll.start(5);
    }

    QList<QPointer<QDialog>> expected;
    QString title;
    int result = -2;  // -1: the keys left it open
    QString others;
    // Once `over` holds, a box the keys left open is noted and closed (it is given a few seconds
    // after the keys).
    std::function<bool()> over;

    bool answered() const { return result != -2; }
    QDialog* box() const { return box_; }

private:
    void look() {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (box_ != nullptr && box_->isVisible() && over && over()) {
            box_->reject();
            result = -1;  // after the rejection's own result
            return;
        }
        if (dialog == nullptr || !dialog->isVisible() || dialog == box_ || expected.contains(dialog)) return;
        if (box_ == nullptr && title.isEmpty() && dialog->inherits(boxClass)) {
            box_ = dialog;
            title = dialog->windowTitle();
            QObject::connect(dialog, &QDialog::finished, dialog, [this](int code) { result = code; });
            if (hasKeyboard(dialog) && found) found(*dialog);
            return;
        }
        others += QStringLiteral("%1 \"%2\"; ").arg(QString::fromLatin1(dialog->metaObject()->className()),
                                                    dialog->windowTitle());
        dialog->reject();
    }

    // The dialog is the window with the keyboard, and stays so a moment (on a loaded machine the
    // window system may still be settling an earlier activation).
    static bool hasKeyboard(QDialog* dialog) {
        dialog->activateWindow();
        const QPointer<QDialog> alive(dialog);
        const auto holds = [&] {
            return alive != nullptr && QGuiApplication::focusWindow() == alive->windowHandle() &&
                   alive->isAncestorOf(QApplication::focusWidget());
        };
        return QTest::qWaitFor(holds, 5000) && (QTest::qWait(100), QTest::qWaitFor(holds, 5000));
    }

    const char* boxClass;
    std::function<void(QDialog&)> found;
    QPointer<QDialog> box_;
    QTimer poll;
};

class HeldKeyTest : public MainWindowTest {
protected:
    static void SetUpTestSuite() {
        test::useCoreProfileByDefault();
        core::RegisterPlatformGL(std::make_shared<QtPlatformGL>());
    }

    void SetUp() override {
        MainWindowTest::SetUp();
        window = openWindowWithClipAndJob(false);
        form = &Access::form(*window);
    }

    QPushButton* windowButton(const char* name) const {
        auto* button = window->findChild<QPushButton*>(QString::fromLatin1(name));
        EXPECT_NE(button, nullptr) << name;
        return button;
    }

    // Gives the focus to the window's button, on the tab that shows it.
    bool focusOn(QPushButton* button, int tab) {
        form->tabWidget->setCurrentIndex(tab);
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get())) return false;
        QTest::qWait(50);
        button->setFocus(Qt::TabFocusReason);
        return QTest::qWaitFor([&] { return button->hasFocus() && QGuiApplication::focusWindow() == window->windowHandle(); },
                               3000);
    }

    // The export dialog of one task, active in the given state over the queue's Export All.
    bool openOverExportAll(ExportDialog& exportDialog, ExportDialog::ViewState state) {
        if (!focusOn(windowButton("pushButton_queue_export_all"), 1)) return false;
        exportDialog.StartExportWithItems(test::exportItems(1), QStringLiteral("/tmp/quorvex-held-key-test"), false, -1);
        exportDialog.show();
        exportDialog.activateWindow();
        if (!QTest::qWaitForWindowActive(&exportDialog)) return false;
        exportDialog.updateExportViewState(state);
        return true;
    }

    std::unique_ptr<MainWindow> window;
    Ui_MainWindowUI* form = nullptr;
};

// Return, Space and Escape held on every notice and question of the window, with what is behind
// each: the export dialog (its failed run, which Return and Escape would close, or its running
// batch, whose failed task's chip Return would open again), and the window with the focus on the
// queue's Export All or Remove (which Return presses) and its play key Space.
TEST_F(HeldKeyTest, AKeyHeldOnANoticeOrQuestionReachesNothingBehindIt) {
    QAction* about = nullptr;
    for (QAction* action : window->findChildren<QAction*>())
        if (action->text() == QStringLiteral("About QUORVEX Ruru")) about = action;
    ASSERT_NE(about, nullptr);
    QPushButton* exportAll = windowButton("pushButton_queue_export_all");
    QPushButton* remove = windowButton("pushButton_queue_remove");

    // The export dialog behind a notice: shown over the window, in the middle of a run whose
    // first task has just failed.
    std::unique_ptr<ExportDialog> exportDialog;
    const auto openExportDialog = [&](bool batch) {
        exportDialog = std::make_unique<ExportDialog>(window.get(), nullptr, false);
        exportDialog->StartExportWithItems(test::exportItems(2), QStringLiteral("/tmp/quorvex-held-key-test"), batch, -1);
        exportDialog->show();
        exportDialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(exportDialog.get()));
        exportDialog->updateExportViewState(ExportDialog::ViewState::Running);
        emit test::managerOf(*exportDialog)->SendExportTarget(0, QStringLiteral("/tmp/quorvex-held-key-test/out.mp4"));
        emit test::managerOf(*exportDialog)->SendExportError(0, QStringLiteral("No space left on device"));
    };

    struct Case {
        const char* title;
        // The window's button that has the focus behind everything (on the queue's tab).
        QPushButton* focus;
        std::function<void()> open;
        bool question;
    };
    const Case cases[] = {
        {"Export Failed", exportAll, [&] { openExportDialog(false); }, false},
        {"Export Error", exportAll,
         [&] {
             openExportDialog(true);
             QToolButton* chip = test::rowChip(*exportDialog, 0);
             ASSERT_TRUE(chip->isEnabled());
             chip->setFocus(Qt::TabFocusReason);
             QTimer::singleShot(0, chip, [chip] { chip->click(); });
         },
         false},
        {"About QUORVEX Ruru", exportAll, [&] { QTimer::singleShot(0, about, [about] { about->trigger(); }); }, false},
        {"Exit Confirmation", exportAll, [&] { QTimer::singleShot(0, window.get(), [&] { window->close(); }); }, true},
        {"Remove Queue Items?", remove, [&] { QTimer::singleShot(0, remove, [remove] { remove->click(); }); }, true},
    };
    struct Key {
        const char* name;
        Qt::Key key;
    };
    const Key keys[] = {{"Return", Qt::Key_Return}, {"Space", Qt::Key_Space}, {"Escape", Qt::Key_Escape}};

    for (const Case& c : cases) {
        for (const Key& key : keys) {
            SCOPED_TRACE(std::string(c.title) + ", " + key.name + " held");
            ASSERT_TRUE(focusOn(c.focus, 1));
            KeyPlayer player;
            player.hold(key.key, Arrival::Apart);
            DialogWatch watch("quorvex::app::ui::ConfirmDialog", [&](QDialog&) { player.play(); });
            watch.over = [&] { return player.finishedFor(3000); };
            c.open();
            if (exportDialog != nullptr) watch.expected.append(exportDialog.get());
            ASSERT_TRUE(QTest::qWaitFor([&] { return watch.answered() && player.finished(); }, 20000));
            EXPECT_EQ(watch.title.toStdString(), c.title);
            // A question's Return and Space answer Cancel, where its focus starts; a notice's
            // press its one button. Escape cancels either.
            EXPECT_EQ(watch.result, c.question || key.key == Qt::Key_Escape ? 0 : 1);
            EXPECT_TRUE(watch.others.isEmpty()) << "the held key opened " << watch.others.toStdString();
            if (exportDialog != nullptr) {
                EXPECT_TRUE(exportDialog->isVisible()) << "the held key closed the export dialog";
                const bool failed = std::string(c.title) == "Export Failed";
                EXPECT_EQ(exportDialog->currentViewState(),
                          failed ? ExportDialog::ViewState::Failed : ExportDialog::ViewState::Running);
                exportDialog->done(0);
                exportDialog.reset();
            }
            EXPECT_FALSE(Access::isPlaying(*window)) << "the held Space played the clip";
            EXPECT_EQ(Access::queueModel(*window)->Size(), 1);
            EXPECT_TRUE(window->isVisible());
        }
    }
}

// Return held on the queue's Remove or Export All: the question or the export dialog comes up
// while the key still repeats, and the held key does not act on it (the question stays
// unanswered, the export is not started); Escape pressed afterwards closes it.
TEST_F(HeldKeyTest, AKeyHeldDownBeforeADialogOpensDoesNotActOnIt) {
    // The job has a folder to go to, so a press of the export dialog's Start would start it.
    ExportItem job;
    ASSERT_TRUE(Access::queueModel(*window)->GetItem(0, job));
    job.outputDir = (folder() / "exports").string();
    Access::queueModel(*window)->UpdateItem(0, job);
    struct Case {
        const char* button;
        const char* dialog;
    };
    for (const Case& c : {Case{"pushButton_queue_remove", "quorvex::app::ui::ConfirmDialog"},
                          Case{"pushButton_queue_export_all", "ExportDialog"}}) {
        for (const Arrival arrival : {Arrival::Apart, Arrival::Together}) {
            SCOPED_TRACE(std::string(c.button) + (arrival == Arrival::Apart ? ", repeats apart" : ", repeats marked"));
            ASSERT_TRUE(focusOn(windowButton(c.button), 1));
            KeyPlayer held;
            held.hold(Qt::Key_Return, arrival);
            KeyPlayer escape;
            escape.tap(Qt::Key_Escape);
            DialogWatch watch(c.dialog);
            watch.over = [&] { return escape.finishedFor(3000); };
            // Once the key is let go: is the dialog still open and untouched? Escape then.
            bool looked = false;
            bool untouchedAfterTheHold = false;
            QTimer afterTheHold;
            QObject::connect(&afterTheHold, &QTimer::timeout, [&] {
                if (!held.finished() || looked || (watch.box() == nullptr && !held.finishedFor(3000))) return;
                looked = true;
                const auto* exportDialog = qobject_cast<const ExportDialog*>(watch.box());
                untouchedAfterTheHold = watch.box() != nullptr && !watch.answered() &&
                                        (exportDialog == nullptr ||
                                         exportDialog->currentViewState() == ExportDialog::ViewState::Ready);
                if (watch.box() != nullptr && !watch.answered()) escape.play();
            });
            afterTheHold.start(5);
            held.play();
            ASSERT_TRUE(QTest::qWaitFor([&] { return looked && watch.answered() && (escape.finished() || !untouchedAfterTheHold); },
                                        20000));
            EXPECT_TRUE(untouchedAfterTheHold) << "the held key acted on " << watch.title.toStdString();
            EXPECT_EQ(watch.result, 0);
            EXPECT_TRUE(watch.others.isEmpty()) << watch.others.toStdString();
            EXPECT_EQ(Access::queueModel(*window)->Size(), 1);
        }
    }
}

// Return held on the render settings' Add to Export Queue, and on a finished export's Done: the
// dialog does its one thing and closes, and the key reaches nothing in the window behind it (the
// Render button or Export All that has the focus there).
TEST_F(HeldKeyTest, AKeyHeldOnTheRenderOrExportDialogReachesNothingBehindIt) {
    {
        SCOPED_TRACE("Add to Export Queue");
        QPushButton* render = windowButton("pushButton_render_selected_import");
        ASSERT_TRUE(focusOn(render, 0));
        KeyPlayer held;
        held.hold(Qt::Key_Return, Arrival::Apart);
        DialogWatch watch("quorvex::app::ui::RenderSettingsDialog", [&](QDialog& dialog) {
            auto* add = dialog.findChild<QPushButton*>(QStringLiteral("addToQueueButton"));
            ASSERT_NE(add, nullptr);
            add->setFocus(Qt::TabFocusReason);
            held.play();
        });
        watch.over = [&] { return held.finishedFor(3000); };
        QTimer::singleShot(0, render, [render] { render->click(); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return watch.answered() && held.finished(); }, 20000));
        EXPECT_EQ(watch.result, QDialog::Accepted);
        EXPECT_TRUE(watch.others.isEmpty()) << "the held key opened " << watch.others.toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return Access::queueModel(*window)->Size() == 2; }, 5000))
            << Access::queueModel(*window)->Size();
    }
    {
        SCOPED_TRACE("Done");
        ExportDialog exportDialog(window.get(), nullptr, false);
        ASSERT_TRUE(openOverExportAll(exportDialog, ExportDialog::ViewState::Finished));
        QPushButton* done = test::primaryButton(exportDialog);
        done->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([done] { return done->hasFocus(); }, 3000));
        KeyPlayer held;
        held.hold(Qt::Key_Return, Arrival::Apart);
        DialogWatch watch;
        watch.expected.append(&exportDialog);
        held.play();
        ASSERT_TRUE(QTest::qWaitFor([&] { return held.finished(); }, 20000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !exportDialog.isVisible(); }, 3000)) << "Done did not close the export dialog";
        EXPECT_TRUE(watch.others.isEmpty()) << "the held key opened " << watch.others.toStdString();
    }
}

// In the window itself a held key presses once: Return held on Select enters select mode and
// stays there (Done, which takes Select's place and the focus, is not pressed by the repeats), and
// Space held on the clips list plays the clip and does not pause it again.
TEST_F(HeldKeyTest, AKeyHeldInTheWindowPressesOnce) {
    QPushButton* select = windowButton("pushButton_clip_select");
    QPushButton* done = windowButton("pushButton_clip_done");
    ASSERT_TRUE(focusOn(select, 0));
    KeyPlayer held;
    held.hold(Qt::Key_Return, Arrival::Apart);
    held.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.finished(); }, 20000));
    EXPECT_TRUE(done->isVisible()) << "the held Return left select mode again";
    EXPECT_TRUE(done->hasFocus());

    ASSERT_TRUE(QTest::qWaitFor([&] { return Access::clipLoaded(*window); }, 5000));
    form->listWidget_import->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->listWidget_import->hasFocus(); }, 3000));
    // An odd number of repeats: a second press within a press's click takes it back, so with an
    // even number the repeats would cancel each other out whatever the window does with them.
    KeyPlayer space;
    space.hold(Qt::Key_Space, Arrival::Apart, 7);
    // Whether the clip, once playing, paused again while the key was held.
    bool played = false;
    bool pausedAgain = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        played = played || Access::isPlaying(*window);
        pausedAgain = pausedAgain || (played && !Access::isPlaying(*window));
    });
    watch.start(2);
    space.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return space.finished(); }, 20000));
    EXPECT_TRUE(played);
    EXPECT_FALSE(pausedAgain) << "the held Space paused the clip again";
}

// In the dialog it was pressed in, a held letter repeats as it comes, marked or not: it types one
// letter per repeat into the render settings' folder field.
TEST_F(HeldKeyTest, AHeldLetterStillRepeatsInTheDialog) {
    QPushButton* render = windowButton("pushButton_render_selected_import");
    ASSERT_TRUE(focusOn(render, 0));
    KeyPlayer held;
    held.hold(Qt::Key_A, Arrival::Apart);
    QString typed;
    DialogWatch watch("quorvex::app::ui::RenderSettingsDialog", [&](QDialog& dialog) {
        auto* folder = dialog.findChild<QLineEdit*>(QStringLiteral("outputRootEdit"));
        ASSERT_NE(folder, nullptr);
        folder->clear();
        folder->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([folder] { return folder->hasFocus(); }, 3000));
        QObject::connect(folder, &QLineEdit::textChanged, folder, [&typed](const QString& text) { typed = text; });
        held.play();
    });
    watch.over = [&] { return held.finished(); };
    QTimer::singleShot(0, render, [render] { render->click(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.answered() && held.finished(); }, 20000));
    EXPECT_EQ(typed.toStdString(), std::string(1 + 8, 'a'));
    EXPECT_TRUE(watch.others.isEmpty()) << watch.others.toStdString();
}

// The next press after a release acts at once: Return tapped on "Export Failed" answers it, and a
// second tap once it has gone closes the export dialog behind it.
TEST_F(HeldKeyTest, AfterItsReleaseTheNextPressActsAtOnce) {
    ExportDialog exportDialog(window.get(), nullptr, false);
    ASSERT_TRUE(openOverExportAll(exportDialog, ExportDialog::ViewState::Running));
    KeyPlayer first;
    first.tap(Qt::Key_Return);
    DialogWatch watch("quorvex::app::ui::ConfirmDialog", [&](QDialog&) { first.play(); });
    watch.expected.append(&exportDialog);
    watch.over = [&] { return first.finishedFor(3000); };
    emit test::managerOf(exportDialog)->SendExportError(0, QStringLiteral("No space left on device"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.answered() && first.finished(); }, 20000));
    EXPECT_EQ(watch.result, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == exportDialog.windowHandle(); }, 5000));
    KeyPlayer second;
    second.tap(Qt::Key_Return);
    second.play();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !exportDialog.isVisible(); }, 5000))
        << "the second Return did not close the export dialog";
    EXPECT_TRUE(watch.others.isEmpty()) << watch.others.toStdString();
}

}  // namespace
}  // namespace quorvex::app::ui
