/*
 * Implements a list row shown as a widget: a check box, two text lines, hover and a painted
 * surface. The list item holds the state: the box writes toggles to it, and RefreshFromItem()
 * copies it back into the box, the cursors and the keyboard reach. bindItem() ties the row to its
 * item, and liveItem() drops that item once its row is gone, so its result has to be checked for
 * null. Activation moves the list's current row while holding the scroll position. Hover follows
 * enter and leave events and is checked against the cursor again when painting.
 */
#include "app/ui/widgets/list_row_widget.h"

#include <QCheckBox>
#include <QCursor>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/ui/theme/brand_theme_palette.h"
#include "app/ui/widgets/list_check_selection.h"
#include "app/ui/widgets/list_row_role.h"
#include "app/ui/widgets/list_row_support.h"

namespace quorvex::app::ui {
namespace {

constexpr int kScrollBarStrip = 8;
constexpr qreal kCornerRadius = 4.0;
constexpr int kLateScrollRestoreMs = 16;

int scrollValue(const QScrollBar* bar) { return bar != nullptr ? bar->value() : 0; }

void setScrollPosition(QListWidget* list, int vertical, int horizontal) {
    if (QScrollBar* bar = list->verticalScrollBar()) bar->setValue(vertical);
    if (QScrollBar* bar = list->horizontalScrollBar()) bar->setValue(horizontal);
}

// One line of row text: plain text (names come from files), fixed height, transparent, inert.
void prepareLine(QLabel* label, int height, QObject* filter) {
    label->setTextFormat(Qt::PlainText);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setFixedHeight(height);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setWordWrap(false);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAutoFillBackground(false);
    QPalette palette = label->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setBrush(group, QPalette::Window, Qt::transparent);
        palette.setBrush(group, QPalette::Base, Qt::transparent);
    }
    label->setPalette(palette);
    label->setStyleSheet(QStringLiteral("QLabel { background: transparent; }"));
    label->setContextMenuPolicy(Qt::NoContextMenu);
    label->setCursor(Qt::PointingHandCursor);
    label->installEventFilter(filter);
}

}  // namespace

ListRowWidget::ListRowWidget(const QString& objectName, QWidget* parent)
    : QWidget(parent), isDarkTheme(theme::isDarkAppearance()) {
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_MouseTracking);
    setObjectName(objectName);
    setMinimumWidth(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setCursor(Qt::PointingHandCursor);
    installEventFilter(this);

    rowLayout = new QHBoxLayout(this);
    rowLayout->setContentsMargins(8, 5, 8, 5);

    checkBox = new QCheckBox(this);
    const QSize hint = checkBox->sizeHint();
    QStyle* style = checkBox->style();
    // The larger size wins, so the indicator is not cut off: a 16 px hint with an 18 px indicator
    // gives 18 + 2 = 20.
    checkBox->setFixedSize(
        std::max(hint.width(), style->pixelMetric(QStyle::PM_IndicatorWidth)) + 2,
        std::max(hint.height(), style->pixelMetric(QStyle::PM_IndicatorHeight)) + 2);
    // A Tab stop only while the row is current (updateKeyboardReach).
    checkBox->setFocusPolicy(Qt::NoFocus);
    checkBox->setCursor(Qt::PointingHandCursor);
    checkBox->installEventFilter(this);
    // A toggle goes to the item, so the list reports it through its own itemChanged signal. A row
    // whose item is gone or not actionable writes nothing.
    connect(checkBox, &QCheckBox::toggled, this, [this](bool checked) {
        QListWidgetItem* item = liveItem();
        if (isActionableItem(item)) item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    });

    textColumn = new QWidget(this);
    textColumn->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    textColumn->setCursor(Qt::PointingHandCursor);
    textColumn->setAutoFillBackground(false);
    textColumn->setStyleSheet(QStringLiteral("background: transparent;"));
    textColumn->installEventFilter(this);
    auto* textLayout = new QVBoxLayout(textColumn);
    textLayout->setContentsMargins(0, 0, 0, 2);
    textLayout->setSpacing(2);
    titleLabel = new QLabel(textColumn);
    subtitleLabel = new QLabel(textColumn);
    // The fixed heights give the column 18 + 2 + 14 + 2 = 36 px while both lines show, whatever
    // the font.
    prepareLine(titleLabel, 18, this);
    prepareLine(subtitleLabel, 14, this);
    textLayout->addWidget(titleLabel);
    textLayout->addWidget(subtitleLabel);
}

