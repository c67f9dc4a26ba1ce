// Export dialog: the manager's six signals turned into the progress display, the task-row
// states, the end state of the run, removal requests to the dialog's owner and the error boxes.
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

#include "app/export/export_format.h"
#include "app/export/export_queue_model.h"
#include "app/export/exporter_run_contract.h"
#include "app/manager/export_manager.h"
#include "app/ui/dialogs/confirm_dialog.h"
#include "app/ui/dialogs/export_dialog.h"
#include "app/ui/dialogs/export_dialog_text.h"
#include "app/ui/qt_compat.h"
#include "app/ui/rich_text_escape.h"
#include "app/ui/theme/brand_theme_palette.h"
#include "app/ui/widget_restyle.h"
#include "core/utils/logger.h"

using quorvex::app::ui::RepolishWidget;

namespace {

namespace theme = quorvex::app::ui::theme;

// The batch summary lists this many errors and counts the rest.
constexpr int kSummaryEntries = 20;
// Takes the place of the id for an item that has none. The receiver then has to go by the path at
// the same position of the second list, so both lists must keep the same length and order.
const QString kPathFallbackId = QStringLiteral("__PATH_FALLBACK__");
const QString kSummaryMuted = QStringLiteral("#8A8F98");

// An invalid QVariant as state removes the dynamic property and so puts the bar back to its normal
// look. Style rules that select on a property are not evaluated again when it changes, which is
// why the bar is re-polished unless the caller opts out.
void setProgressState(QWidget* bar, const QVariant& state, bool polish = true) {
    bar->setProperty("progressState", state);
    if (polish) RepolishWidget(bar);
}

void enableWithPointer(QWidget* widget) {
    widget->setEnabled(true);
    widget->setCursor(Qt::PointingHandCursor);
}

}  // namespace

// The pointer doubles as the running flag: a second call while the timer exists does nothing, so
// there is at most one tick per second.
void ExportDialog::startElapsedTick() {
    if (elapsedTickTimer != nullptr) return;
    elapsedTickTimer = new QTimer(this);
    connect(elapsedTickTimer, &QTimer::timeout, this, &ExportDialog::updateElapsedDisplay);
    elapsedTickTimer->start(1000);
}

// Deleting a null pointer is harmless, so this may be called when no tick runs. The pointer has to
// be reset, or startElapsedTick would take the deleted timer for a running one and the clock would
// stand still.
void ExportDialog::stopElapsedTick() {
    delete elapsedTickTimer;
    elapsedTickTimer = nullptr;
}

// Without withIcon the start button keeps the icon it has; the icon argument is then ignored. Both
// buttons are enabled here because the end of a run can find them disabled.
void ExportDialog::setFinishedButtons(bool withIcon, const QIcon& icon) {
    setButtonText(ui.pushButton_startpause, tr("Done"));
    if (withIcon) ui.pushButton_startpause->setIcon(icon);
    enableWithPointer(ui.pushButton_startpause);
    setButtonText(ui.pushButton_cancel, tr("Close"));
    enableWithPointer(ui.pushButton_cancel);
}

// Shows one of three forms: elapsed time with the finalizing note, elapsed with the remaining
// time, or elapsed with "--:--" when overallRemainingSec is negative, meaning unknown. It runs on
// each tick as well as on reports, so the label is written only when its text differs.
void ExportDialog::updateOverallTimeLabel() {
    const QString elapsed = FormatRemainingDuration(overallCount.seconds());
    QString time;
    if (overallFinalizing)
        time = tr("%1 (Finalizing...)").arg(elapsed);
    else if (overallRemainingSec >= 0)
        time = QStringLiteral("%1 (-%2)").arg(elapsed, FormatRemainingDuration(overallRemainingSec));
    else
        time = QStringLiteral("%1 (%2)").arg(elapsed, QStringLiteral("--:--"));
    if (ui.label_timea->text() != time) ui.label_timea->setText(time);
}

