#include "app/ui/widgets/combo_popup_view_style.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

#include "app/ui/theme/brand_theme_palette.h"

namespace quorvex::app::ui {
namespace {

constexpr int kRowHeight = 28;
constexpr int kMaxRows = 10;
constexpr int kScreenMargin = 4;
constexpr qreal kCornerRadius = 8.0;

// Paints the rounded surface behind the popup's view.
class PopupSurfacePainter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return QObject::eventFilter(watched, event);
        auto* popup = static_cast<QWidget*>(watched);
        const bool dark = popup->property("darkTheme").toBool();
        const theme::BrandThemePalette palette = theme::activeBrandThemePalette(dark);
        QPainter painter(popup);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(popup->rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius,
                            kCornerRadius);
        painter.setPen(QPen(palette.POPUP_BORDER, 1));
        painter.setBrush(palette.SURFACE);
        painter.drawPath(path);
        return true;
    }
};

// Rows of one comfortable height.
class PopupItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(qMax(size.height(), kRowHeight));
        return size;
    }
};

}  // namespace

void applyComboPopupViewStyle(QComboBox* combo, bool dark) {
    if (combo == nullptr) return;
    QAbstractItemView* view = combo->view();
    if (view == nullptr) return;
    QWidget* popup = view->window();
    if (popup == nullptr || popup == combo->window()) return;

    view->setObjectName(QStringLiteral("comboPopupView"));
    view->viewport()->setObjectName(QStringLiteral("comboPopupViewport"));
    view->setProperty("darkTheme", dark);
    popup->setProperty("darkTheme", dark);
    const Qt::WindowFlags wanted =
        popup->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;
    // Changing flags hides a window, so only a hidden popup gets them.
    if (popup->windowFlags() != wanted && !popup->isVisible()) popup->setWindowFlags(wanted);
    popup->setAttribute(Qt::WA_TranslucentBackground);
    QPalette transparent = popup->palette();
    transparent.setBrush(QPalette::Window, Qt::transparent);
    transparent.setBrush(QPalette::Base, Qt::transparent);
    popup->setPalette(transparent);
    popup->setContentsMargins(0, 0, 0, 0);
    if (popup->layout() != nullptr) popup->layout()->setContentsMargins(0, 0, 0, 0);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    if (!popup->property("unifiedComboPopup").toBool()) {
        popup->setProperty("unifiedComboPopup", true);
        popup->installEventFilter(new PopupSurfacePainter(popup));
    }
    if (!view->property("quorvexPopupDelegate").toBool()) {
        view->setProperty("quorvexPopupDelegate", true);
        view->setItemDelegate(new PopupItemDelegate(view));
    }
    if (popup->isVisible()) {
        configureComboPopupGeometry(combo);
        QTimer::singleShot(0, combo, [combo] { configureComboPopupGeometry(combo); });
    }
}

void configureComboPopupGeometry(QComboBox* combo) {
    if (combo == nullptr || combo->view() == nullptr) return;
    QAbstractItemView* view = combo->view();
    QWidget* popup = view->window();
    if (popup == nullptr || popup == combo->window()) return;

    const int visibleRows = qMax(1, qMin(combo->count(), qMin(combo->maxVisibleItems(), kMaxRows)));
    const int rowHeight = qMax(kRowHeight, view->sizeHintForRow(0));
    const bool scrolls = combo->count() > visibleRows;
    view->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    const int frame = 2 * view->frameWidth();
    const int height = visibleRows * rowHeight + frame + 8;
    int width = qMax(combo->width(), view->sizeHintForColumn(0) + frame + 16);
    if (scrolls) width += view->verticalScrollBar()->sizeHint().width();

    const QPoint topLeft = combo->mapToGlobal(QPoint(0, 0));
    QRect screen =
        combo->screen() != nullptr ? combo->screen()->availableGeometry() : QRect(0, 0, 1920, 1080);
    screen.adjust(kScreenMargin, kScreenMargin, -kScreenMargin, -kScreenMargin);
    width = qMin(width, screen.width());
    int x = qBound(screen.left(), topLeft.x(), screen.right() - width + 1);
    int y = topLeft.y() + combo->height() + kScreenMargin;
    if (y + height - 1 > screen.bottom()) y = topLeft.y() - kScreenMargin - height;
    y = qMax(y, screen.top());
    popup->setGeometry(x, y, width, height);
}

}  // namespace quorvex::app::ui
