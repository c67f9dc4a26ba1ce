/*
 * Sizes tabs from the parent's width instead of their text alone, so the row fills that width.
 */
#include "app/ui/widgets/expanding_tab_bar.h"

namespace quorvex::app::ui {

ExpandingTabBar::ExpandingTabBar(QWidget* parent) : QTabBar(parent) {
    setExpanding(true);
    setUsesScrollButtons(false);
    setDrawBase(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ExpandingTabBar::sizeHint() const {
    QSize hint = QTabBar::sizeHint();
    if (const QWidget* parent = parentWidget(); parent != nullptr && parent->width() > 0)
        hint.setWidth(parent->width());
    return hint;
}

QSize ExpandingTabBar::minimumSizeHint() const {
    QSize hint = QTabBar::minimumSizeHint();
    hint.setWidth(1);
    return hint;
}

QSize ExpandingTabBar::tabSizeHint(int index) const {
    QSize hint = QTabBar::tabSizeHint(index);
    const int tabs = count();
    if (tabs <= 0) return hint;
    // The bar's own width stands in while the parent has none; with neither, the base hint is
    // used.
    unsigned available = 0;
    if (const QWidget* parent = parentWidget(); parent != nullptr && parent->width() > 0)
        available = static_cast<unsigned>(parent->width());
    else if (width() > 0)
        available = static_cast<unsigned>(width());
    else
        return hint;
    // Integer division drops the remainder, which the last tab takes up: 1000 pixels and 3 tabs
    // give a share of 333 and a last tab of 1000 - 666 + 1 = 335. The minimum of 1 covers more
    // tabs than pixels.
    const unsigned share = qMax(1u, available / static_cast<unsigned>(tabs));
    if (index == tabs - 1) {
        // One pixel more than the remainder, so the last tab closes the row without a gap.
        hint.setWidth(static_cast<int>(available) - (tabs - 1) * static_cast<int>(share) + 1);
    } else {
        hint.setWidth(qMax(hint.width(), static_cast<int>(share)));
    }
    return hint;
}

}  // namespace quorvex::app::ui