// The report carries no file index: it is booked on activeTaskIndex, which
// handle_show_export_target and UpdateStatusLabel set. A wrong active index would therefore put
// one file's progress on another file's row.
void ExportDialog::handle_show_progressbar(int nValue, const QString& /*label*/, int elapsedSec,
                                           int remainSec) {
    // A message box runs its own event loop, so reports keep arriving while it is open. They are
    // dropped rather than queued; the next report after the box closes carries the current values.
    if (modalChildOpen) {
        LogBuilder(Logger::Info)
            << "ExportDialog::handle_show_progressbar skipped while modal dialog is active";
        return;
    }
    if (closeWhenFinished) return;
    const int i = activeTaskIndex;
    // A report can still arrive after the row has reached a final state. It must not bring the row
    // back to running or restart the clock.
    const QString state = rowState(i);
    if (state == QLatin1String("done") || state == QLatin1String("failed") ||
        state == QLatin1String("cancelled"))
        return;

    // kRemainingFinalizing is a marker passed in the place of the seconds. It is turned into the
    // finalizing flag plus 0 here, so that it is never formatted as a duration.
    const bool finalizing = remainSec == quorvex::app::kRemainingFinalizing;
    currentFinalizing = finalizing;
    const int remaining = finalizing || nValue >= 100 ? 0 : remainSec;
    const int pct = std::clamp(nValue, 0, 100);
    quorvex::app::TaskProgressSnapshot& progress = snapshot(i);
    // A completed task is never lowered by a late report.
    if (!(progress.valid && progress.percent >= 100 && nValue < 100)) {
        // Stores the report within its ranges: a value of 104 is kept as 100 and an elapsed time
        // of -1 as 0. A negative remaining time is kept, because the display reads it as unknown.
        progress.percent = pct;
        progress.elapsedSec = std::max(elapsedSec, 0);
        progress.remainingSec = remaining;
        progress.finalizing = finalizing;
        progress.valid = true;
    }
    // The shown time is the stored elapsedSec plus the seconds on this clock. It has to start from
    // zero with each new report, or the seconds since the previous one would be counted twice.
    progressClock.restart();
    if (viewState == ViewState::Finished || viewState == ViewState::Failed) return;

    // A single export without errors ends here, at 100. exportRunning is cleared first because
    // updateTaskStatusRow refreshes the display, which would otherwise go on counting the overall
    // time. A batch is ended elsewhere, since 100 then means only that one file is through.
    if (nValue >= 100 && !batchMode && taskErrors.empty()) {
        exportRunning = false;
        setFinishedButtons(false, {});
        closeWithoutCancel = true;
        updateTaskStatusRow(i, tr("DONE"), QStringLiteral("done"));
        updateExportViewState(ViewState::Finished);
    }
    // In a batch a row can get its first report at 100 while still waiting; it is then set to
    // running, and handle_file_completed makes it done. After a finished single export the row is
    // already done and this is skipped.
    if (nValue < 100 || rowState(i) == QLatin1String("waiting"))
        updateTaskStatusRow(i, progress.finalizing ? tr("Finalizing") : tr("Exporting"),
                            QStringLiteral("running"));
    // Finalizing wins over paused: a manager that is paused while the output is being finalized is
    // still shown as running.
    if (nValue < 100 || batchMode) {
        const bool paused = exportManager != nullptr && exportManager->isPaused();
        updateExportViewState(!finalizing && paused ? ViewState::Paused : ViewState::Running);
    }
    if (elapsedTickTimer == nullptr) {
        progressClock.start();
        startElapsedTick();
    }
    lastElapsedSec = elapsedSec;
    lastRemainingSec = remaining;
    lastFinalizing = finalizing;
    clockPaused = false;
    progressClock.restart();
    updateElapsedDisplay();
    // Stopped last because the lines above may have just created the timer. The final display has
    // been written by then, so nothing is left to count in a single export.
    if (nValue >= 100 && !batchMode) stopElapsedTick();
}

