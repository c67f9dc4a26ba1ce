// The main window's life: construction switches and failures, the restored clip library, window
// placement, the Appearance menu, the About box, the queue panel fed by the export queue, and
// closing with and without queued jobs. Screenshots of the clips tab, the queue tab and the
// About box land in the build folder, light and dark.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <new>
#include <optional>

#include "app/export/export_queue_model.h"
#include "app/ui/clip_library_filter.h"
#include "app/ui/source_availability.h"
#include "app/ui/widgets/expanding_tab_widget.h"
#include "app/ui/widgets/preserving_list_widget.h"
#include "app/ui/widgets/queue_panel_widget.h"
#include "app/ui/window_placement.h"
#include "core/file/file_instance_manager.h"
#include "core/settings/preset_store.h"
#include "tests/app/ui/main_window_test_support.h"
#include "tests/app/ui/modal_box_watcher.h"
#include "tests/app/ui/modal_test_support.h"
#include "tests/core/isp/log_capture.h"
#include "tests/support/clip_synth.h"

namespace quorvex::app::ui {
namespace {

using Access = MainWindowTestAccess;
using quorvex::test::LogCapture;
using quorvex::test::ScopedEnv;
using test_support::MainWindowTest;

// Shows the window at a fixed size (no window manager maximises it here) and waits for it.
void showForScreenshot(MainWindow& window) {
    // A new window starts out maximised when nothing is stored, so the state is cleared first. The
    // fixed rectangle then holds when the window is shown.
    window.setWindowState(Qt::WindowNoState);
    window.setGeometry(40, 40, 1440, 860);
    window.show();
    // A fatal assertion leaves only this helper. A test that calls it goes on after a failure
    // here.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Fifty milliseconds of event loop let pending layout and painting finish before the caller
    // grabs the window.
    QTest::qWait(50);
}

// Builds a queue entry for a whole clip. lastFrame is inclusive, so a clip written with 6 frames
// is passed 5, and the range 0 to 5 gives a frameCount of 6. The 64 x 32 source size has to match
// what the tests pass to writeSyntheticClip.
ExportItem jobForClip(const std::filesystem::path& clip, const std::string& id, int lastFrame, int formatIndex) {
    ExportItem job;
    job.id = id;
    job.filePath = clip.string();
    job.fileName = clip.filename().string();
    job.range = {0, lastFrame};
    job.formatIndex = formatIndex;
    job.uiParams.fFPS = 24.0f;
    job.sourceWidth = 64;
    job.sourceHeight = 32;
    job.frameCount = lastFrame + 1;
    return job;
}

// Rendering is continuous when the variable is unset. A number other than zero keeps it on, also
// when written in hexadecimal (0x10) or with a leading zero (010), while 0 and the word off switch
// it off.
TEST_F(MainWindowTest, ContinuousRenderFollowsTheEnvironmentVariable) {
    struct Case {
        const char* value;  // null: unset
        bool expected;
    };
    for (const Case& c : {Case{nullptr, true}, Case{"1", true}, Case{"0x10", true}, Case{"010", true},
                          Case{"0", false}, Case{"off", false}, Case{"", false}}) {
        // The variable has to be set before the window is built. The window is declared after it
        // and so is destroyed first, which keeps the variable in place for the window's whole
        // life.
        ScopedEnv env("QUORVEX_CONTINUOUS_RENDER", c.value);
        MainWindow window;
        EXPECT_EQ(Access::continuousRender(window), c.expected) << (c.value ? c.value : "(unset)");
    }
}

TEST_F(MainWindowTest, FailedLibraryAllocationStillOpensTheWindow) {
    // The factory is set on the class, not on an object, so it must be replaced before the window
    // is constructed. The exception is thrown inside the constructor's work and has to be caught
    // there, or the test would end at the window's declaration.
    MainWindow::setFileInstanceManagerFactory([]() -> core::FileInstanceManager* { throw std::bad_alloc(); });
    LogCapture log;
    MainWindow window;
    EXPECT_EQ(Access::library(window), nullptr);
    EXPECT_TRUE(log.contains("[MainWindow] new FileInstanceManager bad_alloc: "));
    EXPECT_TRUE(log.contains("[MainWindow] FileInstanceManager allocation failed"));
    // The queue does not depend on the library: its model exists even when the library pointer is
    // null, and the clips label falls back to a count of zero.
    EXPECT_NE(Access::queueModel(window), nullptr);
    EXPECT_EQ(Access::form(window).label_import_name->text(), QStringLiteral("Clips 0"));
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window.close());  // closing saves settings without a library
}

TEST_F(MainWindowTest, LibraryLogsItsFolderAndRegistersTheLegacyFolder) {
    LogCapture log;
    MainWindow window;
    core::FileInstanceManager* library = Access::library(window);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->getConfigDir(), appData().string());
    // Fatal, because the next check reads element 0 and must not run on an empty list.
    ASSERT_EQ(library->getLegacyConfigDirs().size(), 1u);
    EXPECT_EQ(library->getLegacyConfigDirs()[0],
              (QDir::homePath() + "/Library/Application Support/Quorvex Technology Co.,Ltd/vado").toStdString());
    // The log line ends with the library's address, which differs between runs, so the text is
    // matched only as far as the equals sign.
    EXPECT_TRUE(log.contains("[MainWindow] FileInstanceManager initialized with config dir: " + appData().string() +
                             " ptr="));
}