void ListRowWidget::RefreshFromItem() {
    QListWidgetItem* item = liveItem();
    if (item == nullptr) return;
    const bool actionable = isActionableItem(item);
    // An item that stops being actionable loses its check first, so the box below is filled from
    // the corrected state.
    if (!actionable && item->checkState() != Qt::Unchecked) item->setCheckState(Qt::Unchecked);

    // The hand cursor depends on selectable, the box on checkable: a row may show the hand while
    // its box is disabled.
    const bool pointing =
        item->flags().testFlag(Qt::ItemIsEnabled) && item->flags().testFlag(Qt::ItemIsSelectable);
    setCursor(pointing ? Qt::PointingHandCursor : Qt::ArrowCursor);
    titleLabel->setCursor(cursor());
    subtitleLabel->setCursor(cursor());

    {
        // Without the blocker setChecked() would emit toggled, and the constructor's lambda would
        // write to the item again.
        const QSignalBlocker blocker(checkBox);
        checkBox->setEnabled(actionable);
        checkBox->setCursor(actionable ? Qt::PointingHandCursor : Qt::ArrowCursor);
        checkBox->setChecked(item->checkState() == Qt::Checked);
    }
    updateKeyboardReach(item);
    updateStateStyle();
}

QList<QWidget*> ListRowWidget::keyboardControls() const { return {checkBox}; }

void ListRowWidget::updateKeyboardReach(const QListWidgetItem* item) {
    QListWidget* list = boundList;
    const bool current = list != nullptr && list->currentItem() == item;
    // The chain starts at the list, so Tab goes from the list to the current row's first control
    // and on in the order of keyboardControls().
    QWidget* previous = list;
    for (QWidget* control : keyboardControls()) {
        if (!current) {
            // The focus goes back to the list rather than stay on a row it no longer reaches.
            if (control->hasFocus() && list != nullptr) list->setFocus(Qt::OtherFocusReason);
            control->setFocusPolicy(Qt::NoFocus);
            continue;
        }
        control->setFocusPolicy(Qt::TabFocus);
        // setTabOrder() needs both widgets in one window; a row not yet placed in the list's
        // window skips the link.
        if (previous != nullptr && previous->window() == control->window())
            QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

void ListRowWidget::bindItem(QListWidgetItem* item) {
    boundItem = item;
    boundList = item != nullptr ? item->listWidget() : nullptr;
    // Remembers that there was a list, because boundList is null both for an item bound without
    // one and after the list is destroyed.
    boundToList = !boundList.isNull();
    // The persistent index follows the row as others come and go and turns invalid once the row is
    // removed. liveItem() relies on that instead of touching an item that may be deleted.
    boundIndex = boundList
                     ? QPersistentModelIndex(boundList->model()->index(boundList->row(item), 0))
                     : QPersistentModelIndex();
}

QListWidgetItem* ListRowWidget::liveItem() {
    // An item bound without a list has no list that could delete it behind the row's back.
    if (boundToList && !(boundList && boundIndex.isValid())) boundItem = nullptr;
    return boundItem;
}

bool ListRowWidget::findOwnRow() {
    if (boundList) {
        for (int i = 0; i < boundList->count(); ++i) {
            // Matches by widget rather than by the stored item, so a row with a stale binding
            // finds its present item and is bound to it again. Without a match the item is
            // dropped.
            if (boundList->itemWidget(boundList->item(i)) == this) {
                bindItem(boundList->item(i));
                return true;
            }
        }
    }
    boundItem = nullptr;
    return false;
}

// The item must belong to a list. The scroll values are read first, before the new current item
// can make the list scroll.
void ListRowWidget::activateRow(QListWidgetItem* item) {
    QListWidget* list = item->listWidget();
    const int vertical = scrollValue(list->verticalScrollBar());
    const int horizontal = scrollValue(list->horizontalScrollBar());
    storeActivationSnapshot(list, item);
    setSelectionAnchor(list, list->row(item));

    // Taken before the change, so that the row losing the current mark is refreshed too and gives
    // up its Tab stop; null when no row was current.
    QListWidgetItem* previous = list->currentItem();
    list->setCurrentItem(item, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Current);
    for (QListWidgetItem* each : {previous, item}) {
        if (auto* row = rowWidgetOf<ListRowWidget>(each)) row->RefreshFromItem();
    }

    // The list scrolls to a new current item, also later in the event loop; put the position
    // back each time. The list is the timers' context, so they die with it.
    setScrollPosition(list, vertical, horizontal);
    const auto restore = [list, vertical, horizontal] {
        setScrollPosition(list, vertical, horizontal);
    };
    QTimer::singleShot(0, list, restore);
    QTimer::singleShot(kLateScrollRestoreMs, list, restore);
}

void ListRowWidget::toggleCheckAndActivate(QListWidgetItem* item) {
    QListWidget* list = item->listWidget();
    // Read before setCurrentItem() below makes the row current; afterwards the test would hold for
    // a row that was not current before, and activateItem() would be skipped.
    const bool wasCurrent = list != nullptr && list->currentItem() == item;
    toggleCheckState(item);
    if (list != nullptr) {
        list->setCurrentItem(item, QItemSelectionModel::Current);
        setSelectionAnchor(list, list->row(item));
    }
    RefreshFromItem();
    if (!wasCurrent) activateItem();
}

void ListRowWidget::styleTextLines(const QColor& title, const QColor& subtitle) {
    using theme::qssColor;
    setStyleSheetIfChanged(
        titleLabel, QStringLiteral("QLabel { background: transparent; color: %1; font-size: 12px; "
                                   "font-weight: 600; }")
                        .arg(qssColor(title)));
    setStyleSheetIfChanged(
        subtitleLabel,
        QStringLiteral("QLabel { background: transparent; color: %1; font-size: 11px; }")
            .arg(qssColor(subtitle)));
}

void ListRowWidget::refreshHoverFromCursor() { applyHover(rowIsHoveredAt(this, QCursor::pos())); }

void ListRowWidget::applyHover(bool hover) {
    if (hover == hovered) return;
    hovered = hover;
    // Keeps the hover to one row of the list: a sibling that missed its Leave is cleared here.
    // clearHover() does not call back into the siblings, so this cannot recurse.
    if (hovered) clearSiblingHover();
    updateStateStyle();
}

void ListRowWidget::clearHover() {
    if (!hovered) return;
    hovered = false;
    updateStateStyle();
}

void ListRowWidget::clearSiblingHover() {
    forEachRowWidget<ListRowWidget>(boundList, [this](ListRowWidget* row) {
        if (row != this) row->clearHover();
    });
}

void ListRowWidget::enterHover() { applyHover(true); }

void ListRowWidget::scheduleHoverRefresh() {
    QTimer::singleShot(0, this, [this] { refreshHoverFromCursor(); });
}

void ListRowWidget::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    enterHover();
}

void ListRowWidget::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // The hover is not cleared at once; the cursor is asked on the next pass of the event loop, so
    // a row still under the pointer keeps it.
    scheduleHoverRefresh();
}