void ExportDialog::handle_show_all_progressbar(int nValue, int fileIndex, int elapsedSec,
                                               int remainSec) {
    if (modalChildOpen) {
        LogBuilder(Logger::Info)
            << "ExportDialog::handle_show_all_progressbar skipped while modal dialog is active";
        return;
    }
    if (closeWhenFinished || viewState == ViewState::Finished || viewState == ViewState::Failed)
        return;

    // The run is judged by position: with 3 items, only a fileIndex of 2 or more counts as the
    // last. An empty list has no last file, so it can never be reported as all done.
    const int n = static_cast<int>(runItemsOrExportItems().size());
    const bool last = n > 0 && fileIndex >= n - 1;
    // An earlier file that is being finalized says nothing about the run as a whole, so the marker
    // counts for the overall time only on the last file.
    overallFinalizing = remainSec == quorvex::app::kRemainingFinalizing && last;
    const bool allDone = nValue >= 100 && last;
    // Read before the signal below is emitted. If handle_file_completed has already ended the
    // batch, it has scheduled the removals and the summary itself, and they are not scheduled
    // again from here.
    const bool batchEnd = batchMode && allDone && !batchFinished;

    if (allDone) {
        exportRunning = false;
        lastFinalizing = clockPaused = currentFinalizing = overallFinalizing = false;
        stopElapsedTick();
        emit ExportItemFinished(fileIndex);
        // With errors in the run the overall bar turns to warning, while the current bar shows
        // error only if the last file is among the failed ones. A last file that went well after
        // an earlier failure leaves the current bar normal.
        if (!taskErrors.empty()) {
            setButtonText(ui.pushButton_startpause, tr("Done"));
            ui.pushButton_startpause->setIcon(theme::themedIcon(
                theme::activeBrandThemePalette(darkTheme).actionCloseIcon, darkTheme));
            setProgressState(ui.progressBar_current, taskErrors.count(fileIndex) != 0
                                                         ? QVariant(QStringLiteral("error"))
                                                         : QVariant());
            setProgressState(ui.progressBar_all, QStringLiteral("warning"));
        } else {
            setButtonText(ui.pushButton_startpause, tr("Done"));
            setProgressState(ui.progressBar_current, QVariant());
        }
        enableWithPointer(ui.pushButton_startpause);
        setButtonText(ui.pushButton_cancel, tr("Close"));
        enableWithPointer(ui.pushButton_cancel);
    }

    // Keeps the log short: 0 and 100 are logged each time, other values only when they lie 10 or
    // more from the last logged one. After 20, a report of 27 is skipped and one of 31 is written.
    if (nValue == 0 || nValue == 100 || std::abs(nValue - lastAllLogValue) >= 10) {
        LogBuilder(Logger::Info) << "ExportDialog::handle_show_all_progressbar value=" << nValue
                                 << " fileIndex=" << fileIndex << " elapsed=" << elapsedSec
                                 << " remain=" << remainSec;
        lastAllLogValue = nValue;
    }

    const int pct = std::clamp(nValue, 0, 100);
    updateRunCountLabel(n);
    ui.label_overall_percent->setText(QStringLiteral("%1%").arg(pct));
    ui.progressBar_all->setFixedHeight(8);
    ui.progressBar_all->setValue(pct);
    ui.progressBar_current->setFixedHeight(4);
    // Besides the card this moves activeTaskIndex to fileIndex, so the per-file reports that
    // follow are booked on this file.
    UpdateStatusLabel(fileIndex);

    if (batchEnd) {
        // A zero timer runs once control is back in the event loop, so the labels below are
        // written before the summary box blocks. Having the dialog as context drops the call if
        // the dialog is destroyed first.
        QTimer::singleShot(0, this, [this] { emitPendingSuccessfulBatchRemovals(); });
        if (!taskErrors.empty()) QTimer::singleShot(0, this, [this] { showBatchErrorSummary(); });
    }

    overallCount.restartAt(elapsedSec);
    overallRemainingSec = nValue >= 100 ? 0 : remainSec;
    updateOverallTimeLabel();
}