// A library of clips, written as an earlier run left it; the clip files may then be removed.
class RestoredLibraryTest : public MainWindowTest {
protected:
    std::filesystem::path libraryFile() const { return appData() / "file_instances_v2.json"; }

    // Writes the library through a manager of its own, in the folder the window reads, so a window
    // built afterwards finds it as stored data. Each clip is 64 x 32 with 2 frames. Its fatal
    // assertions leave only this helper, not the calling test.
    void writeLibrary(int clips, bool removeClips) {
        std::filesystem::create_directories(appData());
        core::FileInstanceManager writer;
        writer.setConfigDir(appData().string());
        for (int i = 0; i < clips; ++i) {
            const auto clip = folder() / ("clip" + std::to_string(i) + ".qvxc");
            quorvex::test::writeSyntheticClip(clip, 64, 32, 2);
            std::string error;
            // A negative result means the clip was not added; error then supplies the text for the
            // failure message.
            ASSERT_GE(writer.addFileInstance(clip.string(), error), 0) << error;
        }
        ASSERT_TRUE(writer.saveToSettings());
        // The clips are deleted only after the save, so the entries were made from readable files
        // and only their targets are gone.
        if (removeClips)
            for (int i = 0; i < clips; ++i) std::filesystem::remove(folder() / ("clip" + std::to_string(i) + ".qvxc"));
    }
};

// Clips whose files are away (a drive not plugged in) keep their entries; their rows come with
// the restore, marked missing.
TEST_F(RestoredLibraryTest, ClipsThatAreGoneAreKeptAsMissingRows) {
    writeLibrary(3, true);
    // Taken before the window exists, to be compared byte for byte once the restore has finished.
    const std::string stored = quorvex::test::readFileBytes(libraryFile());
    MainWindow window;
    // The library is already full when the constructor returns, while the list is still empty. The
    // two counts agree only after the event loop has run the restore.
    EXPECT_EQ(Access::library(window)->getFileCount(), 3);
    Ui_MainWindowUI& form = Access::form(window);
    // The first control refresh counts the rows the restore has built so far.
    EXPECT_EQ(form.label_import_name->text(), QStringLiteral("Clips 0"));
    // The window is never shown here, so isVisible would be false for every child. isHidden tells
    // whether the box itself was hidden.
    EXPECT_TRUE(form.checkBox_import_all->isHidden());
    // The restore start runs from the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Access::restoreFinished(window); }, 2000));
    ASSERT_EQ(form.listWidget_import->count(), 3);
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(listItemName(form.listWidget_import->item(row)).startsWith(QStringLiteral("[Missing] "))) << row;
    // Nothing was dropped, so nothing was written.
    EXPECT_EQ(quorvex::test::readFileBytes(libraryFile()), stored);
}

