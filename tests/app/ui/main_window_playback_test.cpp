// Playback in the real main window with a synthesised clip, the real decoder, engine and GL ISP:
// the UI tick ending the selection by playback mode, the transport and the time bar, reverse
// preview, the keys, the low-speed check of the tick, decode failures and closing while playing.
// Screenshots of playback land in the build folder, light and dark.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "app/platform/qt_platform_gl.h"
#include "app/ui/animated_key_click.h"
#include "app/ui/dialogs/confirm_dialog.h"
#include "app/ui/source_availability.h"
#include "app/ui/widgets/expanding_tab_widget.h"
#include "app/ui/widgets/gl_view_window.h"
#include "app/ui/widgets/preserving_list_widget.h"
#include "app/ui/widgets/time_range_bar.h"
#include "core/file/file_instance_manager.h"
#include "core/interfaces/platform_gl.h"
#include "core/player/player_engine.h"
#include "tests/app/ui/gl_test_support.h"
#include "tests/app/ui/main_window_playback_probe.h"
#include "tests/app/ui/main_window_test_support.h"
#include "tests/core/isp/log_capture.h"
#include "tests/support/clip_synth.h"
#include "tests/support/frame_number_clip.h"

namespace quorvex::app::ui {
namespace {

using Probe = MainWindowPlaybackProbe;
using quorvex::test::LogCapture;
using quorvex::test::ScopedEnv;
using test_support::MainWindowTest;

constexpr int kClipFrames = 48;

QString rangeLabel(int start, int end, int current) {
    return QStringLiteral("[%1, %2] \u2022 Current %3 - Total %4").arg(start).arg(end).arg(current).arg(kClipFrames);
}

// A key press as the keyboard sends it, optionally as an auto-repeat of a held key. The window's
// shortcuts need it to be the active window; other test programs share the X server and may take
// the input focus at any moment, so the window is made active in the same turn as the key.
void pressKey(QWidget* window, Qt::Key key, bool autoRepeat = false) {
    QApplication::setActiveWindow(window);
    QTest::simulateEvent(window, true, key, Qt::NoModifier, QString(), autoRepeat);
    QTest::simulateEvent(window, false, key, Qt::NoModifier, QString(), autoRepeat);
}

class PlaybackWindowTest : public MainWindowTest {
protected:
    static void SetUpTestSuite() {
        test::useCoreProfileByDefault();
        core::RegisterPlatformGL(std::make_shared<QtPlatformGL>());
    }

    // A shown window with the clip "Clip.qvxc" (frames x 256 x 144) imported and opened paused.
    std::unique_ptr<MainWindow> openClip(bool dark = false, const char* name = "Clip.qvxc") {
        const std::filesystem::path clip = folder() / name;
        if (!std::filesystem::exists(clip)) {
            EXPECT_FALSE(test::writeSyntheticClip(clip, 256, 144, kClipFrames).empty());
        }
        std::unique_ptr<MainWindow> window = makeWindow(dark);
        window->setWindowState(Qt::WindowNoState);
        window->setGeometry(40, 40, 1440, 860);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        importClip(*window, name);
        return window;
    }

    void importClip(MainWindow& window, const char* name) {
        const std::filesystem::path clip = folder() / name;
        if (!std::filesystem::exists(clip)) {
            EXPECT_FALSE(test::writeSyntheticClip(clip, 256, 144, kClipFrames).empty());
        }
        window.openFilesFromOS({QString::fromStdString(clip.string())});
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return !Probe::importRunning(window) && Probe::clipLoaded(window) &&
                       Probe::engine(window)->isPipelineInitialized();
            },
            20000));
    }

    static QString playButtonName(MainWindow& window) {
        return Probe::form(window).pushButton_playpause->accessibleName();
    }
    static void clickPlay(MainWindow& window) { Probe::form(window).pushButton_playpause->click(); }
    static void pauseIfPlaying(MainWindow& window) {
        if (Probe::engine(window)->isPlaying()) clickPlay(window);
    }
};

// Import, Space, the frame label and the preview move on, and the clip stops at its out point.
class PlaybackLook : public PlaybackWindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PlaybackLook, SpacePlaysTheClipToItsOutPoint) {
    const bool dark = GetParam();
    std::unique_ptr<MainWindow> window = openClip(dark);
    Ui_MainWindowUI& form = Probe::form(*window);
    GLViewWindow* view = Probe::glView(*window);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->grabFramebuffer().isNull(); }, 5000));
    const QImage first = view->grabFramebuffer();
    EXPECT_EQ(playButtonName(*window), QStringLiteral("Play"));

    pressKey(window.get(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return playButtonName(*window) == QStringLiteral("Pause"); }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Probe::currentFrame(*window) >= 12; }, 10000));
    EXPECT_TRUE(form.label_frame->text().startsWith(QStringLiteral("[0, 47] \u2022 Current ")));
    EXPECT_NE(form.label_frame->text(), rangeLabel(0, 47, 0));
    EXPECT_NE(view->grabFramebuffer(), first);

    QImage shot = window->grab().toImage();
    {
        // A window container shows black in a widget grab; the preview is painted over it.
        QPainter painter(&shot);
        QWidget* container = Probe::glContainer(*window);
        painter.drawImage(QRect(container->mapTo(window.get(), QPoint(0, 0)), container->size()),
                          view->grabFramebuffer());
    }
    EXPECT_TRUE(shot.save(test_support::uiArtifact(dark ? QStringLiteral("playback_playing_dark.png")
                                        : QStringLiteral("playback_playing_light.png"))));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !Probe::isPlaying(*window); }, 15000));
    EXPECT_FALSE(Probe::engine(*window)->isPlaying());
    EXPECT_EQ(playButtonName(*window), QStringLiteral("Play"));
    EXPECT_TRUE(Probe::parked(*window));
    // Later ticks keep showing the out point.
    QTest::qWait(150);
    EXPECT_EQ(Probe::currentFrame(*window), 47);
    EXPECT_EQ(Probe::timeBar(*window)->playhead(), 47);
    EXPECT_EQ(form.label_frame->text(), rangeLabel(0, 47, 47));
}

INSTANTIATE_TEST_SUITE_P(Appearances, PlaybackLook, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("dark") : std::string("light"); });