// Marks the start of one file. The path recorded here later serves the card's tooltip, the row's
// output menu and the sentence about an output kept at cancel. An index outside taskOutputPaths,
// which populateTaskStatusList sizes, is ignored.
void ExportDialog::handle_show_export_target(int fileIndex, const QString& outdir) {
    if (fileIndex < 0 || fileIndex >= static_cast<int>(taskOutputPaths.size())) return;
    taskOutputPaths[static_cast<size_t>(fileIndex)] = outdir;
    activeTaskIndex = fileIndex;
    // The snapshot starts afresh, so values from an earlier attempt at the same index do not carry
    // over. It is marked valid at once, which lets the display count live seconds before the first
    // progress report comes in.
    quorvex::app::TaskProgressSnapshot& progress = snapshot(fileIndex);
    progress = quorvex::app::TaskProgressSnapshot{};
    progress.valid = true;
    clockPaused = false;
    progressClock.restart();

    setActiveTaskRow(fileIndex);
    updateTaskStatusRow(fileIndex, tr("Exporting"), QStringLiteral("running"));
    UpdateStatusLabel(fileIndex);
    updateElapsedDisplay();
    // A failure earlier in the batch keeps the overall bar in its warning look while later files
    // run.
    if (batchMode && !taskErrors.empty())
        setProgressState(ui.progressBar_all, QStringLiteral("warning"));

    // setActiveTaskRow has ended the inspection of a different row, so what remains can only be an
    // inspection of this one, and UpdateStatusLabel has already filled the card for it.
    if (inspectedTaskIndex >= 0) return;
    const std::vector<ExportItem>& items = runItemsOrExportItems();
    ExportItem item;
    if (fileIndex < static_cast<int>(items.size()))
        item = items[static_cast<size_t>(fileIndex)];
    else if (queueModel == nullptr || !queueModel->GetItem(fileIndex, item))
        return;
    ui.label_filename->setProperty(
        "fullText",
        QString::fromStdString(item.outputName.empty() ? item.fileName : item.outputName));
    ui.label_filename->setToolTip(outdir);
    ui.label_filename->show();
    updateCurrentClipDetails(item);
}

void ExportDialog::handle_file_completed(int fileIndex, bool success) {
    const std::vector<ExportItem>& items = batchMode && !runItems.empty() ? runItems : exportItems;
    const int count = static_cast<int>(items.size());
    if (fileIndex < 0 || fileIndex >= count) return;
    // The file at the last index ends the batch, whether or not it succeeded; with 3 items that is
    // index 2. batchFinished is set at once so that endBatchDisplay later leaves the rows and
    // buttons alone.
    if (batchMode && fileIndex >= count - 1 && !batchFinished) {
        exportRunning = false;
        batchFinished = true;
        lastFinalizing = clockPaused = currentFinalizing = overallFinalizing = false;
        stopElapsedTick();
        // The current result is tested as well as taskErrors, because a file can be reported as
        // failed without an error text having been stored for it.
        const bool anyFailure = !success || !taskErrors.empty();
        setFinishedButtons(
            anyFailure, theme::themedIcon(theme::activeBrandThemePalette(darkTheme).actionCloseIcon,
                                          darkTheme));
        if (anyFailure) setProgressState(ui.progressBar_all, QStringLiteral("warning"));
        updateExportViewState(anyFailure ? ViewState::Failed : ViewState::Finished);
        updateRunCountLabel(count);
        // The call runs after this handler has returned. By then the last file's index has been
        // inserted below, so it is part of the same removal request as the files before it.
        QTimer::singleShot(0, this, [this] { emitPendingSuccessfulBatchRemovals(); });
        QTimer::singleShot(0, this, [this] { showBatchErrorSummary(); });
    }

    quorvex::app::TaskProgressSnapshot& progress = snapshot(fileIndex);
    if (success) {
        progress.percent = 100;
        progress.remainingSec = 0;
        progress.finalizing = false;
        progress.valid = true;
        updateTaskStatusRow(fileIndex, tr("DONE"), QStringLiteral("done"));
    } else {
        // Books the seconds since the last report and restarts the clock. updateTaskStatusRow
        // books live seconds too when a running row changes state; without the restart the same
        // seconds would be added twice. While the clock is paused they have been booked already.
        if (fileIndex == activeTaskIndex && !clockPaused) addLiveSecondsTo(fileIndex, true);
        progress.finalizing = false;
        progress.valid = true;
        updateTaskStatusRow(fileIndex, tr("ERROR"), QStringLiteral("failed"));
    }
    // Takes the active mark off the rows and ends any inspection. activeTaskIndex itself stays, so
    // the card goes on showing the file that has just ended.
    setActiveTaskRow(-1);
    updateElapsedDisplay();
    if (!success) return;

    const ExportItem& item = items[static_cast<size_t>(fileIndex)];
    // In a batch the successes are only collected, and the removal is requested once the batch is
    // over. A success that arrives after the end has to schedule the request itself.
    if (batchMode) {
        successfulBatchIndices.insert(fileIndex);
        if (batchFinished)
            QTimer::singleShot(0, this, [this] { emitPendingSuccessfulBatchRemovals(); });
        return;
    }
    if (!ui.checkBox_removeAfterExport->isChecked()) return;
    // insert reports whether the id is new, so an item is not requested for removal twice. An item
    // without an id is identified by its path, and one that has neither cannot be requested at
    // all.
    if (!item.id.empty()) {
        if (removalRequestedIds.insert(item.id).second)
            emit RemoveQueueItemRequested(QString::fromStdString(item.id));
    } else if (!item.filePath.empty()) {
        emit RemoveQueueItemsRequested({kPathFallbackId}, {QString::fromStdString(item.filePath)});
    }
}