TEST_F(RestoredLibraryTest, UnsupportedEntriesAreDroppedAndTheLibraryRewrittenOnce) {
    writeLibrary(3, false);
    // A manager is used directly here, without a window, so the test can change the files between
    // the load and the filtering.
    core::FileInstanceManager library;
    library.setConfigDir(appData().string());
    library.loadFromSettings();
    ASSERT_EQ(library.getFileCount(), 3);
    // After the library was read, one clip goes away (kept: its file may come back) and one is
    // replaced by a folder of the same name (not a clip any more: dropped).
    std::filesystem::remove(folder() / "clip0.qvxc");
    std::filesystem::remove(folder() / "clip2.qvxc");
    std::filesystem::create_directories(folder() / "clip2.qvxc");
    LogCapture log;
    // The result is the number of entries dropped. Of the three, only clip2, now a folder, counts;
    // the missing clip0 does not. One drop leads to one log line and one save.
    EXPECT_EQ(dropUnsupportedRestoredClips(library), 1);
    EXPECT_EQ(log.count("[ImportProgress] Filtering unsupported restored file: "), 1);
    EXPECT_EQ(log.count("[FileManager] Saved to: "), 1);
    ASSERT_EQ(library.getFileCount(), 2);
    // The remaining entries keep their order, so clip0 and clip1 stay at indexes 0 and 1.
    EXPECT_EQ(library.getFileInstance(0)->fileName, "clip0.qvxc");
    EXPECT_EQ(library.getFileInstance(1)->fileName, "clip1.qvxc");
    // The file is parsed as well, because the count in memory would be right even if the shorter
    // library had never been written.
    const QJsonArray saved =
        QJsonDocument::fromJson(QByteArray::fromStdString(quorvex::test::readFileBytes(libraryFile())))
            .object()
            .value(QStringLiteral("fileInstances"))
            .toArray();
    ASSERT_EQ(saved.size(), 2);
    EXPECT_TRUE(saved[1].toObject().value(QStringLiteral("filePath")).toString().endsWith(QStringLiteral("clip1.qvxc")));

    // Nothing left to drop: nothing is written.
    LogCapture again;
    // The second capture starts empty, so the save made by the first call is not counted again.
    EXPECT_EQ(dropUnsupportedRestoredClips(library), 0);
    EXPECT_EQ(again.count("[FileManager] Saved to: "), 0);
}

TEST_F(RestoredLibraryTest, AHealthyLibraryIsNotRewritten) {
    writeLibrary(2, false);
    // Both the time and the bytes are kept: rewriting identical content would leave the bytes
    // equal and show only in the time. The log capture starts after writeLibrary, whose own save
    // would otherwise count.
    const auto before = std::filesystem::last_write_time(libraryFile());
    const std::string bytes = quorvex::test::readFileBytes(libraryFile());
    LogCapture log;
    MainWindow window;
    EXPECT_EQ(log.count("[FileManager] Saved to: "), 0);
    EXPECT_EQ(std::filesystem::last_write_time(libraryFile()), before);
    EXPECT_EQ(quorvex::test::readFileBytes(libraryFile()), bytes);
    // The rows come with the restore; the refresh keeps the check-all box hidden.
    EXPECT_EQ(Access::form(window).label_import_name->text(), QStringLiteral("Clips 0"));
    EXPECT_TRUE(Access::form(window).checkBox_import_all->isHidden());
}

// The files moved aside by a start, by their name prefix.
std::vector<std::string> movedAside(const std::filesystem::path& folder, const std::string& prefix) {
    // Whole paths are collected, not just names, because the message shown to the user is later
    // searched for them. Comparing rfind at position 0 with 0 is a test for "starts with".
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) names.push_back(entry.path().string());
    return names;
}

