// Export dialog: the task rows with their state chips, the active, inspected and selected row,
// the row's error details and output menu, the current-task card, the run count and the fitting
// of the dialog to its content.
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "app/export/export_format.h"
#include "app/export/output_naming.h"
#include "app/export/render_task_draft.h"
#include "app/manager/export_manager.h"
#include "app/ui/dialogs/confirm_dialog.h"
#include "app/ui/dialogs/export_dialog.h"
#include "app/ui/dialogs/export_dialog_text.h"
#include "app/ui/platform/reveal_file_in_folder.h"
#include "app/ui/rich_text_escape.h"
#include "app/ui/widget_restyle.h"
#include "app/ui/widgets/popup_action_card.h"
#include "core/utils/logger.h"

using quorvex::app::ui::RepolishWidget;
using quorvex::app::ui::SetCursorShapeIfDifferent;

namespace {

// With 5 rows visible at most, the list grows to 190 pixels and scrolls beyond that.
constexpr int kRowHeight = 38;
constexpr int kMaxVisibleRows = 5;
// The dialog keeps this much of the screen or parent window free around it.
constexpr int kScreenMargin = 16;
// The preferred minimum applies where the screen has room for it; the small one is the floor that
// fitHeightToContent keeps even on a tiny screen.
constexpr int kPreferredMinWidth = 760;
constexpr int kPreferredMinHeight = 502;
constexpr int kSmallMinWidth = 320;
constexpr int kSmallMinHeight = 240;

const QString kRowName = QStringLiteral("taskStatusRow");
// updateTaskStatusRow and updateElidedText find a row's label and chip by these names, so a name
// must be the same where the widget is created and where it is looked up.
const QString kRowLabelName = QStringLiteral("taskStatusName");
const QString kRowChipName = QStringLiteral("taskStatusValue");

// A row in one of these states ignores a later change to running; see updateTaskStatusRow.
bool isFinalState(const QString& state) {
    return state == QLatin1String("done") || state == QLatin1String("failed") ||
           state == QLatin1String("cancelled");
}

// Writes a dynamic property and re-polishes only when the value changes.
void setPolishedProperty(QWidget* widget, const char* name, const QVariant& value) {
    if (widget == nullptr || widget->property(name) == value) return;
    widget->setProperty(name, value);
    RepolishWidget(widget);
}

}  // namespace

// Gives an empty string for a row that does not exist, which equals none of the states. Callers
// can therefore pass an index of -1 without checking it first.
QString ExportDialog::rowState(int row) const {
    if (taskStatusList == nullptr || row < 0 || row >= taskStatusList->count()) return {};
    return taskStatusList->item(row)->data(Qt::UserRole).toString();
}