// Single parks at the end of the selection in the playing direction; Loop Clip starts it again
// and keeps playing.
TEST_F(PlaybackWindowTest, TheEndOfTheSelectionFollowsThePlaybackMode) {
    std::unique_ptr<MainWindow> window = openClip();
    struct Case {
        const char* mode;
        bool reverse;
    };
    for (const Case& c : {Case{"Single", false}, Case{"Single", true}, Case{"Loop Clip", false},
                          Case{"Loop Clip", true}}) {
        SCOPED_TRACE(std::string(c.mode) + (c.reverse ? " reverse" : " forward"));
        Probe::modeCombo(*window)->setCurrentIndex(Probe::modeCombo(*window)->findText(QString::fromLatin1(c.mode)));
        Probe::reverseButton(*window)->setChecked(c.reverse);
        Probe::select(*window, 10, 20);
        Probe::scrubStart(*window, 15);
        Probe::scrubFinish(*window, 15);
        clickPlay(*window);
        const int in = c.reverse ? 20 : 10;
        const int out = c.reverse ? 10 : 20;
        if (std::string(c.mode) == "Single") {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !Probe::isPlaying(*window); }, 10000));
            EXPECT_EQ(Probe::currentFrame(*window), out);
            EXPECT_EQ(Probe::timeBar(*window)->playhead(), out);
            EXPECT_TRUE(Probe::parked(*window));
            Probe::tick(*window);
            EXPECT_EQ(Probe::currentFrame(*window), out);
            continue;
        }
        // Loop Clip: the playhead reaches the out point's side, then comes back to the in point's.
        bool nearOut = false;
        bool restarted = false;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const int frame = Probe::currentFrame(*window);
                if (std::abs(frame - out) <= 2) nearOut = true;
                if (nearOut && std::abs(frame - in) <= 2) restarted = true;
                EXPECT_EQ(playButtonName(*window), QStringLiteral("Pause"));
                return restarted;
            },
            15000));
        EXPECT_TRUE(Probe::engine(*window)->isPlaying());
        pauseIfPlaying(*window);
    }
}

// An engine clock past the clip shows the clip's last frame; during a scrub the tick leaves the
// playhead alone, and a scrub while playing pauses for good.
TEST_F(PlaybackWindowTest, ThePlayheadStaysInTheClipAndWithTheScrub) {
    const ScopedEnv noStartupBuffer("QUORVEX_PLAY_STARTUP_BUFFER", "0");
    std::unique_ptr<MainWindow> window = openClip();
    std::shared_ptr<core::PlayerEngine> engine = Probe::engine(*window);

    // The preview draws only when the event loop runs; without it the engine's clock runs on
    // past the clip's end while nothing is presented.
    Probe::scrubStart(*window, 44);
    Probe::scrubFinish(*window, 44);
    clickPlay(*window);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_GT(engine->getCurrentFrameIndex(), kClipFrames + 2);
    ASSERT_EQ(engine->lastPresented.load(), -1);
    Probe::tick(*window);
    EXPECT_EQ(Probe::currentFrame(*window), 47);
    EXPECT_EQ(Probe::timeBar(*window)->playhead(), 47);
    EXPECT_EQ(Probe::form(*window).label_frame->text(), rangeLabel(0, 47, 47));
    pauseIfPlaying(*window);

    Probe::scrubStart(*window, 5);
    EXPECT_EQ(Probe::timeBar(*window)->playhead(), 5);
    engine->seek(30);
    Probe::tick(*window);
    EXPECT_EQ(Probe::currentFrame(*window), 5);
    EXPECT_EQ(Probe::timeBar(*window)->playhead(), 5);
    Probe::scrubFinish(*window, 5);
    Probe::tick(*window);
    EXPECT_EQ(Probe::timeBar(*window)->playhead(), 30);

    clickPlay(*window);
    ASSERT_TRUE(engine->isPlaying());
    Probe::scrubStart(*window, 10);
    Probe::scrubMove(*window, 12);
    Probe::scrubFinish(*window, 14);
    EXPECT_FALSE(engine->isPlaying());
    QTest::qWait(150);
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_EQ(playButtonName(*window), QStringLiteral("Play"));
    EXPECT_EQ(Probe::currentFrame(*window), 14);
    EXPECT_EQ(Probe::form(*window).label_frame->text(), rangeLabel(0, 47, 14));
}

TEST_F(PlaybackWindowTest, TransportButtonsMoveAndMarkWithinTheClip) {
    std::unique_ptr<MainWindow> window = openClip();
    Ui_MainWindowUI& form = Probe::form(*window);
    std::shared_ptr<core::PlayerEngine> engine = Probe::engine(*window);

    form.pushButton_back1->click();
    EXPECT_EQ(Probe::currentFrame(*window), 0);
    EXPECT_EQ(engine->getCurrentFrameIndex(), 0);

    // Mark in after the out point puts the in point on the out point.
    Probe::select(*window, 5, 10);
    Probe::scrubStart(*window, 10);  // the selection keeps the playhead inside; move it out
    Probe::scrubFinish(*window, 20);
    form.pushButton_is1->click();
    EXPECT_EQ(Probe::rangeStart(*window), 10);
    EXPECT_EQ(Probe::rangeEnd(*window), 10);
    EXPECT_EQ(Probe::timeBar(*window)->selectionStart(), 10);

    // Mark out before the in point, and the marks on the queue tab.
    Probe::select(*window, 5, 30);
    form.pushButton_to1->click();
    form.pushButton_back1->click();
    EXPECT_EQ(Probe::currentFrame(*window), 4);
    form.pushButton_is2->click();
    EXPECT_EQ(Probe::rangeEnd(*window), 5);
    Probe::select(*window, 5, 30);

    // Play at the out point starts from the in point.
    form.pushButton_to2->click();
    EXPECT_EQ(Probe::currentFrame(*window), 30);
    clickPlay(*window);
    EXPECT_EQ(Probe::currentFrame(*window), 5);
    EXPECT_EQ(Probe::timeBar(*window)->playhead(), 5);
    EXPECT_TRUE(engine->isPlaying());

    // A step while playing pauses and seeks once, to its own frame.
    {
        LogCapture log;
        const int before = Probe::currentFrame(*window);
        form.pushButton_forward1->click();
        EXPECT_FALSE(engine->isPlaying());
        EXPECT_EQ(playButtonName(*window), QStringLiteral("Play"));
        EXPECT_EQ(Probe::currentFrame(*window), before + 1);
        EXPECT_FALSE(log.contains("[PlayerEngine::seek] requested frameIndex=0\n"));
        EXPECT_TRUE(log.contains("[PlayerEngine::seek] requested frameIndex=" + std::to_string(before + 1)));
    }

    // Reverse marks the clip name once, however often it is switched.
    for (bool on : {true, false, true}) {
        pressKey(window.get(), Qt::Key_R, false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Probe::reverseButton(*window)->isChecked() == on; }, 3000));
    }
    EXPECT_TRUE(engine->isReversePlayback());
    EXPECT_EQ(form.label_filename->text().count(QStringLiteral(" [REV]")), 1);
    EXPECT_TRUE(form.label_filename->text().endsWith(QStringLiteral(" [REV]")));

    // On the queue tab the marks leave the clip's selection alone.
    form.tabWidget->setCurrentIndex(1);
    const int in = Probe::rangeStart(*window);
    const int out = Probe::rangeEnd(*window);
    form.pushButton_to2->click();
    form.pushButton_is1->click();
    form.pushButton_to1->click();
    form.pushButton_is2->click();
    EXPECT_EQ(Probe::rangeStart(*window), in);
    EXPECT_EQ(Probe::rangeEnd(*window), out);
}

