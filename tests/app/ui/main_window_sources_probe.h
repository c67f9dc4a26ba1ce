// Read access to the main window's source tracking, restore, removal, select mode and preset
// members for the tests of those behaviours.
#pragma once

#include <QFileSystemWatcher>
#include <QString>
#include <string>

#include "app/ui/main_window.h"

namespace quorvex::app::ui {

// Forwards static calls to the MainWindow passed in, so that tests can read its state and also
// drive it. The class keeps nothing itself, and pointers come back unchecked, as the window holds
// them. The calls that act run the window's own handlers directly, so a test need not wait for a
// timer, the file watcher or a dialog.
class MainWindowSourcesProbe {
public:
    static QFileSystemWatcher* fileWatcher(MainWindow& window) { return window.fileWatcher; }
    // Every stored clip has its row; the saved clip may still be waiting to open.
    static bool restoreTurnsDone(MainWindow& window) { return !window.restoreRunning; }
    static bool videoStatusVisible(MainWindow& window) { return window.videoStatusVisible; }
    static const QString& missingActiveFilePath(MainWindow& window) {
        return window.missingActiveFilePath;
    }
    static void fileSystemChanged(MainWindow& window, const QString& path) {
        window.onFileSystemChanged(path);
    }
    static void pollFileExistence(MainWindow& window) { window.pollFileExistence(); }
    static void pollActiveFileAvailability(MainWindow& window) {
        // With the last poll's time at 0 the once-a-second check counts as due, even straight
        // after another poll.
        window.lastActiveFilePollMs = 0;
        window.pollActiveFileAvailability();
    }
    static int knownRowPaths(MainWindow& window) {
        return static_cast<int>(window.rowFileExistence.size());
    }
    static int currentFrame(MainWindow& window) { return window.currentFrame; }
    static TimeRangeBar* timeBar(MainWindow& window) { return window.timeRangeBar; }
    static void seek(MainWindow& window, int frame) {
        // Set before the seek, so currentFrame() gives the new frame at once; a test can seek to
        // 9, close the window and expect 9 to be stored.
        window.currentFrame = frame;
        window.safeSeek(frame);
    }
    // What the file dialog and a drop hand over.
    static void importFiles(MainWindow& window, const QList<QString>& paths) {
        window.importFiles(paths);
    }
    static QPushButton* clipSelectButton(MainWindow& window) { return window.clipSelectButton; }
    static QPushButton* clipDoneButton(MainWindow& window) { return window.clipDoneButton; }
    static QLabel* currentClipLabel(MainWindow& window) { return window.currentClipLabel; }
    static QPushButton* renderSelectedButton(MainWindow& window) { return window.renderSelectedImportButton; }
    static QToolButton* saveSettingsButton(MainWindow& window) { return window.saveSettingsButton; }
    static QToolButton* openPresetsButton(MainWindow& window) { return window.openPresetsButton; }
    static QToolButton* resetSettingsButton(MainWindow& window) {
        return window.resetSettingsButton;
    }
    // Taken names are skipped ignoring case: with Preset_<day> and preset_<day>_2 stored, the
    // result is Preset_<day>_3.
    static std::string defaultPresetName(MainWindow& window) { return window.defaultPresetName(); }
    // The position is in the list's viewport coordinates, as visualItemRect() gives them.
    static void showImportItemContextMenu(MainWindow& window, const QPoint& pos) {
        window.showImportItemContextMenu(pos);
    }
};

}  // namespace quorvex::app::ui
