/*
 * Shows an export queue as a list with one widget per job, and turns clicks into signals that
 * carry row numbers. Model signals lead either to appended rows or to rebuildList, and both build
 * rows through createRow, with the job id stored on the item to match rows to jobs. Checks and the
 * current row meet in actionRows, which decides what Remove and Export act on. Bulk changes block
 * the list's signals, so the methods that make them update header, footer and buttons themselves
 * afterwards. Sizes and hover are corrected later from the event loop, once Qt has moved the rows.
 */
#include "app/ui/widgets/queue_panel_widget.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/ui/dialogs/confirm_dialog.h"
#include "app/ui/shown_in_place.h"
#include "app/ui/theme/brand_theme_palette.h"
#include "app/ui/widgets/list_row_role.h"
#include "app/ui/widgets/list_row_support.h"
#include "app/ui/widgets/queue_item_widget.h"
#include "app/ui/widgets/workflow_button_text_fit.h"

namespace quorvex::app::ui {
namespace {

// The rows' widgets paint everything; the delegate only passes on the size each row asked for.
class WidgetOnlyItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Items are user-checkable, so the base class would draw a check indicator and text beneath
    // the row's own widget.
    void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const override {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // QSize counts 0 x 0 as valid, so only a size with a negative side falls back to the base
        // hint.
        const QSize requested = requestedRowSize(index);
        return requested.isValid() ? requested : QStyledItemDelegate::sizeHint(option, index);
    }
};

const QString kRemoveIcon = QStringLiteral(":/QUORVEX/icon/action_remove.svg");
// Footer texts keep a gap to their icon.
const QChar kEmSpace(0x2003);

QString listSheet() {
    // The selector must match the object name that buildUi gives the list; if only one of them
    // changes, these rules stop applying.
    const QString item = QStringLiteral("QListWidget#listWidget_export_queue_panel");
    return item + QStringLiteral(" { outline: none; selection-background-color: transparent; }") +
           item + QStringLiteral("::indicator { width: 0px; height: 0px; }") +
           listScrollBarSheet() + item +
           QStringLiteral(
               "::item { padding: 0px; margin: 0px; border: 0px; outline: none; "
               "background: transparent; }") +
           item +
           QStringLiteral("::item:hover { background: transparent; border: 0px; outline: none; }") +
           item +
           QStringLiteral(
               "::item:selected { background: transparent; border: 0px; outline: none; }");
}

QPushButton* headerButton(const QString& name, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // Reached with Tab and pressed with Return in the main window; a click leaves the focus.
    button->setFocusPolicy(Qt::TabFocus);
    button->setFixedHeight(28);
    button->setMinimumWidth(72);
    button->setContentsMargins(0, 0, 0, 0);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return button;
}

QPushButton* footerButton(const QString& name, const QSize& iconSize, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::TabFocus);
    button->setFixedHeight(36);
    button->setIconSize(iconSize);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Starts disabled because there is no row to act on yet; updateBottomActions enables it as
    // soon as actionRows returns something.
    button->setEnabled(false);
    return button;
}

// An empty string stands for no row at all, which is how rebuildList tells that nothing was
// current.
QString rowId(const QListWidgetItem* item) {
    return item != nullptr ? item->data(ListRowRole::ItemId).toString() : QString();
}

QueueItemWidget* rowWidget(const QListWidget* list, int row) {
    // The cast gives null for a row without a widget or with one of another type, so callers test
    // the result before they use it.
    return qobject_cast<QueueItemWidget*>(list->itemWidget(list->item(row)));
}

}  // namespace

QueuePanelWidget::QueuePanelWidget(QWidget* parent)
    : QWidget(parent), isDarkTheme(theme::isDarkAppearance()) {
    // The widgets must exist first, since applyTheme sets style sheets and icons on them through
    // the member pointers.
    buildUi();
    applyTheme(isDarkTheme);
}