// The keys reach the transport: Left and Right repeat while held, Space, R, F and F9 act once per
// press; Space works after a button click; Escape leaves full screen; the mode button cycles.
TEST_F(PlaybackWindowTest, KeysAndTheModeButtonDriveTheTransport) {
    std::unique_ptr<MainWindow> window = openClip();
    Ui_MainWindowUI& form = Probe::form(*window);

    QTest::mouseClick(form.pushButton_forward1, Qt::LeftButton);
    EXPECT_EQ(Probe::currentFrame(*window), 1);
    pressKey(window.get(), Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return playButtonName(*window) == QStringLiteral("Pause"); }, 3000));
    pressKey(window.get(), Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return playButtonName(*window) == QStringLiteral("Play"); }, 3000));

    Probe::scrubStart(*window, 10);
    Probe::scrubFinish(*window, 10);
    pressKey(window.get(), Qt::Key_Right, true);
    pressKey(window.get(), Qt::Key_Right, true);
    pressKey(window.get(), Qt::Key_Left, true);
    EXPECT_EQ(Probe::currentFrame(*window), 11);

    // Held keys that act once: their auto-repeats do nothing.
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_R, Qt::Key_F, Qt::Key_F9}) pressKey(window.get(), key, true);
    QTest::qWait(150);
    EXPECT_FALSE(Probe::engine(*window)->isPlaying());
    EXPECT_FALSE(Probe::reverseButton(*window)->isChecked());
    EXPECT_FALSE(Probe::isFullscreen(*window));
    const bool falseColour = Probe::falseColour(*window);
    pressKey(window.get(), Qt::Key_F9, false);
    EXPECT_NE(Probe::falseColour(*window), falseColour);

    pressKey(window.get(), Qt::Key_F, false);
    ASSERT_TRUE(Probe::isFullscreen(*window));
    pressKey(window.get(), Qt::Key_Escape, false);
    EXPECT_FALSE(Probe::isFullscreen(*window));

    QStringList modes;
    for (int press = 0; press < 4; ++press) {
        modes << Probe::modeCombo(*window)->currentText();
        Probe::modeButton(*window)->click();
    }
    EXPECT_EQ(modes, (QStringList{"Single", "Loop Clip", "List Loop", "Single"}));
}

// Space and R show their button down a moment before it clicks. A second press within that
// moment takes the first back: Play then Pause at once plays nothing and the first picture stays;
// R twice leaves the direction as it was. A third press clicks again.
TEST_F(PlaybackWindowTest, ASecondKeyPressBeforeTheFirstClicksTakesItBack) {
    std::unique_ptr<MainWindow> window = openClip();
    Ui_MainWindowUI& form = Probe::form(*window);
    std::shared_ptr<core::PlayerEngine> engine = Probe::engine(*window);
    GLViewWindow* view = Probe::glView(*window);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->picturesDrawn() > 0; }, 5000));
    const QImage first = view->grabFramebuffer();
    // The clip's first frame, not the empty preview's background.
    ASSERT_NE(first.pixel(first.width() / 2, first.height() / 2), first.pixel(0, 0));

    struct Case {
        const char* name;
        Qt::Key key;
        QPushButton* button;
    };
    for (const Case& c : {Case{"space", Qt::Key_Space, form.pushButton_playpause},
                          Case{"r", Qt::Key_R, Probe::reverseButton(*window)}}) {
        SCOPED_TRACE(c.name);
        pressKey(window.get(), c.key);
        pressKey(window.get(), c.key);
        // Past the moment the first press would have clicked, and a few ticks more.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !c.button->isDown(); }, 3000));
        QTest::qWait(150);
        EXPECT_FALSE(engine->isPlaying());
        EXPECT_FALSE(engine->isPlayPending());
        EXPECT_FALSE(Probe::isPlaying(*window));
        EXPECT_EQ(playButtonName(*window).toStdString(), "Play");
        EXPECT_FALSE(Probe::reverseButton(*window)->isChecked());
        EXPECT_FALSE(engine->isReversePlayback());
        EXPECT_EQ(Probe::currentFrame(*window), 0);
        EXPECT_EQ(form.label_frame->text().toStdString(), rangeLabel(0, 47, 0).toStdString());
        EXPECT_TRUE(view->grabFramebuffer() == first) << "the preview no longer shows the first picture";
    }

    // A click on the button, or a step, within that moment takes the Space back as well.
    struct Second {
        const char* name;
        QPushButton* clicked;
        int frame;  // where the transport then stands
    };
    for (const Second& second : {Second{"a click on the button", form.pushButton_playpause, 0},
                                 Second{"a step on", form.pushButton_forward1, 1}}) {
        SCOPED_TRACE(second.name);
        pressKey(window.get(), Qt::Key_Space);
        ASSERT_TRUE(form.pushButton_playpause->isDown());
        QTest::mouseClick(second.clicked, Qt::LeftButton);
        EXPECT_FALSE(form.pushButton_playpause->isDown());
        QTest::qWait(AnimatedKeyClick::kDownMs + 150);
        EXPECT_FALSE(engine->isPlaying());
        EXPECT_FALSE(engine->isPlayPending());
        EXPECT_FALSE(Probe::isPlaying(*window));
        EXPECT_EQ(playButtonName(*window).toStdString(), "Play");
        EXPECT_EQ(Probe::currentFrame(*window), second.frame);
    }

    for (int press = 0; press < 3; ++press) pressKey(window.get(), Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return engine->isPlaying(); }, 3000));
    EXPECT_EQ(playButtonName(*window), QStringLiteral("Pause"));
    pauseIfPlaying(*window);
}

