// The modal window in which one export run is started, watched, paused, cancelled and closed. It
// owns its ExportManager, which runs the items on a worker thread and reports back through queued
// signals: task rows with state chips, the current-task card, overall and per-task progress and
// times, removal requests for finished queue items, error boxes and the batch error summary.
//
// Use: construct with the main window as parent, the shared engine and the appearance; set the
// RAW post-processor and bad-pixel providers; connect the removal and folder signals; call
// StartExportWithItems; exec(); delete later. While it is shown a dimming overlay covers the
// parent window except the preview's GL surface. GUI thread only.
//
// The dialog's code is split by concern: export_dialog.cpp (form, states, run control, theme,
// teardown), export_dialog_tasks.cpp (rows and current-task card), export_dialog_progress.cpp
// (the manager's signals, completion, errors) and export_dialog_window.cpp (overlay, dragging,
// keyboard, show and resize).
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/export/export_item.h"
#include "app/ui/dialogs/elapsed_count.h"
#include "app/ui/dialogs/export_dialog_form.h"
#include "app/ui/dialogs/task_progress_snapshot.h"
#include "app/ui/dialogs/window_drag.h"
#include "core/raw/bad_pixel_correction_params.h"

class ExportManager;
class ExportQueueModel;
class QLabel;
class QListWidget;
class QTimer;

namespace quorvex::core {
class PlayerEngine;
class RawPostProcessor;
}  // namespace quorvex::core

namespace quorvex::app::ui {
class DialogHostOverlay;
class FocusRing;
}

class ExportDialog : public QDialog {
    Q_OBJECT

public:
    // The run state shown by the two buttons and published as the property "exportState".
    enum class ViewState : int {
        Ready = 0,
        Running = 1,
        Paused = 2,
        Cancelling = 3,
        Finished = 4,
        Failed = 5
    };

    using RawPostProcessorProvider =
        std::function<std::shared_ptr<quorvex::core::RawPostProcessor>()>;
    using BadPixelCorrectionProvider = std::function<quorvex::core::BadPixelCorrectionParams()>;

    ExportDialog(QWidget* parent, std::shared_ptr<quorvex::core::PlayerEngine> engine, bool dark);
    ~ExportDialog() override;

    // Loads a run without starting it (state Ready). outPath empty: each item's own folder.
    // batch: the items are queue items of an export of the whole queue. Callers pass -1 as the
    // focus index.
    void StartExportWithItems(const std::vector<ExportItem>& items, const QString& outPath,
                              bool batch, int focusTaskIndex);
    // Stored, applied to the manager at once and again on the first Start press.
    void setRawPostProcessorProvider(RawPostProcessorProvider provider);
    void setBadPixelCorrectionProvider(BadPixelCorrectionProvider provider);
    void setRawPostProcessor(std::shared_ptr<quorvex::core::RawPostProcessor> processor);
    // Loads the linked queue model's items under a new root.
    void SetOutPath(QString& path, bool batch, int focusTaskIndex);
    // A queue model whose items the first Start takes and whose removals the dialog follows.
    void AttachQueueModel(ExportQueueModel* model);
    void DetachQueueModel();

    // Stops the time display's tick and drops the overlay before the dialog ends.
    void done(int result) override;
    // The manager's worker was started and has not reported the end of its run yet.
    bool isRunUnderway() const { return runUnderway; }

    void applyTheme(bool dark);
    void updateExportViewState(ViewState state);
    ViewState currentViewState() const { return viewState; }
    // The items of the loaded run, as handed to the manager.
    const std::vector<ExportItem>& loadedItems() const { return exportItems; }

