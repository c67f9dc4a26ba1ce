// The one refresh that re-derives every list and clip control from the two lists, their check
// marks, the active tab and the current clip; its coalesced form for selection changes; the row
// scan with the missing mark; "Select All"; and the queue mirror's expand button.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <initializer_list>

#include "app/export/export_format.h"
#include "app/export/export_queue_model.h"
#include "app/ui/dialogs/preset_panel_dialog.h"
#include "app/ui/main_window.h"
#include "app/ui/source_availability.h"
#include "app/ui/tab_switch_trace.h"
#include "app/ui/widget_restyle.h"
#include "app/ui/widgets/expanding_tab_widget.h"
#include "app/ui/widgets/import_queue_panel_controller.h"
#include "app/ui/widgets/list_row_role.h"
#include "app/ui/widgets/preserving_list_widget.h"
#include "app/ui/widgets/queue_item_widget.h"
#include "app/ui/widgets/queue_panel_widget.h"
#include "app/ui/widgets/scope_widget.h"
#include "app/ui/widgets/time_range_bar.h"
#include "app/ui/widgets/workflow_button_text_fit.h"
#include "core/file/file_instance_manager.h"
#include "core/player/player_engine.h"
#include "core/utils/logger.h"

namespace quorvex::app::ui {
namespace {

constexpr qreal kDimmedOpacity = 0.4;

bool isActionableRow(const QListWidgetItem* item) {
    return isActionableItem(item) && item->data(ListRowRole::SourceAvailable).toBool();
}

void setPointingWhenEnabled(QWidget* widget) {
    if (widget == nullptr) return;
    if (widget->isEnabled())
        SetCursorShapeIfDifferent(widget, Qt::PointingHandCursor);
    else if (widget->testAttribute(Qt::WA_SetCursor))
        widget->unsetCursor();
}

void setEnabledWithCursor(QWidget* widget, bool enabled) {
    if (widget == nullptr) return;
    widget->setEnabled(enabled);
    setPointingWhenEnabled(widget);
}

// A disabled transport button keeps its place and is dimmed.
void setButtonLook(QAbstractButton* button, bool enabled) {
    if (button == nullptr) return;
    button->setEnabled(enabled);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(button->graphicsEffect());
    if (effect == nullptr) {
        effect = new QGraphicsOpacityEffect(button);
        button->setGraphicsEffect(effect);
    }
    effect->setOpacity(enabled ? 1.0 : kDimmedOpacity);
    setPointingWhenEnabled(button);
}

bool anyActionable(const QListWidget* list, const QList<int>& rows) {
    return exportActionCheckedCount(list, rows) > 0;
}

}  // namespace

int exportActionCheckedCount(const QListWidget* list, const QList<int>& rows) {
    if (list == nullptr) return 0;
    int count = 0;
    for (int row : rows)
        if (row >= 0 && row < list->count() && isActionableRow(list->item(row))) ++count;
    return count;
}

void MainWindow::scanListRows(QListWidget* list, FileScanPolicy policy, TabSwitchTrace& trace) {
    if (list == nullptr || policy == FileScanPolicy::Cached) return;
    const bool wasBlocked = list->blockSignals(true);
    int first = 0;
    int last = list->count() - 1;
    if (policy == FileScanPolicy::ActiveOnly) first = last = list->currentRow();
    for (int row = std::max(first, 0); row <= last && row >= 0; ++row) {
        QListWidgetItem* item = list->item(row);
        if (item == nullptr) continue;
        trace.addScannedRow();
        const QString path = item->data(ListRowRole::SourcePath).toString();
        const bool exists = QFileInfo::exists(path);
        const bool markedMissing = isListItemMarkedMissing(item);
        const QString reason = sourceFileUnavailableReason(path);
        QString storedFailure = item->data(ListRowRole::UnavailableReason).toString();
        if (reason.isEmpty() &&
            (markedMissing || isTransientSourceUnavailableReason(storedFailure))) {
            item->setData(ListRowRole::UnavailableReason, QVariant());
            storedFailure.clear();
        }
        const QString effective = reason.isEmpty() ? storedFailure : reason;
        setListItemActionAvailable(item, effective.isEmpty(), effective);
        const bool missingActive =
            !missingActiveFilePath.isEmpty() &&
            (missingActiveFilePath == path || QFileInfo(missingActiveFilePath).absoluteFilePath() ==
                                                  QFileInfo(path).absoluteFilePath());
        setListItemMissingMark(item, !exists, !effective.isEmpty(), importQueuePanel);
        if (exists && effective.isEmpty() && policy == FileScanPolicy::Full && list->isVisible() &&
            row == list->currentRow() &&
            (markedMissing || missingActive || (videoStatusVisible && !clipLoaded))) {
            LogBuilder(Logger::Info)
                << "[Watcher] Auto-recovering current file: " << path.toStdString();
            scheduleRecoveredCurrentItemReload(list == ui.listWidget_import, row, path);
        }
    }
    list->blockSignals(wasBlocked);
}

void MainWindow::showClipCount(int count) {
    if (ui.label_import_name != nullptr) ui.label_import_name->setText(tr("Clips %1").arg(count));
}

void MainWindow::updateUIImpl(FileScanPolicy policy) {
    TabSwitchTrace trace(policy == FileScanPolicy::Cached ? "updateUI_cached" : "updateUI",
                         policy != FileScanPolicy::Full);
    if (uiUpdateRunning) {
        if (policy == FileScanPolicy::Full && uiUpdateIsPartial && !fullUiUpdateQueued) {
            fullUiUpdateQueued = true;
            QTimer::singleShot(0, this, [this] {
                fullUiUpdateQueued = false;
                updateUIImpl(FileScanPolicy::Full);
            });
        }
        return;
    }
    selectionUiUpdatePending = false;
    uiUpdateRunning = true;
    uiUpdateIsPartial = policy != FileScanPolicy::Full;
    struct RunningFlag {
        bool& flag;
        ~RunningFlag() { flag = false; }
    } running{uiUpdateRunning};

    const int tab = ui.tabWidget != nullptr ? ui.tabWidget->currentIndex() : 0;
    QListWidget* importList = ui.listWidget_import;
    QListWidget* queueList = ui.listWidget_queue;
    QListWidget* activeList = tab == 0 ? importList : queueList;

    if (activeList != nullptr && activeList->count() == 0) {
        if (clipLoaded || isPlaying || videoStatusVisible || clipFrameCount != 0 ||
            !missingActiveFilePath.isEmpty()) {
            ++previewGeneration;
            ++activationGeneration;
            if (playerEngine) {
                playerEngine->pause();
                playerEngine->setDecoder(nullptr);
            }
        }
        isPlaying = false;
        clipLoaded = false;
        clipFrameCount = rangeStart = rangeEnd = currentFrame = 0;
        (tab != 0 ? currentQueueRow : currentImportRow) = -1;
        missingActiveFilePath.clear();
        hideVideoStatusMessage();
        if (glViewContainer != nullptr) glViewContainer->hide();
        if (timeRangeBar != nullptr) timeRangeBar->reset();
        if (scopeWidget != nullptr) scopeWidget->clearScopeData();
        if (ui.label_frame != nullptr) ui.label_frame->clear();
        currentHeader = noClipHeader();
        updateUIParams(UIParams());
        updatePlayUI();
    }

    if (policy == FileScanPolicy::Full || tab == 0) scanListRows(importList, policy, trace);
    if (policy == FileScanPolicy::Full || tab == 1) {
        scanListRows(queueList, policy, trace);
        if (queuePanel != nullptr) queuePanel->refreshFileAvailability();
    }
    if (importQueuePanel != nullptr) {
        ImportQueuePanelController::updateHeaderCheckState(importList, ui.checkBox_import_all);
        ImportQueuePanelController::updateHeaderCheckState(queueList, ui.checkBox_queue_all);
    }

    bool canUse = clipLoaded;
    if (canUse && policy == FileScanPolicy::Cached) {
        canUse = activeList != nullptr && isActionableRow(activeList->currentItem());
    } else if (canUse && tab == 0) {
        const int row = importList != nullptr ? importList->currentRow() : -1;
        const core::FileInstance* instance = fileInstanceManager != nullptr && row >= 0
                                                 ? fileInstanceManager->getFileInstance(row)
                                                 : nullptr;
        if (instance != nullptr)
            canUse = isSourceFileActionable(QString::fromStdString(instance->filePath));
    } else if (canUse) {
        ExportItem item;
        if (exportQueueModel != nullptr && queueList != nullptr && queueList->currentRow() >= 0 &&
            exportQueueModel->GetItem(queueList->currentRow(), item))
            canUse = isSourceFileActionable(QString::fromStdString(item.filePath));
    }
    const bool importUsable = canUse && tab == 0;
    const QList<int> importChecked = importQueuePanel != nullptr
                                         ? ImportQueuePanelController::checkedRows(importList)
                                         : QList<int>();
    QList<int> queueChosen;
    if (importQueuePanel != nullptr)
        queueChosen = queuePanel != nullptr ? queuePanel->selectedRows()
                                            : ImportQueuePanelController::checkedRows(queueList);
    const int importActionable = exportActionCheckedCount(importList, importChecked);
    const int queueActionable = exportActionCheckedCount(queueList, queueChosen);
    const int importRow = importList != nullptr ? importList->currentRow() : -1;
    const bool importRowActionable = importRow >= 0 && isActionableRow(importList->item(importRow));
    const int importCount = importList != nullptr ? importList->count() : 0;
    const int queueCount = queueList != nullptr ? queueList->count() : 0;
    const bool activeHasCurrent = activeList != nullptr && activeList->currentRow() >= 0;

    if (auto* presets = findChild<PresetPanelDialog*>())
        presets->setLoadingEnabled(
            importUsable &&
            isActionableRow(importList != nullptr ? importList->currentItem() : nullptr));

    if (ui.pushButton_exportall != nullptr) ui.pushButton_exportall->setEnabled(queueCount > 0);
    if (ui.pushButton_import != nullptr) ui.pushButton_import->setEnabled(!importRunning);
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(ui.pushButton_to1),
                                    static_cast<QAbstractButton*>(ui.pushButton_back1),
                                    static_cast<QAbstractButton*>(ui.pushButton_playpause),
                                    static_cast<QAbstractButton*>(ui.pushButton_false_color),
                                    static_cast<QAbstractButton*>(ui.pushButton_forward1),
                                    static_cast<QAbstractButton*>(ui.pushButton_to2),
                                    static_cast<QAbstractButton*>(playbackModeButton)})
        setButtonLook(button, canUse);
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(ui.pushButton_is1),
                                    static_cast<QAbstractButton*>(ui.pushButton_is2),
                                    static_cast<QAbstractButton*>(reverseClipButton)})
        setButtonLook(button, importUsable);
    if (timeRangeBar != nullptr) {
        timeRangeBar->setEnabled(canUse);
        timeRangeBar->setStartEnabled(importUsable);
        timeRangeBar->setEndEnabled(importUsable);
        timeRangeBar->setVisible(true);
    }
    for (QSlider* slider :
         {ui.horizontalSlider_Exposure, ui.horizontalSlider_Lightness, ui.horizontalSlider_WB,
          ui.horizontalSlider_Tint, ui.horizontalSlider_Contrast, ui.horizontalSlider_Saturation})
        setEnabledWithCursor(slider, importUsable);
    if (ui.horizontalSlider_BadPixelThreshold != nullptr)
        ui.horizontalSlider_BadPixelThreshold->setEnabled(importUsable);
    for (QAbstractSpinBox* box : {static_cast<QAbstractSpinBox*>(ui.lineEdit_Exposure),
                                  static_cast<QAbstractSpinBox*>(ui.lineEdit_Lightness),
                                  static_cast<QAbstractSpinBox*>(ui.lineEdit_WB),
                                  static_cast<QAbstractSpinBox*>(ui.lineEdit_Tint),
                                  static_cast<QAbstractSpinBox*>(ui.lineEdit_Contrast),
                                  static_cast<QAbstractSpinBox*>(ui.lineEdit_Saturation),
                                  static_cast<QAbstractSpinBox*>(ui.spinBox_BadPixelThreshold),
                                  static_cast<QAbstractSpinBox*>(ui.spinBox_frame_width),
                                  static_cast<QAbstractSpinBox*>(ui.spinBox_frame_height)})
        if (box != nullptr) {
            // Greyed with their sliders and choices on the queue tab, where nothing here edits
            // the job on show: an enabled field there would take the focus and no input.
            box->setEnabled(importUsable);
            box->setReadOnly(tab == 1);
        }
    // Nor is the scroll area round them a Tab stop there; on the clips tab it is one again, as a
    // scroll area is, for scrolling by the keyboard.
    if (ui.settingsScroll != nullptr)
        ui.settingsScroll->setFocusPolicy(tab == 1 ? Qt::NoFocus : Qt::StrongFocus);
    for (QWidget* widget : {static_cast<QWidget*>(ui.checkBox_BadPixelHot),
                            static_cast<QWidget*>(ui.checkBox_BadPixelDead),
                            static_cast<QWidget*>(ui.comboBox_AnamorphicDirection),
                            static_cast<QWidget*>(ui.comboBox_AnamorphicFactor)})
        if (widget != nullptr) widget->setEnabled(importUsable);
    for (QWidget* widget :
         {static_cast<QWidget*>(ui.comboBox_FPS), static_cast<QWidget*>(ui.pushButton_reset),
          static_cast<QWidget*>(ui.comboBox_frame_resolution),
          static_cast<QWidget*>(ui.comboBox_frame_fit_rule)})
        setEnabledWithCursor(widget, importUsable);
    for (QWidget* widget : {static_cast<QWidget*>(ui.label_frame_resolution),
                            static_cast<QWidget*>(ui.label_frame_fit_rule),
                            static_cast<QWidget*>(ui.widget_custom_frame_resolution),
                            static_cast<QWidget*>(ui.label_FPS)})
        if (widget != nullptr) widget->setEnabled(canUse);
    setEnabledWithCursor(ui.comboBox_export_format_main, canUse && tab != 1);
    if (QComboBox* resolution = ui.comboBox_export_resolution_main) {
        const ExportFormat* format =
            ui.comboBox_export_format_main != nullptr
                ? FindExportFormat(ui.comboBox_export_format_main->currentData().toInt())
                : nullptr;
        setEnabledWithCursor(resolution,
                             canUse && tab != 1 && format != nullptr && format->isVideo);
    }
    if (saveSettingsButton != nullptr) saveSettingsButton->setEnabled(activeHasCurrent);
    if (resetSettingsButton != nullptr)
        resetSettingsButton->setEnabled(activeHasCurrent && importUsable);
    if (openPresetsButton != nullptr) openPresetsButton->setEnabled(true);
    const bool importRowUsable = canUse && importRowActionable;
    const bool importChosenUsable =
        importChecked.isEmpty() ? importRowUsable : importActionable > 0;
    if (ui.pushButton_addtoqueue != nullptr)
        ui.pushButton_addtoqueue->setEnabled(!importRunning && tab == 0 && importChosenUsable);
    if (ui.pushButton_exportone != nullptr) {
        bool enabled = false;
        if (tab == 0)
            enabled = importChecked.isEmpty() ? importRowUsable
                                              : anyActionable(importList, importChecked);
        else if (queueChosen.isEmpty())
            enabled = queueList != nullptr && isActionableRow(queueList->currentItem());
        else
            enabled = anyActionable(queueList, queueChosen);
        ui.pushButton_exportone->setEnabled(enabled);
    }
    if (ui.pushButton_delete_import != nullptr)
        ui.pushButton_delete_import->setEnabled(importRow >= 0 || !importChecked.isEmpty());
    if (renderSelectedImportButton != nullptr)
        renderSelectedImportButton->setEnabled(importChosenUsable);
    if (ui.pushButton_delete_queue != nullptr)
        ui.pushButton_delete_queue->setEnabled(
            (tab == 1 && queueList != nullptr && queueList->currentRow() >= 0) ||
            (importQueuePanel != nullptr &&
             ImportQueuePanelController::checkedCount(queueList) > 0));
    if (QCheckBox* all = ui.checkBox_import_all) {
        all->setEnabled(importCount > 0);
        all->setVisible(false);
    }
    if (QCheckBox* all = ui.checkBox_queue_all) {
        const bool shown = queuePanel == nullptr && queueCount > 0;
        all->setVisible(queuePanel == nullptr && shown);
        all->setEnabled(shown);
        setPointingWhenEnabled(all);
    }
    if (clipSelectButton != nullptr) clipSelectButton->setEnabled(importCount > 0);
    if (clipSelectAllButton != nullptr) clipSelectAllButton->setEnabled(importCount > 0);
    if (speedToggle != nullptr) speedToggle->setEnabled(importUsable);
    if (speedSpinBox != nullptr) {
        speedSpinBox->setEnabled(importUsable && speedToggle != nullptr &&
                                 speedToggle->isChecked());
        speedSpinBox->setReadOnly(tab == 1);
    }
    updateQueueExpandCollapseButton();

    const QString blank = QStringLiteral(" ");
    if (QPushButton* exportOne = ui.pushButton_exportone) {
        const QList<int>& chosen = tab == 0 ? importChecked : queueChosen;
        const int actionable = tab == 0 ? importActionable : queueActionable;
        QString text = tr("Export Current");
        if (!chosen.isEmpty())
            text =
                actionable > 0 ? tr("Export Selected (%1)").arg(actionable) : tr("Export Selected");
        exportOne->setText(blank + text);
        FitWorkflowButtonText(exportOne);
    }
    if (renderSelectedImportButton != nullptr) {
        renderSelectedImportButton->setText(
            blank + (importChecked.isEmpty() ? tr("Render Selected")
                                             : tr("Render Selected (%1)").arg(importActionable)));
        fitRenderSelectedText();
    }
    showClipCount(importCount);
    if (currentClipLabel != nullptr) {
        QString text = tr("No Clips");
        if (tab == 0 && !importChecked.isEmpty() && importSelectMode)
            text = tr("Clips (%1) Selected").arg(importChecked.size());
        else if (tab == 0 && importRow >= 0 && importCount > 0)
            text = tr("Current Clip");
        currentClipLabel->setText(text);
        currentClipLabel->show();
    }
    if (ui.label_queue_name != nullptr)
        ui.label_queue_name->setText(tr("%1/%2").arg(queueChosen.size()).arg(queueCount));
    if (ui.pushButton_addtoqueue != nullptr) {
        QString text = tr("Add Current to Queue");
        if (!importChecked.isEmpty())
            text = importActionable > 0
                       ? tr("%1 (%2)").arg(tr("Add Selected to Queue")).arg(importActionable)
                       : tr("Add Selected to Queue");
        ui.pushButton_addtoqueue->setText(blank + text);
    }
    if (ui.pushButton_delete_import != nullptr)
        ui.pushButton_delete_import->setText(
            blank +
            (importChecked.isEmpty() ? tr("Remove") : tr("Remove (%1)").arg(importChecked.size())));
    // Render Selected shares its row with Remove, whose text may have changed its width.
    fitRenderSelectedText();
    if (ui.pushButton_delete_queue != nullptr)
        ui.pushButton_delete_queue->setText(
            queueChosen.isEmpty() ? tr("Delete")
                                  : tr("%1 (%2)").arg(tr("Delete")).arg(queueChosen.size()));
    for (QWidget* widget :
         {static_cast<QWidget*>(ui.pushButton_import),
          static_cast<QWidget*>(ui.pushButton_addtoqueue),
          static_cast<QWidget*>(ui.pushButton_exportone),
          static_cast<QWidget*>(ui.pushButton_exportall),
          static_cast<QWidget*>(ui.pushButton_delete_import),
          static_cast<QWidget*>(ui.pushButton_delete_queue),
          static_cast<QWidget*>(queueExpandAllButton),
          static_cast<QWidget*>(renderSelectedImportButton),
          static_cast<QWidget*>(clipSelectButton), static_cast<QWidget*>(clipSelectAllButton),
          static_cast<QWidget*>(speedToggle), static_cast<QWidget*>(speedSpinBox)})
        setPointingWhenEnabled(widget);
    updateAnamorphicAvailability();
}

