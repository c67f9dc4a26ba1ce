// Read and write access to the main window's playback members for the playback tests.
#pragma once

#include <functional>
#include <memory>

#include "app/ui/main_window.h"
#include "app/ui/widgets/speed_sampling_notice.h"

namespace quorvex::app::ui {

// Lets the playback tests reach into a MainWindow they own. All functions are static and nothing
// is stored here, so a call acts on the window itself. Tests set a state through the scrub,
// selection and widget accessors, advance it with tick or the event loop, then compare the
// window's fields with the engine's.
class MainWindowPlaybackProbe {
public:
    static Ui_MainWindowUI& form(MainWindow& w) { return w.ui; }
    // Returned by value, so the caller's copy shares ownership and can keep the engine alive after
    // the window is gone.
    static std::shared_ptr<core::PlayerEngine> engine(MainWindow& w) { return w.playerEngine; }
    static GLViewWindow* glView(MainWindow& w) { return w.glViewWindow; }
    static QWidget* glContainer(MainWindow& w) { return w.glViewContainer; }
    static TimeRangeBar* timeBar(MainWindow& w) { return w.timeRangeBar; }
    static QTimer* uiTickTimer(MainWindow& w) { return w.uiTickTimer; }
    static QTimer* noticeHideTimer(MainWindow& w) { return w.speedNoticeHideTimer; }
    static QComboBox* modeCombo(MainWindow& w) { return w.playbackModeCombo; }
    static QPushButton* modeButton(MainWindow& w) { return w.playbackModeButton; }
    static QPushButton* reverseButton(MainWindow& w) { return w.reverseClipButton; }
    static QCheckBox* speedToggle(MainWindow& w) { return w.speedToggle; }
    static QDoubleSpinBox* speedBox(MainWindow& w) { return w.speedSpinBox; }
    static SpeedSamplingNotice* notice(MainWindow& w) { return w.speedSamplingNotice; }
    static QLabel* noticeDetail(MainWindow& w) { return w.speedSamplingDetailLabel; }
    static QLabel* perfWarning(MainWindow& w) { return w.perfWarningLabel; }
    static ConfirmDialog* perfDialog(MainWindow& w) { return w.perfWarningDialog; }

    static bool clipLoaded(MainWindow& w) { return w.clipLoaded; }
    static bool importRunning(MainWindow& w) { return w.importRunning; }
    // The window's own flag, not the engine's: when the engine stops itself at the end of the
    // range, this stays true until a tick or the user takes that up.
    static bool isPlaying(MainWindow& w) { return w.isPlaying; }
    static bool isFullscreen(MainWindow& w) { return w.isFullscreen; }
    static bool falseColour(MainWindow& w) { return w.falseColorEnabled; }
    static bool parked(MainWindow& w) { return w.parkedAtRangeEnd; }
    static int currentFrame(MainWindow& w) { return w.currentFrame; }
    static int rangeStart(MainWindow& w) { return w.rangeStart; }
    static int rangeEnd(MainWindow& w) { return w.rangeEnd; }
    // Writes both fields as given, without the handler that select runs: start 30 with end 10 is
    // stored just so.
    static void setRange(MainWindow& w, int start, int end) {
        w.rangeStart = start;
        w.rangeEnd = end;
    }

    static constexpr qint64 endOfRangeSeenMs() { return MainWindow::kEndOfRangeSeenMs; }

    // Runs one tick synchronously. Stop uiTickTimer first when counting ticks, or timed ones may
    // add to the count.
    static void tick(MainWindow& w) { w.on_playbackUIUpdate(); }
    // Opens a scrub that scrubFinish must close. In between, ticks leave the playhead alone: scrub
    // to 5, seek the engine to 30, and it shows 5 until a tick after the finish.
    static void scrubStart(MainWindow& w, int frame) { w.handleTimeBarScrubStarted(frame); }
    static void scrubMove(MainWindow& w, int frame) { w.handleTimeBarScrubMoved(frame); }
    static void scrubFinish(MainWindow& w, int frame) { w.handleTimeBarScrubFinished(frame); }
    static void select(MainWindow& w, int start, int end) { w.handleTimeBarSelectionChanged(start, end); }
    static void setFullscreen(MainWindow& w, bool on) { w.setFullscreen(on); }
    // The measured rate as the preview reports it.
    static void setActualFps(MainWindow& w, double fps) { w.actualFps = fps; }
    static void speedCheck(MainWindow& w, bool playing) { w.checkPlaybackSpeed(playing); }
    // The callable may outlive the window, and calling it then must reach nothing of the window.
    static std::function<void()> frameReadyCallback(MainWindow& w) { return w.makeFrameReadyCallback(); }
};

}  // namespace quorvex::app::ui
