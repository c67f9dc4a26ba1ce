// Playback control: the 33 ms UI tick that mirrors the engine into the widgets and ends the
// selection by playback mode, the playback options (mode, time-bar rate, target rate), the
// play/pause button's look and the start-up playback options.
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "app/export/export_queue_model.h"
#include "app/ui/icon_button_name.h"
#include "app/ui/main_window.h"
#include "app/ui/widgets/preserving_list_widget.h"
#include "app/ui/widgets/expanding_tab_widget.h"
#include "app/ui/preview_rate_choice.h"
#include "app/ui/source_availability.h"
#include "app/ui/theme/brand_theme_palette.h"
#include "app/ui/widgets/gl_view_window.h"
#include "app/ui/widgets/time_range_bar.h"
#include "core/file/file_instance_manager.h"
#include "core/player/player_engine.h"
#include "core/utils/logger.h"

namespace quorvex::app::ui {
namespace {

constexpr int kAutoPlayPolls = 150;
constexpr int kAutoPlayRetryMs = 100;

}  // namespace

int MainWindow::currentPlaybackMode() const {
    if (playbackModeCombo == nullptr) return playbackMode;
    return playbackModeCombo->currentData(Qt::UserRole).toInt();
}

void MainWindow::syncPlaybackOptionsToActiveItem() {
    if (isQueueTabCurrent()) return;
    if (ui.listWidget_import != nullptr && ui.listWidget_import->isVisibleTo(this)) syncCurrentFileState();
}

void MainWindow::updateContinuousRenderForPlayback(bool playing) {
    const bool wanted = playing && continuousRender;
    if (wanted == continuousRenderActive) return;
    continuousRenderActive = wanted;
    if (playerEngine) playerEngine->continuousRender = wanted;
    if (glViewWindow != nullptr) {
        glViewWindow->setContinuousRender(wanted);
        if (wanted) glViewWindow->requestUpdate();
    }
}

void MainWindow::updatePlaybackTimelineFps() {
    if (timeRangeBar == nullptr) return;
    timeRangeBar->setFps(std::max(PreviewRateOfChoice(ui.comboBox_FPS), 0.1));
}

void MainWindow::setTargetFps(double fps) {
    if (playerEngine) playerEngine->setTargetFps(fps);
    for (int index = 0; index < static_cast<int>(kPreviewRateChoices.size()); ++index) {
        if (std::fabs(fps - kPreviewRateChoices[static_cast<size_t>(index)]) > 0.1) continue;
        if (QComboBox* combo = ui.comboBox_FPS) {
            const QSignalBlocker blocker(combo);
            combo->setCurrentIndex(index);
        }
        return;
    }
}

void MainWindow::updatePlayUI() {
    QPushButton* button = ui.pushButton_playpause;
    if (button == nullptr) return;
    button->setIcon(theme::themedIcon(isPlaying ? QStringLiteral(":/QUORVEX/icon/pause_brand.svg")
                                                : QStringLiteral(":/QUORVEX/icon/play.svg"),
                                      isDarkTheme));
    NameIconButton(button, isPlaying ? tr("Pause") : tr("Play"),
                   QKeySequence(Qt::Key_Space).toString(QKeySequence::NativeText));
    if (button->isEnabled())
        button->setCursor(Qt::PointingHandCursor);
    else
        button->unsetCursor();
}

void MainWindow::showPlaybackFrame(int frame) {
    currentFrame = frame;
    if (timeRangeBar != nullptr) timeRangeBar->setPlayhead(frame);
    refreshFrameLabel();
}

void MainWindow::refreshFrameLabel() {
    if (ui.label_frame != nullptr) ui.label_frame->setText(formatRangeLabel(currentFrame, clipFrameCount));
}

// --------------------------------------------------------------------------------- the UI tick

void MainWindow::on_playbackUIUpdate() {
    if (!playerEngine) return;
    core::PlayerEngine& engine = *playerEngine;
    // A paint sets the pipeline up that a play asked for early waits for.
    if (glViewWindow != nullptr && (engine.startupBuffering.load() || engine.isPlayPending()))
        glViewWindow->requestUpdate();
    pollActiveFileAvailability();
    if (const int failure = engine.failureCode.load(); failure != 0) {
        handlePlaybackFailure(failure);
        return;
    }
    // Without a clip on show there is no position to mirror; the engine may still hold the last
    // clip's, which the displays must not take up again.
    if (!clipLoaded) return;
    // A play asked for before the preview could draw is shown as playing (the button pauses it,
    // which cancels it); nothing moves until it starts. A preview that cannot draw at all never
    // gets ready: nothing waits for it.
    if (engine.isPlayPending() && !previewCannotDrawText.isEmpty()) engine.pause();
    const bool pending = engine.isPlayPending();
    const bool enginePlays = engine.isPlaying() || pending;
    const bool reverse = engine.isReversePlayback();
    const long long index = engine.getCurrentFrameIndex();
    const long long last = engine.lastPresented.load();
    const bool usableSelection = rangeEnd >= rangeStart;
    const bool playedOut =
        enginePlays && !pending && usableSelection && last >= 0 && (reverse ? last <= rangeStart : last >= rangeEnd);
    const bool engineStoppedAtEnd = !enginePlays && engine.stoppedAtEnd.load();
    // The engine is done with the range as soon as it has developed its last frame, ahead of its
    // paint. For the user playback runs on until that frame has been on screen for a moment: only
    // then does Single park and List Loop move on, and a press until then is a pause. Loop Clip
    // goes on at once; a pause in its restart keeps the picture on screen (holdFrameOnScreen).
    const bool endOnItsWay = (playedOut || engineStoppedAtEnd) && isPlaying &&
                             currentPlaybackMode() != kPlaybackLoopClip && !endOfRangeSeen();
    const bool playing = enginePlays || endOnItsWay;
    // A key pressed while playing acts before the end of the range is taken up, on the playback
    // it was pressed for: its pause comes in place of the end. The next tick sees what it left.
    if (!playing && engineStoppedAtEnd && landKeyClicksOnTheirWay()) return;
    updateContinuousRenderForPlayback(playing);
    if (playing != isPlaying) {
        isPlaying = playing;
        updatePlayUI();
    }
    if (pending) return;
    const int lastClipFrame = std::max(clipFrameCount - 1, 0);
    int fallbackEnd = reverse ? 0 : lastClipFrame;
    if (usableSelection) fallbackEnd = reverse ? rangeStart : rangeEnd;
    const int candidate = static_cast<int>(std::clamp<long long>(index, 0, lastClipFrame));

    if (playing) {
        if (playedOut && !endOnItsWay) {
            if (landKeyClicksOnTheirWay()) return;
            endPlayedOutSelection(reverse, last);
            return;
        }
    } else {
        if (!timeBarScrubbing && clipFrameCount > 0 && engine.stoppedAtEnd.load()) {
            endStoppedEngine(reverse, usableSelection, fallbackEnd);
            return;
        }
        if (parkedAtRangeEnd) {
            pauseHoldActive = false;
            showPlaybackFrame(currentFrame);
            return;
        }
        if (pauseHoldActive) {
            showPlaybackFrame(pauseHoldFrame);
            return;
        }
    }

    // A scrub owns the playhead until it ends.
    if (!timeBarScrubbing) {
        if (timeRangeBar != nullptr) timeRangeBar->setPlayhead(candidate);
        if (candidate != currentFrame) {
            currentFrame = candidate;
            refreshFrameLabel();
        }
    }
    if (perfWarningLabel != nullptr) checkPlaybackSpeed(playing);
}

bool MainWindow::endOfRangeSeen() const {
    // A preview that is not on screen, or cannot draw, shows nothing to wait for.
    if (glViewWindow == nullptr || !glViewWindow->isExposed() || !previewCannotDrawText.isEmpty()) return true;
    const qint64 shownMs = glViewWindow->latestPictureShownMs();
    if (shownMs >= 0) return shownMs >= kEndOfRangeSeenMs;
    return glViewWindow->latestPictureAgeMs() >= kEndOfRangePictureWaitMs;
}

// The engine still plays but has shown the last frame of the selection.
void MainWindow::endPlayedOutSelection(bool reverse, long long last) {
    core::PlayerEngine& engine = *playerEngine;
    parkedAtRangeEnd = true;
    const int mode = currentPlaybackMode();
    if (mode == kPlaybackListLoop && activatePlaybackListNeighbor(+1)) {
        parkedAtRangeEnd = false;
        return;
    }
    if (mode == kPlaybackLoopClip) {
        const int target = reverse ? rangeEnd : rangeStart;
        currentFrame = target;
        safeSeek(target);
        parkedAtRangeEnd = false;
        engine.play();
        showPlaybackFrame(target);
        return;
    }
    engine.pause();
    isPlaying = false;
    parkedAtRangeEnd = true;
    pauseHoldActive = false;
    updatePlayUI();
    const int target = reverse ? rangeStart : rangeEnd;
    if (target != last) {
        safeSeek(target);
        parkedAtRangeEnd = true;
    }
    showPlaybackFrame(target);
}

// The engine paused itself at the end of its playback range.
void MainWindow::endStoppedEngine(bool reverse, bool usableSelection, int fallbackEnd) {
    core::PlayerEngine& engine = *playerEngine;
    const int mode = currentPlaybackMode();
    if (mode == kPlaybackListLoop && activatePlaybackListNeighbor(+1)) {
        parkedAtRangeEnd = false;
        pauseHoldActive = false;
        return;
    }
    if (mode == kPlaybackLoopClip) {
        int target = reverse ? rangeEnd : rangeStart;
        if (!usableSelection) target = reverse ? clipFrameCount - 1 : 0;
        currentFrame = target;
        safeSeek(target);
        parkedAtRangeEnd = false;
        pauseHoldActive = false;
        engine.play();
        isPlaying = engine.isPlaying();
        updatePlayUI();
        updateContinuousRenderForPlayback(isPlaying);
        showPlaybackFrame(target);
        return;
    }
    parkedAtRangeEnd = true;
    pauseHoldActive = false;
    showPlaybackFrame(fallbackEnd);
}

// The engine could not go on with the clip: detach it and say why over the preview.
void MainWindow::handlePlaybackFailure(int code) {
    QString path;
    QString name;
    const bool importShown = ui.listWidget_import != nullptr && ui.listWidget_import->isVisibleTo(this);
    if (importShown) {
        const int row = ui.listWidget_import->currentRow();
        if (fileInstanceManager != nullptr && row >= 0) {
            if (const core::FileInstance* clip = fileInstanceManager->getFileInstance(row)) {
                path = QString::fromStdString(clip->filePath);
                name = QString::fromStdString(clip->fileName);
            }
        }
    } else if (isQueueTabCurrent() && exportQueueModel != nullptr && ui.listWidget_queue != nullptr) {
        ExportItem job;
        if (exportQueueModel->GetItem(ui.listWidget_queue->currentRow(), job)) {
            path = QString::fromStdString(job.filePath);
            name = QString::fromStdString(job.fileName);
        }
    }
    QString message;
    if (code == 1)
        message = buildFileNotFoundMessage(name);
    else
        message = name.isEmpty() ? tr("Playback failed") : tr("Playback failed\n%1").arg(name);
    detachLostClip(path, code == 1, message);
}

void MainWindow::detachLostClip(const QString& path, bool missing, const QString& message) {
    if (playerEngine) playerEngine->pause();
    isPlaying = false;
    releaseDecoderCacheForPath(path);
    if (missing) markCurrentVisibleItemMissing();
    updatePlayUI();
    unloadShownClip(message);
    // What the detached decoder reported is handled here.
    if (playerEngine) playerEngine->failureCode = 0;
    updateUIImpl(FileScanPolicy::Full);
}

// ------------------------------------------------------------------------- start-up options

void MainWindow::setStartupFrame(int frame) { startupFrame = std::max(0, frame); }

void MainWindow::startPlaybackWhenReady() {
    if (!autoPlayPending) {
        autoPlayPending = true;
        autoPlayPollsRemaining = kAutoPlayPolls;
    }
    QTimer::singleShot(0, this, [this] {
        if (!autoPlayPending) return;
        if (clipLoaded && playerEngine) {
            if (playerEngine->isPlaying() || playerEngine->isPlayPending()) {
                LogBuilder(Logger::Info) << "[GuiAutomation] auto_play already active frame=" << currentFrame;
            } else {
                LogBuilder(Logger::Info) << "[GuiAutomation] auto_play starting frame=" << currentFrame << " range=["
                                         << rangeStart << "," << rangeEnd << "]";
                on_pushButton_playpause_clicked();
            }
            autoPlayPending = false;
            return;
        }
        if (autoPlayPollsRemaining > 1) {
            --autoPlayPollsRemaining;
            QTimer::singleShot(kAutoPlayRetryMs, this, [this] { startPlaybackWhenReady(); });
            return;
        }
        autoPlayPollsRemaining = 0;
        autoPlayPending = false;
        LogBuilder(Logger::Warning) << "[GuiAutomation] auto_play timeout";
    });
}

// ------------------------------------------------------------------ option change handlers

void MainWindow::onPlaybackModeChanged(int /*index*/) {
    playbackMode = currentPlaybackMode();
    syncPlaybackOptionsToActiveItem();
}

}  // namespace quorvex::app::ui
