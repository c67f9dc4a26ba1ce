// Playback control: the 33 ms UI tick, the transport buttons, the time bar, reverse preview, the
// playback options (mode, speed) and the start-up playback options.
#include <QComboBox>
#include <QRegularExpression>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

#include "app/ui/main_window.h"
#include "app/ui/widgets/time_range_bar.h"
#include "core/player/player_engine.h"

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

int MainWindow::currentPlaybackMode() const {
    return playbackModeCombo != nullptr ? playbackModeCombo->currentData().toInt() : playbackMode;
}

void MainWindow::updatePlaybackTimelineFps() {
    if (timeRangeBar == nullptr) return;
    double rate = 24.0;
    if (QComboBox* fps = ui.comboBox_FPS) {
        rate = fps->currentData().toDouble();
        if (!(rate > 0.0)) rate = fps->currentText().remove(QRegularExpression(QStringLiteral("[^0-9.]"))).toDouble();
    }
    timeRangeBar->setFps(std::max(rate, 0.1));
}

void MainWindow::setTargetFps(double fps) {
    if (playerEngine) playerEngine->setTargetFps(fps);
    static constexpr double kRates[] = {24.0, 25.0, 30.0, 50.0, 60.0, 100.0, 120.0};
    for (int i = 0; i < 7; ++i)
        if (std::abs(fps - kRates[i]) <= 0.1 && ui.comboBox_FPS != nullptr) {
            const QSignalBlocker blocker(ui.comboBox_FPS);
            ui.comboBox_FPS->setCurrentIndex(i);
            break;
        }
}


// Will start playback once the first clip is ready, polling for up to about 15 s.
void MainWindow::startPlaybackWhenReady() {}

}  // namespace quorvex::app::ui
