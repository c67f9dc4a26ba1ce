// What the tests of the import list over time share: a window on a private home with
// synthesised clips, a stored clip library as an earlier run left it, and waits for the import
// and the activation of a row.
#pragma once

#include <gtest/gtest.h>

#include <QListWidget>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/platform/qt_platform_gl.h"
#include "app/ui/source_availability.h"
#include "app/ui/widgets/preserving_list_widget.h"
#include "core/file/file_instance_manager.h"
#include "core/interfaces/platform_gl.h"
#include "tests/app/ui/gl_test_support.h"
#include "tests/app/ui/main_window_sources_probe.h"
#include "tests/app/ui/main_window_test_support.h"
#include "tests/support/clip_synth.h"

namespace quorvex::app::ui::sources_test {

using Access = MainWindowTestAccess;
using Probe = MainWindowSourcesProbe;
using test_support::MainWindowTest;

inline constexpr int kClipWidth = 128;
inline constexpr int kClipHeight = 64;
inline constexpr int kClipFrames = 24;

inline QString qpath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

class SourcesWindowTest : public MainWindowTest {
protected:
    static void SetUpTestSuite() {
        test::useCoreProfileByDefault();
        core::RegisterPlatformGL(std::make_shared<QtPlatformGL>());
    }

    std::filesystem::path writeClip(const std::string& name) {
        const std::filesystem::path path = folder() / "clips" / name;
        std::filesystem::create_directories(path.parent_path());
        EXPECT_FALSE(test::writeSyntheticClip(path, kClipWidth, kClipHeight, kClipFrames).empty());
        return path;
    }

    // The clip library as an earlier run left it.
    void storeLibrary(const std::vector<std::filesystem::path>& clips, int current) {
        core::FileInstanceManager library;
        library.setConfigDir(appData().string());
        for (const auto& clip : clips) {
            std::string error;
            ASSERT_GE(library.addFileInstance(clip.string(), error), 0) << error;
        }
        if (current >= 0) library.setCurrentFile(current);
        ASSERT_TRUE(library.saveToSettingsChecked());
    }

    std::unique_ptr<MainWindow> showWindow(std::unique_ptr<MainWindow> window) {
        window->setWindowState(Qt::WindowNoState);
        window->setGeometry(40, 40, 1440, 860);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }

    // A shown window whose start-up restore has finished.
    std::unique_ptr<MainWindow> openWindow(bool dark = false) {
        std::unique_ptr<MainWindow> window = showWindow(makeWindow(dark));
        EXPECT_TRUE(QTest::qWaitFor([&] { return Access::restoreFinished(*window); }, 10000));
        return window;
    }

    static void importAndWait(MainWindow& window, const QStringList& paths) {
        window.openFilesFromOS(paths);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Access::importRunning(window); }, 20000));
    }

    static bool waitLoaded(MainWindow& window, int row) {
        return QTest::qWaitFor(
            [&] {
                return Access::clipLoaded(window) &&
                       Access::form(window).listWidget_import->currentRow() == row;
            },
            10000);
    }

    // Every row shows the file name of the library's clip with the same index.
    static void expectRowsMatchLibrary(MainWindow& window) {
        QListWidget* list = Access::form(window).listWidget_import;
        core::FileInstanceManager* library = Access::library(window);
        ASSERT_EQ(list->count(), library->getFileCount());
        for (int row = 0; row < list->count(); ++row)
            EXPECT_TRUE(
                listItemName(list->item(row))
                    .endsWith(QString::fromStdString(library->getFileInstance(row)->fileName)))
                << row;
    }
};

}  // namespace quorvex::app::ui::sources_test