// A clip library or presets file that cannot be read is moved aside as before, and the user is
// told once, when the window first shows, what could not be read and where the copy was kept.
TEST_F(RestoredLibraryTest, UnreadableLibraryAndPresetsAreReportedOnceAtStart) {
    struct Case {
        const char* name;
        bool cutLibrary;
        bool brokenPresets;
        const char* screenshot;  // of the message, when not null
        bool dark;
    };
    // The two kinds of damage are tried alone, together and not at all, which shows that each file
    // is judged on its own and that two failures still share one message.
    for (const Case& c : {Case{"library cut in half", true, false, nullptr, false},
                          Case{"presets with a syntax error", false, true, nullptr, false},
                          Case{"both", true, true, "unreadable_saved_data_light.png", false},
                          Case{"both, dark", true, true, "unreadable_saved_data_dark.png", true},
                          Case{"neither", false, false, nullptr, false}}) {
        SCOPED_TRACE(c.name);
        // Each pass starts from an empty folder. Copies moved aside by the pass before would
        // otherwise be counted again.
        std::filesystem::remove_all(appData());
        writeLibrary(5, false);
        // Keeping the first half of the bytes, 500 of 1000 for instance, loses the closing
        // brackets, so the rest can no longer be parsed as JSON.
        if (c.cutLibrary) {
            const std::string whole = quorvex::test::readFileBytes(libraryFile());
            std::ofstream(libraryFile(), std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() / 2);
        }
        {
            // The presets are first written properly by a store whose life ends with this block.
            // Only then is the file damaged, so the store cannot write over the damage.
            core::PresetStore store(appData().string());
            core::PresetRecord record;
            record.id = "look-a";
            record.name = "Look A";
            ASSERT_TRUE(store.upsert(record).ok);
        }
        // The key has no value after its colon, which no JSON parser accepts.
        if (c.brokenPresets) std::ofstream(appData() / "presets.json", std::ios::trunc) << "{\"presets\": [ {\"id\": }";

        // The watcher has to be in place before the window opens, because the message appears on
        // the first show. It also outlives the window, which is declared later and destroyed
        // first.
        quorvex::test::ModalBoxWatcher watcher([&c](ConfirmDialog& box) {
            if (c.screenshot != nullptr) {
                EXPECT_TRUE(box.grab().save(test_support::uiArtifact(QString::fromLatin1(c.screenshot))));
            }
        });
        std::unique_ptr<MainWindow> window = openShownWindow(c.dark);
        QTest::qWait(100);
        // Showing the window again tells nothing new.
        window->hide();
        window->show();
        QTest::qWait(100);

        // The prefix of the copy lacks the "_v2" that the library's own file name carries, so a
        // search for the full original name would not find it.
        const std::vector<std::string> libraryCopies = movedAside(appData(), "file_instances.corrupt.");
        const std::vector<std::string> presetCopies = movedAside(appData(), "presets.corrupt.");
        ASSERT_EQ(libraryCopies.size(), c.cutLibrary ? 1u : 0u);
        ASSERT_EQ(presetCopies.size(), c.brokenPresets ? 1u : 0u);
        // Damage to one file must not cost the other: broken presets leave all 5 clips, and a cut
        // library leaves the one preset.
        EXPECT_EQ(Access::library(*window)->getFileCount(), c.cutLibrary ? 0 : 5);
        EXPECT_EQ(Access::presets(*window)->records().size(), c.brokenPresets ? 0u : 1u);
        if (!c.cutLibrary && !c.brokenPresets) {
            EXPECT_TRUE(watcher.boxes().empty());
            continue;
        }
        EXPECT_EQ(watcher.boxes().size(), 1u);
        // The count above is checked without ending the test, so this guard protects the access to
        // the first box and lets the remaining cases run.
        if (watcher.boxes().empty()) continue;
        const quorvex::test::SeenBox& box = watcher.boxes()[0];
        EXPECT_FALSE(box.cancelVisible);
        EXPECT_EQ(box.confirmText, QStringLiteral("OK"));
        // Paths may wrap after their slashes.
        const QString message = QString(box.message).remove(QChar(0x200B));
        // Comparing the search result with the flag checks both directions: the sentence is there
        // when the file was damaged and absent when it was not.
        EXPECT_EQ(message.contains(QStringLiteral("clip library could not be read")), c.cutLibrary)
            << message.toStdString();
        EXPECT_EQ(message.contains(QStringLiteral("presets could not be read")), c.brokenPresets)
            << message.toStdString();
        // The message must name each copy by its full path. This match needs the zero-width spaces
        // taken out above, since they would split the path at its slashes.
        for (const std::string& copy : libraryCopies) EXPECT_TRUE(message.contains(QString::fromStdString(copy)));
        for (const std::string& copy : presetCopies) EXPECT_TRUE(message.contains(QString::fromStdString(copy)));
    }
}

TEST(WindowPlacement, FirstRunSizeAndTheFitRuleOnScreenSizes) {
    struct Case {
        QRect available;
        QRect expected;
        bool exceeds;
    };
    // The expected size is 85% of the available area, at least 1024 x 720, cut to the area and
    // centred. For 1920 x 1080 that is 1632 x 918 at 144, 81. For 1100 x 700, 85% gives 935 x 595,
    // the minimum raises it to 1024 x 720 and the area cuts the height to 700. For the area
    // starting at 1920, 30, its corner is added to the margins.
    for (const Case& c : {Case{QRect(0, 0, 1920, 1080), QRect(144, 81, 1632, 918), false},
                          Case{QRect(0, 0, 1100, 700), QRect(38, 0, 1024, 700), true},
                          Case{QRect(1920, 30, 2560, 1410), QRect(2112, 136, 2176, 1198), false},
                          Case{QRect(0, 0, 1024, 720), QRect(0, 0, 1024, 720), true},
                          Case{QRect(0, 0, 1280, 800), QRect(96, 40, 1088, 720), false}}) {
        const QRect placed = firstRunWindowGeometry(c.available);
        EXPECT_EQ(placed, c.expected) << c.available.width() << "x" << c.available.height();
        // A size that only just fills the area in one direction already counts as exceeding it:
        // 1024 x 700 does in 1100 x 700, while 1088 x 720 in 1280 x 800 does not.
        EXPECT_EQ(windowExceedsScreen(placed.size(), c.available), c.exceeds);
    }
    // A window left where no screen is any more comes back centred on the primary area.
    EXPECT_EQ(centredIn(QRect(5000, 4000, 1400, 900), QRect(0, 0, 1920, 1080)), QRect(260, 90, 1400, 900));
}