// A key pressed just before a click on another clip's row (its click still on its way, as the
// button shows down) acts on the clip it was pressed for: Space pauses the playing clip, which
// is stored paused on the frame it paused on, and R reverses it, not the clip shown next. The
// clip shown after the switch is paused, and stays so once the key's moment is over.
TEST_F(PlaybackWindowTest, AKeyPressedJustBeforeAClipSwitchActsOnItsOwnClip) {
    std::unique_ptr<MainWindow> window = openClip(false, "First.qvxc");
    importClip(*window, "Second.qvxc");
    Ui_MainWindowUI& form = Probe::form(*window);
    std::shared_ptr<core::PlayerEngine> engine = Probe::engine(*window);
    core::FileInstanceManager* library = MainWindowTestAccess::library(*window);
    QListWidget* list = form.listWidget_import;
    ASSERT_EQ(list->count(), 2);
    Probe::modeCombo(*window)->setCurrentIndex(Probe::modeCombo(*window)->findText(QStringLiteral("Loop Clip")));
    int ticks = 0;
    QObject::connect(Probe::uiTickTimer(*window), &QTimer::timeout, [&] { ++ticks; });
    auto showRow = [&](int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
        return QTest::qWaitFor(
            [&] {
                return library->getCurrentIndex() == row && Probe::clipLoaded(*window) &&
                       engine->isPipelineInitialized();
            },
            10000);
    };

    struct Case {
        const char* key;
        Qt::Key code;
        QPushButton* button;
        int from, to;  // the rows: the clip playing when the key is pressed, the clip clicked
    };
    for (const Case& c : {Case{"space", Qt::Key_Space, form.pushButton_playpause, 0, 1},
                          Case{"r", Qt::Key_R, Probe::reverseButton(*window), 1, 0}}) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(showRow(c.from));
        pauseIfPlaying(*window);
        ASSERT_FALSE(Probe::reverseButton(*window)->isChecked());
        clickPlay(*window);
        ASSERT_TRUE(QTest::qWaitFor([&] { return engine->isPlaying() && engine->lastPresented.load() >= 3; }, 10000));
        int frameAtKeyClick = -1;
        const QMetaObject::Connection recorded =
            QObject::connect(c.button, &QPushButton::clicked, [&] { frameAtKeyClick = Probe::currentFrame(*window); });
        pressKey(window.get(), c.code);
        ASSERT_TRUE(c.button->isDown()) << "the key's click has come already";
        ASSERT_TRUE(showRow(c.to));
        // Past the key's moment, and a few ticks more.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !c.button->isDown(); }, 3000));
        const int shownAt = ticks;
        ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= shownAt + 5; }, 5000));
        QObject::disconnect(recorded);

        const core::FileInstance* paused = library->getFileInstance(c.from);
        ASSERT_NE(paused, nullptr);
        EXPECT_FALSE(paused->isPlaying) << "the clip the key paused is stored playing";
        EXPECT_GE(frameAtKeyClick, 0) << "the key did not click on its own clip";
        EXPECT_EQ(paused->currentFrame, frameAtKeyClick);
        EXPECT_EQ(paused->uiParams.playbackOrder, c.code == Qt::Key_R ? 1 : 0);
        EXPECT_EQ(library->getCurrentIndex(), c.to);
        EXPECT_FALSE(engine->isPlaying());
        EXPECT_FALSE(engine->isPlayPending());
        EXPECT_FALSE(Probe::isPlaying(*window));
        EXPECT_EQ(playButtonName(*window).toStdString(), "Play");
        EXPECT_FALSE(Probe::reverseButton(*window)->isChecked()) << "the key reversed the clip shown next";
        EXPECT_FALSE(engine->isReversePlayback());
    }

    // Likewise Space just before a switch to the queue tab: the clip is stored paused, and
    // nothing plays behind the tab.
    ASSERT_TRUE(showRow(0));
    clickPlay(*window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->isPlaying() && engine->lastPresented.load() >= 3; }, 10000));
    pressKey(window.get(), Qt::Key_Space);
    ASSERT_TRUE(form.pushButton_playpause->isDown());
    form.tabWidget->setCurrentIndex(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.pushButton_playpause->isDown(); }, 3000));
    const int switchedAt = ticks;
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= switchedAt + 5; }, 5000));
    EXPECT_FALSE(library->getFileInstance(0)->isPlaying) << "the clip the key paused is stored playing";
    EXPECT_FALSE(engine->isPlaying()) << "the clip plays behind the queue tab";
    EXPECT_FALSE(engine->isPlayPending());
}

TEST_F(PlaybackWindowTest, DecodeFailuresDetachTheClipAndSayWhy) {
    std::unique_ptr<MainWindow> window = openClip();
    Ui_MainWindowUI& form = Probe::form(*window);
    std::shared_ptr<core::PlayerEngine> engine = Probe::engine(*window);

    // The source went away: the row is marked and the preview says so.
    std::filesystem::remove(folder() / "Clip.qvxc");
    engine->failureCode = 1;
    Probe::tick(*window);
    EXPECT_EQ(engine->failureCode.load(), 0);
    EXPECT_EQ(engine->getWidth(), 0);
    EXPECT_FALSE(Probe::clipLoaded(*window));
    EXPECT_TRUE(Probe::glContainer(*window)->isHidden());
    EXPECT_EQ(form.label_video->text(), QStringLiteral("File Not Found:\nClip.qvxc"));
    EXPECT_EQ(listItemName(form.listWidget_import->item(0)), QStringLiteral("[Missing] Clip.qvxc"));

    // A decode error names the clip when there is one.
    importClip(*window, "Other.qvxc");
    engine->failureCode = 2;
    Probe::tick(*window);
    EXPECT_EQ(form.label_video->text(), QStringLiteral("Playback failed\nOther.qvxc"));
    form.listWidget_import->setCurrentRow(-1);
    engine->failureCode = 2;
    Probe::tick(*window);
    EXPECT_EQ(form.label_video->text(), QStringLiteral("Playback failed"));
    EXPECT_EQ(playButtonName(*window), QStringLiteral("Play"));
}

