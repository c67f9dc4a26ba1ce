/*
 * Drives the question and notice box on top of the widget tree from Ui_ConfirmDialogUI. The
 * message is kept as a template and rendered again when the theme or the card look changes;
 * setting the message or the look ends in a new size fit. Which buttons are hidden decides whether
 * the box is a notice, and this steers Return and the opening focus. setMessage() switches the
 * paragraph breaks off, so the card look has to be applied after it.
 */
#include "app/ui/dialogs/confirm_dialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QSpacerItem>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include "app/ui/dialogs/confirm_dialog_form.h"
#include "app/ui/dialogs/dialog_drag_bounds.h"
#include "app/ui/held_key_guard.h"
#include "app/ui/theme/brand_theme_palette.h"
#include "app/ui/widget_restyle.h"
#include "app/ui/widgets/focus_ring.h"

namespace quorvex::app::ui {
namespace {

// Bounds for the width that adjustSize() arrives at: 300 becomes 480, 560 stays, 900 becomes 700.
constexpr int kMinWidth = 480;
constexpr int kMaxWidth = 700;
constexpr int kMessageMaxWidth = 680;
constexpr int kHeightCap = 620;
// Screens shorter than this cap the dialog at their height less a margin, never below the floor.
constexpr int kShortScreenHeight = 645;
constexpr int kShortScreenMargin = 24;
constexpr int kShortScreenFloor = 320;

const QString kCardStyle = QStringLiteral("card");
const QString kParagraphBreak = QStringLiteral("<p style=\"margin-top:12px\">");

// Return, or Enter on the keypad, without other modifiers: the keys that answer a dialog.
bool isReturnOrEnter(const QKeyEvent& event) {
    // Keypad Enter carries the keypad modifier, so that one is masked out; Shift+Return or
    // Ctrl+Return still fails the test.
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) &&
           (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Parses the text as a document instead of searching it for a tag, so an escaped tag inside a file
// name does not count as a link. The walk stops at the first anchor fragment.
bool holdsLink(const QString& html) {
    QTextDocument document;
    document.setHtml(html);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
            if (fragment.fragment().charFormat().isAnchor()) return true;
    return false;
}

}  // namespace

ConfirmDialog::ConfirmDialog(QWidget* parent, bool dark)
    : QDialog(parent), ui(std::make_unique<Ui_ConfirmDialogUI>()), isDarkTheme(dark) {
    ui->setupUi(this);
    ui->contentWidget->setAttribute(Qt::WA_StyledBackground);
    ui->headerWidget->setAttribute(Qt::WA_StyledBackground);
    // The same margins as the plain branch of setCardPresentation(); keep the two in step.
    ui->verticalLayout_content->setContentsMargins(1, 1, 1, 1);

    // setupUi() gives the dialog no layout, so the else branch normally runs. Without an outer
    // layout the content widget would not follow the dialog's size.
    if (layout() != nullptr) {
        layout()->setContentsMargins(0, 0, 0, 0);
        layout()->addWidget(ui->contentWidget);
    } else {
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        outer->addWidget(ui->contentWidget);
    }

    setObjectName(QStringLiteral("DialogConfirm"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);

    ui->headerWidget->installEventFilter(this);
    ui->headerWidget->setCursor(Qt::OpenHandCursor);

    ui->pushButton_confirm->setCursor(Qt::PointingHandCursor);
    // An auto-default button answers Return while it has the focus, so both flags go off to keep
    // Return from confirming a question.
    ui->pushButton_confirm->setDefault(false);
    ui->pushButton_confirm->setAutoDefault(false);
    ui->pushButton_cancel->setCursor(Qt::PointingHandCursor);

    // The message is always rich text, so escaped names and errors show as written.
    ui->label_message->setTextFormat(Qt::RichText);
    // Qt opens an activated link itself and does not emit linkActivated, so no slot is needed
    // here.
    ui->label_message->setOpenExternalLinks(true);
    ui->label_message->setTextInteractionFlags(
        Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    ui->label_message->setContextMenuPolicy(Qt::NoContextMenu);
    // The form's message holds no link (see showMessage).
    ui->label_message->setFocusPolicy(Qt::ClickFocus);

    ui->scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ui->scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The message is read, not operated: a Tab stop only while it scrolls.
    ui->scrollArea->setFocusPolicy(Qt::NoFocus);
    // The range follows the message: 0 to 0 means it fits and Tab skips the area, 0 to 140 means
    // it scrolls and the keyboard must be able to reach it.
    connect(ui->scrollArea->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this](int minimum, int maximum) {
                ui->scrollArea->setFocusPolicy(maximum > minimum ? Qt::StrongFocus : Qt::NoFocus);
            });

    focusRing = new FocusRing(this, dark);
    // A key held on the dialog answers it once and reaches nothing behind it once it has closed.
    HeldKeyGuard::keepHeldKeysIn(this);
    // Taken from the form before applyTheme(), which renders from the template; an empty template
    // would blank the label.
    messageTemplate = ui->label_message->text();
    applyTheme(dark);
}

// Defined here, where Ui_ConfirmDialogUI is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
ConfirmDialog::~ConfirmDialog() = default;

void ConfirmDialog::setTitle(const QString& title) {
    ui->label_title->setText(title);
    setWindowTitle(title);
}

QString ConfirmDialog::renderedMessage(bool paragraphs) const {
    const theme::BrandThemePalette palette = theme::activeBrandThemePalette(isDarkTheme);
    // Works on a copy, so the placeholders survive in the template and can be filled again after a
    // theme change.
    QString text = messageTemplate;
    text.replace(QStringLiteral("{{THEME_SECONDARY}}"), theme::qssColor(palette.TEXT_SECONDARY));
    text.replace(QStringLiteral("{{THEME_ERROR}}"), theme::qssColor(palette.ERROR));
    text.replace(QStringLiteral("{{THEME_ACCENT}}"), theme::qssColor(palette.ACTIVE_FOREGROUND));
    // Only this exact spelling of the break is replaced; other spellings stay plain line breaks.
    if (paragraphs) text.replace(QStringLiteral("<br/>"), kParagraphBreak);
    return text;
}

void ConfirmDialog::showMessage() {
    const QString text = renderedMessage(messageInParagraphs);
    // Setting the label's text drops the user's selection, so an equal text is left alone. The
    // focus policy depends on the text only and needs no update then either.
    if (ui->label_message->text() != text) {
        ui->label_message->setText(text);
        // Tab reaches the message for its links only; a click still selects its text.
        ui->label_message->setFocusPolicy(holdsLink(text) ? Qt::StrongFocus : Qt::ClickFocus);
    }
    update();
}

void ConfirmDialog::applyTheme(bool dark) {
    // Stored first, because renderedMessage() picks its palette by this flag.
    isDarkTheme = dark;
    if (focusRing != nullptr) focusRing->applyTheme(dark);
    showMessage();
}

// A height of 600 gives 576, and 340 gives the floor of 320 because 316 is too low. At 644 the
// result is 620, so the cap does not jump where the normal limit takes over. An unknown height of
// 0 also gets 620.
int ConfirmDialog::heightCapForAvailableHeight(int availableHeight) {
    if (availableHeight > 0 && availableHeight < kShortScreenHeight)
        return qMax(availableHeight - kShortScreenMargin, kShortScreenFloor);
    return kHeightCap;
}

void ConfirmDialog::setMessage(const QString& text, bool isError) {
    messageTemplate = text;
    messageInParagraphs = false;
    // An empty message hides the whole scroll area, leaving only the title and the buttons.
    ui->scrollArea->setVisible(!text.isEmpty());
    showMessage();

    ui->label_message->setProperty("isError", isError);
    // Sheet rules that test a dynamic property are not evaluated again when it changes, so the
    // label has to be restyled.
    RepolishWidget(ui->label_message);
    ui->label_message->setWordWrap(true);
    ui->label_message->setMaximumWidth(kMessageMaxWidth);
    fitToMessage();
}

void ConfirmDialog::fitToMessage() {
    // The scroll area keeps the size its contents first asked for until it is given them anew,
    // so a later message or the card's paragraphs would be measured by the first text.
    ui->scrollArea->setWidget(ui->scrollArea->takeWidget());
    // Every level up to the dialog caches its hint until the next event loop pass; measure now.
    for (QWidget* level :
         {static_cast<QWidget*>(ui->scrollArea), ui->bodyWidget, ui->contentWidget})
        level->updateGeometry();
    adjustSize();
    const int width = qBound(kMinWidth, this->width(), kMaxWidth);
    const QScreen* screen = this->screen();
    const int cap =
        heightCapForAvailableHeight(screen != nullptr ? screen->availableGeometry().height() : 0);
    // The cap stays on as the maximum height, so the box cannot be resized past it later. Each fit
    // works it out anew for the screen the dialog is on. A measured 300 by 900 with a cap of 620
    // ends as 480 by 620.
    setMaximumHeight(cap);
    resize(width, qMin(height(), cap));
}

void ConfirmDialog::setConfirmText(const QString& text) { ui->pushButton_confirm->setText(text); }

void ConfirmDialog::setCancelText(const QString& text) { ui->pushButton_cancel->setText(text); }

void ConfirmDialog::setCancelVisible(bool visible) { ui->pushButton_cancel->setVisible(visible); }

void ConfirmDialog::setAlternateText(const QString& text) {
    // The button is created on the first call only; later calls change its text and visibility, so
    // its connection is made once.
    if (alternateButton == nullptr) {
        alternateButton = new QPushButton(ui->bodyWidget);
        alternateButton->setObjectName(QStringLiteral("pushButton_alternate"));
        alternateButton->setAutoDefault(false);
        alternateButton->setCursor(Qt::PointingHandCursor);
        ui->horizontalLayout_buttons->insertWidget(
            ui->horizontalLayout_buttons->indexOf(ui->pushButton_confirm), alternateButton);
        // Connected by hand, because the by-name connection in setupUi() ran before this button
        // existed. The result 2 stays apart from Qt's 0 for rejected and 1 for accepted.
        connect(alternateButton, &QPushButton::clicked, this, [this] { done(2); });
        // Tab follows the row as drawn.
        setTabOrder(ui->pushButton_cancel, alternateButton);
        // A new widget joins the end of the focus chain, so without these two calls Tab would
        // reach it after confirm.
        setTabOrder(alternateButton, ui->pushButton_confirm);
    }
    alternateButton->setText(text);
    alternateButton->setVisible(!text.isEmpty());
}

void ConfirmDialog::setCancelDefault() {
    ui->pushButton_confirm->setAutoDefault(false);
    ui->pushButton_confirm->setDefault(false);
    ui->pushButton_cancel->setDefault(true);
    ui->pushButton_cancel->setFocus(Qt::OtherFocusReason);
}

void ConfirmDialog::setDragSurface(QWidget* surface, bool draggable) {
    // Removed first, so a surface is never filtered twice.
    surface->removeEventFilter(this);
    if (draggable) surface->installEventFilter(this);
}

void ConfirmDialog::setCardPresentation(bool card) {
    const QString style = card ? kCardStyle : QString();
    setProperty("confirmStyle", style);
    ui->headerWidget->setProperty("confirmStyle", style);

    // In the card look the leading spacers shrink to nothing, so the title starts at the left
    // edge; otherwise equal expanding spacers on both sides centre it.
    const QSizePolicy::Policy lead = card ? QSizePolicy::Minimum : QSizePolicy::Expanding;
    const int leadWidth = card ? 0 : 40;
    ui->horizontalSpacer_titleLeft->changeSize(leadWidth, 20, lead, QSizePolicy::Minimum);
    ui->horizontalSpacer_titleRight->changeSize(40, 20, QSizePolicy::Expanding,
                                                QSizePolicy::Minimum);
    ui->horizontalSpacer_buttons->changeSize(leadWidth, 20, lead, QSizePolicy::Minimum);
    ui->label_title->setAlignment(card ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::AlignCenter);
    if (card) {
        ui->verticalLayout_content->setContentsMargins(28, 28, 28, 24);
        ui->horizontalLayout_header->setContentsMargins(0, 0, 0, 0);
    } else {
        ui->verticalLayout_content->setContentsMargins(1, 1, 1, 1);
        ui->horizontalLayout_header->setContentsMargins(0, 0, 12, 0);
    }
    // A layout does not notice changeSize() on a spacer it already holds, so it must be
    // invalidated by hand.
    ui->horizontalLayout_header->invalidate();

    // The header drags in both looks; content and body join in only for the card, where they form
    // one surface with it.
    setDragSurface(ui->headerWidget, true);
    setDragSurface(ui->contentWidget, card);
    setDragSurface(ui->bodyWidget, card);

    if (card) {
        ui->verticalLayout_body->setContentsMargins(0, 0, 0, 0);
        ui->verticalLayout_body->setSpacing(0);
    } else {
        ui->verticalLayout_body->setContentsMargins(24, 20, 24, 24);
    }
    ui->verticalSpacer_message->changeSize(0, card ? 11 : 10, QSizePolicy::Minimum,
                                           QSizePolicy::Fixed);
    ui->verticalLayout_body->invalidate();

    // Kept in a member so that a later applyTheme() renders the same breaks.
    messageInParagraphs = card;
    showMessage();

    QHBoxLayout* buttons = ui->horizontalLayout_buttons;
    // Equal stretch and an expanding policy let cancel and confirm share the row's width in the
    // card look.
    const int stretch = card ? 1 : 0;
    for (QPushButton* button : {ui->pushButton_cancel, ui->pushButton_confirm}) {
        buttons->setStretchFactor(button, stretch);
        QSizePolicy policy = button->sizePolicy();
        policy.setHorizontalPolicy(card ? QSizePolicy::Expanding : QSizePolicy::Minimum);
        button->setSizePolicy(policy);
    }
    if (card) buttons->setSpacing(10);
    buttons->invalidate();

    RepolishWidget(this);
    // The children are restyled too, since a sheet rule for a child may depend on a property of
    // its ancestor.
    for (QWidget* child : findChildren<QWidget*>()) RepolishWidget(child);
    ui->verticalLayout_content->activate();
    ui->verticalLayout_body->activate();
    // The card's margins and paragraphs change the room the message needs.
    fitToMessage();
}

bool ConfirmDialog::eventFilter(QObject* watched, QEvent* event) {
    const bool surface =
        watched == ui->headerWidget || watched == ui->contentWidget || watched == ui->bodyWidget;
    if (!surface) return QDialog::eventFilter(watched, event);

    const auto insideParentWindow = [this](const QPoint& target) {
        return DragPositionInsideParentWindow(*this, target);
    };
    // An event the drag helper consumes ends here and does not reach the surface; the rest goes on
    // to QDialog.
    if (drag.handle(this, event, insideParentWindow)) return true;
    return QDialog::eventFilter(watched, event);
}

void ConfirmDialog::keyPressEvent(QKeyEvent* event) {
    // Lets the copy shortcut work while a button has the focus. Without a selection the key takes
    // the normal path.
    if (event->matches(QKeySequence::Copy) && ui->label_message->hasSelectedText()) {
        QGuiApplication::clipboard()->setText(ui->label_message->selectedText());
        event->accept();
        return;
    }
    // A notice's one button is its only answer, so Return and Enter press it, wherever the
    // focus is. A question leaves them to the default button, which confirm never is; Escape
    // rejects either.
    if (isNotice() && isReturnOrEnter(*event)) {
        // A held key presses once.
        if (!event->isAutoRepeat() && ui->pushButton_confirm->isEnabled())
            ui->pushButton_confirm->animateClick();
        // Accepted even when nothing was pressed, so a repeated key does not travel on to the
        // parent.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// isHidden() reads each button's own state, so the answer does not depend on the dialog being on
// screen. Giving the alternate button a text turns a notice back into a question.
bool ConfirmDialog::isNotice() const {
    return ui->pushButton_cancel->isHidden() &&
           (alternateButton == nullptr || alternateButton->isHidden()) &&
           !ui->pushButton_confirm->isHidden();
}

void ConfirmDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for instance on restoring a minimised
    // window, and must not move the focus the user had.
    if (!event->spontaneous()) focusAnswerButton();
}

void ConfirmDialog::focusAnswerButton() {
    if (!ui->pushButton_cancel->isHidden()) {
        setCancelDefault();
        return;
    }
    // Also reached when cancel is hidden but the alternate button shows; confirm then has the
    // focus, though the box is no notice.
    ui->pushButton_confirm->setFocus(Qt::OtherFocusReason);
}

// Connected by its name through setupUi(); renaming the slot or the button's object name breaks
// the link without a compile error.
void ConfirmDialog::on_pushButton_confirm_clicked() { accept(); }

void ConfirmDialog::on_pushButton_cancel_clicked() { reject(); }

}  // namespace quorvex::app::ui