// Rebuilds the rows from exportItems and drops the recorded paths and progress. Each list item
// keeps its state under Qt::UserRole and its active mark under Qt::UserRole + 1; the widgets only
// display these.
void ExportDialog::populateTaskStatusList() {
    if (taskStatusList == nullptr) return;
    taskStatusList->clear();
    // One empty path per item, so that a row index is also an index into this vector. Empty means
    // that the file's target has not been reported yet.
    taskOutputPaths.assign(exportItems.size(), QString());
    taskProgress.clear();

    for (size_t i = 0; i < exportItems.size(); ++i) {
        const int row = static_cast<int>(i);
        auto* item = new QListWidgetItem(taskStatusList);
        item->setData(Qt::UserRole, QStringLiteral("waiting"));
        item->setData(Qt::UserRole + 1, false);
        item->setSizeHint(QSize(0, kRowHeight));

        // Created without a parent because setItemWidget below hands it to the list, which deletes
        // it together with its item.
        auto* rowWidget = new QWidget();
        rowWidget->setObjectName(kRowName);
        rowWidget->setAttribute(Qt::WA_StyledBackground);
        // Row, label and chip each carry the index, since the event filter is installed on all
        // three and receives their events separately.
        rowWidget->setProperty("taskIndex", row);
        rowWidget->setProperty("activeTask", false);
        rowWidget->setProperty("inspectedTask", false);
        rowWidget->setProperty("selectedTask", false);
        rowWidget->installEventFilter(this);
        auto* layout = new QHBoxLayout(rowWidget);
        layout->setContentsMargins(12, 0, 12, 0);
        layout->setSpacing(12);

        const QString name = QString::fromStdString(exportItems[i].fileName);
        auto* label = new QLabel(rowWidget);
        label->setObjectName(kRowLabelName);
        // A clip's name is shown as written, never as markup.
        label->setTextFormat(Qt::PlainText);
        label->setText(name);
        label->setProperty("fullText", name);
        label->setProperty("taskIndex", row);
        // With the Ignored policy a long name cannot widen the row; the label takes the space that
        // is left. The full name stays in the fullText property, from which updateElidedText makes
        // the visible text.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setWordWrap(false);
        label->installEventFilter(this);
        layout->addWidget(label, 1);

        auto* chip = new QToolButton(rowWidget);
        chip->setObjectName(kRowChipName);
        chip->setProperty("taskIndex", row);
        chip->setAutoRaise(true);
        // A Tab stop only while it opens a failed task's error (updateTaskStatusRow).
        chip->setFocusPolicy(Qt::NoFocus);
        chip->setCursor(Qt::ArrowCursor);
        chip->setToolButtonStyle(Qt::ToolButtonTextOnly);
        chip->setText(tr("WAITING"));
        chip->setToolTip(tr("Waiting to export"));
        chip->installEventFilter(this);
        layout->addWidget(chip, 0);
        // The item is captured instead of the row number, and its row is looked up at the time of
        // the click.
        connect(chip, &QToolButton::clicked, this, [this, item] {
            if (taskStatusList != nullptr) showTaskErrorDetails(taskStatusList->row(item));
        });

        taskStatusList->setItemWidget(item, rowWidget);
    }

    const int rows = taskStatusList->count();
    taskStatusList->setVisible(rows > 0);
    // Three files give 114 pixels, eight are held at 190, and an empty list still counts as one
    // row of 38.
    const int height = kRowHeight * std::clamp(rows, 1, kMaxVisibleRows);
    taskStatusList->setFixedHeight(height);
    ui.taskListFrame->setFixedHeight(height);
    // The section's height is fixed too, from the list, the title and the spacing between them, so
    // it has to be computed again whenever the number of rows changes.
    ui.filesSection->setFixedHeight(height + ui.label_files_title->sizeHint().height() +
                                    ui.filesLayout->spacing());

    setActiveTaskRow(rows > 0 ? 0 : -1);
    fitHeightToContent();
}

// Moves the active mark and scrolls to the row; -1 takes the mark off all rows. It does not change
// activeTaskIndex, which the callers handle themselves.
void ExportDialog::setActiveTaskRow(int row) {
    if (taskStatusList == nullptr) return;
    // Activating a different row ends the inspection, so the card follows the run again. Passing
    // -1 ends any inspection.
    if (inspectedTaskIndex >= 0 && inspectedTaskIndex != row) inspectedTaskIndex = -1;
    for (int i = 0; i < taskStatusList->count(); ++i) {
        QListWidgetItem* item = taskStatusList->item(i);
        if (taskStatusList->itemWidget(item) != nullptr) item->setData(Qt::UserRole + 1, i == row);
    }
    refreshTaskRowStyles();
    if (row >= 0 && row < taskStatusList->count())
        taskStatusList->scrollToItem(taskStatusList->item(row), QAbstractItemView::EnsureVisible);
}

void ExportDialog::refreshTaskRowStyles() {
    if (taskStatusList == nullptr) return;
    for (int i = 0; i < taskStatusList->count(); ++i) {
        QListWidgetItem* item = taskStatusList->item(i);
        QWidget* rowWidget = taskStatusList->itemWidget(item);
        if (rowWidget == nullptr) continue;
        const bool active = item->data(Qt::UserRole + 1).toBool();
        const bool inspected = i == inspectedTaskIndex;
        rowWidget->setProperty("activeTask", active);
        rowWidget->setProperty("inspectedTask", inspected);
        // Without an inspection the selection follows the active row; with one, it moves to the
        // inspected row while the active mark stays where it is. At most one row is thus shown as
        // selected.
        rowWidget->setProperty("selectedTask", inspectedTaskIndex < 0 ? active : inspected);
        RepolishWidget(rowWidget);
    }
}

