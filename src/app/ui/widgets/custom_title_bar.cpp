/*
 * Draws and runs a window's own title bar: icon, menu, centred title, a slot for extra actions and
 * three window buttons. Buttons and double-clicks only emit signals for minimizing, maximizing,
 * restoring and closing, while a drag goes straight to the window system. isDragZone() decides for
 * both mouse handlers whether a point is free bar or belongs to a control. The mode setters store
 * their flag, adjust sizes or visibility and end in refreshStyleSheet(), which rebuilds the
 * colours from the appearance and the native-controls flag. TitleBarButton paints its symbol
 * itself from its hover and press flags.
 */
#include "app/ui/widgets/custom_title_bar.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QWindow>

#include "app/ui/widget_restyle.h"

namespace quorvex::app::ui {
namespace {

constexpr int kOwnHeight = 32;
constexpr int kNativeHeight = 28;

struct TitleBarColors {
    const char* background;
    const char* bottomBorder;
    const char* menuText;
    const char* menuSelected;
    const char* titleText;
};

// The strings go into the style sheets as they are. With native controls the bar is see-through
// and has no visible border; the menu and title colours are the same in both modes.
TitleBarColors colorsFor(bool dark, bool native) {
    if (native) {
        return dark ? TitleBarColors{"rgba(0, 0, 0, 0)", "transparent", "#B8B8B8", "#3E3E42",
                                     "#999999"}
                    : TitleBarColors{"rgba(0, 0, 0, 0)", "transparent", "#4F4F4F", "#E1E1E1",
                                     "#888888"};
    }
    return dark ? TitleBarColors{"#252526", "#333333", "#B8B8B8", "#3E3E42", "#999999"}
                : TitleBarColors{"#F3F3F3", "#E1E1E1", "#4F4F4F", "#E1E1E1", "#888888"};
}

}  // namespace

// --- TitleBarButton --------------------------------------------------------------------------

TitleBarButton::TitleBarButton(Symbol symbolValue, QWidget* parent)
    : QPushButton(parent), symbol(symbolValue) {
    setFixedSize(46, kOwnHeight);
    // A click on a window button must not take the keyboard focus from the window's content.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover);
}

TitleBarButton::~TitleBarButton() = default;

void TitleBarButton::setSymbol(Symbol value) {
    if (symbol == value) return;
    symbol = value;
    update();
}

// The flag only drives the painting; the base class still decides whether press and release make a
// click, so the event must be passed on.
void TitleBarButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed = true;
        update();
    }
    QPushButton::mousePressEvent(event);
}

void TitleBarButton::mouseReleaseEvent(QMouseEvent* event) {
    pressed = false;
    update();
    QPushButton::mouseReleaseEvent(event);
}

void TitleBarButton::enterEvent(QEnterEvent* event) {
    hovered = true;
    update();
    QPushButton::enterEvent(event);
}

// Both flags are dropped, so that no hover or press colour stays behind once the pointer is gone.
void TitleBarButton::leaveEvent(QEvent* event) {
    hovered = false;
    pressed = false;
    update();
    QPushButton::leaveEvent(event);
}

void TitleBarButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QWidget* parent = parentWidget();
    // The tone comes from the parent's palette, not from the bar's own `dark` flag. value() is the
    // strongest colour channel: a window colour of #252526 gives 38 and counts as dark, #F3F3F3
    // gives 243 and counts as light.
    const bool dark = parent != nullptr && parent->palette().color(QPalette::Window).value() < 128;
    const bool isClose = symbol == Close;

    // The order matters: a pressed button is usually hovered too, so pressed is tested first, and
    // the close button's reds come before the general tones.
    QColor background;  // invalid: none
    if (isClose && pressed)
        background = QColor(0xE8, 0x48, 0x38);
    else if (isClose && hovered)
        background = QColor(0xC4, 0x2B, 0x1C);
    else if (pressed)
        background = QColor(255, 255, 255, 35);
    else if (hovered)
        background = QColor(255, 255, 255, 20);
    if (background.isValid()) painter.fillRect(rect(), background);

    QColor glyph = dark ? QColor(0xD2, 0xD2, 0xD2) : QColor(0x4B, 0x4B, 0x4B);
    if (isClose && (hovered || pressed)) glyph = Qt::white;
    painter.setPen(QPen(glyph, 1.2));
    painter.setBrush(Qt::NoBrush);

    // At the fixed size of 46 by 32 the centre is (23, 16), and the symbols are drawn relative to
    // it.
    const int cx = width() / 2;
    const int cy = height() / 2;
    // Both corners belong to the rectangle: cx - 5 to cx + 4 is 10 wide, and its outline ends at
    // cx + 5, level with the ends of the close cross.
    const auto box = [](int left, int top, int right, int bottom) {
        return QRect(QPoint(left, top), QPoint(right, bottom));
    };
    switch (symbol) {
        case Minimize:
            painter.drawLine(cx - 5, cy + 1, cx + 5, cy + 1);
            break;
        case Maximize:
            painter.drawRect(box(cx - 5, cy - 5, cx + 4, cy + 4));
            break;
        case Close:
            painter.drawLine(cx - 5, cy - 5, cx + 5, cy + 5);
            painter.drawLine(cx + 5, cy - 5, cx - 5, cy + 5);
            break;
        case Restore: {
            painter.drawRect(box(cx - 3, cy - 6, cx + 4, cy + 1));
            painter.drawRect(box(cx - 5, cy - 3, cx + 2, cy + 4));
            // Hide the back square's line where the front square covers it.
            const QColor cover = background.isValid() ? background
                                 : dark               ? QColor(0x25, 0x25, 0x26)
                                                      : QColor(0xF3, 0xF3, 0xF3);
            painter.setPen(Qt::NoPen);
            painter.fillRect(box(cx - 3, cy - 5, cx + 2, cy - 4), cover);
            break;
        }
    }
}

// --- CustomTitleBar --------------------------------------------------------------------------

CustomTitleBar::CustomTitleBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kOwnHeight);
    setMouseTracking(true);
    // Without this a QWidget subclass does not paint the background and border that
    // refreshStyleSheet() gives it.
    setAttribute(Qt::WA_StyledBackground);

    iconLabel = new QLabel(this);
    iconLabel->setObjectName(QStringLiteral("titleBarIcon"));
    iconLabel->setFixedSize(30, kOwnHeight);
    iconLabel->setAlignment(Qt::AlignCenter);
    // Mouse events pass through the icon, and through the title below, to the bar, so the window
    // can be dragged by them.
    iconLabel->setAttribute(Qt::WA_TransparentForMouseEvents);

    menuBar_ = new QMenuBar(this);
    menuBar_->setObjectName(QStringLiteral("titleBarMenu"));
    // Keeps the menu inside this bar on platforms that would move it to the system's menu bar.
    menuBar_->setNativeMenuBar(false);
    menuBar_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    menuBar_->setCursor(Qt::ArrowCursor);
    menuBar_->setMouseTracking(true);

    titleLabel = new QLabel(baseTitle, this);
    titleLabel->setObjectName(QStringLiteral("titleBarTitle"));
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    titleLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    titleLabel->setFixedHeight(kOwnHeight);

    auto* trailing = new QWidget(this);
    // This container only holds the layout for extra actions; isDragZone() looks at the widgets in
    // that layout, not at the container.
    trailing->setObjectName(QStringLiteral("titleBarTrailingActions"));
    trailing->setAttribute(Qt::WA_StyledBackground);
    trailing->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    trailingActionsLayout_ = new QHBoxLayout(trailing);
    trailingActionsLayout_->setContentsMargins(0, 0, 8, 0);
    trailingActionsLayout_->setSpacing(6);

    minimizeButton = new TitleBarButton(TitleBarButton::Minimize, this);
    maximizeButton = new TitleBarButton(TitleBarButton::Maximize, this);
    closeButton = new TitleBarButton(TitleBarButton::Close, this);

    mainLayout = new QHBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    mainLayout->addSpacing(4);
    mainLayout->addWidget(iconLabel, 0, Qt::AlignVCenter);
    mainLayout->addSpacing(2);
    mainLayout->addWidget(menuBar_, 0, Qt::AlignVCenter);
    // The equal stretches centre the title in the room between the menu and the trailing actions,
    // not in the whole bar.
    mainLayout->addStretch(1);
    mainLayout->addWidget(titleLabel, 0, Qt::AlignVCenter);
    mainLayout->addStretch(1);
    mainLayout->addWidget(trailing, 0, Qt::AlignVCenter);
    mainLayout->addWidget(minimizeButton);
    mainLayout->addWidget(maximizeButton);
    mainLayout->addWidget(closeButton);

    connect(minimizeButton, &QPushButton::clicked, this, &CustomTitleBar::minimizeClicked);
    // The choice is made at the click from the window's real state, not from the flag stored by
    // setMaximized().
    connect(maximizeButton, &QPushButton::clicked, this, [this] {
        if (windowIsMaximized())
            emit restoreClicked();
        else
            emit maximizeClicked();
    });
    connect(closeButton, &QPushButton::clicked, this, &CustomTitleBar::closeClicked);

    // Both calls use the labels and the menu bar, so they must come after those are created. The
    // first sheet has the dark colours; setDark() replaces it.
    reloadIcon();
    refreshStyleSheet(true);
}