TEST_F(MainWindowTest, FirstRunOpensMaximisedOverTheCentredNormalGeometry) {
    LogCapture log;
    MainWindow window;
    // The expected screen is the one under the mouse pointer, or the primary screen when the
    // pointer is on none.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect expected = firstRunWindowGeometry(screen->availableGeometry());
    // Before the first show, the maximised state is only a flag that takes effect later, so
    // geometry still gives the normal rectangle.
    EXPECT_EQ(window.geometry(), expected);
    EXPECT_TRUE(window.windowState().testFlag(Qt::WindowMaximized));
    EXPECT_TRUE(log.contains("MainWindow: First run initialized to " + std::to_string(expected.width()) + "x" +
                             std::to_string(expected.height())));
}

// The stored sizes stay above the window's minimum on the test screen (1120 x 820).
TEST_F(MainWindowTest, StoredGeometryAndSizeAreRestored) {
    QByteArray geometry;
    {
        // The settings are written in a block of their own, before the window that reads them is
        // constructed.
        QSettings settings;
        settings.setValue(QStringLiteral("windowSize"), QSize(1400, 900));
    }
    {
        MainWindow window;  // "windowSize" alone: that size, maximised
        EXPECT_EQ(window.size(), QSize(1400, 900));
        EXPECT_TRUE(window.isMaximized());
        // The maximised state is dropped before the geometry is set, so the saved bytes describe
        // an ordinary window at this rectangle.
        window.setWindowState(Qt::WindowNoState);
        window.setGeometry(100, 120, 1300, 860);
        geometry = window.saveGeometry();
    }
    {
        QSettings settings;
        // With the plain size removed, the rectangle checked below can only come from the stored
        // geometry.
        settings.remove(QStringLiteral("windowSize"));
        settings.setValue(QStringLiteral("windowGeometry"), geometry);
        settings.setValue(QStringLiteral("windowMaximized"), false);
    }
    MainWindow restored;
    EXPECT_EQ(restored.geometry(), QRect(100, 120, 1300, 860));
    EXPECT_FALSE(restored.isMaximized());
}

TEST_F(MainWindowTest, AGeometryOffEveryScreenIsBroughtBack) {
    QSettings settings;
    {
        MainWindow window;
        window.setWindowState(Qt::WindowNoState);
        // The test relies on no screen reaching as far as 9000, 7000.
        window.setGeometry(9000, 7000, 1300, 860);
        settings.setValue(QStringLiteral("windowGeometry"), window.saveGeometry());
        settings.setValue(QStringLiteral("windowMaximized"), false);
    }
    MainWindow restored;
    // Only an overlap with the primary screen is required, not an exact position. The size has to
    // survive the move unchanged.
    EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().intersects(restored.geometry()));
    EXPECT_EQ(restored.size(), QSize(1300, 860));
}