void ExportDialog::handle_export_error(int fileIndex, const QString& errorMsg) {
    LogBuilder(Logger::Error) << "ExportDialog: error during fileIndex=" << fileIndex << ": "
                              << errorMsg.toStdString();
    // Stored before the display is touched: UpdateStatusLabel shows the reason from this map, and
    // updateTaskStatusRow makes the chip clickable only when it finds an entry. A second error for
    // the same index replaces the first. Index -1 stands for the run as a whole.
    taskErrors[fileIndex] = errorMsg;
    // One failed file does not stop a batch; only an error of the whole run or of a single export
    // does.
    if (fileIndex == -1 || !batchMode) exportRunning = false;
    UpdateStatusLabel(fileIndex);
    if (fileIndex >= 0) updateTaskStatusRow(fileIndex, tr("ERROR"), QStringLiteral("failed"));
    updateElapsedDisplay();

    if (!batchMode) {
        ui.pushButton_startpause->setIcon(theme::themedIcon(
            theme::activeBrandThemePalette(darkTheme).actionCloseIcon, darkTheme));
        updateExportViewState(ViewState::Failed);
        setButtonText(ui.pushButton_cancel, tr("Close"));
        enableWithPointer(ui.pushButton_cancel);
        // The error text comes from files and the system: it is shown as written.
        const QString message = tr("An error occurred during export:\n%1").arg(errorMsg);
        // Shown from the event loop, since a modal box opened here would hold up the signal that
        // is being handled. The message is copied into the lambda because errorMsg is a reference
        // that may be gone by then.
        QTimer::singleShot(0, this, [this, message] {
            showErrorBox(tr("Export Failed"), quorvex::app::ui::EscapeForRichText(message));
        });
        return;
    }
    if (fileIndex == -1) {
        ui.pushButton_startpause->setIcon(
            QIcon(QStringLiteral(":/QUORVEX/icon/action_close_white.svg")));
        updateExportViewState(ViewState::Failed);
        setButtonText(ui.pushButton_cancel, tr("Close"));
        enableWithPointer(ui.pushButton_cancel);
        QTimer::singleShot(0, this, [this] { showBatchErrorSummary(); });
    }
}

// Ends the run in one of three ways. A cancel that came too late to stop a complete output keeps
// the dialog open and says so; another pending cancel closes it; a batch gets its end display. A
// single export needs nothing more. ExportRunEnded follows in each case.
void ExportDialog::onExportFinished() {
    runUnderway = false;
    if (closeWhenFinished && wholeAtCancel >= 0 && rowState(wholeAtCancel) == QLatin1String("done")) {
        endWithOutputKeptAtCancel();
    } else if (closeWhenFinished) {
        // Both flags are set before close(), because the close event is delivered inside that
        // call.
        closeWithoutCancel = true;
        closeWhenFinished = false;
        close();
    } else if (batchMode) {
        endBatchDisplay();
    }
    emit ExportRunEnded();
}

