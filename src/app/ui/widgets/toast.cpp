/*
 * Shows one message bubble at a time as a frameless tool-tip window placed over the caller's
 * window. The static showToast closes the previous toast, builds a new one, measures and if
 * necessary elides the text, then hands over to the member showToast, which places the window,
 * fades it in and starts the timer that fades it out. An event filter on the anchor window keeps
 * the bubble in place and closes it with that window. A file-wide guarded pointer holds the
 * current toast.
 */
#include "app/ui/widgets/toast.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <functional>

#include "app/ui/theme/brand_theme_palette.h"

namespace quorvex::app::ui {
namespace {

constexpr int kFadeMs = 120;
constexpr int kTopOffset = 20;
constexpr int kHorizontalPadding = 24;  // the layout's left and right margins
constexpr qreal kCornerRadius = 12.0;

// Held as a plain object pointer: it is compared while a toast is being destroyed, when the
// object is no longer a Toast.
QPointer<QObject>& currentToast() {
    static QPointer<QObject> toast;
    return toast;
}

// The animation is a child of the toast and deletes itself when it stops. With the toast as
// context, finished cannot run once the toast is gone.
void fadeOpacity(Toast* toast, qreal from, qreal to, std::function<void()> finished = {}) {
    auto* animation = new QPropertyAnimation(toast, "windowOpacity", toast);
    animation->setDuration(kFadeMs);
    animation->setStartValue(from);
    animation->setEndValue(to);
    if (finished) QObject::connect(animation, &QPropertyAnimation::finished, toast, finished);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace

Toast::Toast(QWidget* parent, const QString& text) : QWidget(parent) {
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // close() therefore also deletes the toast, so it has to live on the heap.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("Toast"));

    label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("toast_label"));
    // Toasts carry file names and error texts, which are never markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(false);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* layout = new QHBoxLayout(this);
    // Left and right add up to kHorizontalPadding; change them together, or the measured width no
    // longer fits the text.
    layout->setContentsMargins(12, 8, 12, 8);
    layout->addWidget(label);
    setAttribute(Qt::WA_StyledBackground);

    if (parent != nullptr) {
        // The top-level window is watched because a nested widget gets no Move event when its
        // window moves.
        anchor = parent->window();
        anchor->installEventFilter(this);
    }
    // Needs the label, whose style sheet it sets.
    applyTheme(theme::isDarkAppearance());
}

Toast* Toast::current() { return static_cast<Toast*>(currentToast().data()); }

// For a message that was too wide this is the elided text, not the one passed in.
QString Toast::text() const { return label->text(); }

void Toast::showToast(QWidget* parent, const QString& text, int durationMs) {
    // Closing defers the deletion, so the old toast outlives this call; without its filter it no
    // longer reacts to the anchor.
    if (Toast* old = current()) {
        // Replaced at once, without fading out.
        if (old->anchor) old->anchor->removeEventFilter(old);
        old->hide();
        old->close();
        currentToast().clear();
    }
    auto* toast = new Toast(parent, text);
    currentToast() = toast;

    // Measure in the font the label will draw with, style sheet included.
    toast->label->ensurePolished();
    const QFontMetrics metrics(toast->label->font());
    const int textWidth = metrics.horizontalAdvance(text) + kHorizontalPadding;
    int maxWidth = 0;
    if (parent != nullptr) {
        // A parent 1000 wide allows 850; text of 900 needs 924, so it is elided to 826 and the
        // toast is 850 wide. Narrow parents still allow 200.
        maxWidth = qMax(200, static_cast<int>(parent->width() * 0.85));
    } else {
        const QScreen* screen = QGuiApplication::primaryScreen();
        maxWidth = (screen != nullptr ? screen->availableGeometry().width() : 1920) - 120;
    }
    if (textWidth > maxWidth) {
        toast->label->setText(
            metrics.elidedText(text, Qt::ElideRight, maxWidth - kHorizontalPadding));
        toast->setFixedWidth(maxWidth);
    } else {
        toast->setFixedWidth(textWidth);
    }

    QObject::connect(toast, &QObject::destroyed, [](QObject* destroyed) {
        if (currentToast().data() == destroyed) currentToast().clear();
    });
    // Settles the height before the toast is placed.
    toast->adjustSize();
    toast->showToast(durationMs);
}

void Toast::showToast(int durationMs) {
    reposition();
    // Transparent before show(), so the toast doesn't flash at full opacity before the fade.
    setWindowOpacity(0.0);
    show();
    raise();
    fadeOpacity(this, 0.0, 1.0);
    // The time counts from the start of the fade-in: with 3000, fading out begins at about 3000 ms
    // and the toast closes about 120 ms later.
    QTimer::singleShot(durationMs, this,
                       [this] { fadeOpacity(this, 1.0, 0.0, [this] { close(); }); });
}

void Toast::applyTheme(bool dark) {
    const theme::BrandThemePalette palette = theme::activeBrandThemePalette(dark);
    backgroundColor = palette.SURFACE;
    borderColor = palette.BORDER;
    label->setStyleSheet(
        QStringLiteral(
            "QLabel#toast_label { background: transparent; color: %1; font-weight: 600; }")
            .arg(theme::qssColor(palette.TEXT)));
    update();
}

QRect Toast::anchorGeometry() const {
    if (anchor) return QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    if (const QWidget* parent = parentWidget())
        return QRect(parent->mapToGlobal(QPoint(0, 0)), parent->size());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry();
    return QRect(0, 0, 1920, 1080);
}

void Toast::reposition() {
    const QRect area = anchorGeometry();
    // An area starting at 100 and 1000 wide puts a 300 wide toast at x = 450.
    move(area.left() + (area.width() - width()) / 2, area.top() + kTopOffset);
}

bool Toast::eventFilter(QObject* watched, QEvent* event) {
    if (anchor && watched == anchor.data()) {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
                reposition();
                break;
            case QEvent::Hide:
            case QEvent::Close:
                // Closes at once, with no fade.
                close();
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The bubble is drawn here and the label, a child, paints over it; the corners outside the
// rounding stay see-through.
void Toast::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(borderColor, 1));
    painter.setBrush(backgroundColor);
    painter.drawRoundedRect(QRectF(0, 0, width(), height()), kCornerRadius, kCornerRadius);
}

}  // namespace quorvex::app::ui
