// The transport under the preview (go to in point, mark in, step back, play/pause, step on, mark
// out, go to out point), the time bar's scrub and selection signals, and reverse preview. Frames
// are numbered in source order in both directions; every seek goes through safeSeek.
#include <QLabel>
#include <QPushButton>

#include <algorithm>

#include "app/ui/animated_key_click.h"
#include "app/ui/main_window.h"
#include "app/ui/widgets/gl_view_window.h"
#include "app/ui/widgets/time_range_bar.h"
#include "core/player/player_engine.h"
#include "core/utils/logger.h"

namespace quorvex::app::ui {

// Pauses without moving: the caller seeks to its own target next, so a seek to frame 0 here
// would only make the user wait for a frame nobody sees.
void MainWindow::pauseIfPlaying() {
    // A Space whose play has not clicked yet is a play too: the step or seek takes it back.
    if (playPauseKeyClick) playPauseKeyClick->takeBack();
    if (!isPlaying) return;
    isPlaying = false;
    updatePlayUI();
    if (!playerEngine) return;
    playerEngine->pause();
    // The step or jump that follows counts from the frame on screen.
    holdFrameShownAtPause();
}

bool MainWindow::transportShowsPlaying() const {
    return isPlaying || (playerEngine && (playerEngine->isPlaying() || playerEngine->isPlayPending()));
}

bool MainWindow::landKeyClicksOnTheirWay() {
    const bool playPause = playPauseKeyClick && playPauseKeyClick->land();
    const bool reverse = reverseKeyClick && reverseKeyClick->land();
    return playPause || reverse;
}

void MainWindow::holdFrameShownAtPause() {
    // The label was last set by the UI tick, up to a tick ago, and the engine may have developed
    // the next frame ahead of its paint: the preview says which frame the user sees.
    const long long shown = glViewWindow != nullptr ? glViewWindow->holdFrameOnScreen()
                                                    : (playerEngine ? playerEngine->getCurrentFrameIndex() : -1);
    if (shown >= 0) currentFrame = static_cast<int>(std::min<long long>(shown, std::max(clipFrameCount - 1, 0)));
}

void MainWindow::moveTransportTo(int frame) {
    currentFrame = frame;
    safeSeek(frame);
    if (timeRangeBar != nullptr) timeRangeBar->setPlayhead(currentFrame);
    refreshFrameLabel();
}

void MainWindow::switchOffContinuousRender() {
    if (!continuousRenderActive) return;
    continuousRenderActive = false;
    if (playerEngine) playerEngine->continuousRender = false;
    if (glViewWindow != nullptr) glViewWindow->setContinuousRender(false);
}

void MainWindow::on_pushButton_to1_clicked() {
    pauseIfPlaying();
    moveTransportTo(rangeStart);
}

void MainWindow::on_pushButton_to2_clicked() {
    pauseIfPlaying();
    moveTransportTo(rangeEnd);
}

void MainWindow::on_pushButton_back1_clicked() {
    pauseIfPlaying();
    moveTransportTo(std::max(currentFrame - 1, 0));
}

void MainWindow::on_pushButton_forward1_clicked() {
    pauseIfPlaying();
    const int lastFrame = std::max(clipFrameCount - 1, 0);
    moveTransportTo(currentFrame < clipFrameCount - 1 ? currentFrame + 1 : lastFrame);
    LogBuilder(Logger::Info) << "UI frame label updated (forward1): start=" << rangeStart << " end=" << rangeEnd
                             << " current=" << currentFrame;
}

void MainWindow::storeSelection() {
    if (timeRangeBar != nullptr) {
        const QSignalBlocker blocker(timeRangeBar);
        timeRangeBar->setSelection(rangeStart, rangeEnd);
    }
    syncCurrentFileState();
    refreshFrameLabel();
}

void MainWindow::on_pushButton_is1_clicked() {
    if (isQueueTabCurrent()) return;
    rangeStart = currentFrame > rangeEnd ? std::max(rangeEnd, 0) : currentFrame;
    if (rangeStart >= clipFrameCount) {
        rangeStart = std::max(clipFrameCount - 1, 0);
        rangeEnd = rangeStart;
    }
    storeSelection();
}

void MainWindow::on_pushButton_is2_clicked() {
    if (isQueueTabCurrent()) return;
    rangeEnd = std::max(rangeStart, currentFrame);
    if (rangeEnd >= clipFrameCount) rangeEnd = std::max(clipFrameCount - 1, 0);
    storeSelection();
    LogBuilder(Logger::Info) << "Selection updated (Mark Out): start=" << rangeStart << " end=" << rangeEnd;
}

void MainWindow::on_pushButton_playpause_clicked() {
    if (!playerEngine) return;
    core::PlayerEngine& engine = *playerEngine;
    // The button's look decides, as the user acts on it: the engine stops itself at the end of the
    // range a moment before the UI tick takes that up, and a click in that moment is a Pause. A
    // play still waiting for the preview is paused (cancelled) like one that runs.
    if (transportShowsPlaying()) {
        engine.pause();
        // The pause comes in place of the playback mode's end: no loop restarts, nothing parks.
        engine.stoppedAtEnd = false;
        isPlaying = false;
        holdFrameShownAtPause();
        pauseHoldFrame = currentFrame;
        parkedAtRangeEnd = false;
        pauseHoldActive = true;
        if (timeRangeBar != nullptr) timeRangeBar->setPlayhead(pauseHoldFrame);
        if (ui.label_frame != nullptr) ui.label_frame->setText(formatRangeLabel(pauseHoldFrame, clipFrameCount));
        updatePlayUI();
        switchOffContinuousRender();
        return;
    }
    pauseHoldActive = false;
    if (reverseClipButton != nullptr && reverseClipButton->isChecked()) {
        startReversePreviewPlayback();
        return;
    }
    engine.setReversePlayback(false);
    engine.setPlaybackSpeed(currentPlaybackSpeedFactor());
    int start = currentFrame;
    if (rangeEnd >= rangeStart && (start < rangeStart || start >= rangeEnd || parkedAtRangeEnd)) start = rangeStart;
    currentFrame = start;
    safeSeek(start);
    if (timeRangeBar != nullptr) timeRangeBar->setPlayhead(currentFrame);
    startEnginePlayback();
}

void MainWindow::startEnginePlayback() {
    parkedAtRangeEnd = false;
    // Asked for before the preview has drawn the clip, playback starts once it can.
    playerEngine->playWhenReady();
    isPlaying = true;
    updatePlayUI();
    updateContinuousRenderForPlayback(true);
}

void MainWindow::startReversePreviewPlayback() {
    if (!playerEngine) return;
    core::PlayerEngine& engine = *playerEngine;
    if (engine.isPlaying()) engine.pause();
    engine.setReversePlayback(true);
    engine.setPlaybackSpeed(currentPlaybackSpeedFactor());
    int start = currentFrame;
    if (rangeEnd >= rangeStart && (start <= rangeStart || start > rangeEnd || parkedAtRangeEnd)) {
        start = rangeEnd;
        currentFrame = rangeEnd;
    }
    safeSeek(start);
    if (timeRangeBar != nullptr) timeRangeBar->setPlayhead(currentFrame);
    startEnginePlayback();
}

// ---------------------------------------------------------------------------------- time bar

void MainWindow::handleTimeBarScrubStarted(int frame) {
    if (!playerEngine) return;
    timeBarScrubbing = true;
    parkedAtRangeEnd = false;
    pauseHoldActive = false;
    if (transportShowsPlaying()) {
        playerEngine->pause();
        isPlaying = false;
        updatePlayUI();
    }
    moveTransportTo(frame);
}

void MainWindow::handleTimeBarScrubMoved(int frame) {
    if (!playerEngine) return;
    moveTransportTo(frame);
}

void MainWindow::handleTimeBarScrubFinished(int frame) {
    if (!playerEngine) return;
    if (frame != currentFrame) moveTransportTo(frame);
    timeBarScrubbing = false;
}

void MainWindow::handleTimeBarSelectionChanged(int start, int end) {
    if (isQueueTabCurrent()) return;
    rangeStart = start;
    rangeEnd = std::max(start, end);
    if (rangeEnd >= clipFrameCount) rangeEnd = std::max(clipFrameCount - 1, 0);
    if (timeRangeBar != nullptr && rangeEnd != end) {
        const QSignalBlocker blocker(timeRangeBar);
        timeRangeBar->setSelection(rangeStart, rangeEnd);
    }
    if (playerEngine) playerEngine->setPlaybackRange(rangeStart, rangeEnd);
    syncCurrentFileState();
    const int before = currentFrame;
    if (currentFrame < rangeStart) {
        currentFrame = rangeStart;
        safeSeek(currentFrame);
    } else if (currentFrame > rangeEnd) {
        currentFrame = rangeEnd;
        safeSeek(currentFrame);
    }
    if (currentFrame != before && timeRangeBar != nullptr) timeRangeBar->setPlayhead(currentFrame);
    refreshFrameLabel();
}

// ------------------------------------------------------------------------------------ reverse

void MainWindow::on_reverseClipButton_toggled(bool checked) {
    if (isQueueTabCurrent()) return;
    if (playerEngine) {
        core::PlayerEngine& engine = *playerEngine;
        if (transportShowsPlaying()) {
            engine.pause();
            isPlaying = false;
            holdFrameShownAtPause();
            updatePlayUI();
        }
        pauseHoldActive = false;
        engine.setReversePlayback(checked);
        safeSeek(currentFrame);
        if (timeRangeBar != nullptr) timeRangeBar->setPlayhead(currentFrame);
    } else {
        pauseHoldActive = false;
    }
    parkedAtRangeEnd = false;
    updateReverseClipButtonStyle();
    syncCurrentFileState();
    updateStatusDisplays();
    if (timeRangeBar != nullptr) timeRangeBar->update();
    refreshFrameLabel();
}

}  // namespace quorvex::app::ui