// Earlier versions stored the full-screen window when it was closed in full screen. Such a store
// opens the window at the normal geometry it holds, out of full screen, and full screen then goes
// in and out as usual.
TEST_F(MainWindowTest, AGeometryStoredInFullScreenOpensAtItsNormalGeometry) {
    QRect normal;
    {
        MainWindow window;
        window.setWindowState(Qt::WindowNoState);
        window.setGeometry(100, 120, 1300, 860);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The rectangle is read back once the window is exposed, so later comparisons use what the
        // platform really gave the window.
        normal = window.geometry();
        window.setFullscreen(true);
        ASSERT_TRUE(window.isFullScreen());
        QSettings settings;
        // Saved while in full screen: Qt's geometry data holds the normal rectangle together with
        // a full-screen flag, and the restore has to use the first and ignore the second.
        settings.setValue(QStringLiteral("windowGeometry"), window.saveGeometry());
        settings.setValue(QStringLiteral("windowMaximized"), false);
    }
    MainWindow restored;
    // Checked before the show and again after it, since a state set on a hidden window would only
    // take effect when it appears.
    EXPECT_FALSE(restored.isFullScreen());
    EXPECT_EQ(restored.geometry(), normal);
    restored.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&restored));
    EXPECT_FALSE(restored.isFullScreen());
    EXPECT_FALSE(Access::form(restored).tabWidget->isHidden());
    restored.setFullscreen(true);
    EXPECT_TRUE(restored.isFullScreen());
    // The tab area follows full screen: hidden on the way in, back on the way out.
    EXPECT_TRUE(Access::form(restored).tabWidget->isHidden());
    restored.setFullscreen(false);
    EXPECT_FALSE(restored.isFullScreen());
    EXPECT_FALSE(Access::form(restored).tabWidget->isHidden());
    // A window system may apply the return to the old rectangle with a delay, so the test waits up
    // to two seconds for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return restored.geometry() == normal; }, 2000))
        << restored.geometry().x() << "," << restored.geometry().y() << " " << restored.width()
        << "x" << restored.height();
}

TEST_F(MainWindowTest, AppearanceMenuStoresTheChoice) {
    MainWindow window;
    QList<QAction*> modes;
    // The menu entries are recognised by their appearanceMode property, not by their text. An
    // action without the property yields an empty string and is passed over.
    for (QAction* action : window.findChildren<QAction*>())
        if (!action->property("appearanceMode").toString().isEmpty()) modes.append(action);
    ASSERT_EQ(modes.size(), 3);
    QStringList texts;
    for (QAction* action : modes) texts << action->text();
    // The order matters beyond this check, because the steps below pick Dark by index 2 and Follow
    // System by index 0.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Follow System"), QStringLiteral("Light"), QStringLiteral("Dark")}));
    modes[2]->trigger();
    // The choice is stored as soon as the action is triggered, without waiting for the window to
    // close.
    EXPECT_EQ(QSettings().value(QStringLiteral("appearance/mode")).toString(), QStringLiteral("dark"));
    EXPECT_EQ(theme::appearance(), QStringLiteral("dark"));
    EXPECT_TRUE(modes[2]->isChecked());
    modes[0]->trigger();
    EXPECT_EQ(QSettings().value(QStringLiteral("appearance/mode")).toString(), QStringLiteral("system"));
    // The entries exclude one another: choosing Follow System takes the check mark off Dark.
    EXPECT_FALSE(modes[2]->isChecked());
}

TEST_F(MainWindowTest, TwoColourSchemeChangesLogTwiceAndRefreshOnce) {
    MainWindow window;
    window.show();
    // The native window handle used below exists only once the window has been created on the
    // platform, so the window is shown first. The capture starts afterwards and leaves out
    // start-up messages.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    LogCapture log;
    QEvent change(QEvent::ThemeChange);
    // sendEvent delivers before it returns, so both log lines exist when they are counted.
    QCoreApplication::sendEvent(window.windowHandle(), &change);
    QCoreApplication::sendEvent(window.windowHandle(), &change);
    EXPECT_EQ(log.count("[MainWindow] Color scheme changed, scheme="), 2);
}

// Opens the About box from the Help menu and hands the running dialog to check.
void withAboutBox(MainWindow& window, const std::function<void(QDialog&)>& check) {
    QAction* about = nullptr;
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == QStringLiteral("About QUORVEX Ruru")) about = action;
    ASSERT_NE(about, nullptr);
    // On macOS this role makes Qt move the entry into the application menu, so it has to be set
    // explicitly.
    EXPECT_EQ(about->menuRole(), QAction::AboutRole);
    bool ran = false;
    // The handler is set up before the trigger, because the trigger returns only after the box has
    // closed.
    quorvex::test::whenModalShown([&](QDialog& dialog) {
        // A fatal assertion inside check returns only from check. The dialog is still closed
        // afterwards, so a failed check cannot leave the box open and the test hanging.
        check(dialog);
        ran = true;
        dialog.done(1);
    });
    about->trigger();
    // Without this, a box that never opened would let the test pass with none of its checks run.
    EXPECT_TRUE(ran);
}