void QueuePanelWidget::buildUi() {
    auto* panelLayout = new QVBoxLayout(this);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);

    header = new QWidget(this);
    header->setObjectName(QStringLiteral("exportQueueHeader"));
    header->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(8, 5, 8, 4);
    headerLayout->setSpacing(8);
    // This plain title stays until setModel runs updateHeader, which adds the count, as in "Export
    // 3".
    titleLabel = new QLabel(tr("Export"), header);
    titleLabel->setObjectName(QStringLiteral("label_export_queue_title"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    titleLabel->setFixedHeight(16);
    titleLabel->setIndent(0);
    titleLabel->setContentsMargins(0, 0, 0, 1);
    titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    selectButton = headerButton(QStringLiteral("pushButton_queue_select"), tr("Select"), header);
    selectAllButton =
        headerButton(QStringLiteral("pushButton_queue_select_all"), tr("Select All"), header);
    doneButton = headerButton(QStringLiteral("pushButton_queue_done"), tr("Done"), header);
    exportAllButton =
        headerButton(QStringLiteral("pushButton_queue_export_all"), tr("Export All"), header);
    exportAllButton->setIconSize(QSize(14, 14));
    // Replaces the 72 that headerButton set, since this button also shows an icon.
    exportAllButton->setMinimumWidth(104);
    // Matches selectMode starting as false; from here on setSelectMode swaps the buttons.
    selectAllButton->hide();
    doneButton->hide();
    headerLayout->addWidget(titleLabel, 1, Qt::AlignVCenter);
    for (QPushButton* button : {selectAllButton, selectButton, doneButton, exportAllButton})
        headerLayout->addWidget(button, 0, Qt::AlignVCenter);
    // Hidden buttons do not count in a layout's size hint, so this minimum covers the title,
    // Select and Export All only. setSelectMode measures again when other buttons show.
    headerLayout->activate();
    header->setMinimumWidth(headerLayout->sizeHint().width());

    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("listWidget_export_queue_panel"));
    // A view does not take ownership of its delegate, so the list is also made its parent and
    // deletes it.
    list->setItemDelegate(new WidgetOnlyItemDelegate(list));
    prepareWidgetRowList(list);
    list->setFocusPolicy(Qt::StrongFocus);
    // Wheel, leave and resize events reach the viewport rather than the list itself, so the filter
    // has to sit there.
    list->viewport()->installEventFilter(this);
    list->setStyleSheet(listSheet());

    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("queueFooterContainer"));
    footer->setAutoFillBackground(false);
    footer->setStyleSheet(QStringLiteral("#queueFooterContainer { background: transparent; }"));
    auto* footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->setSpacing(0);
    footerSeparator = new QWidget(footer);
    footerSeparator->setObjectName(QStringLiteral("queueFooterSeparator"));
    footerSeparator->setAttribute(Qt::WA_StyledBackground);
    footerSeparator->setFixedHeight(1);
    statusLabel = new QLabel(footer);
    statusLabel->setObjectName(QStringLiteral("label_current_task"));
    statusLabel->setTextFormat(Qt::PlainText);
    statusLabel->setContentsMargins(6, 8, 0, 4);
    // Made without a parent and handed over by addLayout below; the member stays because
    // requiredPanelWidth reads its size hint.
    footerActionLayout = new QHBoxLayout();
    footerActionLayout->setContentsMargins(8, 8, 8, 16);
    footerActionLayout->setSpacing(8);
    removeButton = footerButton(QStringLiteral("pushButton_queue_remove"), QSize(22, 14), footer);
    exportButton =
        footerButton(QStringLiteral("pushButton_queue_export_selected"), QSize(14, 14), footer);
    exportButton->setStyleSheet(QString());
    footerActionLayout->addWidget(removeButton, 1);
    footerActionLayout->addWidget(exportButton, 1);
    footerLayout->addWidget(footerSeparator);
    footerLayout->addWidget(statusLabel);
    footerLayout->addLayout(footerActionLayout);

    panelLayout->addWidget(header);
    panelLayout->addWidget(list, 1);
    panelLayout->addWidget(footer);

    connect(selectButton, &QPushButton::clicked, this, &QueuePanelWidget::onSelectToggled);
    connect(selectAllButton, &QPushButton::clicked, this, &QueuePanelWidget::onSelectAll);
    connect(doneButton, &QPushButton::clicked, this, &QueuePanelWidget::onDoneSelect);
    connect(exportAllButton, &QPushButton::clicked, this, &QueuePanelWidget::onExportAllClicked);
    connect(removeButton, &QPushButton::clicked, this, &QueuePanelWidget::onRemoveClicked);
    connect(exportButton, &QPushButton::clicked, this, &QueuePanelWidget::onExportSelectedClicked);
    connect(list, &QListWidget::currentRowChanged, this, &QueuePanelWidget::onRowClicked);
    // itemChanged fires for data of other roles too, not just for checks. The loops that set check
    // states therefore block the list's signals and run these two updates once at the end.
    const auto checksChanged = [this] {
        updateBottomActions();
        updateFooter();
    };
    connect(list, &QListWidget::itemChanged, this, checksChanged);
    connect(list, &QListWidget::itemSelectionChanged, this, checksChanged);
    // The row that loses the current mark needs a new look as much as the one that gains it. With
    // the list's signals blocked this does not run, so rebuildList refreshes its rows by itself.
    connect(list, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current, QListWidgetItem* previous) {
                refreshRowWidget(previous);
                refreshRowWidget(current);
            });
    connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { scheduleRowHoverRefresh(); });
    // A scroll bar that appears or goes away changes the viewport's width, and the rows have fixed
    // widths that must follow.
    connect(list->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { scheduleRelayout(); });
}