void ListRowWidget::paintEvent(QPaintEvent* event) {
    QListWidgetItem* item = liveItem();
    QWidget::paintEvent(event);
    // The pointer may have left without a Leave (scrolling, a row moving away under it).
    if (hovered && !rowIsHoveredAt(this, QCursor::pos())) {
        hovered = false;
        updateStateStyle();
    }
    const bool current = item != nullptr && item->listWidget() != nullptr &&
                         item->listWidget()->currentItem() == item;

    const qreal ratio = devicePixelRatioF();
    // Half a device pixel on each side. At ratio 2 the inset is 0.25, so a row of 300 by 46 gets a
    // surface 300 - 8 - 0.5 = 291.5 wide and 45.5 high.
    const qreal inset = ratio > 0 ? 0.5 / ratio : 0.5;
    // 8 px at the right stay free for the list's scroll bar.
    const QRectF surface(inset, inset, width() - kScrollBarStrip - 2 * inset, height() - 2 * inset);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    path.addRoundedRect(surface, kCornerRadius, kCornerRadius);
    painter.fillPath(path, backgroundColor);
    QPen pen(borderColor, 1.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    // Drawn last so that it covers the border: a bar 3 wide at the left edge, ending 2 short of
    // the surface at top and bottom. At ratio 1 a 46 px row has a surface from 0.5 to 45.5, so the
    // bar runs from 2.5 to 43.5.
    if (current) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::activeBrandThemePalette(isDarkTheme).ACTIVE_BORDER);
        painter.drawRoundedRect(QRectF(surface.x(), surface.y() + 2, 3, surface.height() - 4), 2,
                                2);
    }
}

}  // namespace quorvex::app::ui