CustomTitleBar::~CustomTitleBar() = default;

bool CustomTitleBar::windowIsMaximized() const { return window()->isMaximized(); }

// Gives the x position where the window buttons begin. In a bar 800 wide with all three at the
// right edge, 46 px each, that is 662. If none is visible, as with native controls or before the
// bar is shown, it is the full width.
int CustomTitleBar::windowControlsLeft() const {
    int left = width();
    bool any = false;
    for (const TitleBarButton* button : {minimizeButton, maximizeButton, closeButton}) {
        if (!button->isVisible()) continue;
        left = any ? qMin(left, button->x()) : button->x();
        any = true;
    }
    return any ? left : width();
}

// Returns the text as displayed, including the base title, and not the string given to setTitle().
QString CustomTitleBar::title() const { return titleLabel->text(); }

void CustomTitleBar::setTitle(const QString& title) {
    titleLabel->setText(title.isEmpty() ? baseTitle
                                        : QStringLiteral("%1 \u2014 %2").arg(baseTitle, title));
}

// Changes only the stored flag and the button's symbol; the window's state is left to whoever
// handles the signals.
void CustomTitleBar::setMaximized(bool value) {
    maximized = value;
    maximizeButton->setSymbol(value ? TitleBarButton::Restore : TitleBarButton::Maximize);
}

void CustomTitleBar::setDark(bool value) {
    dark = value;
    refreshStyleSheet(value);
}

// The bar, the title label and the buttons change together: 28 px high without buttons for native
// controls, 32 px with them otherwise. An unchanged value returns early and skips the restyling.
void CustomTitleBar::setUsesNativeWindowControls(bool value) {
    if (usesNativeWindowControls == value) return;
    usesNativeWindowControls = value;
    const int height = value ? kNativeHeight : kOwnHeight;
    setFixedHeight(height);
    titleLabel->setFixedHeight(height);
    for (TitleBarButton* button : {minimizeButton, maximizeButton, closeButton})
        button->setVisible(!value);
    // Room for the system's own window buttons on the left.
    mainLayout->setContentsMargins(value ? 78 : 0, 0, 0, 0);
    trailingActionsLayout_->setContentsMargins(0, 0, 8, value ? 4 : 0);
    refreshStyleSheet(dark);
    updateGeometry();
    update();
}

// Hides the icon and the menu and leaves the title, which resizeEvent() then centres over the
// whole bar.
void CustomTitleBar::setNativeTitleOnly(bool value) {
    if (nativeTitleOnly == value) return;
    nativeTitleOnly = value;
    iconLabel->setVisible(!value);
    menuBar_->setVisible(!value);
    refreshStyleSheet(dark);
    updateGeometry();
    update();
}

// The point is in the bar's coordinates. Hidden controls do not block dragging, and the gaps
// between trailing widgets still count as free bar.
bool CustomTitleBar::isDragZone(const QPoint& point) const {
    for (const TitleBarButton* button : {minimizeButton, maximizeButton, closeButton}) {
        if (button->isVisible() && button->geometry().contains(point)) return false;
    }
    for (int i = 0; i < trailingActionsLayout_->count(); ++i) {
        // Spacers and nested layouts have no widget and are skipped.
        const QWidget* widget = trailingActionsLayout_->itemAt(i)->widget();
        if (widget == nullptr || !widget->isVisible()) continue;
        // These widgets sit in a nested container, so their position must be mapped to the bar
        // before the comparison; the buttons above are direct children and need no mapping.
        const QRect area(widget->mapTo(this, QPoint(0, 0)), widget->size());
        if (area.contains(point)) return false;
    }
    // The menu bar's whole rectangle is excluded, including any part without an entry.
    if (!nativeTitleOnly && menuBar_->isVisible()) return !menuBar_->geometry().contains(point);
    return true;
}

