// Switching between the clips and export-queue tabs (the clip on show is parked, the visible
// tab's current row activated one turn later, and the keyboard focus kept in the pane), the return
// to the clips tab once the queue is empty, and the list loop's search for the next playable row.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPersistentModelIndex>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

#include "app/export/export_queue_model.h"
#include "app/ui/main_window.h"
#include "app/ui/tab_order.h"
#include "app/ui/tab_switch_trace.h"
#include "app/ui/widgets/expanding_tab_widget.h"
#include "app/ui/widgets/gl_view_window.h"
#include "app/ui/widgets/list_row_role.h"
#include "app/ui/widgets/preserving_list_widget.h"
#include "app/ui/widgets/queue_panel_widget.h"
#include "app/ui/widgets/scope_widget.h"
#include "app/ui/widgets/time_range_bar.h"
#include "core/player/player_engine.h"
#include "core/utils/logger.h"

namespace quorvex::app::ui {
namespace {

// Moves the window between the clips tab and the export queue, and steps to the next playable row
// for the list loop. A tab switch stores the import clip's state when leaving for the queue, parks
// the clip on show, selects the target row with the list's signals blocked, and leaves the
// activation to the next event loop turn. activationGeneration ties these paths together: a tab
// switch or a list-loop step raises it, which cancels a deferred activation still waiting.
// currentImportRow and currentQueueRow supply the row to return to.
constexpr int kClipsTab = 0;
constexpr int kQueueTab = 1;

// Both conditions must hold. A row whose SourceAvailable role was not set reads as false and is
// skipped by the list loop.
bool isPlayableRow(const QListWidgetItem* item) {
    return isActionableItem(item) && item->data(ListRowRole::SourceAvailable).toBool();
}

}  // namespace

void MainWindow::parkShownClip() {
    if (isPlaying) {
        // Cleared before updatePlayUI() so that the controls are refreshed for the stopped state.
        isPlaying = false;
        updatePlayUI();
        if (playerEngine) playerEngine->pause();
    }
    if (glViewContainer != nullptr) glViewContainer->hide();
    // updateStatusDisplays() branches on this flag, so it must be false first; the labels then
    // show the new row's name without the parked clip's metadata.
    clipLoaded = false;
    updateStatusDisplays();
}

// Activates `row` of `list` one turn later, unless another activation came first or the row moved
// or changed its file meanwhile.
void MainWindow::deferRowActivation(QListWidget* list, int row, int tab) {
    QListWidgetItem* item = list->item(row);
    if (item == nullptr) return;
    // The callback compares this copy with the member. If it holds 7 here and another tab switch
    // raises the member to 8 before the next turn, this activation is dropped.
    const std::uint64_t generation = activationGeneration;
    // A persistent index follows its row: it turns invalid when the row is removed, and goes from
    // 3 to 4 when a row is inserted above it.
    const QPersistentModelIndex index(list->model()->index(row, 0));
    const QString path = item->data(ListRowRole::SourcePath).toString();
    // Passing the window as context drops the call if the window is destroyed before the timer
    // fires.
    QTimer::singleShot(0, this, [this, list, generation, index, path, tab] {
        if (activationGeneration != generation || ui.tabWidget == nullptr ||
            ui.tabWidget->currentIndex() != tab || !index.isValid() || list->currentRow() != index.row())
            return;
        // The queue panel keeps a current row of its own, and the activation goes ahead only while
        // it agrees with the list.
        if (tab == kQueueTab && queuePanel != nullptr && queuePanel->currentRow() != index.row()) return;
        QListWidgetItem* current = list->item(index.row());
        // The row can stay in place and still get another file, which the index alone does not
        // reveal.
        if (current == nullptr || current->data(ListRowRole::SourcePath).toString() != path) return;
        if (tab == kQueueTab)
            activateQueueItem(current, FileScanPolicy::ActiveOnly);
        else
            activateImportItem(current, FileScanPolicy::ActiveOnly);
    });
}

void MainWindow::on_tabWidget_currentChanged(int index) {
    const TabSwitchTrace trace("handler", true);
    // A key pressed for the clip shown acts on it before its state is stored and it is parked.
    landKeyClicksOnTheirWay();
    // Must precede the deferRowActivation() calls below, which capture the new value. Raised after
    // them, it would cancel the activation this switch asks for.
    ++activationGeneration;
    if (queuePanel != nullptr) queuePanel->updateGeometry();
    closeCustomAnamorphicFactorPopup();
    hideSettingsInputHint(nullptr);
    for (QComboBox* combo : {ui.comboBox_AnamorphicFactor, ui.comboBox_AnamorphicDirection,
                             ui.comboBox_export_resolution_main, ui.comboBox_export_format_main})
        if (combo != nullptr) combo->hidePopup();

    QListWidget* importList = ui.listWidget_import;
    QListWidget* queueList = ui.listWidget_queue;
    if (index == kQueueTab) {
        const int row = importList != nullptr ? importList->currentRow() : -1;
        if (row >= 0) {
            LogBuilder(Logger::Info) << "Saving import state for index " << row << " frame=" << currentFrame
                                     << " range=(" << rangeStart << "," << rangeEnd << ") (tab switch)";
            // Runs before parkShownClip(), while the import clip is still the one on show and its
            // frame and range are in the members.
            syncCurrentFileState();
        }
        // Remembered for the way back; -1 makes the return fall back to row 0.
        currentImportRow = row;
        parkShownClip();
        if (queueList != nullptr) queueList->hide();
        if (queuePanel != nullptr)
            queuePanel->show();
        else
            QTimer::singleShot(0, this, [this] { relayoutQueueListItems(); });
        if (importList != nullptr) importList->hide();

        const int size = exportQueueModel != nullptr ? exportQueueModel->Size() : 0;
        if (size > 0 && queueList != nullptr) {
            // A remembered row the queue no longer has falls back to the first: row 5 in a queue
            // of 3 becomes 0.
            const int queueRow = currentQueueRow >= 0 && currentQueueRow < size ? currentQueueRow : 0;
            if (queuePanel != nullptr) queuePanel->setCurrentRowSilently(queueRow);
            {
                // Blocked so that slots on the list's signals do not react to the row change here;
                // the activation comes once, from the deferred call.
                const QSignalBlocker blocker(queueList);
                setCurrentRowAndSelectionAnchor(queueList, queueRow);
            }
            deferRowActivation(queueList, queueRow, kQueueTab);
        } else {
            // An empty queue has no row to activate, so what the import clip left behind is
            // cleared here: time range, scope data and frame text.
            if (queuePanel != nullptr) queuePanel->setCurrentRow(-1);
            if (queueList != nullptr) queueList->clearSelection();
            currentQueueRow = -1;
            if (timeRangeBar != nullptr) {
                timeRangeBar->reset();
                timeRangeBar->setRestrictToSelection(false);
            }
            if (scopeWidget != nullptr) scopeWidget->clearScopeData();
            if (glViewWindow != nullptr) {
                glViewWindow->setScopeEnabled(false);
                glViewWindow->setRawScopeEnabled(false);
            }
            if (ui.label_frame != nullptr) ui.label_frame->clear();
            if (ui.widget_custom_frame_resolution != nullptr) ui.widget_custom_frame_resolution->hide();
        }
        if (ui.pushButton_addtoqueue != nullptr) ui.pushButton_addtoqueue->setEnabled(false);
    } else if (index == kClipsTab) {
        parkShownClip();
        if (importList != nullptr) {
            if (importList->count() == 0) {
                importList->clearSelection();
                if (timeRangeBar != nullptr) timeRangeBar->reset();
            } else {
                // The same fallback as for the queue. The list is not empty in this branch, so row
                // 0 exists.
                const int row = currentImportRow >= 0 && currentImportRow < importList->count() ? currentImportRow : 0;
                {
                    const QSignalBlocker blocker(importList);
                    setCurrentRowAndSelectionAnchor(importList, row);
                }
                deferRowActivation(importList, row, kClipsTab);
            }
        }
        if (queueList != nullptr) queueList->hide();
        if (queuePanel != nullptr) queuePanel->hide();
        if (importList != nullptr) importList->show();
        if (glViewWindow != nullptr && scopeWidget != nullptr) {
            // Takes the scope state from the scope widget again, since an empty queue switches
            // both scopes off.
            const bool visible = scopeWidget->scopeVisible();
            glViewWindow->setScopeEnabled(visible);
            glViewWindow->setRawScopeEnabled(visible && scopeWidget->rawSelected());
        }
        QTimer::singleShot(0, this, [this] { relayoutImportListItems(); });
        // parkShownClip() has just cleared clipLoaded, so the button starts out disabled; the row
        // is not activated until the next turn.
        if (ui.pushButton_addtoqueue != nullptr) ui.pushButton_addtoqueue->setEnabled(clipLoaded);
        if (timeRangeBar != nullptr) timeRangeBar->setRestrictToSelection(false);
    }
    updateUIImpl(FileScanPolicy::ActiveOnly);
    updateImportPanelResponsiveLayout();
    // Comes after the lists have been shown or hidden, because focusShownListsPage() passes over
    // invisible widgets. The flag is cleared first so the focus moves once per request.
    if (listsPageHidFocus) {
        listsPageHidFocus = false;
        focusShownListsPage();
    }
}

void MainWindow::focusShownListsPage() {
    QWidget* page = ui.tabWidget != nullptr ? ui.tabWidget->currentWidget() : nullptr;
    if (page == nullptr) return;
    // Its list when it holds rows, else its first control that takes the focus.
    QWidget* first = nullptr;
    for (QWidget* stop : TabStopsWithin(page)) {
        if (!stop->isVisible() || !stop->isEnabled()) continue;
        // A list with rows ends the search at once, even when a focusable control was met before
        // it.
        if (auto* list = qobject_cast<QListWidget*>(stop); list != nullptr && list->count() > 0) {
            list->setFocus(Qt::TabFocusReason);
            return;
        }
        if (first == nullptr) first = stop;
    }
    if (first != nullptr) first->setFocus(Qt::TabFocusReason);
}

void MainWindow::checkAndDeferImportTabSwitch() {
    if (exportQueueModel == nullptr || exportQueueModel->Size() != 0) return;
    // Never under an open dialog: the check runs again when each one finishes.
    bool waiting = false;
    for (QDialog* dialog : findChildren<QDialog*>()) {
        if (!dialog->isVisible() && !dialog->isActiveWindow()) continue;
        // Dropping the old connection first keeps repeated checks from stacking up several calls
        // for one dialog. With two dialogs open, the first to finish runs the check again, which
        // then waits for the second.
        disconnect(dialog, &QDialog::finished, this, nullptr);
        connect(dialog, &QDialog::finished, this, [this] { checkAndDeferImportTabSwitch(); },
                Qt::QueuedConnection);
        waiting = true;
    }
    if (waiting) return;
    QTimer::singleShot(0, this, [this] {
        if (ui.tabWidget != nullptr && ui.tabWidget->currentIndex() != kClipsTab)
            ui.tabWidget->setCurrentIndex(kClipsTab);
    });
}

bool MainWindow::activatePlaybackListNeighbor(int step) {
    const bool queueTab = isQueueTabCurrent();
    QListWidget* list = queueTab ? ui.listWidget_queue : ui.listWidget_import;
    // The visibility test is for the clips list only, as the queue list is kept hidden even on its
    // own tab.
    if (list == nullptr || (!queueTab && !list->isVisible())) return false;
    const int count = list->count();
    if (count == 0) return false;
    const int current = list->currentRow();
    // With no current row, -1 makes a forward step reach row 0 first, and 0 makes a backward step
    // wrap to the last row.
    const int start = current >= 0 ? current : (step >= 0 ? -1 : 0);

    auto startPlaying = [this] {
        parkedAtRangeEnd = false;
        // The next clip's preview may not have drawn yet: it plays once it has.
        playerEngine->playWhenReady();
        // A play that is still pending counts as playing, so the controls already show it while
        // the preview is being prepared.
        isPlaying = playerEngine->isPlaying() || playerEngine->isPlayPending();
        updatePlayUI();
        updateContinuousRenderForPlayback(isPlaying);
    };
    for (int k = 1; k <= count; ++k) {
        // The remainder can be negative in C++, so multiples of count are added before the second
        // one. With 4 rows, stepping back from row 0 gives -1 + 8 = 7, hence row 3; stepping
        // forward from row 3 gives 0 + 8, hence row 0.
        const int row = ((start + k * step) % count + (k + 1) * count) % count;
        // The starting row is left out, which is why a list with a single current row ends up in
        // the replay case below.
        if (row == start) continue;
        QListWidgetItem* item = list->item(row);
        if (!isPlayableRow(item)) continue;
        {
            // The queue row is activated below, once, as a list-loop activation.
            const QSignalBlocker blocker(queueTab ? list : nullptr);
            setCurrentRowAndSelectionAnchor(list, row);
        }
        listLoopActivation = true;
        if (queueTab && queuePanel != nullptr) queuePanel->setCurrentRow(row);
        // Cancels a deferred activation that would otherwise replace this row in the next turn.
        ++activationGeneration;
        if (queueTab)
            activateQueueItem(item, FileScanPolicy::ActiveOnly);
        else
            activateImportItem(item, FileScanPolicy::ActiveOnly);
        // Playback needs a loaded clip, but the method returns true once a row was activated,
        // whether or not it plays.
        if (playerEngine && clipLoaded) startPlaying();
        return true;
    }
    // The only row plays again from its start (its end in reverse).
    if (count == 1 && !(step >= 0 && current < 0) && isPlayableRow(list->item(0)) && playerEngine &&
        clipLoaded) {
        // Seeks before playing starts: with a range of 10 to 90, reverse playback resumes from 90
        // and forward playback from 10.
        currentFrame = playerEngine->isReversePlayback() ? rangeEnd : rangeStart;
        safeSeek(currentFrame);
        if (timeRangeBar != nullptr) timeRangeBar->setPlayhead(currentFrame);
        if (ui.label_frame != nullptr) ui.label_frame->setText(formatRangeLabel(currentFrame, clipFrameCount));
        startPlaying();
        return true;
    }
    // Reached when no other row is playable. A longer list does not replay its current row here.
    return false;
}

}  // namespace quorvex::app::ui