void QueuePanelWidget::setModel(ExportQueueModel* model) {
    // The old connections go first, so setting the same model twice does not handle each signal
    // twice. A model that was deleted meanwhile has already turned the pointer null.
    if (queueModel) disconnect(queueModel, nullptr, this, nullptr);
    queueModel = model;
    if (model != nullptr) {
        connect(model, &ExportQueueModel::ItemAdded, this, &QueuePanelWidget::onModelItemAdded);
        connect(model, &ExportQueueModel::ItemsAdded, this, &QueuePanelWidget::onModelItemsAdded);
        connect(model, &ExportQueueModel::ItemRemoved, this, &QueuePanelWidget::onModelItemRemoved);
        connect(model, &ExportQueueModel::ItemUpdated, this, &QueuePanelWidget::onModelItemUpdated);
        connect(model, &ExportQueueModel::ModelReset, this, &QueuePanelWidget::onModelReset);
        rebuildList();
        return;
    }
    // Select mode is reset by hand before updateHeader sees the empty list; otherwise its own
    // branch for an empty queue would call setSelectMode.
    selectMode = false;
    selectButton->show();
    selectAllButton->hide();
    doneButton->hide();
    {
        const QSignalBlocker blocker(list);
        list->clear();
        list->setCurrentRow(-1);
    }
    updateHeader();
    updateFooter();
    updateBottomActions();
}

void QueuePanelWidget::onModelItemAdded(int index) { onModelItemsAdded(index, 1); }

void QueuePanelWidget::onModelItemsAdded(int firstIndex, int count) {
    if (!queueModel) return;
    const std::vector<ExportItem> items = queueModel->GetItems();
    // Rows are appended only if the new jobs sit at the end and the list matched the model before.
    // With 3 rows, firstIndex 3 and count 2, the model must hold 5 jobs and the first 3 ids must
    // agree in order. Anything else, such as an insertion at index 1, is rebuilt.
    bool incremental = count > 0 && firstIndex == list->count() &&
                       static_cast<int>(items.size()) == firstIndex + count;
    for (int row = 0; incremental && row < firstIndex; ++row)
        incremental = rowId(list->item(row)) == QString::fromStdString(items[row].id);
    if (!incremental) {
        rebuildList();
        return;
    }

    const int current = list->currentRow();
    list->blockSignals(true);
    for (int i = firstIndex; i < firstIndex + count; ++i) createRow(items[i], false);
    // Without a current row the first one becomes current, whether it is new or not. The list is
    // silent at this point, so rowActivated is emitted by hand, and only after the signals are
    // back on.
    if (current < 0) {
        list->setCurrentRow(0);
        list->blockSignals(false);
        emit rowActivated(0);
    } else {
        list->blockSignals(false);
    }
    scheduleRelayout();
    updateHeader();
    updateFooter();
    updateBottomActions();
}

// The index is not needed, because rebuildList finds the current and the checked rows again by
// their ids.
void QueuePanelWidget::onModelItemRemoved(int) { rebuildList(); }

void QueuePanelWidget::onModelReset() { rebuildList(); }

void QueuePanelWidget::onModelItemUpdated(int index) {
    if (!queueModel) return;
    ExportItem job;
    QueueItemWidget* row = nullptr;
    // The index, the sizes and the id below must all agree before one row is changed in place. If
    // list and model have drifted apart, job may be unfilled or belong to another row, and a
    // rebuild brings them together.
    if (index >= 0 && index < list->count() && queueModel->Size() == list->count() &&
        queueModel->GetItem(index, job)) {
        row = rowWidget(list, index);
    }
    if (row == nullptr || rowId(list->item(index)) != QString::fromStdString(job.id)) {
        rebuildList();
        return;
    }
    {
        // Each setData would otherwise emit itemChanged and run the footer updates; they run once
        // below instead.
        const QSignalBlocker blocker(list);
        QListWidgetItem* item = list->item(index);
        item->setData(ListRowRole::DisplayName, QString::fromStdString(job.fileName));
        item->setData(ListRowRole::SourcePath, QString::fromStdString(job.filePath));
        row->RefreshFromExportItem(job);
    }
    updateFooter();
    updateBottomActions();
}