// The index operator creates a default entry on first use, so a caller always gets a snapshot to
// write to. The valid flag tells whether it holds anything to show.
quorvex::app::TaskProgressSnapshot& ExportDialog::snapshot(int taskIndex) {
    return taskProgress[taskIndex];
}

// Looks the entry up with find so that a task without progress does not get one. The clock counts
// from the last report; a caller that passes false has to restart or stop using it, or the same
// seconds will be added again.
void ExportDialog::addLiveSecondsTo(int taskIndex, bool restartClock) {
    auto found = taskProgress.find(taskIndex);
    if (found == taskProgress.end() || !found->second.valid || !progressClock.isValid()) return;
    found->second.elapsedSec += static_cast<int>(progressClock.elapsed() / 1000);
    if (restartClock) progressClock.restart();
}

// Sets a row's state and brings the chip, label, card and run count in line with it. statusText is
// only the translated word for the chip; the logic goes by state.
void ExportDialog::updateTaskStatusRow(int row, const QString& statusText, const QString& state) {
    const int rows = taskStatusList != nullptr ? taskStatusList->count() : 0;
    if (row < 0 || row >= rows) {
        LogBuilder(Logger::Warning)
            << "ExportDialog: updateTaskStatusRow dropped out-of-range index=" << row
            << " rows=" << rows;
        return;
    }
    QListWidgetItem* item = taskStatusList->item(row);
    QWidget* rowWidget = item != nullptr ? taskStatusList->itemWidget(item) : nullptr;
    if (rowWidget == nullptr) return;

    const QString old = item->data(Qt::UserRole).toString();
    // A late running report must not reopen a row that is done, failed or cancelled. Changes
    // between final states are let through.
    if (isFinalState(old) && state == QLatin1String("running")) return;

    quorvex::app::TaskProgressSnapshot& progress = snapshot(row);
    const bool managerPaused = exportManager != nullptr && exportManager->isPaused();
    // Booked before the new state is written: once the row is no longer running,
    // updateElapsedDisplay stops adding live seconds and the shown time would fall back. With 40
    // stored and 2.6 seconds on the clock, 42 is kept. During a pause they are already booked.
    if (old == QLatin1String("running") && state != QLatin1String("running") &&
        row == activeTaskIndex && progress.valid && progressClock.isValid() && !clockPaused &&
        !managerPaused)
        progress.elapsedSec += static_cast<int>(progressClock.elapsed() / 1000);
    if (state == QLatin1String("done")) {
        progress.percent = 100;
        progress.remainingSec = 0;
    }
    // Written before the two updates below, which read the state back from the item.
    if (state != old) item->setData(Qt::UserRole, state);
    updateElapsedDisplay();
    // The count changes only when a row newly reaches a final state, so repeated reports of the
    // same state do not recount the rows.
    if (state != old && isFinalState(state))
        updateRunCountLabel(static_cast<int>(runItemsOrExportItems().size()));

    setPolishedProperty(rowWidget, "activeTask", item->data(Qt::UserRole + 1).toBool());

    if (auto* chip = rowWidget->findChild<QToolButton*>(kRowChipName)) {
        chip->setText(statusText);
        // A row can be failed without a stored error text. Its chip then stays disabled, as there
        // are no details to open.
        const auto error = taskErrors.find(row);
        // The state decides, not the chip's word: callers pass it translated.
        if (state == QLatin1String("failed") && error != taskErrors.end()) {
            chip->setToolTip(tr("Click to view error details:\n%1").arg(error->second));
            chip->setEnabled(true);
            chip->setFocusPolicy(Qt::TabFocus);
            SetCursorShapeIfDifferent(chip, Qt::PointingHandCursor);
        } else {
            chip->setEnabled(false);
            chip->setFocusPolicy(Qt::NoFocus);
            SetCursorShapeIfDifferent(chip, Qt::ArrowCursor);
            chip->setToolTip(state == QLatin1String("done") ? tr("Export completed successfully")
                                                             : statusText);
        }
        setPolishedProperty(chip, "taskState", state);
    }
    setPolishedProperty(rowWidget->findChild<QLabel*>(kRowLabelName), "taskState", state);
}

