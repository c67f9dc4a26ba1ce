/*
 * Turns a combo box's popup into a frameless, translucent window and fits it to its rows and the
 * screen. applyComboPopupViewStyle() sets the properties that the surface filter and the delegate
 * read when painting, installs those helpers once, and runs configureComboPopupGeometry() both at
 * once and again from the event loop. The geometry pass measures the rows, picks a side of the
 * combo box, then sizes the window before the view inside it. Both functions find the popup
 * through popupWindow() and stop when it returns null, so they never restyle or move the combo's
 * own window.
 */
#include "app/ui/widgets/combo_popup_view_style.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFrame>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <algorithm>

#include "app/ui/widgets/combo_popup_delegate.h"
#include "app/ui/widgets/combo_popup_surface.h"

namespace quorvex::app::ui {
namespace {

constexpr int kMaxRows = 10;
constexpr int kBorder = 1;        // the popup's border, around the view on every side
constexpr int kScreenMargin = 4;  // kept free at the screen's edge above and below
constexpr int kMinimumHeight = 4;
constexpr int kEmptyHeight = 3;  // a popup lower than 4 px is drawn 3 px high

// The popup window of the combo box, or null while the view still lives in the combo's window.
QWidget* popupWindow(QComboBox* combo) {
    if (combo == nullptr || combo->view() == nullptr) return nullptr;
    QWidget* popup = combo->view()->window();
    return popup == combo->window() ? nullptr : popup;
}

// The window must be translucent for the corners cut away by ComboPopupCorners to show what lies
// behind it.
void makeTransparent(QWidget* popup) {
    popup->setAttribute(Qt::WA_TranslucentBackground);
    popup->setAttribute(Qt::WA_NoSystemBackground);
    popup->setAutoFillBackground(false);
    QPalette palette = popup->palette();
    palette.setBrush(QPalette::All, QPalette::Window, Qt::transparent);
    palette.setBrush(QPalette::All, QPalette::Base, Qt::transparent);
    popup->setPalette(palette);
}

}  // namespace

void applyComboPopupViewStyle(QComboBox* combo, bool dark) {
    QWidget* popup = popupWindow(combo);
    if (popup == nullptr) return;
    QAbstractItemView* view = combo->view();

    const QString viewName = QStringLiteral("comboPopupView");
    if (view->objectName() != viewName) {
        // The scroll bar was polished before the sheet's rules for the named view applied.
        QScrollBar* scrollBar = view->verticalScrollBar();
        scrollBar->style()->unpolish(scrollBar);
        scrollBar->style()->polish(scrollBar);
        scrollBar->updateGeometry();
        view->setObjectName(viewName);
    }
    // Set on every call, on the view for the delegate and on the window for the surface, so a
    // change of appearance reaches both painters.
    view->setProperty("darkTheme", dark);
    view->setAttribute(Qt::WA_MouseTracking);
    view->setFrameShape(QFrame::NoFrame);
    view->setContentsMargins(0, 0, 0, 0);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setAutoScroll(false);
    QWidget* viewport = view->viewport();
    viewport->setAutoFillBackground(false);
    viewport->setAttribute(Qt::WA_MouseTracking);
    viewport->setObjectName(QStringLiteral("comboPopupViewport"));

    popup->setProperty("darkTheme", dark);
    popup->clearMask();
    const Qt::WindowFlags flags =
        popup->windowFlags() | Qt::NoDropShadowWindowHint | Qt::FramelessWindowHint;
    // New flags re-create the native window and hide it, so an open popup keeps its flags.
    if (flags != popup->windowFlags() && !popup->isVisible()) popup->setWindowFlags(flags);
    makeTransparent(popup);
    popup->setContentsMargins(0, 0, 0, 0);
    if (auto* frame = qobject_cast<QFrame*>(popup)) frame->setFrameShape(QFrame::NoFrame);
    if (QLayout* layout = popup->layout()) {
        layout->setContentsMargins(kBorder, kBorder, kBorder, kBorder);
        layout->setSpacing(0);
    }

    // The marker lives on the window, so a new popup window gets its own helpers while a repeated
    // call does not add a second filter. Both helpers are children of the window and go with it.
    if (!popup->property("unifiedComboPopup").toBool()) {
        popup->setProperty("unifiedComboPopup", true);
        popup->installEventFilter(new ComboPopupSurface(popup));
        popup->setGraphicsEffect(new ComboPopupCorners(popup));
    }

    configureComboPopupGeometry(combo);
    // The queued pass runs after the delegate below is installed, so it measures rows with the
    // delegate's size hints. The combo is the timer's context, so the call is dropped if the combo
    // is destroyed first; the popup is looked up again and skipped if it is hidden by then.
    QTimer::singleShot(0, combo, [combo] {
        if (QWidget* window = popupWindow(combo); window != nullptr && window->isVisible())
            configureComboPopupGeometry(combo);
    });

    if (!view->property("quorvexComboPopupDelegateInstalled").toBool()) {
        // A view does not own its delegate; the view passed as parent is what deletes it.
        view->setItemDelegate(new ComboPopupDelegate(view, combo));
        view->setProperty("quorvexComboPopupDelegateInstalled", true);
    }
}

void configureComboPopupGeometry(QComboBox* combo) {
    QWidget* popup = popupWindow(combo);
    if (popup == nullptr) return;
    QAbstractItemView* view = combo->view();

    const int maxRows = std::min(combo->maxVisibleItems(), kMaxRows);
    const int rows = view->model() != nullptr ? view->model()->rowCount(view->rootIndex()) : 0;
    int total = 0;
    int shown = 2 * kBorder;
    for (int row = 0; row < rows; ++row) {
        int height = view->sizeHintForRow(row);
        // A row without a usable size hint still counts as one pixel.
        if (height < 2) height = 1;
        total += height;
        // `total` covers all rows and `shown` only the first maxRows plus the border: 15 rows of
        // 24 px give total 360 and shown 242.
        if (row < maxRows) shown += height;
    }

    const QRect comboRect(combo->mapToGlobal(QPoint(0, 0)), combo->size());
    QScreen* screen = combo->screen();
    // Without a screen the combo's own rectangle stands in, which leaves no room on either side.
    const QRect available = screen != nullptr ? screen->availableGeometry() : comboRect;
    const int spaceBelow = std::max(0, available.y() + available.height() -
                                           (comboRect.y() + comboRect.height()) - kScreenMargin);
    const int spaceAbove = std::max(0, comboRect.y() - available.y() - kScreenMargin);
    // With 242 px wanted, 150 free below and 500 above, the popup opens above at its full height;
    // with 150 below and 100 above it opens below, cut to 150.
    const bool below = spaceBelow >= shown || spaceBelow >= spaceAbove;
    int height = std::min(shown, below ? spaceBelow : spaceAbove);
    // An empty list has only the border, 2 px, and so becomes 3 px high, which leaves the view 1
    // px.
    if (height < kMinimumHeight) height = kEmptyHeight;
    const int viewHeight = height - 2 * kBorder;
    const bool fits = total <= viewHeight;

    view->setAutoScroll(false);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // Qt's scroll arrows above and below the list: the scroll bar replaces them.
    for (QWidget* child : popup->findChildren<QWidget*>()) {
        if (qstrcmp(child->metaObject()->className(), "QComboBoxPrivateScroller") != 0) continue;
        child->setFixedHeight(0);
        child->hide();
    }

    // Limits from an earlier pass, or from the layout, would otherwise clamp the resize() below.
    view->setMinimumHeight(0);
    view->setMaximumHeight(QWIDGETSIZE_MAX);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (QLayout* layout = popup->layout()) layout->setSizeConstraint(QLayout::SetNoConstraint);
    popup->setMinimumHeight(0);
    popup->setMaximumHeight(QWIDGETSIZE_MAX);
    popup->resize(popup->width(), height);

    // right() is the last column inside the rectangle, hence the + 1. On a screen of columns 0 to
    // 1919, a popup 300 wide for a combo at 1700 moves to 1620. The left edge is applied last, so
    // it wins when the popup is wider than the screen.
    int x = std::min(comboRect.x(), available.right() + 1 - popup->width());
    x = std::max(x, available.left());
    const int y = below ? comboRect.y() + comboRect.height() : comboRect.y() - height;
    popup->move(x, y);

    // Pending layout work is done now, so that the geometry set on the view next is the last word.
    if (QLayout* layout = popup->layout()) {
        layout->invalidate();
        layout->activate();
    }
    view->setGeometry(kBorder, kBorder, popup->width() - 2 * kBorder, viewHeight);
    // The rows are laid out before scrolling, so that the scroll range matches the new height.
    view->doItemsLayout();

    view->setProperty("comboPopupFits", fits);
    view->setProperty("comboPopupContentHeight", total);
    // With the scroll bar off, a leftover offset would hide the first rows for good.
    if (fits)
        view->verticalScrollBar()->setValue(0);
    else
        view->scrollTo(view->currentIndex(), QAbstractItemView::EnsureVisible);
}

}  // namespace quorvex::app::ui
