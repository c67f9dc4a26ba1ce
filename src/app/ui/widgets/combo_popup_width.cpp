/*
 * Works out one width for a combo box's popup and pins it on the view and, when there is one, the
 * separate popup window. The popup is styled first and the width applied afterwards, with the
 * result also kept in properties for the optional event filter.
 */
#include "app/ui/widgets/combo_popup_width.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QStyle>
#include <algorithm>

#include "app/ui/widgets/combo_popup_view_style.h"

namespace quorvex::app::ui {
namespace {

constexpr int kIconGap = 8;
constexpr int kTextPadding = 14;

void setPopupWidthProperties(QWidget* widget, int width, bool clamp, QObject* widthFilter) {
    widget->setMinimumWidth(width);
    // Without clamp the maximum is lifted again, which undoes an earlier clamped call.
    widget->setMaximumWidth(clamp ? width : QWIDGETSIZE_MAX);
    widget->setProperty("popupFixedWidth", width);
    widget->setProperty("popupClamp", clamp);
    // The marker records only that some filter is installed, so a different filter passed later is
    // not added.
    if (widthFilter != nullptr && !widget->property("popupWidthFilterInstalled").toBool()) {
        widget->installEventFilter(widthFilter);
        widget->setProperty("popupWidthFilterInstalled", true);
    }
}

}  // namespace

void updateComboPopupWidth(QComboBox* combo, bool clamp, bool contentWidthOnly, bool dark,
                           QObject* widthFilter) {
    if (combo == nullptr) return;
    int textWidth = 0;
    const QFontMetrics metrics = combo->fontMetrics();
    for (int i = 0; i < combo->count(); ++i)
        textWidth = std::max(textWidth, metrics.horizontalAdvance(combo->itemText(i)));
    const int iconPart = combo->iconSize().width() > 0 ? combo->iconSize().width() + kIconGap : 0;
    const int scrollBar =
        combo->style() != nullptr ? combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;

    applyComboPopupViewStyle(combo, dark);
    QAbstractItemView* view = combo->view();
    if (view == nullptr) return;

    // Text of 120, a 16 px icon with its gap of 8, a 12 px scroll bar and the padding of 14 make
    // 170; a combo 200 wide raises that to 200 unless contentWidthOnly is set.
    int width = textWidth + iconPart + scrollBar + kTextPadding;
    if (!contentWidthOnly) width = std::max(width, combo->width());

    setPopupWidthProperties(view, width, clamp, widthFilter);
    view->setSizePolicy(clamp ? QSizePolicy::Fixed : QSizePolicy::Preferred,
                        QSizePolicy::Preferred);
    QWidget* popup = view->window();
    // While the view still lives in the combo's window, this test keeps the popup's width off that
    // whole window.
    if (popup != view && popup != combo->window())
        setPopupWidthProperties(popup, width, clamp, widthFilter);
}

}  // namespace quorvex::app::ui