// The message is set as rich text, so the caller has to escape any text that comes from files or
// the system. modalChildOpen makes the progress handlers drop reports until the box is closed.
void ExportDialog::showErrorBox(const QString& title, const QString& escapedMessage) {
    modalChildOpen = true;
    quorvex::app::ui::ConfirmDialog box(this, darkTheme);
    box.setTitle(title);
    box.setMessage(escapedMessage, true);
    box.setCancelVisible(false);
    box.setConfirmText(tr("OK"));
    box.exec();
    modalChildOpen = false;
}

void ExportDialog::showTaskErrorDetails(int row) {
    const auto error = taskErrors.find(row);
    if (error == taskErrors.end()) return;
    showErrorBox(tr("Export Error"), quorvex::app::ui::EscapeForRichText(error->second));
}

// pos is in the coordinates of the list's viewport. A point beside the rows gives row -1 and no
// menu, and the menu opens only for a done row whose output still exists.
void ExportDialog::showTaskOutputContextMenu(const QPoint& pos) {
    if (taskStatusList == nullptr) return;
    const int row = taskStatusList->row(taskStatusList->itemAt(pos));
    if (row < 0 || row >= static_cast<int>(taskOutputPaths.size())) return;
    if (rowState(row) != QLatin1String("done")) return;
    const QString target = taskOutputPaths[static_cast<size_t>(row)].trimmed();
    if (target.isEmpty() || !QFileInfo::exists(target)) return;

    auto* card = new quorvex::app::ui::PopupActionCard(
        darkTheme, {tr("Open Export"), tr("Show in Folder")}, this);
    // The path is copied into the lambda and checked once more, because the file may be moved or
    // deleted while the card is open.
    connect(card, &quorvex::app::ui::PopupActionCard::actionTriggered, this, [target](int index) {
        const QFileInfo info(target);
        if (!info.exists()) return;
        if (index == 0)
            QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
        else if (index == 1)
            quorvex::app::ui::RevealFileInFolder(info.absoluteFilePath());
    });
    card->popupAt(taskStatusList->viewport()->mapToGlobal(pos));
}

// Makes index the active task and fills the card, for the inspected row if there is one. It is
// also called with -1 for an error of the whole run, so the index is brought into range first.
void ExportDialog::UpdateStatusLabel(int index) {
    if (ui.label_filename == nullptr) return;
    const std::vector<ExportItem>& items = batchMode && !runItems.empty() ? runItems : exportItems;
    if (items.empty()) return;
    const int n = static_cast<int>(items.size());
    if (inspectedTaskIndex >= n) inspectedTaskIndex = -1;
    // Outside a batch with several items the fallback is the focused task, held in range: with 3
    // items a focusTaskIndex of 7 gives 2. Otherwise it is the first item.
    if (index < 0 || index >= n) {
        index = 0;
        if (!batchMode && n >= 2) index = std::clamp(focusTaskIndex, 0, n - 1);
    }
    // Set even when another row is inspected, because progress reports are booked by this index
    // and not by what the card shows.
    activeTaskIndex = index;
    refreshTaskRowStyles();
    updateElapsedDisplay();

    const int shown = inspectedTaskIndex >= 0 ? inspectedTaskIndex : index;
    const ExportItem& item = items[static_cast<size_t>(shown)];
    updateCurrentFormatLabel(item, shown, n);

    const QString name =
        QString::fromStdString(item.outputName.empty() ? item.fileName : item.outputName);
    // The tooltip prefers the path reported for the running export, then the path expected under
    // the export root, and last the bare name.
    const QString root = ExportRootForItem(item, outPath);
    QString tooltip;
    if (shown < static_cast<int>(taskOutputPaths.size()) &&
        !taskOutputPaths[static_cast<size_t>(shown)].isEmpty())
        tooltip = taskOutputPaths[static_cast<size_t>(shown)];
    else if (!root.isEmpty())
        tooltip = QDir(root).filePath(name);
    else
        tooltip = name;

    ui.label_filename->setProperty("fullText", name);
    ui.label_filename->setToolTip(tooltip);
    ui.label_filename->show();
    ui.statusContainer->show();
    // The order counts, as the next three calls write to the same label: the clip details first,
    // then a failure reason over them, then the sentence about a kept output over both.
    // updateElidedText comes after them to draw the final text.
    updateCurrentClipDetails(item);
    showTaskFailure(shown);
    showOutputKeptAtCancel(shown);
    updateElidedText();
    ui.label_filename->update();
}