// Tries the window's icon, the application's, then two resource files, and stops at the first that
// is not null. If all fail, the empty pixmap clears the label.
void CustomTitleBar::reloadIcon() {
    QIcon icon = window()->windowIcon();
    if (icon.isNull()) icon = QApplication::windowIcon();
    if (icon.isNull() && QFile::exists(QStringLiteral(":/QUORVEX/icon/logo.ico")))
        icon = QIcon(QStringLiteral(":/QUORVEX/icon/logo.ico"));
    if (icon.isNull() && QFile::exists(QStringLiteral(":/QUORVEX/icon/1-16.png")))
        icon = QIcon(QStringLiteral(":/QUORVEX/icon/1-16.png"));
    iconPixmap = icon.isNull() ? QPixmap() : icon.pixmap(26, 26);
    iconLabel->setPixmap(iconPixmap);
}

// Takes the appearance as a parameter, so the constructor can style the bar before setDark() is
// called. The rules for the labels and the menu bar name their object, which keeps them from
// applying to other widgets below.
void CustomTitleBar::refreshStyleSheet(bool darkAppearance) {
    reloadIcon();
    const TitleBarColors colors = colorsFor(darkAppearance, usesNativeWindowControls);
    const int titlePoints = usesNativeWindowControls ? 12 : 9;
    const char* titlePadding = usesNativeWindowControls ? "0px 12px 2px 12px" : "0px 12px";
    iconLabel->setStyleSheet(
        QStringLiteral("QLabel#titleBarIcon { background: transparent; border: none; }"));
    titleLabel->setStyleSheet(
        QStringLiteral("QLabel#titleBarTitle { color: %1; font-size: %2pt; font-weight: 500; "
                       "background: transparent; border: none; padding: %3; }")
            .arg(QLatin1String(colors.titleText))
            .arg(titlePoints)
            .arg(QLatin1String(titlePadding)));
    menuBar_->setStyleSheet(
        QStringLiteral("QMenuBar#titleBarMenu { background: transparent; color: %1; border: none; "
                       "padding: 0px 0px; margin: 0px; font-size: 9pt; font-weight: 400; }"
                       "QMenuBar#titleBarMenu::item { padding: 3px 6px; margin: 0px 1px; "
                       "border-radius: 4px; background: transparent; }"
                       "QMenuBar#titleBarMenu::item:selected { background-color: %2; }")
            .arg(QLatin1String(colors.menuText), QLatin1String(colors.menuSelected)));
    // A class in a namespace is selected by its name with "--" for "::".
    setStyleSheet(QStringLiteral("quorvex--app--ui--CustomTitleBar { background: %1; "
                                 "border-bottom: 1px solid %2; }")
                      .arg(QLatin1String(colors.background), QLatin1String(colors.bottomBorder)));
    // An application style sheet set after this widget's own can leave the old rule cached;
    // polishing again makes the new colours take effect.
    RepolishWidget(this);
}

// The window system carries out the whole move after startSystemMove(), so there is no move
// handler here. A window without a native handle yet falls through to the base class, as do other
// buttons and points on controls.
void CustomTitleBar::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton && isDragZone(point)) {
        if (QWindow* handle = window()->windowHandle()) {
            event->accept();
            handle->startSystemMove();
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

// Makes the same choice as the maximize button, so both ways of toggling agree.
void CustomTitleBar::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && isDragZone(event->position().toPoint())) {
        event->accept();
        if (windowIsMaximized())
            emit restoreClicked();
        else
            emit maximizeClicked();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void CustomTitleBar::paintEvent(QPaintEvent* event) { QWidget::paintEvent(event); }

void CustomTitleBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // This overrides the place the layout gives the label. Once raised, the label lies over its
    // siblings, but it lets mouse events through, so they still respond.
    if (nativeTitleOnly) {
        // Centred across the whole bar, not just the space between the other widgets.
        titleLabel->setGeometry(rect());
        titleLabel->raise();
    }
}

void CustomTitleBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // By the time it is shown, the bar may sit in another window, or the window may have been
    // given its icon, since the constructor looked.
    reloadIcon();
}

}  // namespace quorvex::app::ui