TEST_F(MainWindowTest, AboutBoxShowsOneOkButtonAndLinksTheLegalNotices) {
    auto window = makeWindow(false);
    withAboutBox(*window, [](QDialog& dialog) {
        EXPECT_EQ(dialog.width(), 540);
        auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("pushButton_confirm"));
        auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("pushButton_cancel"));
        ASSERT_NE(ok, nullptr);
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(ok->text(), QStringLiteral("OK"));
        EXPECT_EQ(ok->width(), 120);
        // The cancel button is part of the dialog here too; it is hidden, not missing.
        EXPECT_TRUE(cancel->isHidden());
        auto* message = dialog.findChild<QLabel*>(QStringLiteral("label_message"));
        ASSERT_NE(message, nullptr);
        const QString html = message->text();
        // These are placeholder names in the text's template. Finding one would mean that it was
        // not replaced.
        EXPECT_FALSE(html.contains(QStringLiteral("$BRAND_LINK")));
        EXPECT_FALSE(html.contains(QStringLiteral("_LICENSE_URL")));
        EXPECT_TRUE(html.contains(QStringLiteral("Version: ")));
        EXPECT_TRUE(html.contains(QStringLiteral("Built with Qt ") + QString::fromLatin1(qVersion())));
        // Both notices are files beside the program, and the build put them there.
        static const QRegularExpression link(QStringLiteral("href='([^']+)'[^>]*>Open bundled (Qt|FFmpeg)"));
        int notices = 0;
        for (auto it = link.globalMatch(html); it.hasNext();) {
            const QUrl url(it.next().captured(1));
            EXPECT_TRUE(url.isLocalFile()) << url.toString().toStdString();
            EXPECT_TRUE(QFileInfo(url.toLocalFile()).isFile()) << url.toLocalFile().toStdString();
            ++notices;
        }
        // The loop alone would also pass with no match at all, so the number of links is checked
        // as well.
        EXPECT_EQ(notices, 2);
        // The box is tall enough for the whole text at its width.
        QTest::qWait(50);
        auto* scroll = dialog.findChild<QScrollArea*>(QStringLiteral("scrollArea"));
        ASSERT_NE(scroll, nullptr);
        // The height the content needs at the viewport's width is compared with the viewport's own
        // height; if it fits, nothing has to be scrolled.
        EXPECT_LE(scroll->widget()->heightForWidth(scroll->viewport()->width()), scroll->viewport()->height());
    });
}

TEST_F(MainWindowTest, QueuedJobsOfSynthesisedClipsFillThePanel) {
    const auto first = folder() / "first.qvxc";
    const auto second = folder() / "second.qvxc";
    quorvex::test::writeSyntheticClip(first, 64, 32, 6);
    quorvex::test::writeSyntheticClip(second, 64, 32, 4);
    MainWindow window;
    ExportQueueModel* model = Access::queueModel(window);
    ASSERT_NE(model, nullptr);
    // The last frames 5 and 3 belong to the clips of 6 and 4 frames written above.
    model->AddItems({jobForClip(first, "job-1", 5, 1), jobForClip(second, "job-2", 3, 3)});
    auto* list = Access::queuePanel(window)->findChild<QListWidget*>(QStringLiteral("listWidget_export_queue_panel"));
    ASSERT_NE(list, nullptr);
    // The test runs no event loop between the change and the count, so the panel has to follow the
    // model directly.
    EXPECT_EQ(list->count(), 2);
    model->RemoveItem(0);
    EXPECT_EQ(list->count(), 1);
}

// --- Closing

class CloseTest : public MainWindowTest {
protected:
    // One job for a two-frame clip, frames 0 to 1, is enough to make closing ask for confirmation.
    void queueOneJob(MainWindow& window) {
        const auto clip = folder() / "queued.qvxc";
        quorvex::test::writeSyntheticClip(clip, 64, 32, 2);
        Access::queueModel(window)->AddItem(jobForClip(clip, "job", 1, 1));
    }
    // The stored geometry serves as the sign that closing saved the settings. It is only reliable
    // while nothing else in the test writes that key.
    static bool settingsWritten() { return QSettings().contains(QStringLiteral("windowGeometry")); }
};