void ExportDialog::showTaskFailure(int row) {
    if (currentClipDetailsLabel == nullptr) return;
    const auto error = taskErrors.find(row);
    const bool failed = error != taskErrors.end();
    if (failed) {
        // Line breaks become spaces because the card has one line for the reason; the tooltip
        // keeps the text as it was reported.
        const QString reason = QString(error->second).replace(QLatin1Char('\n'), QLatin1Char(' '));
        currentClipDetailsLabel->setProperty("fullText", reason);
        currentClipDetailsLabel->setToolTip(error->second);
    }
    // Also runs without a failure, to take the failed look off the label after another task was
    // shown.
    setPolishedProperty(currentClipDetailsLabel, "taskState",
                        failed ? QStringLiteral("failed") : QString());
}

void ExportDialog::showOutputKeptAtCancel(int row) {
    if (currentClipDetailsLabel == nullptr) return;
    const bool kept = keptAtCancel && row == wholeAtCancel && row >= 0 &&
                      row < static_cast<int>(taskOutputPaths.size());
    // The whole sentence, path included, wraps instead of being elided.
    currentClipDetailsLabel->setWordWrap(kept);
    if (!kept) return;
    const QString path = taskOutputPaths[static_cast<size_t>(row)];
    // An empty fullText makes updateElidedText pass over this label; otherwise it would replace
    // the sentence with the elided details at the next update.
    currentClipDetailsLabel->setProperty("fullText", QString());
    currentClipDetailsLabel->setText(
        tr("The cancel came while its output was being finished; it is complete as %1").arg(path));
    currentClipDetailsLabel->setToolTip(path);
}

// Position and total appear only in a batch, counted from one: index 1 of 5 gives "(2/5)".
void ExportDialog::updateFormatLabelTitle(int index, int total) {
    const QString title = index >= 0 && total > 0 && batchMode
                              ? tr("Export Format (%1/%2):").arg(index + 1).arg(total)
                              : tr("Export Format:");
    ui.label_format->setText(title);
    ui.label_format->setToolTip(title);
}

QString ExportDialog::buildCurrentFormatText(const ExportItem& item) const {
    const auto* format = quorvex::app::ui::FindExportFormat(item.formatIndex);
    const QString formatName =
        format != nullptr ? format->displayName : tr("Format %1").arg(item.formatIndex);
    const int width = item.outputWidth < 1 ? item.sourceWidth : item.outputWidth;
    const int height = item.outputHeight < 1 ? item.sourceHeight : item.outputHeight;
    QString size;
    // If either side is unknown even from the source, only "Original" is shown. An output width of
    // 0 with a 3840x2160 source gives "Original (3840x2160)", while a size that is fully set
    // appears without the word.
    if (width < 1 || height < 1) {
        size = tr("Original");
    } else {
        size = QStringLiteral("%1x%2").arg(width).arg(height);
        if (item.outputWidth < 1 || item.outputHeight < 1) size = tr("Original (%1)").arg(size);
    }
    // The frame rate is added for video formats only and rounded to a whole number, so 23.976 is
    // shown as 24.
    QString text = format != nullptr && format->isVideo
                       ? QStringLiteral("%1, %2, %3FPS")
                             .arg(formatName, size)
                             .arg(std::lround(item.uiParams.getActualFPS()))
                       : QStringLiteral("%1, %2").arg(formatName, size);
    const QString range = quorvex::app::BuildFrameRangeLabel(item);
    if (!range.isEmpty()) text += QStringLiteral(", ") + range;
    return text;
}