// When handle_file_completed has already ended the batch, only the summary is left to schedule.
// Otherwise the run stopped early, and rows that never reached a final state are marked as
// cancelled.
void ExportDialog::endBatchDisplay() {
    if (!batchFinished) {
        batchFinished = true;
        exportRunning = false;
        lastFinalizing = clockPaused = currentFinalizing = overallFinalizing = false;
        stopElapsedTick();
        const int rows = taskStatusList != nullptr ? taskStatusList->count() : 0;
        for (int row = 0; row < rows; ++row) {
            const QString state = rowState(row);
            if (state == QLatin1String("waiting") || state == QLatin1String("running"))
                updateTaskStatusRow(row, tr("Cancelled"), QStringLiteral("cancelled"));
        }
        const bool errors = !taskErrors.empty();
        setFinishedButtons(errors, QIcon(QStringLiteral(":/QUORVEX/icon/action_close_white.svg")));
        if (errors) setProgressState(ui.progressBar_all, QStringLiteral("warning"), false);
        updateExportViewState(errors ? ViewState::Failed : ViewState::Finished);
    }
    QTimer::singleShot(0, this, [this] { showBatchErrorSummary(); });
}

// Used when the run was cancelled but the file at wholeAtCancel was already complete. The dialog
// then stays open as after a normal end, and the other open rows become cancelled.
void ExportDialog::endWithOutputKeptAtCancel() {
    closeWhenFinished = false;
    closeWithoutCancel = true;
    // Has to be set before UpdateStatusLabel below, which shows the sentence about the kept output
    // only when this flag is on.
    keptAtCancel = true;
    exportRunning = false;
    if (batchMode) batchFinished = true;
    lastFinalizing = clockPaused = currentFinalizing = overallFinalizing = false;
    stopElapsedTick();
    const int rows = taskStatusList != nullptr ? taskStatusList->count() : 0;
    // An empty list does not count as all done. Rows of done, done and waiting end as done, done
    // and cancelled, so the overall bar keeps its last value instead of jumping to 100.
    bool allDone = rows > 0;
    for (int row = 0; row < rows; ++row) {
        const QString state = rowState(row);
        if (state == QLatin1String("waiting") || state == QLatin1String("running"))
            updateTaskStatusRow(row, tr("Cancelled"), QStringLiteral("cancelled"));
        if (rowState(row) != QLatin1String("done")) allDone = false;
    }
    // The reports of the kept output's last moments came while cancelling and were not shown.
    if (allDone) {
        ui.progressBar_all->setValue(100);
        ui.label_overall_percent->setText(QStringLiteral("100%"));
        overallRemainingSec = 0;
        updateOverallTimeLabel();
    }
    const bool errors = !taskErrors.empty();
    setFinishedButtons(errors, theme::themedIcon(
                                   theme::activeBrandThemePalette(darkTheme).actionCloseIcon, darkTheme));
    if (errors) setProgressState(ui.progressBar_all, QStringLiteral("warning"));
    updateExportViewState(errors ? ViewState::Failed : ViewState::Finished);
    updateRunCountLabel(rows);
    // An inspected row would take the card, so the inspection is dropped to let the kept output's
    // row be shown.
    inspectedTaskIndex = -1;
    UpdateStatusLabel(wholeAtCancel);
    emitPendingSuccessfulBatchRemovals();
    LogBuilder(Logger::Info) << "ExportDialog: the cancel came while the output of fileIndex=" << wholeAtCancel
                             << " was being finished; it is complete";
}