// The UI tick runs the low-speed check while the real engine plays: at "30 FPS" a preview that
// keeps drawing 20 frames a second shows the icon on the 90th tick, 24 hides it. A start-up target
// rate picks its FPS entry when it is one of them.
TEST_F(PlaybackWindowTest, TheTickWarnsOfSlowPlayback) {
    std::unique_ptr<MainWindow> window = openClip();
    Ui_MainWindowUI& form = Probe::form(*window);
    window->setTargetFps(27.0);
    EXPECT_EQ(form.comboBox_FPS->currentText(), QStringLiteral("24 FPS"));
    window->setTargetFps(29.95);
    EXPECT_EQ(form.comboBox_FPS->currentText(), QStringLiteral("30 FPS"));
    clickPlay(*window);
    ASSERT_TRUE(Probe::engine(*window)->isPlaying());
    // The ticks below run back to back: nothing is drawn between them, so playback never ends.
    Probe::uiTickTimer(*window)->stop();
    QLabel* warning = Probe::perfWarning(*window);
    GLViewWindow* view = Probe::glView(*window);

    emit view->actualFpsUpdated(20.0);
    for (int tick = 1; tick < 90; ++tick) Probe::tick(*window);
    EXPECT_TRUE(warning->isHidden());
    Probe::tick(*window);
    EXPECT_FALSE(warning->isHidden());
    ConfirmDialog* dialog = Probe::perfDialog(*window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    dialog->close();

    emit view->actualFpsUpdated(24.0);
    Probe::tick(*window);
    EXPECT_TRUE(warning->isHidden());
    pauseIfPlaying(*window);
    Probe::uiTickTimer(*window)->start();
}

// The frame a picture of the synthesised bars shows, modulo 8, read from what the X server shows
// of the preview: bar i of eight shows colour (i + frame) % 8 of white, yellow, cyan, green,
// magenta, red, blue and black. -1 when the bars cannot be read.
int barsFrameOnScreen(GLViewWindow& view) {
    const QImage shown = view.screen()->grabWindow(view.winId()).toImage();
    const QRect drawn = view.imageRect();  // framebuffer pixels, y from the bottom; dpr 1 here
    if (shown.isNull() || drawn.isEmpty()) return -1;
    const QRect picture(drawn.x(), view.height() - drawn.y() - drawn.height(), drawn.width(), drawn.height());
    // Each bar's colour as red, green and blue on or off.
    constexpr int kCodes[8] = {0b111, 0b110, 0b011, 0b010, 0b101, 0b100, 0b001, 0b000};
    int shift = -1;
    for (int bar = 0; bar < 8; ++bar) {
        const QPoint at(picture.x() + picture.width() * (2 * bar + 1) / 16, picture.y() + picture.height() / 3);
        if (!shown.rect().contains(at)) return -1;
        const QColor c = shown.pixelColor(at);
        const int code = (c.red() > 100 ? 4 : 0) | (c.green() > 100 ? 2 : 0) | (c.blue() > 100 ? 1 : 0);
        const int colour = static_cast<int>(std::find(std::begin(kCodes), std::end(kCodes), code) - std::begin(kCodes));
        const int barShift = (colour - bar + 8) % 8;
        if (shift >= 0 && barShift != shift) return -1;
        shift = barShift;
    }
    return shift;
}

// Paused, the picture, the frame label, the playhead and the engine name one frame: the last one
// the user saw while playing. Space plays for a while and pauses, many times over, forwards,
// backwards and at twice the speed; each time the picture on screen, once it has settled, is read
// and compared with the frame the label names, and it stays so.
class PausedPicture : public PlaybackWindowTest {};

TEST_F(PausedPicture, IsTheFrameTheLabelNames) {
    constexpr int kBarsFrames = 48;
    ASSERT_FALSE(test::writeSyntheticClip(folder() / "Bars.qvxc", 512, 288, kBarsFrames, test::SyntheticPattern::Bars)
                     .empty());
    std::unique_ptr<MainWindow> window = openClip(false, "Bars.qvxc");
    Ui_MainWindowUI& form = Probe::form(*window);
    std::shared_ptr<core::PlayerEngine> engine = Probe::engine(*window);
    GLViewWindow* view = Probe::glView(*window);
    ASSERT_NE(view, nullptr);
    Probe::modeCombo(*window)->setCurrentIndex(Probe::modeCombo(*window)->findText(QStringLiteral("Loop Clip")));
    auto labelFrame = [&] {
        const QString text = form.label_frame->text();
        const qsizetype at = text.indexOf(QStringLiteral("Current "));
        return at < 0 ? -1 : text.mid(at + 8).section(QLatin1Char(' '), 0, 0).toInt();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->showsCurrentPicture(); }, 10000));
    ASSERT_EQ(barsFrameOnScreen(*view), 0) << "the bars of the first frame cannot be read";

    struct Way {
        const char* name;
        bool reverse;
        double speed;
        int pauses;
    };
    // Played for 0.4 to 2.4 s, in steps that do not keep time with the frames or the UI tick.
    int playMs = 400;
    for (const Way& way : {Way{"forward", false, 1.0, 10}, Way{"reverse", true, 1.0, 6}, Way{"2x", false, 2.0, 6}}) {
        Probe::reverseButton(*window)->setChecked(way.reverse);
        Probe::speedToggle(*window)->setChecked(way.speed > 1.0);
        Probe::speedBox(*window)->setValue(way.speed);
        for (int pause = 0; pause < way.pauses; ++pause) {
            SCOPED_TRACE(std::string(way.name) + " pause " + std::to_string(pause + 1));
            pressKey(window.get(), Qt::Key_Space);
            ASSERT_TRUE(QTest::qWaitFor([&] { return engine->isPlaying(); }, 5000));
            QTest::qWait(playMs);
            playMs = 400 + (playMs + 737) % 2000;
            pressKey(window.get(), Qt::Key_Space);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !engine->isPlaying() && !Probe::isPlaying(*window); }, 5000));
            ASSERT_TRUE(QTest::qWaitFor([&] { return view->showsCurrentPicture(); }, 10000));
            const int named = labelFrame();
            EXPECT_EQ(barsFrameOnScreen(*view), named % 8) << "the label names frame " << named;
            EXPECT_EQ(engine->getCurrentFrameIndex(), named);
            EXPECT_EQ(Probe::currentFrame(*window), named);
            EXPECT_EQ(Probe::timeBar(*window)->playhead(), named);
            // Nothing moves once it has settled: a few ticks later it is all the same.
            QTest::qWait(150);
            EXPECT_EQ(labelFrame(), named);
            EXPECT_EQ(barsFrameOnScreen(*view), named % 8);
        }
    }
}

// The frame a picture of the frame-number clip shows, read from what the X server shows of the
// preview; -1 when it cannot be read.
int numberedFrameOnScreen(GLViewWindow& view) {
    const QImage shown = view.screen()->grabWindow(view.winId()).toImage();
    const QRect drawn = view.imageRect();  // framebuffer pixels, y from the bottom; dpr 1 here
    if (shown.isNull() || drawn.isEmpty()) return -1;
    const QRect picture(drawn.x(), view.height() - drawn.y() - drawn.height(), drawn.width(), drawn.height());
    if (!shown.rect().contains(picture)) return -1;
    return test::readFrameNumber(
        [&](int x, int y) {
            const QColor c = shown.pixelColor(picture.x() + x, picture.y() + y);
            return (c.redF() + c.greenF() + c.blueF()) / 3.0;
        },
        picture.width(), picture.height());
}

// What the UI tick does at the end of the selection, seen from just before and just after each
// tick. The engine stops itself at the end, and only a tick (or the user) takes that up, so no
// tick misses it: the test knows the end has come even when its poll saw none of it. And a tick
// that ends the playing on its own (Single parks, List Loop moves on) must do so only once the end
// has been on screen for the moment the window gives the user: what the screen showed before the
// tick, and how long the preview had shown it, are noted for each such tick.
class EndOfRangeWatch : public QObject {
public:
    EndOfRangeWatch(MainWindow& window, GLViewWindow& view, const int& clicks)
        : window(window), view(view), clicks(clicks) {
        QTimer* tick = Probe::uiTickTimer(window);
        tick->installEventFilter(this);
        connect(tick, &QTimer::timeout, this, [this] { afterTick(); });
    }

    void reset() {
        engineReachedEnd = false;
        endTakenUp = false;
    }

    // Runs right before each tick, after the watch has looked.
    std::function<void()> beforeTick;
    bool engineReachedEnd = false;
    // The tick ended the playing with the last frame of the selection on screen for this long at
    // most; -1: the screen did not show the picture the engine was done with.
    bool endTakenUp = false;
    int screenAtTakeUp = -1;
    qint64 shownMsAtTakeUp = -1;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() != QEvent::Timer) return false;
        const std::shared_ptr<core::PlayerEngine> engine = Probe::engine(window);
        before.windowPlays = Probe::isPlaying(window);
        before.row = Probe::form(window).listWidget_import->currentRow();
        before.clicks = clicks;
        before.engineAtEnd = engine->stoppedAtEnd.load() && !engine->isPlaying();
        before.screen = numberedFrameOnScreen(view);
        before.shownMs = view.latestPictureShownMs();
        sinceBefore.start();
        if (beforeTick) beforeTick();
        return false;
    }

