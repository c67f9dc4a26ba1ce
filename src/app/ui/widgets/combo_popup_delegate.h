// Rows of a combo-box popup: the combo's current entry marked in the accent's soft colour, hovered
// entries in the neutral hover colour, separators as thin lines, and a line above the entry that
// adds a custom value (which is never marked as current).
#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

class QComboBox;

namespace quorvex::app::ui {

class ComboPopupDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The view is the parent; the combo box is only watched (it may go first).
    ComboPopupDelegate(QObject* view, QComboBox* combo);
    ~ComboPopupDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QPointer<QComboBox> m_combo;
};

// The item-data conventions the popup reads: a separator's Qt::AccessibleDescriptionRole text,
// and the Qt::UserRole text of the entry that adds a custom value.
inline constexpr char kComboSeparatorDescription[] = "separator";
inline constexpr char kComboAddCustomData[] = "__add_custom__";

}  // namespace quorvex::app::ui