    // How long a cancelled run may take to report its end before the dialog closes anyway.
    static constexpr int kCancelSafetyTimeoutMs = 15000;
    // Tests wait less.
    void setCancelSafetyTimeoutForTesting(int milliseconds) {
        cancelSafetyTimeoutMs = milliseconds;
    }

signals:
    void ExportItemFinished(int fileIndex);
    void RemoveQueueItemRequested(const QString& itemId);
    // Parallel lists; an item without queue id is sent as "__PATH_FALLBACK__" with its file path.
    void RemoveQueueItemsRequested(const QList<QString>& itemIds, const QList<QString>& filePaths);
    void OutPathSelected(const QString& outPath);
    // The manager has reported the end of the run (finished, failed or cancelled); the dialog's
    // state already shows how it ended.
    void ExportRunEnded();

private slots:
    void on_pushButton_browse_clicked();
    void handle_show_export_target(int fileIndex, const QString& outdir);
    void showTaskOutputContextMenu(const QPoint& pos);
    void on_pushButton_startpause_clicked();
    void on_pushButton_cancel_clicked();
    void handle_show_progressbar(int nValue, const QString& label, int elapsedSec, int remainSec);
    void handle_show_all_progressbar(int nValue, int fileIndex, int elapsedSec, int remainSec);
    void handle_file_completed(int fileIndex, bool success);
    void handle_export_error(int fileIndex, const QString& errorMsg);
    void onExportFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Form and run control (export_dialog.cpp).
    void startFirstRun();
    void beginCancel();
    // Ends the run as Cancel does, unless it is being cancelled already, and waits, handling
    // events, until it has reported its end or the safety timeout has passed.
    void endRunAndWait();
    void resetProgressBar(QWidget* bar, int height);
    void HandleQueueItemRemoved(int index);
    void HandleQueueModelReset();
    void clampActiveTaskInto(int count);
    std::vector<ExportItem> queueModelItems() const;
    void showFolderLine();
    void applyRemovalBoxFromSettings();
    // Rows and current-task card (export_dialog_tasks.cpp).
    void populateTaskStatusList();
    void setActiveTaskRow(int row);
    void refreshTaskRowStyles();
    void updateTaskStatusRow(int row, const QString& statusText, const QString& state);
    void showTaskErrorDetails(int row);
    void UpdateStatusLabel(int index);
    void updateCurrentFormatLabel(const ExportItem& item, int index, int total);
    void updateFormatLabelTitle(int index, int total);
    QString buildCurrentFormatText(const ExportItem& item) const;
    void updateCurrentClipDetails(const ExportItem& item);
    // A failed task's card says why in place of its format details: the error box is gone once
    // dismissed, and the row's chip tells only when asked.
    void showTaskFailure(int row);
    void updateElidedText();
    // The header's count of completed and failed files, read from the rows.
    void updateRunCountLabel(int total);
    void fitHeightToContent();
    const std::vector<ExportItem>& runItemsOrExportItems() const;
    QString rowState(int row) const;
    // Progress, completion and errors (export_dialog_progress.cpp).
    void updateElapsedDisplay();
    void emitPendingSuccessfulBatchRemovals();
    void showBatchErrorSummary();
    // The end of a batch run: remaining rows cancelled, Done or Failed, the error summary.
    void endBatchDisplay();
    // The end of a run whose Cancel came once the output in hand was whole: that output was
    // finished and named, the rest was not run. The dialog stays in its finish state and says
    // where the output is.
    void endWithOutputKeptAtCancel();
    // The card's detail line of the row whose output was kept at Cancel says where it is.
    void showOutputKeptAtCancel(int row);
    void showErrorBox(const QString& title, const QString& escapedMessage);
    void setFinishedButtons(bool closeIcon, const QIcon& icon);
    // A button's run-time text, after the gap that keeps it off the button's icon.
    static void setButtonText(QPushButton* button, const QString& text);
    // The primary button's icon for what a press does now: export, pause, resume, close.
    QString primaryIconPath() const;
    void startElapsedTick();
    void stopElapsedTick();
    void updateOverallTimeLabel();
    void addLiveSecondsTo(int taskIndex, bool restartClock);
    quorvex::app::TaskProgressSnapshot& snapshot(int taskIndex);
    // Overlay, dragging, keyboard (export_dialog_window.cpp).
    void destroyOverlay();
    void placeAccentStrip();
    // The body's vertical scroll bar off while the body fits its visible part, shown as needed
    // once it does not; true when that changed.
    bool fitBodyScrollBar();
    bool isSpaceOnButton(QObject* watched, QEvent* event) const;
    // A button about to be disabled while it has the focus hands it to the dialog itself, where
    // Return presses nothing, instead of Qt passing it on to the next control (Cancel, the
    // removal switch); the focus ring stays around the button meanwhile, and the button takes the
    // focus back when enabled again, unless the user has moved it.
    void holdFocusWhileDisabled(QPushButton* button);
    void returnHeldFocus(QObject* watched);

