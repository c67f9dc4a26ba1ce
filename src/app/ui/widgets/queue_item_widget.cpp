/*
 * Shows one export job as a list row and turns presses on its parts into list actions. Bind ties
 * the row to a list item and a copy of the job; the refresh methods derive full texts from both,
 * and the elide methods fit those into the labels. updateStateStyle recomputes the colours from
 * the item's current state and must run again when that state changes. Mouse and hover events
 * arrive through eventFilter, which swallows the left presses it handles so that check state and
 * selection change through the list item. The item can leave the list while the row still exists,
 * so methods revalidate the binding before using it.
 */
#include "app/ui/widgets/queue_item_widget.h"

#include <QCheckBox>
#include <QCursor>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSpacerItem>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/export/output_naming.h"
#include "app/export/render_task_draft.h"
#include "app/ui/icon_button_name.h"
#include "app/ui/theme/brand_theme_palette.h"
#include "app/ui/widgets/list_check_selection.h"
#include "app/ui/widgets/list_row_role.h"
#include "app/ui/widgets/list_row_support.h"

namespace quorvex::app::ui {
namespace {

constexpr int kRowHeight = 54;
constexpr int kGap = 16;
const QString kEditIcon = QStringLiteral(":/QUORVEX/icon/edit.svg");

// Title colours are fixed greys and reds rather than palette roles.
QColor titleColor(bool missing, bool available, bool dark) {
    // Missing is tested first, so it wins over available.
    if (missing) return QColor(dark ? "#FF7B72" : "#C62828");
    if (available) return QColor(dark ? "#CCCCCC" : "#222222");
    return QColor(dark ? "#6F7782" : "#9AA3AD");
}

}  // namespace

QueueItemWidget::QueueItemWidget(QWidget* parent)
    : ListRowWidget(QStringLiteral("queueItemWidget"), parent) {
    // No automatic spacing: the explicit spacers make up the gaps, so the one after the check box
    // can shrink to nothing.
    rowLayout->setSpacing(0);

    editButton = new QToolButton(this);
    editButton->setAutoRaise(true);
    editButton->setIconSize(QSize(14, 14));
    editButton->setFixedSize(18, 18);
    // A Tab stop only while the row is current (keyboardControls).
    editButton->setFocusPolicy(Qt::NoFocus);
    editButton->setCursor(Qt::PointingHandCursor);
    NameIconButton(editButton, tr("Edit render task"));
    editButton->setStyleSheet(QStringLiteral(
        "QToolButton { padding: 0px; margin: 0px; background: transparent; border: none; }"));
    // Lets hover over the button reach the row's hover handling; eventFilter leaves its presses
    // alone.
    editButton->installEventFilter(this);
    // The id and job are read at click time, so the signal carries what the latest Bind or refresh
    // stored.
    connect(editButton, &QToolButton::clicked, this,
            [this] { emit EditClicked(itemId, exportItem); });

    // The pointer is kept for setSelectMode; the layout owns the spacer once it is added.
    checkSpacer = new QSpacerItem(kGap, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    rowLayout->addWidget(checkBox, 0, Qt::AlignVCenter);
    rowLayout->addItem(checkSpacer);
    rowLayout->addWidget(textColumn, 1, Qt::AlignVCenter);
    rowLayout->addItem(new QSpacerItem(kGap, 0, QSizePolicy::Fixed, QSizePolicy::Minimum));
    rowLayout->addWidget(editButton, 0, Qt::AlignVCenter);
    rowLayout->addSpacing(8);
    updateStateStyle();
}

// The return value is dropped because callers read boundItem afterwards.
void QueueItemWidget::invalidateRemovedItem() { liveItem(); }

QList<QWidget*> QueueItemWidget::keyboardControls() const { return {checkBox, editButton}; }

// The item may be null, which leaves the id empty. The job is stored by value, so the caller's
// object need not outlive the row.
void QueueItemWidget::Bind(QListWidgetItem* item, const ExportItem& job) {
    bindItem(item);
    itemId = item != nullptr ? item->data(ListRowRole::ItemId).toString() : QString();
    exportItem = job;
    RefreshFromItem();
    RefreshFromExportItem(job);
}

void QueueItemWidget::RefreshFromExportItem(const ExportItem& job) {
    invalidateRemovedItem();
    exportItem = job;
    QString title =
        boundItem != nullptr ? boundItem->data(ListRowRole::DisplayName).toString() : QString();
    if (title.isEmpty()) title = QString::fromStdString(job.fileName);
    // The full text is kept apart from the label, whose own text may be shortened; without it a
    // widened row could not show the whole title again.
    fullTitle = title;
    titleLabel->setText(title);
    titleLabel->setToolTip(QString());
    updateTitleElide();

    const ExportTaskDisplayInfo info = ExportTaskDisplayInfo::fromExportItem(job);
    // One arg call with all the strings replaces the markers together, so a label that contains a
    // percent marker is not expanded again.
    QString subtitle =
        QStringLiteral("%1, %2, %3FPS, %4x%5")
            .arg(QString::fromStdString(info.formatLabel),
                 QString::fromStdString(info.containerLabel), QString::number(info.fps),
                 QString::number(info.width), QString::number(info.height));
    const QString range = BuildFrameRangeLabel(job);
    if (!range.isEmpty()) subtitle += QStringLiteral(", ") + range;
    fullSubtitle = subtitle;
    subtitleLabel->setText(subtitle);
    updateSubtitleElide();
}

void QueueItemWidget::RefreshDisplayFromItem() {
    invalidateRemovedItem();
    if (boundItem == nullptr) return;
    QString title = boundItem->data(ListRowRole::DisplayName).toString();
    if (title.isEmpty()) title = QString::fromStdString(exportItem.fileName);
    fullTitle = title;
    // An elided label differs from the full title and is therefore set and shortened again; a
    // title already shown in full is left alone.
    if (titleLabel->text() != title) {
        titleLabel->setText(title);
        updateTitleElide();
    }
}

void QueueItemWidget::setSelectMode(bool on) {
    selectMode = on;
    checkBox->setVisible(on);
    checkSpacer->changeSize(on ? kGap : 0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // A spacer's changeSize does not notify its layout; without this the old gap would stay until
    // something else triggered a new layout.
    rowLayout->invalidate();
    updateGeometry();
}

void QueueItemWidget::applyTheme(bool dark) {
    // Set before the restyling, which picks its palette and title colour from this flag.
    isDarkTheme = dark;
    findOwnRow();
    updateStateStyle();
    updateTitleElide();
    updateSubtitleElide();
}

void QueueItemWidget::updateStateStyle() {
    // Runs before boundItem is read, because the current-row test goes through item->listWidget(),
    // which is null for an item that is in no list.
    invalidateRemovedItem();
    QListWidgetItem* item = boundItem;
    const bool available =
        isActionableItem(item) && item->data(ListRowRole::SourceAvailable).toBool();
    const bool checked = item != nullptr && item->checkState() == Qt::Checked;
    const bool current = item != nullptr && item->listWidget()->currentItem() == item;
    const bool selected = item != nullptr && item->isSelected();
    // Missing is recognised by the display name's prefix, independently of the SourceAvailable
    // role.
    const bool missing = item != nullptr && item->data(ListRowRole::DisplayName)
                                                .toString()
                                                .startsWith(kMissingNamePrefix, Qt::CaseSensitive);

    const theme::BrandThemePalette p = theme::activeBrandThemePalette(isDarkTheme);
    if (available) {
        // The order sets the precedence. Hover changes the fill of a checked row but keeps its
        // active border, while a current, unchecked row looks the same with or without hover.
        if (checked && hovered) {
            backgroundColor = p.SUBTLE_HOVER;
            borderColor = p.ACTIVE_BORDER;
        } else if (checked || current) {
            backgroundColor = p.ACTIVE_SURFACE;
            borderColor = p.ACTIVE_BORDER;
        } else if (hovered) {
            backgroundColor = p.SUBTLE_HOVER;
            borderColor = p.HOVER_BORDER;
        } else {
            backgroundColor = p.SURFACE;
            borderColor = p.BORDER;
        }
    } else {
        // Hover and check state have no effect here: selection decides the fill and being current
        // decides the border.
        backgroundColor = selected ? p.ACTIVE_SURFACE : p.SURFACE;
        borderColor = current ? p.ACTIVE_BORDER : p.DISABLED_BORDER;
    }

    // A missing or unavailable row shows both lines in its title colour.
    const QColor title = titleColor(missing, available, isDarkTheme);
    styleTextLines(title, available ? p.TEXT_SECONDARY : title);

    using theme::qssColor;

    // In select mode the check mark alone highlights the button, so the current row does not look
    // like a chosen one.
    const bool active = checked || (current && !selectMode);
    editButton->setIcon(theme::themedIcon(active ? p.editActiveIcon : kEditIcon, isDarkTheme));
    const QString buttonSheet =
        QStringLiteral(
            "QToolButton {padding: 0px; margin: 0px;background: %1;border: 1px solid %2;"
            "border-radius: 4px;}QToolButton:hover {background: %3;border-color: %4;}")
            .arg(active ? qssColor(p.ACTIVE_SURFACE) : QStringLiteral("transparent"),
                 qssColor(active ? p.ACTIVE_BORDER : p.BORDER),
                 qssColor(active ? p.PRIMARY_SOFT : p.NEUTRAL_HOVER),
                 qssColor(active ? p.PRIMARY : p.TEXT_SECONDARY));
    setStyleSheetIfChanged(editButton, buttonSheet);
    // The row's own sheet is set once, while still empty; later state changes go through the
    // colour fields and the repaint below.
    if (styleSheet().isEmpty()) setStyleSheet(rowWidgetSheet(objectName()));
    update();
}

void QueueItemWidget::updateTitleElide() {
    if (titleLabel == nullptr || fullTitle.isEmpty()) return;
    // A label that has not been laid out may have no useful width yet, so at least 10 pixels are
    // assumed.
    const int width = std::max(titleLabel->width(), 10);
    const QFontMetrics metrics = titleLabel->fontMetrics();
    const QString shown = metrics.elidedText(fullTitle, Qt::ElideRight, width);
    // The tooltip appears just when the title does not fit, and is cleared again once it does.
    titleLabel->setToolTip(metrics.horizontalAdvance(fullTitle) > width ? fullTitle : QString());
    if (titleLabel->text() != shown) titleLabel->setText(shown);
}

void QueueItemWidget::updateSubtitleElide() {
    // Same scheme as the title; an empty subtitle means no job text has been set yet, so the label
    // is left as it is.
    if (subtitleLabel == nullptr || fullSubtitle.isEmpty()) return;
    const int width = std::max(subtitleLabel->width(), 10);
    const QFontMetrics metrics = subtitleLabel->fontMetrics();
    const QString shown = metrics.elidedText(fullSubtitle, Qt::ElideRight, width);
    subtitleLabel->setToolTip(metrics.horizontalAdvance(fullSubtitle) > width ? fullSubtitle : QString());
    if (subtitleLabel->text() != shown) subtitleLabel->setText(shown);
}

void QueueItemWidget::activateItem() {
    // The list may be gone or the row no longer found in it; then nothing is activated.
    if (!boundList || !findOwnRow()) return;
    activateRow(boundItem);
}

void QueueItemWidget::handleHoverEvent(QEvent::Type type) {
    // A leave seen through the filter may come from one child while the pointer is still inside
    // the row, so the state is re-evaluated later and not cleared at once.
    if (type == QEvent::Enter || type == QEvent::HoverEnter)
        enterHover();
    else
        scheduleHoverRefresh();
}

bool QueueItemWidget::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    const bool hoverEvent = type == QEvent::Enter || type == QEvent::HoverEnter ||
                            type == QEvent::Leave || type == QEvent::HoverLeave;
    const auto* mouse =
        type == QEvent::MouseButtonPress ? static_cast<QMouseEvent*>(event) : nullptr;
    const bool leftPress = mouse != nullptr && mouse->button() == Qt::LeftButton;
    // The edit button clicks as a button; other buttons and events are not the row's business.
    if (!hoverEvent && (!leftPress || watched == editButton))
        return QWidget::eventFilter(watched, event);

    if (hoverEvent) handleHoverEvent(type);
    // Without a list the item pointer cannot be relied on, so it is dropped and the event is
    // swallowed.
    if (!boundList) {
        boundItem = nullptr;
        return true;
    }
    if (!findOwnRow()) return true;
    // Hover events go on to the child so that its own hover look keeps working.
    if (!leftPress) return QWidget::eventFilter(watched, event);
    return handleLeftPress(watched, mouse->modifiers());
}

bool QueueItemWidget::handleLeftPress(QObject* watched, Qt::KeyboardModifiers modifiers) {
    QListWidgetItem* item = boundItem;
    // A row that is not actionable can still become current, but a press on its check box does
    // nothing, and the press is swallowed so the box cannot toggle itself.
    if (!isActionableItem(item)) {
        if (watched != checkBox) {
            activateItem();
            updateStateStyle();
        }
        return true;
    }
    if (selectMode) {
        // Modifier clicks get the first chance; an unhandled press toggles the row wherever it
        // lands, not just on the box.
        if (!handleModifierSelectionClick(item, modifiers)) toggleCheckAndActivate(item);
        return true;
    }
    if (watched == checkBox) {
        // Outside select mode the box both makes the row current and toggles it, without clearing
        // other selected rows.
        activateItem();
        toggleCheckState(item);
        return true;
    }
    // A plain click ends a temporary multi-selection before this row is activated.
    clearTransientMultiSelection(item);
    activateItem();
    return true;
}

// The width follows the layout, while the height is fixed so that rows stay equal whatever their
// content.
QSize QueueItemWidget::sizeHint() const { return QSize(QWidget::sizeHint().width(), kRowHeight); }

void QueueItemWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateTitleElide();
    updateSubtitleElide();
    // The labels may not have their final widths during the resize event, so both lines are fitted
    // again on the next event loop pass. Passing this as context cancels the call if the row is
    // deleted first.
    QTimer::singleShot(0, this, [this] {
        updateTitleElide();
        updateSubtitleElide();
    });
}

}  // namespace quorvex::app::ui