void ExportDialog::updateCurrentFormatLabel(const ExportItem& item, int index, int total) {
    if (ui.label_current_format == nullptr) return;
    updateFormatLabelTitle(index, total);
    const QString text = buildCurrentFormatText(item);
    ui.label_current_format->setText(text);
    ui.label_current_format->setToolTip(text);
    if (currentClipDetailsLabel != nullptr) {
        // Only the property is set here; the visible text changes when updateElidedText next runs.
        currentClipDetailsLabel->setProperty("fullText", text);
        currentClipDetailsLabel->setToolTip(text);
    }
}

void ExportDialog::updateCurrentClipDetails(const ExportItem& item) {
    if (currentClipDetailsLabel == nullptr) return;
    const quorvex::app::ExportTaskDisplayInfo info =
        quorvex::app::ExportTaskDisplayInfo::fromExportItem(item);
    QString text = QStringLiteral("%1, %2, %3FPS, %4x%5")
                       .arg(QString::fromStdString(info.formatLabel),
                            QString::fromStdString(info.containerLabel))
                       .arg(info.fps)
                       .arg(info.width)
                       .arg(info.height);
    const QString range = quorvex::app::BuildFrameRangeLabel(item);
    if (!range.isEmpty()) text += QStringLiteral(", ") + range;
    currentClipDetailsLabel->setProperty("fullText", text);
    // The label is made visible before the text is elided to its width.
    currentClipDetailsLabel->setVisible(true);
    updateElidedText();
}

// Shortens from fullText and not from the visible text, so a label that was cut in a narrow window
// regains its full name when there is room. A label without that property is left as it is.
void ExportDialog::updateElidedText() {
    const auto elide = [](QLabel* label) {
        if (label == nullptr) return;
        const QString full = label->property("fullText").toString();
        if (full.isEmpty()) return;
        const int width = std::max(0, label->contentsRect().width());
        // Eliding in the middle keeps the start of a name and its extension readable.
        const QString shown = QFontMetrics(label->font()).elidedText(full, Qt::ElideMiddle, width);
        if (label->text() != shown) label->setText(shown);
    };
    elide(ui.label_filename);
    elide(currentClipDetailsLabel);
    if (taskStatusList == nullptr) return;
    for (int i = 0; i < taskStatusList->count(); ++i) {
        if (QWidget* rowWidget = taskStatusList->itemWidget(taskStatusList->item(i)))
            elide(rowWidget->findChild<QLabel*>(kRowLabelName));
    }
}

// With 5 rows, of which 3 are done and 1 has failed, the text reads "3 of 5 files completed, 1
// failed".
void ExportDialog::updateRunCountLabel(int total) {
    const int count = std::max(total, 0);
    // Counted from the rows, so a failed file is never taken for a completed one.
    int done = 0;
    int failed = 0;
    for (int row = 0; row < (taskStatusList != nullptr ? taskStatusList->count() : 0); ++row) {
        const QString state = rowState(row);
        if (state == QLatin1String("done")) ++done;
        if (state == QLatin1String("failed")) ++failed;
    }
    // The list may hold more rows than the run has files, so the number done is capped at the
    // total.
    done = std::min(done, count);
    QString text = total == 1 ? tr("%1 of 1 file completed").arg(done)
                              : tr("%1 of %2 files completed").arg(done).arg(count);
    if (failed > 0) text += tr(", %1 failed").arg(failed);
    ui.label_run_count->setText(text);
}

