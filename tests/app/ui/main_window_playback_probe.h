// Read and write access to the main window's playback members for the playback tests.
#pragma once

#include <functional>

#include "app/ui/main_window.h"
#include "app/ui/widgets/speed_sampling_notice.h"

namespace quorvex::app::ui {

class MainWindowPlaybackProbe {
public:
    static Ui_MainWindowUI& form(MainWindow& w) { return w.ui; }
    static QTimer* noticeHideTimer(MainWindow& w) { return w.speedNoticeHideTimer; }
    static QCheckBox* speedToggle(MainWindow& w) { return w.speedToggle; }
    static QDoubleSpinBox* speedBox(MainWindow& w) { return w.speedSpinBox; }
    static SpeedSamplingNotice* notice(MainWindow& w) { return w.speedSamplingNotice; }
    static QLabel* noticeDetail(MainWindow& w) { return w.speedSamplingDetailLabel; }
    static QLabel* perfWarning(MainWindow& w) { return w.perfWarningLabel; }
    static ConfirmDialog* perfDialog(MainWindow& w) { return w.perfWarningDialog; }
    static bool isFullscreen(MainWindow& w) { return w.isFullscreen; }
    static void setRange(MainWindow& w, int start, int end) {
        w.rangeStart = start;
        w.rangeEnd = end;
    }
    static void setFullscreen(MainWindow& w, bool on) { w.setFullscreen(on); }
    // The measured rate as the preview reports it.
    static void setActualFps(MainWindow& w, double fps) { w.actualFps = fps; }
    static void speedCheck(MainWindow& w, bool playing) { w.checkPlaybackSpeed(playing); }
    static std::function<void()> frameReadyCallback(MainWindow& w) { return w.makeFrameReadyCallback(); }
};

}  // namespace quorvex::app::ui