void QueuePanelWidget::rebuildList() {
    if (!queueModel) return;
    // The current id and the checks are read before clear deletes the items that hold them.
    const int previousRow = list->currentRow();
    const QString currentId = previousRow >= 0 ? rowId(list->item(previousRow)) : QString();
    QSet<QString> checkedIds;
    // Checks are kept by id, so they survive a change of order; an id that has left the queue just
    // finds no row.
    if (selectMode) {
        for (int row = 0; row < list->count(); ++row) {
            const QListWidgetItem* item = list->item(row);
            if (item->checkState() == Qt::Checked && !rowId(item).isEmpty())
                checkedIds.insert(rowId(item));
        }
    }

    // Clearing would otherwise report the loss of the current row, and each new row would trigger
    // updates halfway through the rebuild.
    list->blockSignals(true);
    list->clear();
    for (const ExportItem& job : queueModel->GetItems())
        createRow(job, checkedIds.contains(QString::fromStdString(job.id)));

    int current = -1;
    for (int row = 0; !currentId.isEmpty() && row < list->count(); ++row) {
        if (rowId(list->item(row)) == currentId) {
            current = row;
            break;
        }
    }
    // If the current job is gone, the row that moved into its place takes over, or the last row if
    // there is none. With A, B and C and B current at row 1, removing B makes C current at row 1.
    // With C current at row 2, removing C gives min(2, 1) = 1, which is B.
    if (current < 0 && list->count() > 0)
        current = previousRow < 0 ? 0 : std::min(previousRow, list->count() - 1);
    if (current >= 0) list->setCurrentRow(current);
    list->blockSignals(false);
    // A list that had no current row gets one now; a rebuilt list keeps its row quietly.
    if (current >= 0 && currentId.isEmpty()) emit rowActivated(current);

    scheduleRelayout();
    // The current row was set with signals blocked, so the handlers that normally refresh the row
    // widgets did not run.
    refreshRowWidgets();
    updateHeader();
    updateFooter();
    updateBottomActions();
}

void QueuePanelWidget::createRow(const ExportItem& job, bool checked) {
    // Passing the list to the constructor appends the item at the end, so callers must create rows
    // in the model's order.
    auto* item = new QListWidgetItem(list);
    const QString id = QString::fromStdString(job.id);
    item->setData(ListRowRole::ItemId, id);
    item->setData(ListRowRole::ItemIdCopy, id);
    item->setData(ListRowRole::DisplayName, QString::fromStdString(job.fileName));
    item->setData(ListRowRole::SourcePath, QString::fromStdString(job.filePath));
    item->setData(ListRowRole::SourceAvailable, true);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // The check lives on the item and not in the row's widget, so selectedRows and the select-all
    // loop need only the items.
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);

    auto* row = new QueueItemWidget(list);
    list->setItemWidget(item, row);
    row->Bind(item, job);
    row->applyTheme(isDarkTheme);
    row->setSelectMode(selectMode);
    // The row's copy of the job may be older than the model's; edits start from the model's.
    connect(row, &QueueItemWidget::EditClicked, this, [this](const QString& jobId) {
        if (!queueModel || jobId.isEmpty()) return;
        // The index is looked up by id at the moment of the click, so it fits the model's order at
        // that time. An id that is no longer in the queue does nothing.
        const std::vector<ExportItem> items = queueModel->GetItems();
        for (size_t i = 0; i < items.size(); ++i) {
            if (QString::fromStdString(items[i].id) == jobId) {
                emit editRequested(static_cast<int>(i), items[i]);
                return;
            }
        }
    });
    connect(row, &QueueItemWidget::OutputNameOverrideChanged, this,
            [this](const QString& jobId, const QString& name) {
                if (!queueModel) return;
                const std::vector<ExportItem> items = queueModel->GetItems();
                for (size_t i = 0; i < items.size(); ++i) {
                    if (QString::fromStdString(items[i].id) != jobId) continue;
                    // The whole job is copied, so its other settings stay as the model has them,
                    // and the result goes straight to the model instead of out through a signal.
                    // The name is stored untrimmed, but a blank one switches the override off:
                    // "clip" sets useOutputName to true, two spaces set it to false.
                    ExportItem renamed = items[i];
                    renamed.outputName = name.toStdString();
                    renamed.useOutputName = !name.trimmed().isEmpty();
                    queueModel->UpdateItem(static_cast<int>(i), renamed);
                    return;
                }
            });
    const QSize hint = row->sizeHint();
    // This is a first size only; relayoutListItems replaces its width with the viewport's. A hint
    // of 320 x 56 in a viewport 400 wide becomes 400 x 56 if the height stays the same.
    item->setData(Qt::SizeHintRole, hint.isValid() ? QVariant(hint) : QVariant());
}

