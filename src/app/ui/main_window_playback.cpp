// Playback control: the 33 ms UI tick, the transport buttons, the time bar, reverse preview, the
// playback options (mode, speed) and the start-up playback options.
#include <algorithm>

#include "app/ui/main_window.h"

namespace quorvex::app::ui {

// Will follow the engine: playing state, end of range by playback mode, playhead, low-speed warning.
void MainWindow::on_playbackUIUpdate() {}

// Will switch reverse playback of the current clip.
void MainWindow::on_reverseClipButton_toggled(bool /*checked*/) {}

// Will start, follow and finish a scrub of the playhead on the time bar.
void MainWindow::handleTimeBarScrubStarted(int /*frame*/) {}
void MainWindow::handleTimeBarScrubMoved(int /*frame*/) {}
void MainWindow::handleTimeBarScrubFinished(int /*frame*/) {}

// Will store a new in/out selection of the time bar in the clip.
void MainWindow::handleTimeBarSelectionChanged(int /*start*/, int /*end*/) {}

// Will store the chosen playback mode as the global mode and in the active clip.
void MainWindow::onPlaybackModeChanged(int /*index*/) {}

// Will restyle the play/pause button for the playing flag.
void MainWindow::updatePlayUI() {}

// Will go to the range start, the in point, one frame back, play or pause, one frame on, the out
// point and the range end.
void MainWindow::on_pushButton_to1_clicked() {}
void MainWindow::on_pushButton_is1_clicked() {}
void MainWindow::on_pushButton_back1_clicked() {}
void MainWindow::on_pushButton_playpause_clicked() {}
void MainWindow::on_pushButton_forward1_clicked() {}
void MainWindow::on_pushButton_is2_clicked() {}
void MainWindow::on_pushButton_to2_clicked() {}

// The first frame to show after start-up; -1 until given.
void MainWindow::setStartupFrame(int frame) { startupFrame = std::max(0, frame); }

// Will hand the engine the target rate and select the matching FPS entry.
void MainWindow::setTargetFps(double /*fps*/) {}

// Will start playback once the first clip is ready, polling for up to about 15 s.
void MainWindow::startPlaybackWhenReady() {}

}  // namespace quorvex::app::ui
