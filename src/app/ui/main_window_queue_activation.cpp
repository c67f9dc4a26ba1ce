// Making a queued export job the current clip of the preview: its range, frame, adjustments,
// format and size are shown as stored in the job, read-only; nothing is written back.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

#include "app/export/export_queue_model.h"
#include "app/export/input_file_access_guard.h"
#include "app/ui/list_scroll_snapshot.h"
#include "app/ui/main_window.h"
#include "app/ui/source_availability.h"
#include "app/ui/tab_switch_trace.h"
#include "app/ui/widgets/gl_view_window.h"
#include "app/ui/widgets/list_row_role.h"
#include "app/ui/widgets/preserving_list_widget.h"
#include "app/ui/widgets/time_range_bar.h"
#include "app/ui/widgets/toast.h"
#include "core/decoder/decoder.h"
#include "core/decoder/decoder_factory.h"
#include "core/file/file_instance_manager.h"
#include "core/player/player_engine.h"
#include "core/utils/logger.h"

namespace quorvex::app::ui {
namespace {

// Turns the choice of a queue row into a working preview. activateQueueItem stops playback,
// fetches the job by row, checks its source file and gets a decoder from openQueueJobDecoder; then
// it sets up image processing, engine, range bar, export controls and view, and finally posts a
// read-ahead request. An invalid job, an unavailable file and a failed open each clear the preview
// through the local unload, restore the list through finish and return early. The decoder must be
// in the engine before the range and seek are sent.
constexpr int kInvalidItemToastMs = 500;
constexpr int kOpenFailureToastMs = 2500;

void selectComboData(QComboBox* combo, const QVariant& data) {
    if (combo == nullptr) return;
    // Signals are blocked so that showing a stored value does not run the handlers for a user's
    // choice. Data that is not in the list leaves the selection as it was.
    const QSignalBlocker blocker(combo);
    const int row = combo->findData(data, Qt::UserRole, Qt::MatchExactly);
    if (row >= 0) combo->setCurrentIndex(row);
}

}  // namespace

// The decoder the job is shown with: the import list's open one for the same file, else a new one
// that belongs to this activation only. Null when the file cannot be opened.
std::shared_ptr<core::Decoder> MainWindow::openQueueJobDecoder(const QString& path) {
    const std::string filePath = path.toStdString();
    int32_t index = -1;
    // An open file whose decoder comes back null falls through to a fresh one instead of failing
    // the activation.
    if (fileInstanceManager != nullptr && fileInstanceManager->isFileOpen(filePath, index))
        if (std::shared_ptr<core::Decoder> shared = fileInstanceManager->getDecoder(index)) return shared;
    // An exception becomes a null result, so the caller has one kind of failure to handle.
    try {
        std::shared_ptr<core::Decoder> decoder = core::CreateDecoderForSource(filePath);
        if (decoder && decoder->open(filePath)) return decoder;
    } catch (const std::exception& error) {
        LogBuilder(Logger::Warning) << "Queue click: decoder->open threw for file=" << filePath
                                    << " error=" << error.what();
    }
    return nullptr;
}

void MainWindow::activateQueueItem(QListWidgetItem* item, FileScanPolicy policy) {
    // A key pressed for the clip shown acts on it, not on the job shown next.
    landKeyClicksOnTheirWay();
    // Raised before the null check, so a call without an item also advances the generation.
    ++previewGeneration;
    const TabSwitchTrace trace("queue_activation", policy == FileScanPolicy::ActiveOnly);
    listLoopActivation = false;
    if (item == nullptr) return;
    hideVideoStatusMessage();
    QListWidget* list = ui.listWidget_queue;

    // Taken before anything below can refresh the list, since the position is put back at the end
    // of the activation.
    const ListScrollSnapshot snapshot = takeActivationScrollSnapshot(item, list);
    // Closes the failure paths. The success path does not use it, because it has already called
    // updateUIImpl by then and needs just the scroll part.
    auto finish = [&] {
        updateUIImpl(policy);
        scheduleListScrollRestore(list, snapshot, -1);
        clearItemStoredScroll(item);
    };
    // The job cannot be shown: no decoder in the engine, the overlay instead of the preview.
    auto unload = [&](const QString& message) {
        // An empty message shows no overlay; the one from the previous clip was already hidden at
        // the start of the activation.
        clipLoaded = false;
        if (glViewContainer != nullptr) glViewContainer->hide();
        if (playerEngine) playerEngine->setDecoder(nullptr);
        clearShownClipDetails();
        if (!message.isEmpty()) showVideoStatusMessage(message);
    };

    const int row = list != nullptr ? list->row(item) : -1;
    // An item that is not in the queue list has row -1 and leaves the current row and the loaded
    // clip untouched.
    if (row < 0) return;
    lowSpeedTickCount = 0;
    if (perfWarningLabel != nullptr) perfWarningLabel->hide();
    currentQueueRow = row;
    refreshFileWatcherPaths();
    if (isPlaying) {
        // The flag falls before updatePlayUI so that the play controls are drawn for the stopped
        // state. Playback ends here, before the engine's decoder is replaced or removed.
        isPlaying = false;
        updatePlayUI();
        if (playerEngine) playerEngine->stop();
    }

    ExportItem job;
    if (exportQueueModel == nullptr || !exportQueueModel->GetItem(currentQueueRow, job)) {
        // While rows are being removed, list and model can disagree for a moment. Such a miss is
        // ignored without clearing the preview or showing a toast.
        if (queueRemovalSyncActive) {
            LogBuilder(Logger::Info) << "Queue click ignored during queue removal sync, idx=" << row;
            return;
        }
        LogBuilder(Logger::Info) << "Queue click: GetItem failed idx=" << row
                                 << " queueSize=" << (exportQueueModel ? exportQueueModel->Size() : 0);
        unload(tr("Item invalid or removed"));
        finish();
        Toast::showToast(this, QStringLiteral("This item is invalid!"), kInvalidItemToastMs);
        return;
    }

    const QString path = QString::fromStdString(job.filePath);
    const QString reason = sourceFileUnavailableReason(path);
    QString stored = item->data(ListRowRole::UnavailableReason).toString();
    // A stored reason is dropped here if it is of the transient kind and the fresh check finds the
    // file available. Other stored reasons stay and block the row below.
    if (reason.isEmpty() && isTransientSourceUnavailableReason(stored)) {
        item->setData(ListRowRole::UnavailableReason, QVariant());
        stored.clear();
    }
    // A recorded failure wins over a fresh check: the row stays blocked until the file is back.
    const QString effective = !stored.isEmpty() ? stored : reason;
    if (!effective.isEmpty()) {
        LogBuilder(Logger::Warning) << "Queue item unavailable: " << job.filePath
                                    << " reason=" << effective.toStdString();
        setListItemActionAvailable(item, false, effective);
        missingActiveFilePath = path;
        QString message;
        // Without the label the message stays empty, and unload then skips the overlay. A missing
        // file gets a text with the job's file name; other reasons are shown as they are.
        if (ui.label_video != nullptr)
            message = effective == tr("File not found")
                          ? buildFileNotFoundMessage(QString::fromStdString(job.fileName))
                          : effective;
        unload(message);
        updateStatusDisplays();
        finish();
        return;
    }

    // The guard is a local of the whole function, so it is created before the decoder is opened
    // and lives until the activation returns.
    const InputFileAccessGuard access(path);
    LogBuilder(Logger::Info) << "[MASBookmark] queue_activate row=" << row << " path=" << job.filePath
                             << " accessState=" << InputBookmarkAccessStateForLog(access).toStdString();
    const std::shared_ptr<core::Decoder> decoder = openQueueJobDecoder(path);
    if (!decoder) {
        LogBuilder(Logger::Info) << "Queue click: decoder->open failed for file=" << job.filePath;
        markListItemOpenFailed(item, tr("Failed to open file"));
        unload(tr("Failed to open file"));
        finish();
        Toast::showToast(this, QStringLiteral("Failed to open file!"), kOpenFailureToastMs);
        return;
    }

    clipLoaded = true;
    queueJobShown = true;
    missingActiveFilePath.clear();
    // The open succeeded, so any reason left on the row is removed and the next activation is not
    // blocked by it.
    item->setData(ListRowRole::UnavailableReason, QVariant());
    updateUIImpl(policy);
    const int width = decoder->getWidth();
    const int height = decoder->getHeight();
    clipFrameCount = static_cast<int>(decoder->getFrameCount());
    if (auto* qvxc = dynamic_cast<core::QvxcDecoderBase*>(decoder.get())) {
        currentHeader = qvxc->getHeader();
        currentIso = static_cast<int>(currentHeader.iso());
    } else {
        // Other decoder types carry no such header. Resetting it and the ISO keeps the previous
        // clip's values from being applied to this one.
        currentHeader = CINEMADNG_HEADER();
        currentIso = 0;
    }
    updateRawCorrectionIndicator();
    refreshRawCorrectionPreview();
    // The job's parameters are loaded before syncISPParams and the pipeline setup, and all of this
    // precedes handing over the decoder, so the first frame is not processed with the last clip's
    // settings.
    if (glViewWindow != nullptr && playerEngine) {
        const TabSwitchTrace ispTrace("queue_ISP", policy == FileScanPolicy::ActiveOnly);
        preparePreviewISP(width, height);
        updateUIParams(job.uiParams);
        syncISPParams();
        onSafeInitializeVideoPipeline(width, height);
    }
    if (playerEngine) playerEngine->setDecoder(decoder);

    // Stays at 0 for an empty clip, so the bar and the seek never receive -1.
    const int lastFrame = std::max(clipFrameCount - 1, 0);
    const bool reversed = job.uiParams.playbackOrder == 1;
    if (job.range.end < job.range.start) {
        // A job without a range exports the whole clip; show it so.
        rangeStart = 0;
        rangeEnd = lastFrame;
    } else {
        rangeStart = job.range.start;
        // An end beyond the clip is cut to its last frame: a stored range of 50 to 400 on a
        // 300-frame clip is shown as 50 to 299.
        rangeEnd = job.range.end < clipFrameCount ? job.range.end : lastFrame;
    }
    // Reverse playback starts at the end of the range, so 50 to 299 begins at frame 299.
    currentFrame = reversed ? rangeEnd : rangeStart;
    if (playerEngine) {
        parkedAtRangeEnd = false;
        pauseHoldActive = false;
        playerEngine->setPlaybackRange(rangeStart, rangeEnd);
        // The seek is limited separately because the range start is not cut to the clip: a start
        // of 350 on 300 frames seeks to 299, and an empty clip or a negative frame seeks to 0.
        playerEngine->requestSeek(clipFrameCount <= 0 || currentFrame < 0 ? 0 : std::min(currentFrame, lastFrame));
    }
    if (ui.label_frame != nullptr) {
        // Plain text keeps the label from interpreting the string as rich text.
        ui.label_frame->setTextFormat(Qt::PlainText);
        ui.label_frame->setText(formatRangeLabel(currentFrame, clipFrameCount));
    }
    updateStatusDisplays();
    hideVideoStatusMessage();
    if (timeRangeBar != nullptr) {
        // Without the blocker, filling in the bar would emit its change signals as if the user had
        // moved the range or playhead.
        const QSignalBlocker blocker(timeRangeBar);
        timeRangeBar->setRange(0, lastFrame);
        timeRangeBar->setSelection(rangeStart, rangeEnd);
        timeRangeBar->setPlayhead(currentFrame);
        timeRangeBar->setFps(job.uiParams.getActualFPS());
        timeRangeBar->setRestrictToSelection(true);
    }

    // The earlier call runs just when both the view and the engine exist; this one fills the
    // controls in every case.
    updateUIParams(job.uiParams);
    // The list must be filled first, because selectComboData can pick only entries that are
    // already there.
    populateExportResolutionOptions(true);
    selectComboData(ui.comboBox_export_format_main, job.formatIndex);
    // Resolution entries are matched by their data text, so a width of 1920 and a height of 1080
    // look for "1920x1080".
    selectComboData(ui.comboBox_export_resolution_main,
                    QStringLiteral("%1x%2").arg(job.outputWidth).arg(job.outputHeight));
    // Comes before the loop that disables the widgets; in the other order, this refresh could
    // enable the resolution box again.
    refreshExportResolutionEnabled();
    // A queued job is shown, not edited.
    for (QWidget* widget : std::initializer_list<QWidget*>{ui.comboBox_export_format_main,
                                                           ui.comboBox_export_resolution_main,
                                                           ui.pushButton_is1, ui.pushButton_is2})
        if (widget != nullptr) widget->setEnabled(false);

    updateVideoAspectMat();
    if (glViewContainer != nullptr) {
        glViewContainer->show();
        glViewContainer->raise();
    }
    if (glViewWindow != nullptr) {
        // A stored scale of zero or less is replaced by 1.0, since it would give no usable
        // picture; the offsets are applied as stored.
        glViewWindow->setViewTransform(job.uiParams.viewScale > 0 ? job.uiParams.viewScale : 1.0,
                                       QPointF(job.uiParams.viewOffsetX, job.uiParams.viewOffsetY));
        glViewWindow->requestUpdate();
    }
    // Both branches give the frame playback will start from. The direction goes along so that a
    // reversed job warms the frames before that point.
    scheduleFilePrewarm(job.filePath, reversed ? rangeEnd : currentFrame, reversed);
    if (snapshot.valid) scheduleListScrollRestore(list, snapshot, -1);
    clearItemStoredScroll(item);
}

}  // namespace quorvex::app::ui