// Redraws the card's state, percentage, bar and time from the row and its snapshot. The tick calls
// it once a second, and the handlers call it after they change a state, so it must give the same
// result when called repeatedly.
void ExportDialog::updateElapsedDisplay() {
    if (ui.label_timec == nullptr || taskStatusList == nullptr) return;
    const bool paused = exportManager != nullptr && exportManager->isPaused();
    // On the first call in a pause the seconds so far are moved into the snapshot; clockPaused
    // keeps later calls from adding them again. The flag is cleared by the next progress report or
    // the next file's start, and live counting resumes only then.
    if (paused && !clockPaused) {
        addLiveSecondsTo(activeTaskIndex, false);
        clockPaused = true;
        progressClock.restart();
    }
    if (paused) overallCount.hold();
    // Between the overall reports the run's time counts on by itself, from Start.
    if (exportRunning && overallCount.started()) updateOverallTimeLabel();
    // An inspected row takes precedence over the active one, while reports go on being booked on
    // the active row.
    const int row = inspectedTaskIndex >= 0 ? inspectedTaskIndex : activeTaskIndex;
    if (row < 0 || row >= taskStatusList->count()) return;
    const QString state = rowState(row);
    const quorvex::app::TaskProgressSnapshot& progress = snapshot(row);

    int live = progressClock.isValid() ? static_cast<int>(progressClock.elapsed() / 1000) : 0;
    // Only the active, running and unpaused row counts on between reports. An inspected row of
    // another file shows its stored time, since the clock does not belong to it.
    const bool addLive = row == activeTaskIndex && state == QLatin1String("running") && !paused &&
                         !clockPaused && progress.valid;
    if (!addLive || live < 0) live = 0;

    const int pct = state == QLatin1String("done") ? 100 : progress.percent;
    QString word;
    if (state == QLatin1String("waiting"))
        word = tr("Waiting");
    else if (state == QLatin1String("done"))
        word = tr("Done");
    else if (state == QLatin1String("cancelled"))
        word = tr("Cancelled");
    else if (state == QLatin1String("failed"))
        word = tr("Failed");
    else if (progress.finalizing)
        word = tr("Finalizing...");
    else if (paused)
        word = tr("Paused");
    else
        word = tr("Exporting");

    ui.label_2->setText(inspectedTaskIndex >= 0 ? tr("SELECTED TASK") : tr("CURRENT CLIP"));
    ui.label_current->setText(QStringLiteral("%1 \u00B7 %2%").arg(word).arg(pct));

    ui.progressBar_current->setValue(pct);
    const QVariant barState =
        state == QLatin1String("failed") ? QVariant(QStringLiteral("error")) : QVariant();
    // Compared first, because this runs each second and re-polishing the bar each time would be
    // wasted work.
    if (ui.progressBar_current->property("progressState") != barState)
        setProgressState(ui.progressBar_current, barState);
    ui.progressBar_current->setFixedHeight(4);

    QString time = QStringLiteral("--:--");
    if (progress.valid) {
        // Whole seconds are added to the stored time: with 60 stored and 3.9 seconds on the clock,
        // 63 is shown. The remaining time is not counted down in between; it stays as last
        // reported.
        time = FormatRemainingDuration(progress.elapsedSec + live);
        if (state == QLatin1String("running")) {
            if (progress.finalizing)
                time += tr(" (Finalizing...)");
            else if (progress.remainingSec >= 0)
                time +=
                    QStringLiteral(" (-%1)").arg(FormatRemainingDuration(progress.remainingSec));
            else
                time += QStringLiteral(" (--:--)");
        }
    }
    ui.label_timec->setText(time);
}

// While the removal switch is off the collected indices are kept, so a later call with the switch
// on can still request them. After a request the set is emptied, which makes the repeated
// scheduling harmless.
void ExportDialog::emitPendingSuccessfulBatchRemovals() {
    if (!batchMode || !ui.checkBox_removeAfterExport->isChecked() || successfulBatchIndices.empty())
        return;
    QList<QString> ids;
    QList<QString> paths;
    const std::vector<ExportItem>& items = runItemsOrExportItems();
    for (size_t i = 0; i < items.size(); ++i) {
        if (successfulBatchIndices.count(static_cast<int>(i)) == 0) continue;
        const ExportItem& item = items[i];
        // ids and paths are filled in step. An item with an id is skipped if it was requested
        // before; one without an id goes in under the fallback id with its path, or is left out
        // when that is empty too.
        if (item.id.empty()) {
            if (item.filePath.empty()) continue;
            ids.append(kPathFallbackId);
            paths.append(QString::fromStdString(item.filePath));
        } else if (removalRequestedIds.insert(item.id).second) {
            ids.append(QString::fromStdString(item.id));
            paths.append(QString::fromStdString(item.filePath));
        }
    }
    if (!ids.isEmpty()) emit RemoveQueueItemsRequested(ids, paths);
    successfulBatchIndices.clear();
}