void QueuePanelWidget::setSelectMode(bool on) {
    selectMode = on;
    // Done takes Select's place and the keyboard focus with it, and the other way round.
    if (on) {
        selectAllButton->show();
        showInPlaceOf(doneButton, selectButton);
    } else {
        showInPlaceOf(selectButton, doneButton);
        selectAllButton->hide();
    }
    // Other buttons are visible now, so the cached size hint is dropped and worked out again
    // before the signal goes out. A receiver that calls requiredPanelWidth then gets the width for
    // the new mode.
    headerLayout->invalidate();
    headerLayout->activate();
    emit layoutRequirementsChanged();
    if (auto* headerWidget = findChild<QWidget*>(QStringLiteral("exportQueueHeader"))) {
        headerWidget->layout()->activate();
        headerWidget->setMinimumWidth(headerWidget->layout()->sizeHint().width());
    }

    // Entering and leaving both start from no checks; leaving keeps the current row selected.
    QListWidgetItem* current = list->currentItem();
    {
        // Many check changes would otherwise each run the footer updates, which come once at the
        // end.
        const QSignalBlocker blocker(list);
        for (int row = 0; row < list->count(); ++row) list->item(row)->setCheckState(Qt::Unchecked);
        if (!on) {
            list->clearSelection();
            if (current != nullptr) {
                current->setSelected(true);
                list->setCurrentItem(current);
            }
        }
    }
    refreshVisibleRowWidgets();
    updateBottomActions();
    updateFooter();
}

void QueuePanelWidget::onSelectToggled() { setSelectMode(!selectMode); }

void QueuePanelWidget::onDoneSelect() {
    setSelectMode(false);
    updateFooter();
    updateBottomActions();
}

void QueuePanelWidget::onSelectAll() {
    int actionable = 0;
    int checked = 0;
    for (int row = 0; row < list->count(); ++row) {
        const QListWidgetItem* item = list->item(row);
        if (!isActionableItem(item)) continue;
        ++actionable;
        checked += item->checkState() == Qt::Checked ? 1 : 0;
    }
    // The button checks everything unless everything is checked already. With 3 actionable rows, 2
    // checks become 3, and 3 become none. Rows that are not actionable end up unchecked either
    // way, and a list without actionable rows counts as not fully checked.
    const bool uncheck = actionable > 0 && checked == actionable;
    {
        const QSignalBlocker blocker(list);
        for (int row = 0; row < list->count(); ++row) {
            QListWidgetItem* item = list->item(row);
            item->setCheckState(!uncheck && isActionableItem(item) ? Qt::Checked : Qt::Unchecked);
        }
    }
    refreshRowWidgets();
    updateBottomActions();
    updateFooter();
}

