/*
 * Lays out one list row and derives its look and its reaction to clicks from the bound list item.
 * Bind stores the item and its texts; updateStateStyle reads the item's state afresh and turns it
 * into colours, while updateElide cuts the texts to the width at hand. Events of watched widgets
 * arrive in eventFilter, which passes left presses to handleLeftPress and from there to checking
 * or activating the item. The item is fetched through liveItem at each use instead of being kept,
 * and the result is tested for null before it is read.
 */
#include "app/ui/widgets/check_name_item_widget.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSpacerItem>

#include "app/ui/theme/brand_theme_palette.h"
#include "app/ui/widgets/list_check_selection.h"
#include "app/ui/widgets/list_row_role.h"
#include "app/ui/widgets/list_row_support.h"

namespace quorvex::app::ui {
namespace {

constexpr int kHeightWithSubtitle = 54;
constexpr int kHeightWithoutSubtitle = 42;
constexpr int kSelectModeSpacing = 16;
constexpr int kBadgePadding = 8;

}  // namespace

CheckNameItemWidget::CheckNameItemWidget(QWidget* parent)
    : ListRowWidget(QStringLiteral("checkNameItemWidget"), parent) {
    rowLayout->setSpacing(kSelectModeSpacing);

    badgeLabel = new QLabel(this);
    badgeLabel->setTextFormat(Qt::PlainText);
    badgeLabel->setFixedHeight(18);
    badgeLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    badgeLabel->setAlignment(Qt::AlignCenter);
    badgeLabel->setContentsMargins(0, 0, 0, 0);
    badgeLabel->setCursor(Qt::PointingHandCursor);
    // A left press on the badge thus reaches handleLeftPress and counts as a click on the row.
    badgeLabel->installEventFilter(this);
    badgeLabel->hide();

    // Zero wide to match checkboxVisible, which starts as true; setCheckboxVisible widens it when
    // the box goes away.
    checkboxSpacer = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    rowLayout->addWidget(checkBox, 0, Qt::AlignVCenter);
    rowLayout->addWidget(textColumn, 1, Qt::AlignVCenter);
    rowLayout->addItem(checkboxSpacer);
    rowLayout->addWidget(badgeLabel, 0, Qt::AlignVCenter);
    rowLayout->addSpacing(6);
    updateStateStyle();
}

void CheckNameItemWidget::Bind(QListWidgetItem* item, const QString& name) {
    bindItem(item);
    // fullName and subtitleText keep the whole texts, because the labels hold cut ones and
    // updateElide needs the originals to cut again after a resize.
    fullName = name;
    subtitleText = item != nullptr ? item->data(ListRowRole::Subtitle).toString() : QString();
    titleLabel->setToolTip(QString());
    updateElide();
    RefreshFromItem();
}

void CheckNameItemWidget::applyTheme(bool dark) {
    isDarkTheme = dark;
    findOwnRow();
    updateStateStyle();
    updateElide();
}

void CheckNameItemWidget::setCheckboxVisible(bool visible) {
    checkboxVisible = visible;
    // The spacer sits between the texts and the badge. With the box hidden the layout's spacing
    // drops to 0 and the spacer's 16 px take over; with the box shown the spacer is 0 wide and the
    // layout's spacing separates the items.
    checkboxSpacer->changeSize(visible ? 0 : kSelectModeSpacing, 0, QSizePolicy::Fixed,
                               QSizePolicy::Minimum);
    checkBox->setVisible(visible);
    rowLayout->setSpacing(visible ? kSelectModeSpacing : 0);
    // A spacer already in a layout takes its changed size only after the layout is invalidated.
    rowLayout->invalidate();
    updateGeometry();
    updateStateStyle();
}

void CheckNameItemWidget::setBadge(const QString& text) {
    if (text.isEmpty()) {
        badgeLabel->hide();
    } else {
        badgeLabel->setText(text);
        // show() has to come before updateStateStyle, which skips a hidden badge; otherwise a
        // first badge would be measured without its style. A text 30 px wide then gives a fixed
        // width of 38 px.
        badgeLabel->show();
        // The badge's own small font comes with its look; measure in that.
        updateStateStyle();
        badgeLabel->ensurePolished();
        badgeLabel->setFixedWidth(badgeLabel->fontMetrics().horizontalAdvance(text) +
                                  kBadgePadding);
    }
    updateGeometry();
}

void CheckNameItemWidget::setSubtitle(const QString& text) {
    subtitleText = text;
    subtitleLabel->setVisible(!text.isEmpty());
    if (subtitleLabel->text() != text) subtitleLabel->setText(text);
    // The height in sizeHint depends on whether subtitleText is empty, so the layout has to ask
    // for it again.
    updateGeometry();
}

void CheckNameItemWidget::activateItem() {
    QListWidgetItem* item = liveItem();
    if (item == nullptr) return;
    if (item->listWidget() == nullptr) {
        item->setSelected(true);
        return;
    }
    activateRow(item);
}

void CheckNameItemWidget::updateStateStyle() {
    QListWidgetItem* item = liveItem();
    QListWidget* list = item != nullptr ? item->listWidget() : nullptr;
    const bool available =
        isActionableItem(item) && item->data(ListRowRole::SourceAvailable).toBool();
    const bool selected = item != nullptr && item->isSelected();
    const bool checked = item != nullptr && item->checkState() == Qt::Checked;
    const bool current = list != nullptr && list->currentItem() == item;
    const bool missing = item != nullptr && item->data(ListRowRole::DisplayName)
                                                .toString()
                                                .startsWith(kMissingNamePrefix, Qt::CaseSensitive);

    const theme::BrandThemePalette p = theme::activeBrandThemePalette(isDarkTheme);
    QColor text = p.TEXT;
    // The first matching branch wins: unavailable, checked, current, hovered, then plain. A
    // checked row under the pointer therefore takes the hover background but keeps the active
    // border, while a current row that is not checked looks the same with or without the pointer
    // on it.
    if (!available) {
        // An unavailable row stays dimmed whatever else it is.
        backgroundColor = selected ? p.ACTIVE_SURFACE : p.SURFACE;
        borderColor = current ? p.ACTIVE_BORDER : p.DISABLED_BORDER;
        text = p.DISABLED_FOREGROUND;
    } else if (checked) {
        backgroundColor = hovered ? p.SUBTLE_HOVER : p.ACTIVE_SURFACE;
        borderColor = p.ACTIVE_BORDER;
    } else if (current) {
        backgroundColor = p.ACTIVE_SURFACE;
        borderColor = p.ACTIVE_BORDER;
    } else if (hovered) {
        backgroundColor = p.SUBTLE_HOVER;
        borderColor = p.HOVER_BORDER;
    } else {
        backgroundColor = p.SURFACE;
        borderColor = p.BORDER;
    }

    // A missing clip changes only the title's colour, and does so on an unavailable row too. The
    // subtitle of an unavailable row takes the dimmed colour, not the error one.
    styleTextLines(missing ? p.ERROR : text, available ? p.TEXT_SECONDARY : text);
    if (!badgeLabel->isHidden()) {
        // A checked row always emphasises its badge; being current counts only while the check
        // boxes are hidden.
        const bool emphasised = checked || (!checkboxVisible && current);
        using theme::qssColor;
        setStyleSheetIfChanged(
            badgeLabel,
            QStringLiteral("QLabel { background: %1; color: %2; font-size: 9px; font-weight: 600; "
                           "border-radius: 3px; padding: 0px 2px; }")
                .arg(qssColor(emphasised ? p.ACTIVE_SURFACE : p.NEUTRAL_HOVER),
                     qssColor(emphasised ? p.ACTIVE_FOREGROUND : p.TEXT_SECONDARY)));
    }
    // Set only while empty: this sheet is built from the object name and holds none of the state
    // colours chosen above. Those stay in backgroundColor and borderColor, and update() asks for a
    // repaint with them.
    if (styleSheet().isEmpty()) setStyleSheet(rowWidgetSheet(objectName()));
    update();
}

void CheckNameItemWidget::updateElide() {
    // Both lines are cut to the title's width, with a floor of 10 px for a label that has little
    // or no width yet.
    const int width = std::max(titleLabel->width(), 10);
    const QString name = titleLabel->fontMetrics().elidedText(fullName, Qt::ElideRight, width);
    if (titleLabel->text() != name) titleLabel->setText(name);
    const QString subtitle =
        subtitleLabel->fontMetrics().elidedText(subtitleText, Qt::ElideRight, width);
    if (subtitleLabel->text() != subtitle) subtitleLabel->setText(subtitle);
    subtitleLabel->setVisible(!subtitleText.isEmpty());
}

bool CheckNameItemWidget::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // handleLeftPress returns true on every path, so the watched widget never sees the
            // press. A watched check box therefore does not toggle itself; the row's own code
            // decides. Other buttons and the hover events go on to the base class.
            if (mouse->button() == Qt::LeftButton)
                return handleLeftPress(watched, mouse->modifiers());
            break;
        }
        case QEvent::Enter:
        case QEvent::HoverEnter:
            enterHover();
            break;
        case QEvent::Leave:
        case QEvent::HoverLeave:
            scheduleHoverRefresh();
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

bool CheckNameItemWidget::handleLeftPress(QObject* watched, Qt::KeyboardModifiers modifiers) {
    QListWidgetItem* item = liveItem();
    if (!isActionableItem(item)) {
        // A click anywhere but on the (disabled) box still shows the clip.
        if (watched != checkBox) {
            activateItem();
            updateStateStyle();
        }
        return true;
    }
    // Without check boxes the modifier keys play no part: the press goes straight to activating
    // the row.
    if (!checkboxVisible) {
        clearTransientMultiSelection(item);
        activateItem();
        return true;
    }
    // Modifier clicks come first; the plain toggle runs only when handleModifierSelectionClick
    // reports that it did not take the press.
    if (!handleModifierSelectionClick(item, modifiers)) toggleCheckAndActivate(item);
    return true;
}

// The width comes from the layout, but the height is one of two fixed values: 42 without a
// subtitle, 54 with one.
QSize CheckNameItemWidget::sizeHint() const {
    return QSize(QWidget::sizeHint().width(),
                 subtitleText.isEmpty() ? kHeightWithoutSubtitle : kHeightWithSubtitle);
}

void CheckNameItemWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateElide();
}

}  // namespace quorvex::app::ui