// Several end paths schedule this call, and batchSummaryShown lets only the first one that gets
// through open the box. After a cancel no summary is shown.
void ExportDialog::showBatchErrorSummary() {
    if (!batchMode || taskErrors.empty() || batchSummaryShown || closeWhenFinished || cancelPressed)
        return;
    batchSummaryShown = true;
    // Set before exec, whose event loop still delivers the manager's signals; both progress
    // handlers skip their work while it is set.
    modalChildOpen = true;

    const std::vector<ExportItem>& items = runItemsOrExportItems();
    const int n = static_cast<int>(items.size());
    // The summary follows the desktop's colour scheme, not the dialog's appearance.
    const bool dark = quorvex::app::ui::compat::systemColorSchemeIsDark();

    QString entries;
    int listed = 0;
    for (const auto& [index, error] : taskErrors) {
        if (listed == kSummaryEntries) break;
        ++listed;
        QString title;
        QString detail;
        // A negative index holds the error of the run as a whole. An index past the run's items
        // still gets an entry, though without a file name.
        if (index < 0) {
            title = tr("Global export error");
        } else if (index < static_cast<int>(runItems.size())) {
            const ExportItem& item = runItems[static_cast<size_t>(index)];
            title = tr("Item %1 of %2: %3")
                        .arg(index + 1)
                        .arg(n)
                        .arg(quorvex::app::ui::EscapeForRichText(
                            QString::fromStdString(item.fileName)));
            const auto* format = quorvex::app::ui::FindExportFormat(item.formatIndex);
            // An output side below 1 means that the source's side is used, judged for each side
            // alone: an output width of 0 with a source width of 1920 gives 1920.
            const int width = item.outputWidth < 1 ? item.sourceWidth : item.outputWidth;
            const int height = item.outputHeight < 1 ? item.sourceHeight : item.outputHeight;
            detail =
                QStringLiteral("<span style='color: #0078D4; font-weight: 500;'>[%1, %2x%3]</span>")
                    .arg(format != nullptr ? format->displayName.toHtmlEscaped()
                                           : QStringLiteral("DNG"))
                    .arg(width)
                    .arg(height);
        } else {
            title = tr("Item %1 of %2: filename unavailable").arg(index + 1).arg(n);
        }
        entries +=
            QStringLiteral(
                "<div style='margin-bottom: 12px; padding-bottom: 8px; border-bottom: 1px "
                "solid rgba(128,128,128,0.1);'><div style='font-weight: 600; font-size: "
                "13px; color: %1;'>%2%3</div><div style='font-size: 12px; color: #E74C3C; "
                "margin-top: 2px; line-height: 1.4;'>%4</div></div>")
                .arg(kSummaryMuted, title, detail, quorvex::app::ui::EscapeForRichText(error));
    }
    // With 23 errors, 20 are listed and the closing line counts 3 more, while the headline still
    // gives all 23.
    const int errorCount = static_cast<int>(taskErrors.size());
    if (errorCount > kSummaryEntries)
        entries +=
            QStringLiteral("<p style='color: %1; font-style: italic; margin-top: 8px;'>%2</p>")
                .arg(kSummaryMuted, tr("... and %1 more issues").arg(errorCount - kSummaryEntries));

    quorvex::app::ui::ConfirmDialog box(this, dark);
    box.setTitle(tr("Export Summary"));
    box.setCancelVisible(false);
    box.setMessage(QStringLiteral("<html><body>%1<br>%2</body></html>")
                       .arg(tr("%1 of %2 failed:").arg(errorCount).arg(n), entries),
                   true);
    box.exec();
    modalChildOpen = false;
}
