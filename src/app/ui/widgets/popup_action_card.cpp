/*
 * Builds a popup window whose inner panel draws the visible card. The constructor sets the sheet,
 * creates the panel and adds the buttons in label order, so the index a click reports is the
 * label's place in the list. Closing deletes the card, so a caller must not use its pointer
 * afterwards.
 */
#include "app/ui/widgets/popup_action_card.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui/theme/brand_theme_palette.h"

namespace quorvex::app::ui {
namespace {

const QString kPanelName = QStringLiteral("PopupActionPanel");
const QPoint kPopupOffset(2, 4);

// %1 SURFACE, %2 TEXT, %3 BORDER, %4 NEUTRAL_HOVER, %5 ACTIVE_SURFACE.
constexpr const char* kSheet =
    "QFrame#PopupActionCard { background-color: transparent; border: none; }"
    "QFrame#PopupActionPanel { background-color: %1; color: %2; border: 1px solid %3;"
    " border-radius: 6px; }"
    "QFrame#PopupActionPanel QPushButton#PopupActionButton { background: transparent;"
    " color: %2; border: none; border-radius: 4px; min-height: 24px; max-height: 24px;"
    " padding: 0px 8px; font-size: 10px; text-align: left; }"
    "QFrame#PopupActionPanel QPushButton#PopupActionButton:hover { background-color: %4; }"
    "QFrame#PopupActionPanel QPushButton#PopupActionButton:pressed { background-color: %5; }";

}  // namespace

PopupActionCard::PopupActionCard(bool dark, const QList<QString>& labels, QWidget* parent)
    : QFrame(parent) {
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    // Lets whatever is behind the window show through at the panel's rounded corners.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameStyle(QFrame::NoFrame);
    setObjectName(QStringLiteral("PopupActionCard"));
    applyTheme(dark);

    auto* cardLayout = new QVBoxLayout(this);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);
    auto* panel = new QFrame(this);
    panel->setObjectName(kPanelName);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(1, 1, 1, 1);
    panelLayout->setSpacing(6);

    cardLayout->addWidget(panel);
    for (int i = 0; i < labels.size(); ++i) addActionButton(labels.at(i), i);
}

void PopupActionCard::applyTheme(bool dark) {
    const theme::BrandThemePalette p = theme::activeBrandThemePalette(dark);
    using theme::qssColor;
    // One arg call with all five colours fills every marker in a single pass, including %2, which
    // appears twice.
    const QString sheet =
        QString::fromLatin1(kSheet).arg(qssColor(p.SURFACE), qssColor(p.TEXT), qssColor(p.BORDER),
                                        qssColor(p.NEUTRAL_HOVER), qssColor(p.ACTIVE_SURFACE));
    // Setting a sheet restyles the card and its children, so an unchanged one is skipped.
    if (styleSheet() != sheet) setStyleSheet(sheet);
    update();
}

void PopupActionCard::addActionButton(const QString& text, int index) {
    // The panel is looked up by name among direct children, so it must exist and be named before
    // the first button is added.
    auto* panel = findChild<QFrame*>(kPanelName, Qt::FindDirectChildrenOnly);
    auto* button = new QPushButton(text, panel);
    button->setObjectName(QStringLiteral("PopupActionButton"));
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedHeight(24);
    button->setMinimumWidth(136);
    panel->layout()->addWidget(button);
    connect(button, &QPushButton::clicked, this, [this, index] {
        // Directly connected slots run before the card closes, while it still exists.
        emit actionTriggered(index);
        close();
    });
}

void PopupActionCard::popupAt(const QPoint& globalPos) {
    // Takes the size from the finished layout before the card is placed and shown.
    adjustSize();
    move(globalPos + kPopupOffset);
    show();
    raise();
    activateWindow();
}

}  // namespace quorvex::app::ui