private:
    void afterTick() {
        if (before.engineAtEnd) engineReachedEnd = true;
        const bool ended =
            !Probe::isPlaying(window) || Probe::form(window).listWidget_import->currentRow() != before.row;
        // A click the tick landed (Space on its way) is the user's pause, not the end.
        if (endTakenUp || !before.windowPlays || !ended || clicks != before.clicks) return;
        endTakenUp = true;
        screenAtTakeUp = before.screen;
        // The preview's own count, read before the tick: the tick read it a little later.
        shownMsAtTakeUp = before.shownMs < 0 ? -1 : before.shownMs + sinceBefore.elapsed();
    }

    struct Before {
        bool windowPlays = false;
        int row = -1;
        int clicks = 0;
        bool engineAtEnd = false;
        int screen = -1;
        qint64 shownMs = -1;
    };
    MainWindow& window;
    GLViewWindow& view;
    const int& clicks;
    Before before;
    QElapsedTimer sinceBefore;
};

// A pause at any moment around the end of the selection, in every playback mode, pauses on the
// picture that was on screen: the window and the engine are paused at once, the picture stays the
// one on screen when the pause came (never the start, never the next clip), and the label, the
// playhead and the engine name it. Both directions, 1x and 2x, the whole clip and a marked range,
// on a clip whose every frame can be told apart, with a second clip in the list for List Loop.
// Some pauses are timed by the engine (a frame before the end presented, the engine stopped at
// the end, the loop restarting), others by the picture the X server shows, as the user sees it:
// a few milliseconds after the frame before the end or the end itself appears. The pause is the
// play/pause button's click, as Space gives it, or Space itself, its click landing a moment later.
// Single and List Loop end the playing only once the end has been on screen for the window's
// moment; every tick that ends it is checked.
TEST_F(PausedPicture, AroundTheEndOfTheSelectionIsTheFrameOnScreen) {
    constexpr int kFrames = 120;
    ASSERT_FALSE(test::writeFrameNumberClip(folder() / "Numbers.qvxc", 256, 144, kFrames).empty());
    std::unique_ptr<MainWindow> window = openClip(false, "Numbers.qvxc");
    importClip(*window, "Other.qvxc");
    Ui_MainWindowUI& form = Probe::form(*window);
    QListWidget* list = form.listWidget_import;
    ASSERT_EQ(list->count(), 2);
    std::shared_ptr<core::PlayerEngine> engine = Probe::engine(*window);
    GLViewWindow* view = Probe::glView(*window);
    ASSERT_NE(view, nullptr);
    auto labelFrame = [&] {
        const QString text = form.label_frame->text();
        const qsizetype at = text.indexOf(QStringLiteral("Current "));
        return at < 0 ? -1 : text.mid(at + 8).section(QLatin1Char(' '), 0, 0).toInt();
    };
    // The numbered clip, shown paused.
    auto showNumbers = [&] {
        if (list->currentRow() == 0 && Probe::clipLoaded(*window)) return true;
        pauseIfPlaying(*window);
        list->setCurrentRow(0);
        return QTest::qWaitFor(
            [&] { return list->currentRow() == 0 && Probe::clipLoaded(*window) && view->showsCurrentPicture(); },
            10000);
    };
    ASSERT_TRUE(showNumbers());
    const QString numbersName = form.label_filename->text();
    int ticks = 0;
    QObject::connect(Probe::uiTickTimer(*window), &QTimer::timeout, [&] { ++ticks; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->showsCurrentPicture(); }, 10000));
    ASSERT_EQ(numberedFrameOnScreen(*view), 0) << "the first frame's number cannot be read";

    // The pause's click: the picture on screen as it comes (the button is pressed before its
    // handler runs), and whether anything still plays right after it.
    int clicks = 0;
    int shownAtPause = -1;
    bool windowPlaysAfter = true;
    bool enginePlaysAfter = true;
    QPushButton* playPause = form.pushButton_playpause;
    QObject::connect(playPause, &QPushButton::pressed, [&] { shownAtPause = numberedFrameOnScreen(*view); });
    QObject::connect(playPause, &QPushButton::clicked, [&] {
        ++clicks;
        windowPlaysAfter = Probe::isPlaying(*window);
        enginePlaysAfter = engine->isPlaying() || engine->isPlayPending();
    });
    EndOfRangeWatch watch(*window, *view, clicks);

    enum class Moment {
        BeforeTheEnd,             // one of the last frames before the end is presented
        SpaceBeforeTheEnd,        // the same, with Space: its click lands about the end
        EngineStoppedAtTheEnd,    // the engine stopped itself; the window has not taken it up yet
        LoopRestarting,           // the window sought the loop's start and plays; nothing shown of it
        LoopRestarted,            // the loop's first picture is presented
        ScreenBeforeTheEnd,       // the screen shows a frame just before the end, a few ms since
        SpaceOnScreenBeforeTheEnd,  // Space as the screen shows the frames before it
        ScreenAtTheEnd,           // the screen shows the end, a few ms since
    };
    const char* const momentNames[] = {"before the end",   "space before the end",       "engine stopped at the end",
                                       "loop restarting",  "loop restarted",             "screen before the end",
                                       "space on screen before the end", "screen at the end"};
    struct Way {
        const char* name;
        const char* mode;
        bool reverse;
        double speed;
        int in, out;
    };
    const Way ways[] = {
        {"loop forward", "Loop Clip", false, 1.0, 0, kFrames - 1},
        {"loop reverse", "Loop Clip", true, 1.0, 0, kFrames - 1},
        {"loop 2x in a range", "Loop Clip", false, 2.0, 30, 90},
        {"loop 2x reverse in a range", "Loop Clip", true, 2.0, 30, 90},
        {"single forward in a range", "Single", false, 1.0, 30, 90},
        {"single reverse", "Single", true, 1.0, 0, kFrames - 1},
        {"single 2x", "Single", false, 2.0, 0, kFrames - 1},
        {"single 2x reverse in a range", "Single", true, 2.0, 30, 90},
        {"list loop forward", "List Loop", false, 1.0, 0, kFrames - 1},
        {"list loop reverse in a range", "List Loop", true, 1.0, 30, 90},
        {"list loop 2x in a range", "List Loop", false, 2.0, 30, 90},
        {"list loop 2x reverse", "List Loop", true, 2.0, 0, kFrames - 1},
    };
    // Milliseconds between the picture the press is timed by and the press, taken in turn.
    const int screenDelays[] = {0, 10, 20, 30, 5, 15, 25};
    int delayTurn = 0;
    for (const Way& way : ways) {
        ASSERT_TRUE(showNumbers());
        Probe::modeCombo(*window)->setCurrentIndex(Probe::modeCombo(*window)->findText(QString::fromLatin1(way.mode)));
        const bool loop = std::string(way.mode) == "Loop Clip";
        // The end is the out point forwards and the in point in reverse; the loop starts again at
        // the other one.
        const int end = way.reverse ? way.in : way.out;
        const int loopStart = way.reverse ? way.out : way.in;
        const int towardsEnd = way.reverse ? -1 : 1;
        // How many frames short of the end a frame is, in the playing direction.
        const auto shortOfEnd = [&](long long frame) { return (end - frame) * towardsEnd; };
        std::vector<Moment> moments = {Moment::BeforeTheEnd, Moment::SpaceBeforeTheEnd, Moment::EngineStoppedAtTheEnd};
        if (loop)
            moments.insert(moments.end(), {Moment::LoopRestarting, Moment::LoopRestarted});
        else
            moments.insert(moments.end(),
                           {Moment::ScreenBeforeTheEnd, Moment::SpaceOnScreenBeforeTheEnd, Moment::ScreenAtTheEnd});
        for (const Moment moment : moments) {
            const bool byScreen = moment >= Moment::ScreenBeforeTheEnd;
            // The pictures a press is timed by, in frames short of the end. Space's click comes a
            // moment after the key: it is pressed a few frames' time ahead.
            const int span = static_cast<int>(std::ceil(way.speed));
            struct {
                int least = 0, most = 0;
            } screenTarget;
            // A busy machine draws the preview at a few pictures a second and the engine keeps
            // time by leaving frames out: each range spans three frames' time, an eighth of a
            // second, so that a picture comes in it.
            if (moment == Moment::ScreenBeforeTheEnd) screenTarget = {1, 3 * span};
            if (moment == Moment::SpaceOnScreenBeforeTheEnd) screenTarget = {3 * span + 1, 6 * span};
            const int delayMs = byScreen ? screenDelays[delayTurn++ % std::size(screenDelays)] : 0;
            SCOPED_TRACE(std::string(way.name) + ", " + momentNames[static_cast<int>(moment)] +
                         (byScreen ? ", " + std::to_string(delayMs) + " ms after" : std::string()));
            // The moment comes once per play to the end, and the test knows when it has gone by;
            // a play that passed it is tried again.
            bool caught = false;
            // The pictures the last play showed, as the poll read them.
            std::vector<long long> screensSeen;
            for (int attempt = 0; attempt < 10 && !caught; ++attempt) {
                // List Loop moves on to the other clip when the end passes: back to this one, which
                // keeps its direction, speed and selection.
                ASSERT_TRUE(showNumbers());
                Probe::reverseButton(*window)->setChecked(way.reverse);
                Probe::speedToggle(*window)->setChecked(way.speed > 1.0);
                Probe::speedBox(*window)->setValue(way.speed);
                Probe::select(*window, way.in, way.out);
                // A quarter of a second of play before the end; half a second where the press is
                // timed by the screen, whose pictures come steadily only once playing has settled.
                const int from = end - towardsEnd * static_cast<int>((byScreen ? 12 : 6) * way.speed);
                Probe::scrubStart(*window, from);
                Probe::scrubFinish(*window, from);
                clickPlay(*window);
                ASSERT_TRUE(QTest::qWaitFor([&] { return engine->isPlaying(); }, 5000));
                watch.reset();
                const int clicksBefore = clicks;
                bool nearEnd = false;
                bool reachedEnd = false;
                bool playShown = false;
                screensSeen.clear();
                QElapsedTimer sinceTargetShown;
                QTimer poll;
                poll.setTimerType(Qt::PreciseTimer);
                poll.setInterval(1);
                // Looked at every millisecond, and right before each UI tick: a moment that lasts
                // until the next tick (the engine stopped at the end) comes to each play.
                const auto look = [&] {
                    if (!poll.isActive()) return;
                    const long long last = engine->lastPresented.load();
                    const bool stopped = engine->stoppedAtEnd.load() && !engine->isPlaying();
                    // Past the end: the engine stopped there or showed it, the window took it up,
                    // or the loop went back from near the end.
                    const long long fromEnd = last < 0 ? -1 : std::abs(last - end);
                    if (fromEnd >= 0 && fromEnd <= 3) nearEnd = true;
                    if (watch.engineReachedEnd || watch.endTakenUp || stopped || last == end ||
                        !Probe::isPlaying(*window) || (nearEnd && (last < 0 || fromEnd > 12)))
                        reachedEnd = true;
                    bool now = false;
                    bool missed = false;
                    switch (moment) {
                        case Moment::BeforeTheEnd:
                        case Moment::SpaceBeforeTheEnd:
                            now = engine->isPlaying() && last >= 0 && shortOfEnd(last) > 0 &&
                                  shortOfEnd(last) <= 3 * span;
                            missed = reachedEnd && !now;
                            break;
                        case Moment::EngineStoppedAtTheEnd:
                            now = stopped && Probe::isPlaying(*window);
                            missed = reachedEnd && !now;
                            break;
                        case Moment::LoopRestarting:
                            now = reachedEnd && engine->isPlaying() && last < 0;
                            missed = reachedEnd && engine->isPlaying() && last >= 0 && last != end;
                            break;
                        case Moment::LoopRestarted: {
                            // The loop's first picture, seen by the poll as it comes: its first
                            // frame, or a later one where a busy machine draws the preview at a
                            // few pictures a second and the engine keeps time by leaving frames out.
                            const long long intoLoop = (last - loopStart) * towardsEnd;
                            const bool restarted = reachedEnd && engine->isPlaying() && last >= 0 && last != end;
                            now = restarted && intoLoop >= 0 && shortOfEnd(last) > 0;
                            missed = restarted && !now;
                            break;
                        }
                        case Moment::ScreenBeforeTheEnd:
                        case Moment::SpaceOnScreenBeforeTheEnd:
                        case Moment::ScreenAtTheEnd: {
                            // The window has ended the playing: too late, whatever the screen shows.
                            if (watch.endTakenUp) {
                                missed = true;
                                break;
                            }
                            if (!sinceTargetShown.isValid()) {
                                const long long shown = numberedFrameOnScreen(*view);
                                if (screensSeen.empty() || screensSeen.back() != shown) screensSeen.push_back(shown);
                                const long long beforeEnd = shown < 0 ? -1 : shortOfEnd(shown);
                                // Where the preview draws only a few pictures a second, the span
                                // may pass with none drawn in it: the last picture before it counts
                                // once the engine, which the screen follows, is in the span.
                                const bool engineInSpan = moment != Moment::ScreenAtTheEnd && last >= 0 &&
                                                          shortOfEnd(last) <= screenTarget.most;
                                if (!playShown) {
                                    // Until the play's own pictures come, the screen shows the
                                    // last pause's.
                                    playShown = shown >= 0 && beforeEnd > screenTarget.most;
                                } else if (shown >= 0 && beforeEnd < screenTarget.least) {
                                    missed = true;  // the screen went past the span
                                } else if (shown >= 0 && (beforeEnd <= screenTarget.most || engineInSpan)) {
                                    sinceTargetShown.start();
                                }
                            }
                            now = sinceTargetShown.isValid() && sinceTargetShown.elapsed() >= delayMs;
                            break;
                        }
                    }
                    if (!now && !missed) return;
                    poll.stop();
                    if (!now) return;
                    caught = true;
                    if (moment == Moment::SpaceBeforeTheEnd || moment == Moment::SpaceOnScreenBeforeTheEnd)
                        pressKey(window.get(), Qt::Key_Space);
                    else
                        clickPlay(*window);
                };
                QObject::connect(&poll, &QTimer::timeout, look);
                watch.beforeTick = look;
                shownAtPause = -1;
                poll.start();
                const bool ended = QTest::qWaitFor([&] { return !poll.isActive(); }, 10000);
                watch.beforeTick = nullptr;
                ASSERT_TRUE(ended) << "the end never came";
                if (!caught) {
                    // Single and List Loop end the playing only once the end has been on screen
                    // for the window's moment.
                    if (watch.endTakenUp) {
                        EXPECT_EQ(watch.screenAtTakeUp, end) << "the window ended the playing before the end was on screen";
                        EXPECT_GE(watch.shownMsAtTakeUp, Probe::endOfRangeSeenMs())
                            << "the window ended the playing " << watch.shownMsAtTakeUp
                            << " ms after the end came on screen";
                    }
                    pauseIfPlaying(*window);
                    continue;
                }
                ASSERT_TRUE(QTest::qWaitFor([&] { return clicks > clicksBefore; }, 3000)) << "no click came";
                ASSERT_GE(shownAtPause, 0) << "the picture at the pause cannot be read";
                EXPECT_FALSE(watch.endTakenUp) << "the window ended the playing with frame " << watch.screenAtTakeUp
                                               << " on screen before the pause's click";
                EXPECT_FALSE(windowPlaysAfter) << "the window plays on after the pause";
                EXPECT_FALSE(enginePlaysAfter) << "the engine plays on after the pause";
                EXPECT_EQ(playButtonName(*window).toStdString(), "Play");
                if (!loop) {
                    // A frame of this play, not of a new start or of the next clip.
                    EXPECT_GE(shortOfEnd(shownAtPause), 0) << "the pause came on frame " << shownAtPause;
                    EXPECT_LE(shortOfEnd(shownAtPause), shortOfEnd(from)) << "the pause came on frame " << shownAtPause;
                }
                QElapsedTimer sincePause;
                sincePause.start();
                const bool settled = QTest::qWaitFor(
                    [&] { return !engine->isPlaying() && !Probe::isPlaying(*window) && view->showsCurrentPicture(); },
                    10000);
                EXPECT_TRUE(settled) << "the pause never settled";
                if (!settled) {
                    // On with the next moment.
                    pauseIfPlaying(*window);
                    continue;
                }
                EXPECT_EQ(numberedFrameOnScreen(*view), shownAtPause) << "the picture changed with the pause";
                EXPECT_EQ(labelFrame(), shownAtPause);
                EXPECT_EQ(engine->getCurrentFrameIndex(), shownAtPause);
                EXPECT_EQ(Probe::currentFrame(*window), shownAtPause);
                EXPECT_EQ(Probe::timeBar(*window)->playhead(), shownAtPause);
                // Later all is as it was: the pause holds, on the same clip. A pause timed by
                // the screen is looked at again a second after it.
                const int settledAt = ticks;
                ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= settledAt + 5; }, 5000));
                if (byScreen) QTest::qWait(static_cast<int>(std::max<qint64>(0, 1000 - sincePause.elapsed())));
                EXPECT_FALSE(engine->isPlaying());
                EXPECT_FALSE(Probe::isPlaying(*window));
                EXPECT_EQ(playButtonName(*window).toStdString(), "Play");
                EXPECT_EQ(list->currentRow(), 0) << "the list moved on to another clip";
                EXPECT_TRUE(form.label_filename->text().startsWith(numbersName)) << form.label_filename->text().toStdString();
                EXPECT_EQ(labelFrame(), shownAtPause);
                EXPECT_EQ(numberedFrameOnScreen(*view), shownAtPause);
                EXPECT_FALSE(watch.endTakenUp);
                // Two pauses as the user sees them, light and dark: in the moment the engine
                // stopped at the loop point, and as a clip reaches its end in Single.
                QString shot;
                if (loop && !way.reverse && way.speed == 1.0 && moment == Moment::EngineStoppedAtTheEnd)
                    shot = QStringLiteral("paused_at_loop_point");
                if (std::string(way.name) == "single forward in a range" && moment == Moment::ScreenAtTheEnd)
                    shot = QStringLiteral("paused_at_single_end");
                if (!shot.isEmpty()) {
                    for (const bool dark : {false, true}) {
                        test_support::chooseAppearance(*window, dark);
                        ASSERT_TRUE(QTest::qWaitFor(
                            [&] { return MainWindowTestAccess::isDarkTheme(*window) == dark && view->showsCurrentPicture(); },
                            5000));
                        EXPECT_TRUE(test_support::grabWithPreview(*window).save(
                            test_support::uiArtifact(QStringLiteral("%1_%2.png").arg(shot, dark ? "dark" : "light"))));
                        EXPECT_EQ(labelFrame(), shownAtPause);
                        EXPECT_EQ(numberedFrameOnScreen(*view), shownAtPause);
                    }
                    test_support::chooseAppearance(*window, false);
                    ASSERT_TRUE(QTest::qWaitFor([&] { return !MainWindowTestAccess::isDarkTheme(*window); }, 5000));
                }
            }
            EXPECT_TRUE(caught) << "the moment never came; the last play showed " << ::testing::PrintToString(screensSeen);
        }
    }
}

// Start-up auto play starts the loaded clip; closing while it plays tears down cleanly, also when
// the window goes without being closed first (the event loop quit), and a frame-ready call the
// engine had already started reaches nothing of the window that is gone.
class ClosingWhilePlaying : public PlaybackWindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ClosingWhilePlaying, LeavesNoCallIntoTheWindow) {
    const bool closeFirst = GetParam();
    std::unique_ptr<MainWindow> window = openClip();
    std::function<void()> frameReady = Probe::frameReadyCallback(*window);
    {
        LogCapture log;
        window->startPlaybackWhenReady();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Probe::engine(*window)->isPlaying(); }, 3000));
        EXPECT_TRUE(log.contains("[GuiAutomation] auto_play starting frame=0 range=[0,47]"));
    }
    QTest::qWait(200);
    if (closeFirst) window->close();
    window.reset();
    frameReady();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

INSTANTIATE_TEST_SUITE_P(Ways, ClosingWhilePlaying, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? std::string("closed") : std::string("destroyed"); });

}  // namespace
}  // namespace quorvex::app::ui