void MainWindow::requestSelectionUIUpdate() {
    if (uiUpdateRunning || importRunning || restoreRunning || !pendingQueueItems.empty() ||
        selectionUiUpdatePending)
        return;
    selectionUiUpdatePending = true;
    QTimer::singleShot(0, this, [this] {
        if (!selectionUiUpdatePending) return;
        selectionUiUpdatePending = false;
        updateUIImpl(FileScanPolicy::Cached);
    });
}

void MainWindow::onSelectAllClicked() {
    if (importQueuePanel == nullptr || ui.listWidget_import == nullptr) return;
    const int selectable = ImportQueuePanelController::selectableCount(ui.listWidget_import);
    const int checked = ImportQueuePanelController::checkedCount(ui.listWidget_import);
    importQueuePanel->setAllCheckState(ui.listWidget_import, selectable > 0 && checked == selectable
                                                                 ? Qt::Unchecked
                                                                 : Qt::Checked);
    requestSelectionUIUpdate();
}

void MainWindow::updateQueueExpandCollapseButton() {
    QToolButton* button = queueExpandAllButton;
    if (button == nullptr) return;
    if (queuePanel != nullptr) {
        button->hide();
        return;
    }
    bool widgetRows = false;
    if (QListWidget* list = ui.listWidget_queue)
        for (int i = 0; i < list->count() && !widgetRows; ++i)
            widgetRows = qobject_cast<QueueItemWidget*>(list->itemWidget(list->item(i))) != nullptr;
    button->setVisible(widgetRows);
    button->setEnabled(widgetRows);
    button->setIcon(QIcon(widgetRows ? QStringLiteral(":/QUORVEX/icon/chevron_down.svg")
                                     : QStringLiteral(":/QUORVEX/icon/chevron_up.svg")));
    button->setIconSize(QSize(10, 10));
    button->setToolTip(widgetRows ? tr("Expand all details") : tr("Collapse all details"));
}

void MainWindow::setQueueItemsExpanded(bool /*expanded*/) {
    QListWidget* list = ui.listWidget_queue;
    if (list == nullptr) return;
    list->setUpdatesEnabled(false);
    list->setUpdatesEnabled(true);
    list->doItemsLayout();
    list->viewport()->update();
    updateQueueExpandCollapseButton();
}

void MainWindow::onExpandAllClicked() {
    QListWidget* list = ui.listWidget_queue;
    if (list == nullptr) return;
    for (int i = 0; i < list->count(); ++i)
        if (qobject_cast<QueueItemWidget*>(list->itemWidget(list->item(i))) != nullptr) {
            setQueueItemsExpanded(false);
            return;
        }
}

}  // namespace quorvex::app::ui