void QueuePanelWidget::updateHeader() {
    const int count = list->count();
    titleLabel->setText(tr("Export  %1").arg(count));
    // An emptied queue leaves select mode before the loop disables the buttons, so Select is
    // already back in Done's place. That is also why Done is not in the loop: it does not stay
    // visible over an empty list. setSelectMode does not call updateHeader, so this cannot
    // recurse.
    if (count == 0 && selectMode) setSelectMode(false);
    for (QPushButton* button : {selectButton, selectAllButton, exportAllButton}) {
        setControlEnabled(button, count > 0);
        button->setCursor(count > 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
}

void QueuePanelWidget::updateFooter() {
    // Checks outrank the current row: with 2 rows checked the line reads "Export Selected (2)",
    // whichever row is current.
    const qsizetype checked = selectedRows().size();
    if (checked > 0)
        statusLabel->setText(tr("Export Selected (%1)").arg(checked));
    else if (list->count() == 0)
        statusLabel->setText(tr("No Exports"));
    else if (list->currentRow() >= 0)
        statusLabel->setText(tr("Current Export"));
    else
        statusLabel->setText(tr("Select an Export"));
    statusLabel->show();
}

void QueuePanelWidget::updateBottomActions() {
    const qsizetype checked = selectedRows().size();
    // The labels count the checks, but the buttons depend on actionRows. With no checks and a
    // current row they read "Remove" and "Export Current" and are still enabled.
    const bool actionable = !actionRows().isEmpty();
    removeButton->setText(kEmSpace + (checked < 1 ? tr("Remove") : tr("Remove (%1)").arg(checked)));
    fitFooterButtons();
    setControlEnabled(removeButton, actionable);
    exportButton->setText(
        kEmSpace + (checked < 1 ? tr("Export Current") : tr("Export Selected (%1)").arg(checked)));
    FitWorkflowButtonText(exportButton);
    // Fits the text again after the pending layout work, when the button may have another width.
    // With this as the context, the call is dropped if the panel is destroyed first.
    QTimer::singleShot(0, this, [this] { FitWorkflowButtonText(exportButton); });
    setControlEnabled(exportButton, actionable);
}

void QueuePanelWidget::setControlEnabled(QWidget* control, bool enabled) {
    // The window's focus widget is used rather than hasFocus, which is false while the window is
    // inactive; the focus would then be lost when the user comes back.
    if (!enabled && control->isEnabled() && window()->focusWidget() == control) {
        // Qt would pass the focus on to the window's next control that takes it, far out of the
        // panel once the queue is empty; it stays with the panel's next one (the list at least).
        for (QWidget* next = control->nextInFocusChain(); next != nullptr && next != control;
             next = next->nextInFocusChain()) {
            // The chain is circular and runs through the whole window, hence the test for being
            // inside the panel. The mask accepts the list's StrongFocus, which includes TabFocus.
            // Suppose Select has the focus when the queue empties: Export All is still enabled and
            // takes it, then passes it on to the list when its own turn comes in updateHeader.
            if (isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
                next->focusProxy() == nullptr && next->isEnabled() && next->isVisible()) {
                next->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
    control->setEnabled(enabled);
}

void QueuePanelWidget::fitFooterButtons() {
    FitWorkflowButtonText(removeButton);
    FitWorkflowButtonText(exportButton);
}

void QueuePanelWidget::onRowClicked(int row) {
    // Connected to currentRowChanged, so the keyboard and setCurrentRow lead here as well as the
    // mouse. When the current row is cleared the value is -1, and only the footer follows.
    if (row >= 0) emit rowActivated(row);
    updateBottomActions();
    updateFooter();
}

void QueuePanelWidget::onExportAllClicked() { emit exportAllRequested(); }

void QueuePanelWidget::onExportSelectedClicked() {
    const QList<int> rows = actionRows();
    if (!rows.isEmpty()) emit exportSelectedRequested(rows);
}

void QueuePanelWidget::onRemoveClicked() {
    const QList<int> rows = actionRows();
    if (rows.isEmpty()) return;
    ConfirmDialog dialog(this, isDarkTheme);
    dialog.setTitle(tr("Remove Queue Items?"));
    dialog.setMessage(
        rows.size() == 1
            ? tr("Remove this queue item? Edited settings will not be saved.")
            : tr("Remove %1 queue items? Edited settings will not be saved.").arg(rows.size()),
        false);
    dialog.setConfirmText(tr("Remove"));
    // The rows stay in the list for now; they go when the model reports the change and rebuildList
    // runs.
    if (dialog.exec() == 1) emit removeRequested(rows);
}

QList<int> QueuePanelWidget::selectedRows() const {
    QList<int> rows;
    for (int row = 0; row < list->count(); ++row) {
        const QListWidgetItem* item = list->item(row);
        // Rows are visited from the top, so the result is ascending and has no duplicates.
        if (isActionableItem(item) && item->checkState() == Qt::Checked) rows.append(row);
    }
    return rows;
}

QList<int> QueuePanelWidget::actionRows() const {
    // Select mode without a check falls through to the current row. With rows 1 and 3 checked and
    // row 0 current the result is {1, 3}; with no checks it is {0}.
    if (selectMode) {
        const QList<int> checked = selectedRows();
        if (!checked.isEmpty()) return checked;
    }
    const int current = list->currentRow();
    return current >= 0 ? QList<int>{current} : QList<int>();
}

int QueuePanelWidget::currentRow() const { return list != nullptr ? list->currentRow() : -1; }

void QueuePanelWidget::setCurrentRow(int row) {
    list->setCurrentRow(row >= 0 && row < list->count() ? row : -1);
}

void QueuePanelWidget::setCurrentRowSilently(int row) {
    // The block also holds back the panel's own handlers, so the row widgets do not learn of the
    // change here; refreshRowWidget can bring one up to date.
    const QSignalBlocker blocker(list);
    setCurrentRow(row);
}

void QueuePanelWidget::refreshFileAvailability() {
    // The text doubles as a marker: a status equal to it counts as set by this method and may be
    // cleared again below.
    const QString notFound = QCoreApplication::translate("QObject", "File not found");
    const QSignalBlocker blocker(list);
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        const QString path = item->data(ListRowRole::SourcePath).toString();
        // A row without a source path has nothing to look for and keeps its marks as they are.
        if (path.trimmed().isEmpty()) continue;
        const QString name = item->data(ListRowRole::DisplayName).toString();
        const bool markedMissing = name.startsWith(kMissingNamePrefix, Qt::CaseSensitive);
        if (QFileInfo::exists(path)) {
            if (markedMissing)
                item->setData(ListRowRole::DisplayName, name.mid(kMissingNamePrefix.size()));
            // Another status (set by whoever knows better) is not ours to clear.
            const QString status = item->data(ListRowRole::StatusText).toString();
            if (status.isEmpty() || status == notFound) {
                item->setData(ListRowRole::StatusText, QString());
                item->setData(ListRowRole::SourceAvailable, true);
            }
        } else {
            // The test for the prefix keeps repeated calls from stacking it: "a.mov" becomes
            // "[Missing] a.mov" once and stays so until the file is back, when the prefix is cut
            // off again.
            if (!markedMissing) item->setData(ListRowRole::DisplayName, kMissingNamePrefix + name);
            item->setData(ListRowRole::SourceAvailable, false);
            item->setData(ListRowRole::StatusText, notFound);
        }
        if (QueueItemWidget* widget = rowWidget(list, row)) {
            widget->RefreshDisplayFromItem();
            widget->RefreshFromItem();
        }
    }
}

int QueuePanelWidget::requiredPanelWidth() const {
    // Both hints count visible buttons only, so the result changes with select mode;
    // layoutRequirementsChanged tells the window to ask again.
    return std::max({headerLayout->sizeHint().width(), footerActionLayout->sizeHint().width(), 0});
}

void QueuePanelWidget::refreshRowWidgets() {
    for (int row = 0; row < list->count(); ++row) {
        if (QueueItemWidget* widget = rowWidget(list, row)) {
            widget->setSelectMode(selectMode);
            widget->RefreshFromItem();
        }
    }
}

void QueuePanelWidget::refreshRowWidget(QListWidgetItem* item) {
    if (auto* widget = rowWidgetOf<QueueItemWidget>(item)) {
        widget->setSelectMode(selectMode);
        widget->RefreshFromItem();
        widget->updateGeometry();
    }
}

void QueuePanelWidget::clearSelectionChecks() {
    {
        const QSignalBlocker blocker(list);
        // Only the checks go; select mode stays on, so the buttons fall back to the current row.
        for (int row = 0; row < list->count(); ++row) list->item(row)->setCheckState(Qt::Unchecked);
    }
    refreshRowWidgets();
    updateBottomActions();
    updateFooter();
}

bool QueuePanelWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list->viewport()) {
        switch (event->type()) {
            case QEvent::Leave:
                clearRowHover();
                break;
            case QEvent::Wheel:
                // The filter sees the wheel event before the viewport scrolls, so hover can be
                // worked out only after this event is done.
                scheduleRowHoverRefresh();
                break;
            case QEvent::Resize:
                scheduleRelayout();
                break;
            default:
                break;
        }
    }
    // Events are only observed here; a filter that returned true would keep the list from
    // scrolling or resizing.
    return QWidget::eventFilter(watched, event);
}

void QueuePanelWidget::clearRowHover() {
    forEachRowWidget<QueueItemWidget>(list, [](QueueItemWidget* row) {
        if (row->isHovered()) row->clearHover();
    });
}

void QueuePanelWidget::refreshRowHover() {
    // Scrolling moves rows under a cursor that stands still. First the rows still marked as
    // hovered check themselves again, then the row now under the cursor does.
    forEachRowWidget<QueueItemWidget>(list, [](QueueItemWidget* row) {
        if (row->isHovered()) row->refreshHoverFromCursor();
    });
    const QPoint atCursor = list->viewport()->mapFromGlobal(QCursor::pos());
    if (auto* row = rowWidgetOf<QueueItemWidget>(list->itemAt(atCursor)))
        row->refreshHoverFromCursor();
}

void QueuePanelWidget::scheduleRowHoverRefresh() {
    QTimer::singleShot(0, this, [this] { refreshRowHover(); });
}

void QueuePanelWidget::scheduleRelayout() {
    if (relayoutPending) return;
    relayoutPending = true;
    QTimer::singleShot(0, this, [this] {
        // Many requests in one pass of the event loop lead to a single relayout. The flag is
        // cleared before the work, so a request made during it is not lost but queues another
        // pass.
        relayoutPending = false;
        relayoutListItems();
    });
}

std::pair<int, int> QueuePanelWidget::visibleRows(int bottomInset) const {
    if (list->count() == 0) return {-1, -1};
    const QWidget* viewport = list->viewport();
    const QListWidgetItem* top = list->itemAt(QPoint(0, 0));
    // Rows are probed at two corners, and an inset of at least 1 keeps the lower point inside:
    // height 300 and inset 1 give y = 299. If the rows end above that point nothing is hit, and
    // the last row counts as visible.
    const QListWidgetItem* bottom =
        list->itemAt(QPoint(viewport->width() - 1, viewport->height() - bottomInset));
    return {top != nullptr ? list->row(top) : 0,
            bottom != nullptr ? list->row(bottom) : list->count() - 1};
}

void QueuePanelWidget::relayoutListItems() {
    // Setting widths and size hints can cause further layout work; this flag stops a nested run
    // from starting over the same rows.
    if (relayoutInProgress) return;
    const int width = list->viewport()->contentsRect().width();
    // Before the list is laid out there is no width to give; the viewport's resize event schedules
    // another try.
    if (width <= 0) return;
    relayoutInProgress = true;
    list->setUpdatesEnabled(false);
    const auto [first, last] = visibleRows(1);
    // An empty list gives (-1, -1), so the loop starts at 0 and ends at once.
    for (int row = std::max(first, 0); row >= 0 && row <= last; ++row) {
        QueueItemWidget* widget = rowWidget(list, row);
        if (widget == nullptr) continue;
        if (widget->width() != width) widget->setFixedWidth(width);
        widget->updateGeometry();
        // Read after the width is set, because the height a row asks for may depend on it.
        const int height = widget->sizeHint().height();
        const QSize wanted(width, height);
        QListWidgetItem* item = list->item(row);
        if (item->data(Qt::SizeHintRole).toSize() != wanted)
            item->setData(Qt::SizeHintRole, height < 0 ? QVariant() : QVariant(wanted));
    }
    // The new heights may have moved other rows into view, so this call works out the visible
    // range afresh.
    refreshVisibleRowWidgets();
    list->setUpdatesEnabled(true);
    relayoutInProgress = false;
    list->viewport()->update();
}

void QueuePanelWidget::refreshVisibleRowWidgets() {
    const auto [first, last] = visibleRows(2);
    for (int row = std::max(first, 0); row >= 0 && row <= last; ++row) {
        if (QueueItemWidget* widget = rowWidget(list, row)) {
            widget->setSelectMode(selectMode);
            widget->RefreshFromItem();
            widget->updateGeometry();
        }
    }
}

void QueuePanelWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitFooterButtons();
    // The second fit is for button widths that settle only after this handler has returned.
    QTimer::singleShot(0, this, [this] { fitFooterButtons(); });
}

void QueuePanelWidget::applyTheme(bool dark) {
    // Stored as well as applied, since createRow passes it to rows made later and the confirm
    // dialog takes it too.
    isDarkTheme = dark;
    const theme::BrandThemePalette p = theme::activeBrandThemePalette(dark);
    using theme::qssColor;
    setStyleSheetIfChanged(titleLabel, QStringLiteral("QLabel { background: transparent; color: "
                                                      "%1; }")
                                           .arg(qssColor(p.TEXT_SECONDARY)));
    setStyleSheetIfChanged(
        statusLabel,
        QStringLiteral("QLabel { background: transparent; color: %1; font-size: 11px; }")
            .arg(qssColor(p.TEXT_SECONDARY)));
    setStyleSheetIfChanged(footerSeparator, QStringLiteral("#queueFooterSeparator { background: "
                                                           "%1; }")
                                                .arg(qssColor(p.BORDER)));
    const QIcon exportIcon = theme::themedIcon(p.actionExportCompactIcon, dark);
    exportAllButton->setIcon(exportIcon);
    exportButton->setIcon(exportIcon);
    removeButton->setIcon(theme::themedIcon(kRemoveIcon, dark));
    forEachRowWidget<QueueItemWidget>(list,
                                      [dark](QueueItemWidget* row) { row->applyTheme(dark); });
    update();
}

}  // namespace quorvex::app::ui
