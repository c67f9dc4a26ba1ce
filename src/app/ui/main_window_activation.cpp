// Activating a clip of either list, tab switching, the clip-state store, the deferred set-up of
// the engine's video pipeline on the preview context, and the one seek of the playback handlers.
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QTimer>

#include "app/export/input_file_access_guard.h"
#include "app/ui/list_scroll_snapshot.h"
#include "app/ui/main_window.h"
#include "app/ui/source_availability.h"
#include "app/ui/tab_switch_trace.h"
#include "app/ui/widgets/gl_view_window.h"
#include "app/ui/widgets/list_row_role.h"
#include "app/ui/widgets/preserving_list_widget.h"
#include "app/ui/widgets/scope_widget.h"
#include "app/ui/widgets/time_range_bar.h"
#include "app/ui/widgets/toast.h"
#include "core/decoder/decoder.h"
#include "core/file/file_instance_manager.h"
#include "core/isp/raw_isp_processor_gl.h"
#include "core/player/player_engine.h"
#include "core/utils/logger.h"

namespace quorvex::app::ui {
namespace {

// Delay before the single redraw retry when the preview window is not yet exposed at activation.
constexpr int kExposeRetryMs = 200;
constexpr int kDecoderFailureToastMs = 2500;

// The ISP code of a header: 0 to 4 index the camera's table, larger values are the ISO.
int isoFromHeader(const CINEMADNG_HEADER& header) { return static_cast<int>(header.iso()); }

// "exposure=.. lightness=.. wb=.. tint=.. contrast=.. saturation=.. fps=.. reverse=.." for the
// state-sync log lines.
std::string paramsForLog(const UIParams& params) {
    // Only a playbackOrder of 1 is logged as reverse=1; other values give 0.
    return "exposure=" + std::to_string(params.fExposureCompensation) +
           " lightness=" + std::to_string(params.nLightness) + " wb=" + std::to_string(params.nWB) +
           " tint=" + std::to_string(params.fTint) +
           " contrast=" + std::to_string(params.fContrast) +
           " saturation=" + std::to_string(params.fSaturation) +
           " fps=" + std::to_string(params.emsubFPS) +
           " reverse=" + (params.playbackOrder == 1 ? "1" : "0");
}

}  // namespace

// The order matters: the outgoing clip is stored while the widgets still hold its values, then the
// library switches to the new row, the source is checked, the decoder opened, and only then are
// range, frame and widgets restored. The row comes from the list's current row, while item carries
// the per-row marks such as a recorded open failure.
void MainWindow::activateImportItem(QListWidgetItem* item, FileScanPolicy policy) {
    // A key pressed for the clip shown acts on it before its state is stored.
    landKeyClicksOnTheirWay();
    ++previewGeneration;
    const TabSwitchTrace trace("import_activation", policy != FileScanPolicy::Full);
    QListWidget* list = ui.listWidget_import;
    const int row = list != nullptr ? list->currentRow() : -1;
    // The loop flag is dropped here too, so that a request without a row cannot affect a later
    // activation.
    if (row < 0) {
        listLoopActivation = false;
        return;
    }
    // Read once and cleared at once: the flag applies to this activation only, where it picks the
    // starting frame further down.
    const bool fromLoop = listLoopActivation;
    listLoopActivation = false;
    hideVideoStatusMessage();

    // Taken before the refreshes below can disturb the list, and handed back to
    // scheduleListScrollRestore at the end.
    const ListScrollSnapshot snapshot = takeActivationScrollSnapshot(item, list);
    // Every path out of here ends with the control refresh and the scroll restore.
    auto finish = [&] {
        updateUIImpl(policy);
        scheduleListScrollRestore(list, snapshot, -1);
        clearItemStoredScroll(item);
    };

    lowSpeedTickCount = 0;
    if (perfWarningLabel != nullptr) perfWarningLabel->hide();
    if (timeRangeBar != nullptr) timeRangeBar->setRestrictToSelection(false);

    // Only a loaded clip's state is live on the widgets; after a failed open they show the failed
    // clip's stored settings, or the clip before it, and neither is stored over what it has.
    if (fileInstanceManager != nullptr && clipLoaded && currentImportRow >= 0 &&
        currentImportRow != row && currentImportRow < fileInstanceManager->getFileCount()) {
        if (core::FileInstance* previous = fileInstanceManager->getFileInstance(currentImportRow)) {
            // Must be read before updateUIParams runs for the new clip, which replaces the
            // outgoing clip's values on the widgets.
            const UIParams params = getUIParams();
            LogBuilder(Logger::Info)
                << "[StateSync] import_switch_save prevRow=" << currentImportRow
                << " targetRow=" << row
                << " managerCurrent=" << fileInstanceManager->getCurrentIndex()
                << " file=" << previous->filePath << " frame=" << currentFrame << " range=["
                << rangeStart << "," << rangeEnd << "] playing=" << isPlaying << " "
                << paramsForLog(params);
            int frame = currentFrame;
            // A clip that ran to its bound is stored at a bound rather than at currentFrame. With
            // range 10 to 50, forward play stores 50 and reverse stores 10. In playback mode 1 the
            // choice flips to where the next pass begins: forward stores 10, reverse 50.
            if ((playerEngine && playerEngine->stoppedAtEnd.load()) || parkedAtRangeEnd) {
                const bool reverse = params.playbackOrder == 1;
                const bool listLoop = currentPlaybackMode() == 1;
                frame = reverse != listLoop ? rangeStart : rangeEnd;
            }
            previous->currentFrame = frame;
            previous->range = MyPoint{rangeStart, rangeEnd};
            previous->rangeInitialized = true;
            previous->uiParams = params;
            previous->uiParamsInitialized = true;
            // Stored before the block below clears isPlaying, so the clip keeps whether it was
            // playing when it was left.
            previous->isPlaying = isPlaying;
        }
    }
    // Changed only after the save above, which needs the old row. onImportCurrentRowChanged
    // compares against it to ignore a row that is already active.
    currentImportRow = row;
    if (isPlaying) {
        isPlaying = false;
        updatePlayUI();
        if (playerEngine) playerEngine->stop();
    }
    if (fileInstanceManager == nullptr) return;
    // Keeps the manager's current file in step with the list row; syncCurrentFileState later
    // stores through the manager's current file, not through a row number.
    fileInstanceManager->setCurrentFile(row);
    const core::FileInstance* stored = fileInstanceManager->getFileInstance(row);
    if (stored == nullptr) return;
    const QString filePath = QString::fromStdString(stored->filePath);
    const QString fileName = QString::fromStdString(stored->fileName);
    LogBuilder(Logger::Info) << "[StateSync] import_switch_restore_begin row=" << row
                             << " managerCurrent=" << fileInstanceManager->getCurrentIndex()
                             << " file=" << stored->filePath
                             << " savedFrame=" << stored->currentFrame << " savedRange=["
                             << stored->range.start << "," << stored->range.end
                             << "] frameCount=" << stored->frameCount
                             << " rangeInitialized=" << (stored->rangeInitialized ? 1 : 0)
                             << " uiInitialized=" << (stored->uiParamsInitialized ? 1 : 0) << " "
                             << paramsForLog(stored->uiParams);
    refreshFileWatcherPaths();

    // A clip that cannot be opened still shows its own stored settings, greyed by the refresh;
    // they stay in the library for when it can be opened again.
    const UIParams storedParams = stored->uiParams;
    // unloadShownClip clears clipLoaded first, so the stored settings put on the widgets
    // afterwards are not taken for live state and saved again on the next switch.
    auto unload = [&](const QString& message) {
        unloadShownClip(message);
        updateUIParams(storedParams);
        finish();
    };

    // A missing file is handled before the other availability checks. Its absolute path stays in
    // missingActiveFilePath until a clip loads successfully.
    if (!QFileInfo(filePath).exists()) {
        LogBuilder(Logger::Warning) << "Import file missing on disk: " << stored->filePath;
        missingActiveFilePath = QFileInfo(filePath).absoluteFilePath();
        QString message;
        if (ui.label_video != nullptr) {
            // Without a video label the message stays empty, and unloadShownClip then shows none.
            message = buildFileNotFoundMessage(fileName);
            LogBuilder(Logger::Warning) << "Import file missing on disk: " << stored->filePath;
        }
        unload(message);
        return;
    }
    // Two sources can rule the clip out: a check made now, and a failure recorded on the row by an
    // earlier attempt.
    const QString reason = sourceFileUnavailableReason(filePath);
    QString storedFailure =
        item != nullptr ? item->data(ListRowRole::UnavailableReason).toString() : QString();
    // A recorded failure of the transient kind is forgotten once the fresh check finds nothing
    // wrong, so the clip gets another try. Other recorded failures stay and stop the activation
    // just below.
    if (reason.isEmpty() && isTransientSourceUnavailableReason(storedFailure)) {
        item->setData(ListRowRole::UnavailableReason, QVariant());
        storedFailure.clear();
    }
    if (!storedFailure.isEmpty()) {
        markListItemOpenFailed(item, storedFailure);
        unload(storedFailure);
        return;
    }
    // Here the row receives the specific reason, while the video area shows only the general text.
    if (!reason.isEmpty()) {
        setListItemActionAvailable(item, false, reason);
        unload(tr("Failed to open file"));
        return;
    }

    // Held in a local so that it lasts until the method returns, covering the opening of the
    // decoder and the first seek.
    const InputFileAccessGuard access(filePath);
    LogBuilder(Logger::Info) << "[MASBookmark] import_activate row=" << row
                             << " path=" << stored->filePath << " accessState="
                             << InputBookmarkAccessStateForLog(access).toStdString();
    LogBuilder(Logger::Info) << "[ImportDecode] getDecoder begin row=" << row
                             << " path=" << stored->filePath;
    std::shared_ptr<core::Decoder> decoder;
    int width = 0;
    int height = 0;
    // An exception, even one from the size queries after the decoder was obtained, resets the
    // pointer, so it ends in the same failure branch as a null result.
    try {
        decoder = fileInstanceManager->getDecoder(row);
        if (decoder) {
            width = decoder->getWidth();
            height = decoder->getHeight();
            clipFrameCount = static_cast<int>(decoder->getFrameCount());
        }
    } catch (const std::exception& error) {
        LogBuilder(Logger::Warning)
            << "[ImportDecode] getDecoder exception row=" << row << " error=" << error.what();
        decoder.reset();
    }
    // Unlike the unload paths, this one leaves the widgets and the engine's decoder as they are.
    // Clearing clipLoaded is what keeps those leftover values from being stored over a clip's own.
    if (!decoder) {
        LogBuilder(Logger::Warning)
            << "[ImportDecode] getDecoder failed row=" << row << " path=" << stored->filePath;
        markListItemOpenFailed(item, tr("Failed to open file"));
        clipLoaded = false;
        Toast::showToast(this, tr("Failed to open decoder"), kDecoderFailureToastMs);
        finish();
        return;
    }
    LogBuilder(Logger::Info) << "[ImportDecode] getDecoder success row=" << row
                             << " path=" << stored->filePath << " size=" << width << "x" << height
                             << " frames=" << clipFrameCount;
    // The library brought the clip up to date with its decoder; read it again.
    const core::FileInstance instance = *fileInstanceManager->getFileInstance(row);
    if (auto* qvxc = dynamic_cast<core::QvxcDecoderBase*>(decoder.get()))
        currentHeader = qvxc->getHeader();
    currentIso = isoFromHeader(currentHeader);

    // The stored settings reach the widgets before syncISPParams, and both come before the
    // pipeline is set up for the decoder's size.
    if (glViewWindow != nullptr && playerEngine) {
        const TabSwitchTrace ispTrace("import_ISP", policy != FileScanPolicy::Full);
        preparePreviewISP(width, height);
        updateUIParams(instance.uiParams);
        syncISPParams();
        onSafeInitializeVideoPipeline(width, height);
    }
    // The engine gets the new decoder before safeSeek below asks it for a frame.
    if (playerEngine) playerEngine->setDecoder(decoder);

    // Three cases pick the frame. A list-loop activation starts at the bound where play begins:
    // for range 10 to 50 that is 10 forward, 50 in reverse. Otherwise a startupFrame of 0 or more
    // wins, limited to the last frame, so 500 in a 300-frame clip becomes 299. Failing both, the
    // stored frame is used.
    const int frames = clipFrameCount;
    rangeStart = instance.range.start;
    if (fromLoop)
        currentFrame = instance.uiParams.playbackOrder == 1 ? instance.range.end : rangeStart;
    else if (startupFrame >= 0)
        currentFrame = std::min(startupFrame, std::max(frames - 1, 0));
    else
        currentFrame = instance.currentFrame;
    // The end is first raised to at least the start, then limited to the last frame: a stored 20
    // to 10 ends at 20, and 0 to 400 in a 300-frame clip ends at 299. With no frames the limit is
    // 0.
    const int storedEnd = std::max(instance.range.start, instance.range.end);
    rangeEnd = storedEnd < frames ? storedEnd : std::max(frames - 1, 0);
    LogBuilder(Logger::Info) << "[StateSync] import_switch_restore_effective row=" << row
                             << " file=" << instance.filePath << " effectiveFrame=" << currentFrame
                             << " effectiveRange=[" << rangeStart << "," << rangeEnd
                             << "] savedFrame=" << instance.currentFrame << " savedRange=["
                             << instance.range.start << "," << instance.range.end
                             << "] decoderFrames=" << frames;
    // Needs clipFrameCount, rangeStart and rangeEnd already set for this clip, since safeSeek
    // reads all three.
    safeSeek(currentFrame);
    // safeSeek returns before clearing these two flags when there is no engine, so they are
    // cleared here as well.
    parkedAtRangeEnd = false;
    pauseHoldActive = false;
    if (ui.label_frame != nullptr) {
        // Stops QLabel from detecting rich text in the string.
        ui.label_frame->setTextFormat(Qt::PlainText);
        ui.label_frame->setText(formatRangeLabel(currentFrame, frames));
    }
    if (timeRangeBar != nullptr) {
        timeRangeBar->setFps(instance.uiParams.getActualFPS());
        // Frames count from zero, so 300 frames give 0 to 299. The range is set before the
        // selection and playhead that lie within it.
        timeRangeBar->setRange(0, frames - 1);
        // Restoring the stored selection and playhead must not look like a user's edit, so the
        // bar's signals are held back until this block ends.
        const QSignalBlocker blocker(timeRangeBar);
        timeRangeBar->setSelection(rangeStart, rangeEnd);
        timeRangeBar->setPlayhead(currentFrame);
    }

    // From here the widgets count as this clip's live state: syncCurrentFileState and the save at
    // the next switch both depend on this flag.
    clipLoaded = true;
    queueJobShown = false;
    missingActiveFilePath.clear();
    clearListItemOpenFailed(item);
    updateRawCorrectionIndicator();
    refreshRawCorrectionPreview();
    updateStatusDisplays();
    hideVideoStatusMessage();
    // The success path runs the steps of finish separately, because more widget changes follow
    // this refresh and the scroll restore has to come last.
    updateUIImpl(policy);
    if (glViewContainer != nullptr) glViewContainer->show();
    updateUIParams(instance.uiParams);
    populateExportResolutionOptions(true);
    if (glViewWindow != nullptr)
        glViewWindow->setViewTransform(
            instance.uiParams.viewScale,
            QPointF(instance.uiParams.viewOffsetX, instance.uiParams.viewOffsetY));
    syncISPParams();
    updateVideoAspectMat();

    if (glViewWindow != nullptr) {
        glViewWindow->requestUpdate();
        // One retry only. The clip may have been unloaded during the wait, hence the second look
        // at clipLoaded; with this as context, Qt drops the timer if the window is destroyed
        // first.
        if (!glViewWindow->isExposed())
            QTimer::singleShot(kExposeRetryMs, this, [this] {
                if (!clipLoaded) return;
                if (glViewContainer != nullptr) glViewContainer->show();
                if (glViewWindow != nullptr) glViewWindow->requestUpdate();
            });
    }
    scheduleListScrollRestore(list, snapshot, -1);
    clearItemStoredScroll(item);
}

void MainWindow::syncCurrentFileState() {
    QListWidget* list = ui.listWidget_import;
    // Only the current row's own clip, loaded, is live on the widgets: not a queued job, not a
    // clip that failed to open (the widgets then show what it has stored, or the one before).
    // The list's visibility says nothing here: a switch to the queue tab has hidden it before the
    // state is stored.
    if (fileInstanceManager == nullptr || list == nullptr || list->currentRow() < 0 || !clipLoaded ||
        queueJobShown || currentImportRow != list->currentRow())
        return;
    // The frame on display is the default. At a bound the range's start or end replaces it;
    // otherwise a playing engine's own index does, so display 40 with engine 43 stores 43, while a
    // paused clip stores 40. An engine index below 0 is ignored.
    int synced = currentFrame;
    long long engineFrame = -1;
    bool enginePlaying = false;
    if (playerEngine) {
        const bool reverse = playerEngine->isReversePlayback();
        const bool atBound = playerEngine->stoppedAtEnd.load() || parkedAtRangeEnd;
        if (atBound) {
            const int mode = currentPlaybackMode();
            // Same rule as the save in activateImportItem, except that the direction comes from
            // the engine instead of the settings.
            synced = reverse != (mode == 1) ? rangeStart : rangeEnd;
        }
        enginePlaying = playerEngine->isPlaying();
        engineFrame = playerEngine->getCurrentFrameIndex();
        if (!atBound && enginePlaying && engineFrame >= 0) synced = static_cast<int>(engineFrame);
    }
    // Skipped for a count of 0, where the upper bound would be -1 and std::clamp is undefined.
    if (clipFrameCount > 0) synced = std::clamp(synced, 0, clipFrameCount - 1);
    const UIParams params = getUIParams();
    // This instance and the manager's current one are looked up only for the log line, which shows
    // whether list and manager agree.
    const core::FileInstance* rowInstance =
        fileInstanceManager->getFileInstance(list->currentRow());
    const core::FileInstance* current = fileInstanceManager->getCurrentFile();
    LogBuilder(Logger::Info)
        << "[StateSync] syncCurrentFileState row=" << list->currentRow()
        << " managerCurrent=" << fileInstanceManager->getCurrentIndex()
        << " rowFile=" << (rowInstance != nullptr ? rowInstance->filePath : std::string("<null>"))
        << " managerFile=" << (current != nullptr ? current->filePath : std::string("<null>"))
        << " uiFrame=" << currentFrame << " engineFrame=" << engineFrame
        << " enginePlaying=" << (enginePlaying ? 1 : 0)
        << " preferUiFrame=" << (enginePlaying ? 0 : 1) << " syncedFrame=" << synced << " range=["
        << rangeStart << "," << rangeEnd << "] playing=" << isPlaying << " " << paramsForLog(params)
        << " outputRes=" << params.outputWidth << "x" << params.outputHeight
        << " fitRule=" << params.fitRule;
    fileInstanceManager->updateCurrentFileState(synced, MyPoint{rangeStart, rangeEnd}, params,
                                                isPlaying);
}

// Touches neither clipLoaded nor the engine's decoder; unloadShownClip deals with both before
// calling it.
void MainWindow::clearShownClipDetails() {
    currentHeader = noClipHeader();
    if (scopeWidget != nullptr) scopeWidget->clearScopeData();
    if (timeRangeBar != nullptr) timeRangeBar->reset();
    populateFrameResolutionOptions(true);
    populateExportResolutionOptions(true);
}

// currentImportRow is left alone: the row remains the active one although nothing is loaded. An
// empty message leaves the status text as it was.
void MainWindow::unloadShownClip(const QString& message) {
    clipLoaded = false;
    if (glViewContainer != nullptr) glViewContainer->hide();
    if (playerEngine) playerEngine->setDecoder(nullptr);
    clearShownClipDetails();
    if (!message.isEmpty()) showVideoStatusMessage(message);
    updateStatusDisplays();
    if (ui.label_frame != nullptr) ui.label_frame->clear();
}

// Limits the frame to the clip, not to the selected range: with 300 frames, -5 becomes 0 and 500
// becomes 299, and an unknown count gives 0. The engine receives the range before the seek.
// currentFrame is not changed here, so callers set it themselves.
void MainWindow::safeSeek(int frame) {
    if (!playerEngine) return;
    parkedAtRangeEnd = false;
    pauseHoldActive = false;
    const int target = clipFrameCount <= 0 || frame < 0 ? 0 : std::min(frame, clipFrameCount - 1);
    playerEngine->setPlaybackRange(rangeStart, rangeEnd);
    playerEngine->requestSeek(target);
}

// Once the start-up restore has finished, a new current row of the import list is activated.
void MainWindow::onImportCurrentRowChanged(int row) {
    if (!importRestoreFinished) return;
    if (row < 0) {
        // With -1 stored, the same row counts as new when it is selected again.
        currentImportRow = -1;
        clipLoaded = false;
        updateStatusDisplays();
        requestSelectionUIUpdate();
        return;
    }
    // A repeated signal for the active row must not reload the clip and reset its playback.
    if (row == currentImportRow || ui.listWidget_import == nullptr) return;
    if (QListWidgetItem* item = ui.listWidget_import->item(row)) {
        ++activationGeneration;
        activateImportItem(item, FileScanPolicy::ActiveOnly);
    }
}

// A new current row of the hidden queue list is the job to show; without one nothing is shown.
// Only the queue tab shows queued jobs.
void MainWindow::onQueueCurrentRowChanged(int row) {
    if (row < 0) {
        currentQueueRow = -1;
        // The row is forgotten on either tab, but clipLoaded and the preview are shared with the
        // import list, so they are cleared only while the queue tab is current.
        if (!isQueueTabCurrent()) return;
        clipLoaded = false;
        if (glViewContainer != nullptr) glViewContainer->hide();
        updateStatusDisplays();
        if (timeRangeBar != nullptr) timeRangeBar->setRestrictToSelection(false);
        requestSelectionUIUpdate();
        return;
    }
    // A change made while another tab is current is not recorded in currentQueueRow here, so this
    // handler does not treat that row as already shown.
    if (row == currentQueueRow || !isQueueTabCurrent() || ui.listWidget_queue == nullptr) return;
    if (QListWidgetItem* item = ui.listWidget_queue->item(row)) {
        ++activationGeneration;
        activateQueueItem(item, FileScanPolicy::ActiveOnly);
    }
}

void MainWindow::onCheckedSelectionChanged() {
    // Selection changes during the start-up restore are ignored, as row changes are.
    if (importRestoreFinished) requestSelectionUIUpdate();
}

// Clicks do not activate rows; the current-row change does (connected at construction).
void MainWindow::on_listWidget_import_itemClicked(QListWidgetItem* /*item*/) {}
void MainWindow::on_listWidget_queue_itemClicked(QListWidgetItem* /*item*/) {}

}  // namespace quorvex::app::ui
