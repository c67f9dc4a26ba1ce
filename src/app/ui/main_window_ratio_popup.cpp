// The "Desqueeze Ratios" popup: every ratio in a list, a field to type a new one with live checks
// and a hint for refused keystrokes, steps of 0.01, and adding, choosing and deleting ratios. It
// is frameless and application-modal but shown, not executed, so the window keeps running.
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/ui/desqueeze_ratios.h"
#include "app/ui/main_window.h"
#include "app/ui/widget_restyle.h"

namespace quorvex::app::ui {
namespace {

// One past Qt::UserRole, which already holds the ratio's text in each list row.
constexpr int kDeletableRole = Qt::UserRole + 1;
constexpr int kRatioHintMs = 1400;
constexpr double kRatioStep = 0.01;
constexpr int kPopupInset = 8;
// Property of the edit field that keeps the last text it accepted; updateControls writes it and
// showRejected reads it.
const char* const kAcceptedTextProperty = "acceptedRatioText";

// Parts of one open popup that its handlers share.
struct RatioPopupParts {
    // These pointers own nothing; the widgets belong to the dialog through their Qt parents.
    // Handlers copy the struct, as the local one is gone by the time they run, so it must be
    // completely filled before the first lambda captures it.
    QDialog* dialog = nullptr;
    QWidget* body = nullptr;
    QListWidget* list = nullptr;
    QLineEdit* edit = nullptr;
    QLabel* hint = nullptr;
    QTimer* hintTimer = nullptr;
    QToolButton* minus = nullptr;
    QToolButton* plus = nullptr;
    QPushButton* add = nullptr;
    QPushButton* remove = nullptr;
};

QToolButton* stepButton(const QString& text, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("ratioStepButton"));
    button->setText(text);
    button->setCursor(Qt::PointingHandCursor);
    // Without focus of its own, a click on the button leaves the keyboard focus in the edit field,
    // so typing can go on after a step.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(false);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFixedSize(28, 26);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

// Floats the hint just below the edit field, shifts it left if it would pass the body's right
// margin, and puts it above the field if there is no room below. The hint is in no layout, so its
// size and place are worked out here on each call.
void showRatioHint(const RatioPopupParts& parts, const QString& message) {
    QLabel* hint = parts.hint;
    hint->setText(message);
    // Restyled before it is measured, since font and padding from the style decide its size.
    RepolishWidget(hint);
    hint->adjustSize();
    // With a body 460 wide the limit is 428, and it never falls below 180. The size has to be
    // adjusted again once the limit is known.
    hint->setMaximumWidth(std::max(180, parts.body->width() - 32));
    hint->adjustSize();
    const QRect edit = parts.edit->geometry();
    // The field sits inside a frame inside a row, so its corner must be mapped to the body's
    // coordinates, in which the hint is moved. Only the height is taken from its geometry.
    QPoint position = parts.edit->mapTo(parts.body, QPoint(0, edit.height() + 6));
    // In a body 460 wide, a hint of 300 starting at 200 would end at 500, past 448, so it moves to
    // 148. The margin of 12 on the left wins if both cannot be kept.
    if (position.x() + hint->width() > parts.body->width() - 12)
        position.setX(std::max(12, parts.body->width() - 12 - hint->width()));
    if (position.y() + hint->height() > parts.body->height() - 12)
        position = parts.edit->mapTo(parts.body, QPoint(0, -hint->height() - 6));
    hint->move(position);
    hint->raise();
    hint->show();
    // Starting a running timer restarts it, so repeated refusals keep the hint up for the full
    // time after the last one.
    parts.hintTimer->start(kRatioHintMs);
}

// Must also be called after each refresh of the list, which blocks the signal that normally leads
// here.
void setDeleteFromCurrent(const RatioPopupParts& parts) {
    const QListWidgetItem* item = parts.list->currentItem();
    parts.remove->setEnabled(item != nullptr && item->data(kDeletableRole).toBool());
}

// A text that differs from the present one sets off textChanged and with it the control update.
// Selecting it all lets the next typed digit replace the value.
void showValue(const RatioPopupParts& parts, const QString& value) {
    parts.edit->setText(value);
    parts.edit->selectAll();
}

}  // namespace

// An empty result means the text is acceptable; otherwise it is the message for the user. Callers
// test for emptiness to enable the buttons.
QString MainWindow::validateCustomAnamorphicFactorText(const QString& text) const { return ValidateTypedRatio(text); }

// Marks the field's state for the style and takes down any hint. As this runs on each text change,
// the next accepted edit removes an earlier refusal at once, without waiting for the timer.
void MainWindow::showAnamorphicFactorInputError(QLineEdit* edit, QLabel* hint, const QString& message) const {
    if (edit == nullptr || hint == nullptr) return;
    SetStyleProperty(edit, "inputState", message.isEmpty() ? QString() : QStringLiteral("error"));
    // The message itself shows only for refused keystrokes.
    hint->hide();
}

// Rebuilds the list and picks its current row: the one left in the list's "preferredSelectionRow"
// property, if set, or else that of the factor in use. All old items are deleted, so item pointers
// taken before the call are dead afterwards.
void MainWindow::refreshCustomAnamorphicFactorList(QListWidget* list) const {
    if (list == nullptr) return;
    const QVariant preferred = list->property("preferredSelectionRow");
    // Used up by one refresh; otherwise a later rebuild would return to the row of an old
    // deletion.
    list->setProperty("preferredSelectionRow", QVariant());
    const QStringList ratios = FullRatioList(customSqueezeFactors);
    // Keeps the rebuild from reporting each change of current item. The earlier blocking state is
    // put back at the end, so a caller that had blocked the list finds it still blocked.
    const bool blocked = list->blockSignals(true);
    list->clear();
    for (const QString& ratio : ratios) {
        auto* item = new QListWidgetItem(anamorphicFactorDisplayText(ratio), list);
        // The plain ratio is kept beside the display text, and it is this value that handlers
        // commit or remove.
        item->setData(Qt::UserRole, ratio);
        // A ratio that is both custom and built in stays undeletable.
        item->setData(kDeletableRole, customSqueezeFactors.contains(ratio) && !IsBuiltInRatio(ratio));
    }
    int row = 0;
    if (preferred.isValid()) {
        // After deleting row 5 of six, five are left and the clamp gives 4, the new last row.
        // After deleting row 2 it stays 2, where the following ratio now stands.
        row = ratios.size() < 2 ? 0 : std::clamp(preferred.toInt(), 0, int(ratios.size()) - 1);
    } else {
        // A factor missing from the list gives -1, which becomes the first row.
        row = std::max(0, int(ratios.indexOf(currentAnamorphicFactorValue())));
    }
    if (list->count() > 0) list->setCurrentRow(std::clamp(row, 0, list->count() - 1));
    list->blockSignals(blocked);
}

// Builds a fresh popup on each call, fills the shared parts, and connects the handlers only after
// the first values are in place. The first control states are therefore set by hand before it is
// shown.
void MainWindow::promptForCustomAnamorphicFactor() {
    if (isQueueTabCurrent() || ui.comboBox_AnamorphicFactor == nullptr) return;
    // Any earlier popup goes first, so customRatioPopup refers to a single open one.
    closeCustomAnamorphicFactorPopup();

    auto* dialog = new QDialog(this, Qt::Dialog | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    dialog->setObjectName(QStringLiteral("CustomRatioPopup"));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    // placeCustomRatioPopup reads this minimum and never caps the popup below it.
    dialog->setMinimumSize(360, 300);
    dialog->resize(460, 418);
    customRatioPopup = dialog;

    auto* dialogLayout = new QVBoxLayout(dialog);
    dialogLayout->setContentsMargins(0, 0, 0, 0);
    dialogLayout->setSpacing(0);
    auto* content = new QWidget(dialog);
    content->setObjectName(QStringLiteral("contentWidget"));
    dialogLayout->addWidget(content);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);

    auto* header = new QWidget(content);
    header->setObjectName(QStringLiteral("headerWidget"));
    header->setCursor(Qt::OpenHandCursor);
    // A frameless dialog has no title bar to drag it by, so the window watches the header's mouse
    // events instead.
    header->installEventFilter(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 0, 12, 0);
    auto* title = new QLabel(tr("Desqueeze Ratios"), header);
    title->setObjectName(QStringLiteral("label_title"));
    title->setAlignment(Qt::AlignCenter);
    headerLayout->addWidget(title, 1);
    contentLayout->addWidget(header, 0);

    RatioPopupParts parts;
    parts.dialog = dialog;
    parts.body = new QWidget(content);
    parts.body->setObjectName(QStringLiteral("bodyWidget"));
    auto* bodyLayout = new QVBoxLayout(parts.body);
    bodyLayout->setContentsMargins(16, 14, 16, 10);
    bodyLayout->setSpacing(8);
    bodyLayout->addWidget(new QLabel(tr("Available ratios:"), parts.body));
    parts.list = new QListWidget(parts.body);
    parts.list->setObjectName(QStringLiteral("listWidget_AnamorphicRatios"));
    parts.list->setSelectionMode(QAbstractItemView::SingleSelection);
    bodyLayout->addWidget(parts.list, 1);
    bodyLayout->addWidget(new QLabel(tr("Add custom ratio (1.00-2.50, up to 2 decimals):"), parts.body));

    auto* inputRow = new QWidget(parts.body);
    inputRow->setObjectName(QStringLiteral("ratioInputRow"));
    inputRow->setFixedHeight(28);
    auto* inputLayout = new QHBoxLayout(inputRow);
    inputLayout->setContentsMargins(0, 0, 0, 0);
    inputLayout->setSpacing(6);
    parts.minus = stepButton(QStringLiteral("-"), inputRow);
    auto* inputFrame = new QFrame(inputRow);
    inputFrame->setObjectName(QStringLiteral("ratioInputFrame"));
    inputFrame->setFixedHeight(28);
    auto* frameLayout = new QHBoxLayout(inputFrame);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    frameLayout->setSpacing(0);
    parts.edit = new QLineEdit(currentAnamorphicFactorValue(), inputFrame);
    parts.edit->setObjectName(QStringLiteral("lineEdit_AnamorphicRatioCustom"));
    parts.edit->setContextMenuPolicy(Qt::NoContextMenu);
    parts.edit->setFrame(false);
    parts.edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    parts.edit->setFixedHeight(26);
    // Checks the shape only: one digit at most, then a dot with up to two decimals. An empty
    // field, "1." and ".5" can be typed, "12" and "1.234" are refused with inputRejected, and
    // "9.99" gets through to be judged by updateControls.
    parts.edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d{0,1}(?:\\.\\d{0,2})?")), parts.edit));
    frameLayout->addWidget(parts.edit);
    parts.plus = stepButton(QStringLiteral("+"), inputRow);
    inputLayout->addWidget(parts.minus);
    inputLayout->addWidget(inputFrame, 1);
    inputLayout->addWidget(parts.plus);
    bodyLayout->addWidget(inputRow);

    parts.hint = new QLabel(parts.body);
    parts.hint->setObjectName(QStringLiteral("settingsInputHint"));
    parts.hint->setTextFormat(Qt::PlainText);
    // The hint can lie over other controls, so clicks pass through it to them.
    parts.hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    parts.hint->setProperty("isError", true);
    parts.hint->setWordWrap(false);
    parts.hint->hide();
    parts.hintTimer = new QTimer(dialog);
    parts.hintTimer->setSingleShot(true);
    connect(parts.hintTimer, &QTimer::timeout, parts.hint, &QWidget::hide);
    contentLayout->addWidget(parts.body, 1);

    auto* footer = new QWidget(content);
    footer->setObjectName(QStringLiteral("ratioFooterWidget"));
    footer->setFixedHeight(58);
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(16, 12, 16, 14);
    parts.add = new QPushButton(tr("Add"), footer);
    parts.remove = new QPushButton(tr("Delete"), footer);
    auto* done = new QPushButton(tr("Done"), footer);
    footerLayout->addWidget(parts.add);
    footerLayout->addWidget(parts.remove);
    footerLayout->addStretch(1);
    footerLayout->addWidget(done);
    contentLayout->addWidget(footer, 0);

    // Runs before the list's handler is connected.
    refreshCustomAnamorphicFactorList(parts.list);

    // The popup's guarded pointer clears itself once the popup is gone; it is not read here, where
    // the popup is half destroyed. A drag under way ends with the popup.
    connect(dialog, &QObject::destroyed, this, [this] { customRatioPopupDragOffset = QPoint(0, 0); });
    const auto updateControls = [this, parts] {
        // textChanged comes only for text the field has taken, so this records the last accepted
        // one for showRejected.
        parts.edit->setProperty(kAcceptedTextProperty, parts.edit->text());
        const QString message = validateCustomAnamorphicFactorText(parts.edit->text());
        showAnamorphicFactorInputError(parts.edit, parts.hint, message);
        const double value = parts.edit->text().trimmed().toDouble();
        parts.add->setEnabled(message.isEmpty());
        // A step is offered only from a valid value and only towards a bound not yet reached, so
        // at the lower bound just the plus button works.
        parts.minus->setEnabled(message.isEmpty() && value > kMinDesqueezeRatio);
        parts.plus->setEnabled(message.isEmpty() && value < kMaxDesqueezeRatio);
    };
    const auto showRejected = [this, parts] {
        // While the refusal is reported the field still holds the refused keystroke; the text
        // it keeps is the last one it accepted.
        QString message = validateCustomAnamorphicFactorText(parts.edit->property(kAcceptedTextProperty).toString());
        // Happens when the kept text is itself valid: with "1.33" in place, a third decimal is
        // refused, and the fault lies in the extra keystroke and not in the value.
        if (message.isEmpty()) message = tr("Desqueeze Ratio supports up to 2 decimals");
        showRatioHint(parts, message);
    };
    // Steps from the text in the field and writes text back, so no unrounded value is carried from
    // one click to the next. An empty field or a lone dot is not a number and brings up the hint.
    const auto step = [parts, showRejected](double delta) {
        bool ok = false;
        const double value = parts.edit->text().toDouble(&ok);
        if (!ok) {
            showRejected();
            return;
        }
        // A step beyond either bound stops at the bound.
        const double next = std::clamp(value + delta, kMinDesqueezeRatio, kMaxDesqueezeRatio);
        showValue(parts, CanonicalRatioText(next));
    };
    connect(parts.edit, &QLineEdit::inputRejected, dialog, showRejected);
    connect(parts.edit, &QLineEdit::textChanged, dialog, updateControls);
    connect(parts.minus, &QToolButton::clicked, dialog, [step] { step(-kRatioStep); });
    connect(parts.plus, &QToolButton::clicked, dialog, [step] { step(kRatioStep); });
    connect(parts.list, &QListWidget::currentItemChanged, dialog, [parts] { setDeleteFromCurrent(parts); });
    // Choosing an existing ratio leaves the list's contents alone, so only the field is brought up
    // to date, and only if the commit succeeds.
    connect(parts.list, &QListWidget::itemDoubleClicked, dialog, [this, parts](QListWidgetItem* item) {
        if (commitAnamorphicFactorText(item->data(Qt::UserRole).toString(), false))
            showValue(parts, currentAnamorphicFactorValue());
    });
    connect(parts.add, &QPushButton::clicked, dialog, [this, parts] {
        // A refused ratio leaves the list, the field and the Delete button as they were.
        if (!commitAnamorphicFactorText(parts.edit->text(), true)) return;
        refreshCustomAnamorphicFactorList(parts.list);
        setDeleteFromCurrent(parts);
        showValue(parts, currentAnamorphicFactorValue());
    });
    connect(parts.remove, &QPushButton::clicked, dialog, [this, parts] {
        const QListWidgetItem* item = parts.list->currentItem();
        if (item == nullptr) return;
        // The row is read while the item still exists; the refresh below deletes it.
        const int row = parts.list->row(item);
        removeCustomAnamorphicFactor(item->data(Qt::UserRole).toString(), true);
        // Makes the refresh stay near the deleted row instead of jumping to the factor in use.
        parts.list->setProperty("preferredSelectionRow", row);
        refreshCustomAnamorphicFactorList(parts.list);
        setDeleteFromCurrent(parts);
        // Fetched anew, because the earlier item pointer died in the refresh. An empty list falls
        // back on the factor in use.
        const QListWidgetItem* current = parts.list->currentItem();
        showValue(parts, current != nullptr ? current->data(Qt::UserRole).toString() : currentAnamorphicFactorValue());
    });
    connect(done, &QPushButton::clicked, this, &MainWindow::closeCustomAnamorphicFactorPopup);

    // The field got its text in its constructor, before textChanged was connected, so the first
    // check is made here.
    updateControls();
    setDeleteFromCurrent(parts);
    // Placed before showing so that it does not first appear elsewhere, and again afterwards,
    // since showing applies the layout and may change the size.
    placeCustomRatioPopup(dialog);
    // Covers a popup closed by other means than closeCustomAnamorphicFactorPopup, which deletes it
    // itself.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->raise();
    dialog->show();
    placeCustomRatioPopup(dialog);
    dialog->layout()->activate();
    dialog->activateWindow();
    parts.edit->setFocus();
}

// May be called with no popup open, and a second call does nothing.
void MainWindow::closeCustomAnamorphicFactorPopup() {
    QDialog* popup = customRatioPopup.data();
    if (popup == nullptr) return;
    // Cleared before hiding, so anything that runs in response already sees no open popup.
    customRatioPopup.clear();
    customRatioPopupDragOffset = QPoint(0, 0);
    popup->hide();
    // The Done button's click leads here, so the popup must outlive the running signal and cannot
    // be deleted at once.
    popup->deleteLater();
}

// Puts the popup to the left of the right panel (or of the ratio box if there is no panel),
// centred on the ratio box in height, and keeps it inside the bounds. It works in global
// coordinates, as the popup is a window of its own.
void MainWindow::placeCustomRatioPopup(QDialog* popup) {
    const QRect bounds = safePopupBounds();
    // Bounds 800 wide allow 784. This comes before the size is read, because lowering the maximum
    // can shrink the popup.
    popup->setMaximumSize(std::max(popup->minimumWidth(), bounds.width() - 2 * kPopupInset),
                          std::max(popup->minimumHeight(), bounds.height() - 2 * kPopupInset));
    const int width = popup->width();
    const int height = popup->height();
    QComboBox* ratio = ui.comboBox_AnamorphicFactor;
    QWidget* anchorWidget = ui.rightPanelFrame != nullptr ? static_cast<QWidget*>(ui.rightPanelFrame) : ratio;
    const QPoint anchor = anchorWidget->mapToGlobal(QPoint(0, 0));
    int x = bounds.left() + kPopupInset;
    // With bounds from 0 to 1919, a width of 460 and the panel at 1500, the popup goes to 1032;
    // the right-hand limit is 1452. QRect::right() is the last pixel inside, so subtracting 7
    // leaves a gap of 8. A popup wider than the bounds stays at the left inset.
    if (width <= bounds.width())
        x = std::max(std::min(anchor.x() - width - kPopupInset, bounds.right() - width - 7), bounds.left() + kPopupInset);
    int y = bounds.top() + kPopupInset;
    if (height <= bounds.height()) {
        // For a ratio box at 400, 28 high, and a popup 418 high this gives 400 - 195 = 205, so
        // both centres line up.
        const int centre = ratio->mapToGlobal(QPoint(0, 0)).y() + (ratio->height() - height) / 2;
        y = std::max(std::min(centre, bounds.bottom() - height - 7), bounds.top() + kPopupInset);
    }
    popup->move(x, y);
}

}  // namespace quorvex::app::ui
