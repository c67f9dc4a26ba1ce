/*
 * Paints the rows of a combo-box popup and sets their heights. paint() works on a copy of the
 * style option: it fills in the model's data, swaps in the long label if the combo asks for it,
 * draws the lines, lays the brand colour under a marked row and hands the adjusted copy to the
 * style. sizeHint() uses the same separator test as paint(), so a row drawn as a line also gets a
 * line's height. The combo and the view steer the painting through properties read afresh at each
 * paint.
 */
#include "app/ui/widgets/combo_popup_delegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPainter>

#include "app/ui/theme/brand_theme_palette.h"

namespace quorvex::app::ui {
namespace {

constexpr int kSeparatorHeight = 4;
constexpr int kLineInset = 8;
const QColor kLineColor(128, 128, 128, 90);

bool isSeparator(const QModelIndex& index) {
    return index.data(Qt::AccessibleDescriptionRole).toString() ==
           QLatin1String(kComboSeparatorDescription);
}

bool isAddCustom(const QModelIndex& index) {
    return index.data(Qt::UserRole).toString() == QLatin1String(kComboAddCustomData);
}

void drawLine(QPainter* painter, const QRect& row, int y) {
    painter->save();
    painter->setPen(kLineColor);
    painter->drawLine(row.left() + kLineInset, y, row.right() - kLineInset, y);
    painter->restore();
}

}  // namespace

ComboPopupDelegate::ComboPopupDelegate(QObject* view, QComboBox* combo)
    : QStyledItemDelegate(view), m_combo(combo) {}

ComboPopupDelegate::~ComboPopupDelegate() = default;

void ComboPopupDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    // Must come after initStyleOption(), which sets the text from the model; an empty label keeps
    // that text.
    if (m_combo != nullptr && m_combo->property("usePopupFullLabels").toBool()) {
        const QString fullLabel = index.data(Qt::AccessibleTextRole).toString();
        if (!fullLabel.isEmpty()) item.text = fullLabel;
    }

    // Returning here keeps the hover and selection fill, and the row's text, off separators.
    if (isSeparator(index)) {
        drawLine(painter, item.rect, (item.rect.top() + item.rect.bottom()) / 2);
        return;
    }
    if (isAddCustom(index)) drawLine(painter, item.rect, item.rect.top());

    // The entry that adds a custom value stays unmarked even while the combo shows it.
    const bool current = m_combo != nullptr && index.row() == m_combo->currentIndex() &&
                         index.parent() == m_combo->rootModelIndex() && !isAddCustom(index);
    const bool hovered = item.state.testFlag(QStyle::State_MouseOver);
    const bool selected = item.state.testFlag(QStyle::State_Selected);
    // Disabled rows get no fill. The current entry keeps its accent colour even under the mouse,
    // because `current` is tested first below.
    if (item.state.testFlag(QStyle::State_Enabled) && (current || hovered || selected)) {
        const auto* view = qobject_cast<const QAbstractItemView*>(parent());
        const bool dark = view != nullptr && view->property("darkTheme").toBool();
        const theme::BrandThemePalette palette = theme::activeBrandThemePalette(dark);
        painter->save();
        painter->fillRect(item.rect, current ? palette.PRIMARY_SOFT : palette.NEUTRAL_HOVER);
        painter->restore();
        // With these flags and the brush cleared, the style does not paint its own hover,
        // selection or item background over the fill.
        item.state &= ~(QStyle::State_MouseOver | QStyle::State_Selected);
        item.backgroundBrush = Qt::NoBrush;
        item.palette.setColor(QPalette::All, QPalette::Text,
                              current ? palette.ON_PRIMARY_SOFT : palette.TEXT);
    }
    // The style paints the adjusted option as it is (the base class would read the index again).
    const QWidget* widget = item.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
}

QSize ComboPopupDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Only the height is replaced; the width from the base class stays.
    if (isSeparator(index)) size.setHeight(kSeparatorHeight);
    return size;
}

}  // namespace quorvex::app::ui