    Ui_ExportDialogUI ui;
    ExportManager* exportManager = nullptr;
    RawPostProcessorProvider rawPostProcessorProvider;
    BadPixelCorrectionProvider badPixelCorrectionProvider;
    ExportQueueModel* queueModel = nullptr;
    int itemsFromQueueModel = 0;
    QString outPath;
    std::vector<ExportItem> exportItems;
    std::vector<ExportItem> runItems;
    std::unordered_set<std::string> removalRequestedIds;
    std::unordered_set<int> successfulBatchIndices;
    std::map<int, QString> taskErrors;
    bool batchFinished = false;
    int activeTaskIndex = 0;
    int focusTaskIndex = 0;
    bool batchMode = false;
    bool exportRunning = false;
    // From the first Start until the manager reports the run's end; unlike exportRunning not
    // cleared by Cancel, as the cancelled worker still has to finish.
    bool runUnderway = false;
    bool darkTheme = false;
    bool closeWithoutCancel = false;
    bool closeWhenFinished = false;
    // Cancel was pressed during this run. The finish signal clears closeWhenFinished before a
    // summary queued by the last completion runs, so the summary asks this instead.
    bool cancelPressed = false;
    // The job whose output was already whole, and not yet shown done, when Cancel was pressed
    // (ExportManager::cancelRun): it is still finished and named; -1 when none was.
    int wholeAtCancel = -1;
    // The run ended with that output finished: the dialog stayed to say where it is.
    bool keptAtCancel = false;
    ViewState viewState = ViewState::Ready;
    QString exportStateName;
    QString startPauseText;
    QString cancelText;
    bool startPauseEnabled = true;
    bool cancelEnabled = true;
    QElapsedTimer progressClock;
    QTimer* elapsedTickTimer = nullptr;
    // The run's elapsed seconds, counted from Start between the overall reports, and the time
    // left as last reported (negative: no estimate).
    quorvex::app::ui::ElapsedCount overallCount;
    int overallRemainingSec = -1;
    int lastElapsedSec = 0;
    int lastRemainingSec = 0;
    bool lastFinalizing = false;
    bool clockPaused = false;
    bool currentFinalizing = false;
    bool overallFinalizing = false;
    bool modalChildOpen = false;
    bool batchSummaryShown = false;
    int inspectedTaskIndex = -1;
    std::unordered_map<int, quorvex::app::TaskProgressSnapshot> taskProgress;
    QListWidget* taskStatusList = nullptr;
    std::vector<QString> taskOutputPaths;
    QLabel* currentClipDetailsLabel = nullptr;
    bool headerDragging = false;
    // Keeps where in the dialog a header drag took hold.
    quorvex::app::ui::WindowDrag headerDrag;
    // The dimming layer over the parent window and the window it follows.
    quorvex::app::ui::DialogHostOverlay* overlay = nullptr;
    // Marks the control that has the keyboard focus.
    quorvex::app::ui::FocusRing* focusRing = nullptr;
    // The button whose focus the dialog holds while it is disabled (see holdFocusWhileDisabled).
    QPointer<QPushButton> focusHeldFor;
    int cancelSafetyTimeoutMs = kCancelSafetyTimeoutMs;
    // The last overall percent that was logged (the log is thinned to steps of ten).
    int lastAllLogValue = -1;
};