TEST_F(CloseTest, AQueuedJobAsksAndCancelOrEscapeKeepTheWindow) {
    auto window = makeWindow(false);
    queueOneJob(*window);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    using Answer = std::function<void(QDialog&)>;
    const Answer cancel = [](QDialog& dialog) {
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("pushButton_cancel")), Qt::LeftButton);
    };
    const Answer escape = [](QDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); };
    // Both answers are tried on the same window. The first refusal leaves the job queued, so the
    // second attempt to close asks again.
    for (const Answer& answer : {cancel, escape}) {
        QString title;
        // Set up before close is called, since close does not return until the question is
        // answered.
        quorvex::test::whenModalShown([&](QDialog& dialog) {
            auto* label = dialog.findChild<QLabel*>(QStringLiteral("label_title"));
            if (label != nullptr) title = label->text();
            answer(dialog);
        });
        EXPECT_FALSE(window->close());
        // The title stays empty if no box appeared, so this also proves that the question was
        // asked.
        EXPECT_EQ(title, QStringLiteral("Exit Confirmation"));
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(settingsWritten());
    }
}

TEST_F(CloseTest, ConfirmClosesAndSaves) {
    auto window = makeWindow(false);
    queueOneJob(*window);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    quorvex::test::whenModalShown([](QDialog& dialog) {
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("pushButton_confirm")), Qt::LeftButton);
    });
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(settingsWritten());
    QSettings settings;
    // No clip was imported in this test, so the folder saved is the default, the user's home.
    EXPECT_EQ(settings.value(QStringLiteral("lastImportDir")).toString(), QDir::homePath());
    EXPECT_TRUE(settings.contains(QStringLiteral("badPixelCorrection/threshold")));
    EXPECT_FALSE(settings.value(QStringLiteral("badPixelCorrection/enabled")).toBool());
}

TEST_F(CloseTest, AnEmptyQueueClosesAtOnce) {
    auto window = makeWindow(false);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    bool asked = false;
    // The timer fires the first time an event loop runs. That would be inside the box if close
    // opened one, and a modal widget would then be active; otherwise it is the wait below.
    QTimer::singleShot(0, [&] { asked = QApplication::activeModalWidget() != nullptr; });
    EXPECT_TRUE(window->close());
    // Lets the timer run before asked is read and while the variable it refers to still exists.
    QTest::qWait(20);
    EXPECT_FALSE(asked);
    EXPECT_TRUE(settingsWritten());
}

// --- Screenshots

class MainWindowScreenshots : public MainWindowTest, public ::testing::WithParamInterface<bool> {};

// Runs once light and once dark. The clips tab is grabbed before any job is queued, and the suffix
// keeps the images of the two runs apart.
TEST_P(MainWindowScreenshots, ClipsTabQueueTabAndAboutBox) {
    const bool dark = GetParam();
    const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
    auto window = makeWindow(dark);
    showForScreenshot(*window);
    EXPECT_TRUE(window->grab().save(test_support::uiArtifact(QStringLiteral("main_window_clips_%1.png").arg(suffix))));

    const auto first = folder() / "A001_C001.qvxc";
    const auto second = folder() / "A001_C002.qvxc";
    quorvex::test::writeSyntheticClip(first, 64, 32, 6);
    quorvex::test::writeSyntheticClip(second, 64, 32, 4);
    Access::queueModel(*window)->AddItems({jobForClip(first, "job-1", 5, 1), jobForClip(second, "job-2", 3, 3)});
    // Index 1 is the queue tab, which now has two jobs to show.
    Access::form(*window).tabWidget->setCurrentIndex(1);
    QTest::qWait(50);
    EXPECT_TRUE(window->grab().save(test_support::uiArtifact(QStringLiteral("main_window_queue_%1.png").arg(suffix))));

    // The About box as the program shows it: the program's name and a version.
    const QString testName = QCoreApplication::applicationName();
    // A default QSettings finds its store by the application's name, so the new name is set only
    // around the About box.
    QCoreApplication::setApplicationName(QStringLiteral("QUORVEX Ruru"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    withAboutBox(*window, [&](QDialog& dialog) {
        QTest::qWait(50);
        EXPECT_TRUE(dialog.grab().save(test_support::uiArtifact(QStringLiteral("main_window_about_%1.png").arg(suffix))));
    });
    // The test name goes back at once, so that later tests read and write their own settings
    // again.
    QCoreApplication::setApplicationName(testName);
    QCoreApplication::setApplicationVersion(QString());
    Access::queueModel(*window)->Clear();
}

// The last argument names the two runs Light and Dark. Without it GoogleTest would number them 0
// and 1.
INSTANTIATE_TEST_SUITE_P(Appearance, MainWindowScreenshots, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace quorvex::app::ui