// Sizes the dialog so that its body needs no scrolling where the screen and the parent window
// allow it, then centres it. Without a layout or a scroll content it does nothing.
void ExportDialog::fitHeightToContent() {
    QWidget* content = ui.scrollArea != nullptr ? ui.scrollArea->widget() : nullptr;
    if (layout() == nullptr || content == nullptr) return;
    layout()->activate();
    if (content->layout() != nullptr) content->layout()->activate();
    // The part of the dialog outside the scroll area, such as header and button bar. With 120 for
    // it and a body of 500, 620 is wanted; the scroll area's own size hint need not reflect the
    // full body.
    const int chrome =
        std::max(0, layout()->sizeHint().height() - ui.scrollArea->sizeHint().height());
    const int desired = chrome + content->sizeHint().height();

    const QScreen* screen =
        this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
    const bool validArea = area.width() > 0 && area.height() > 0;

    int minW = kPreferredMinWidth;
    int minH = kPreferredMinHeight;
    if (validArea) {
        // The 17 is the margin plus one, so the result never falls below the small minimum: a
        // width of 336 gives 320 and 337 gives 321. A width of 700 gives 684, and from 776 on it
        // stays at 760.
        minW = area.width() < kSmallMinWidth + 17
                   ? kSmallMinWidth
                   : std::min(area.width(), kPreferredMinWidth + kScreenMargin) - kScreenMargin;
        minH = area.height() < kSmallMinHeight + 17
                   ? kSmallMinHeight
                   : std::min(area.height() - kScreenMargin, kPreferredMinHeight);
    }
    setMinimumSize(minW, minH);

    // maxH is raised to at least minH because std::clamp requires its lower bound not to exceed
    // the upper one.
    int maxH = validArea ? std::max(minH, area.height() - kScreenMargin) : desired;
    const int target =
        validArea ? std::clamp(desired, minH, maxH) : std::max(desired, kPreferredMinHeight);
    int widthCap = validArea ? std::max(minW, area.width() - kScreenMargin) : width();

    const QWidget* parentWindow = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    if (parentWindow != nullptr) {
        const QRect inside = parentWindow->contentsRect();
        // The parent window limits the size only if it has room for the minimum; a smaller parent
        // is ignored and the dialog may extend beyond it. Width and height are judged separately.
        if (inside.width() - kScreenMargin >= minW)
            widthCap = std::min(widthCap, inside.width() - kScreenMargin);
        if (inside.height() - kScreenMargin >= minH)
            maxH = std::min(maxH, inside.height() - kScreenMargin);
    }

    const int finalHeight = std::min({target, maxH, maximumHeight()});
    // The bar is switched off only when the whole body fits; otherwise it appears as needed, so no
    // content becomes unreachable.
    ui.scrollArea->setVerticalScrollBarPolicy(desired <= finalHeight ? Qt::ScrollBarAlwaysOff
                                                                     : Qt::ScrollBarAsNeeded);
    // The present width is kept and only forced into its limits: 900 with a cap of 800 becomes
    // 800, and anything below minW is raised to it.
    const int finalWidth = std::max(minW, std::min(width(), widthCap));
    resize(finalWidth, finalHeight);

    // Taken after the resize and including the window's frame, so that the title bar also ends up
    // within the screen.
    QRect frame = frameGeometry();
    if (parentWindow != nullptr) {
        frame.moveCenter(parentWindow->frameGeometry().center());
    } else if (validArea) {
        frame.moveCenter(area.center());
    } else {
        return;
    }
    if (validArea) {
        // Right and bottom are corrected first and left and top last. If the frame is larger than
        // the area, its top left corner therefore stays in view.
        if (frame.right() > area.right()) frame.moveRight(area.right());
        if (frame.bottom() > area.bottom()) frame.moveBottom(area.bottom());
        if (frame.left() < area.left()) frame.moveLeft(area.left());
        if (frame.top() < area.top()) frame.moveTop(area.top());
    }
    move(frame.topLeft());
}
