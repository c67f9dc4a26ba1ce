/*
 * Builds a frameless, application-modal box and passes its owner's title, message, range and value
 * straight to the child widgets, which hold that state. The class itself keeps only the child
 * pointers and the cancelable flag. The Cancel button, Escape and close requests all meet in
 * reject(), where the flag decides between announcing the cancel and closing, or doing nothing.
 * dismiss() is the owner's way out and schedules the deletion of the object, so the owner must
 * drop its pointer afterwards.
 */
#include "app/ui/dialogs/busy_progress_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui/theme/brand_theme_palette.h"

namespace quorvex::app::ui {
namespace {

constexpr int kWidth = 420;

// %1 SURFACE, %2 PANEL, %3 BORDER, %4 TEXT, %5 PRIMARY, %6 NEUTRAL_HOVER, %7 ACTIVE_SURFACE,
// %8 DISABLED_SURFACE, %9 DISABLED_BORDER, %10 DISABLED_FOREGROUND, %11 FOCUS.
constexpr const char* kSheet =
    "QDialog#DialogBusyProgress QWidget#contentWidget { background: %1; border: 1px solid %3;"
    " border-radius: 12px; }"
    "QDialog#DialogBusyProgress QWidget#headerWidget { min-height: 28px; max-height: 28px;"
    " background: %1; border: none; border-top-left-radius: 12px;"
    " border-top-right-radius: 12px; border-bottom: 1px solid %3; }"
    "QDialog#DialogBusyProgress QWidget#bodyWidget { background: %2; border: none;"
    " border-bottom-left-radius: 10px; border-bottom-right-radius: 10px; }"
    "QDialog#DialogBusyProgress QLabel { color: %4; background: transparent; border: none; }"
    "QDialog#DialogBusyProgress QLabel#label_title { font-weight: 600; }"
    "QDialog#DialogBusyProgress QProgressBar { background: %1; border: 1px solid %3;"
    " border-radius: 5px; color: transparent; }"
    "QDialog#DialogBusyProgress QProgressBar::chunk { background: %5; border-radius: 4px; }"
    "QDialog#DialogBusyProgress QPushButton { background: transparent; color: %4;"
    " border: 1px solid %3; border-radius: 4px; padding: 0px 16px; }"
    "QDialog#DialogBusyProgress QPushButton:hover { background: %6; }"
    "QDialog#DialogBusyProgress QPushButton:focus { border-color: %11; }"
    "QDialog#DialogBusyProgress QPushButton:pressed { background: %7; }"
    "QDialog#DialogBusyProgress QPushButton:disabled { background: %8; border-color: %9;"
    " color: %10; }";

}  // namespace

BusyProgressDialog::BusyProgressDialog(QWidget* parent, bool dark) : QDialog(parent) {
    // Every selector in kSheet starts with this name, so changing it here alone would leave the
    // box unstyled. The content, header and body widgets and the title label are matched by their
    // names too.
    setObjectName(QStringLiteral("DialogBusyProgress"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setWindowModality(Qt::ApplicationModal);
    // The window paints no background of its own, so the corners outside the content widget's 12px
    // radius stay see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    // Only the width is fixed; the height is left to the layout, so a message that wraps onto more
    // lines can get more room.
    setFixedWidth(kWidth);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("contentWidget"));
    content->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(content);

    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    auto* header = new QWidget(content);
    header->setObjectName(QStringLiteral("headerWidget"));
    header->setAttribute(Qt::WA_StyledBackground);
    auto* body = new QWidget(content);
    body->setObjectName(QStringLiteral("bodyWidget"));
    body->setAttribute(Qt::WA_StyledBackground);
    contentLayout->addWidget(header);
    contentLayout->addWidget(body);

    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(16, 0, 16, 0);
    titleLabel = new QLabel(header);
    titleLabel->setObjectName(QStringLiteral("label_title"));
    titleLabel->setAlignment(Qt::AlignCenter);
    headerLayout->addWidget(titleLabel, 1);

    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(24, 20, 24, 20);
    bodyLayout->setSpacing(14);
    messageLabel = new QLabel(body);
    messageLabel->setObjectName(QStringLiteral("label_message"));
    messageLabel->setWordWrap(true);
    bodyLayout->addWidget(messageLabel);
    progressBar = new QProgressBar(body);
    progressBar->setObjectName(QStringLiteral("progressBar_busy"));
    // The text is on, but the sheet colours it transparent, so the 10 px bar shows no percentage.
    progressBar->setTextVisible(true);
    progressBar->setFixedHeight(10);
    bodyLayout->addWidget(progressBar);

    auto* buttonRow = new QHBoxLayout();
    buttonRow->setContentsMargins(0, 4, 0, 0);
    buttonRow->addStretch(1);
    cancelButton = new QPushButton(tr("Cancel"), body);
    cancelButton->setObjectName(QStringLiteral("pushButton_cancel"));
    cancelButton->setCursor(Qt::PointingHandCursor);
    cancelButton->setFixedHeight(32);
    cancelButton->setMinimumWidth(96);
    buttonRow->addWidget(cancelButton);
    bodyLayout->addLayout(buttonRow);

    applyTheme(dark);
    // Connected to reject() rather than to canceled(), so a click passes the same check as Escape
    // and also closes the box.
    connect(cancelButton, &QPushButton::clicked, this, &BusyProgressDialog::reject);
}

void BusyProgressDialog::setTitle(const QString& title) {
    setWindowTitle(title);
    titleLabel->setText(title);
}

void BusyProgressDialog::setLabelText(const QString& text) { messageLabel->setText(text); }

// With 0 and 0 Qt shows a moving busy indicator; with 0 and 200, a later setValue(50) fills a
// quarter of the bar.
void BusyProgressDialog::setRange(int minimum, int maximum) {
    progressBar->setRange(minimum, maximum);
}

// Qt ignores a value outside the current range, so the range has to be set first.
void BusyProgressDialog::setValue(int value) { progressBar->setValue(value); }

void BusyProgressDialog::setCancelable(bool value) {
    // reject() tests this flag; hiding the button alone would still let Escape close the box.
    cancelable = value;
    cancelButton->setVisible(value);
}

void BusyProgressDialog::reset() {
    // Rewinds the progress but keeps the range, so the next setValue() counts against the old
    // limits unless setRange() is called.
    progressBar->reset();
    titleLabel->clear();
    messageLabel->clear();
    setWindowTitle(QString());
}

// Bypasses reject(), so it emits no canceled() and also works on a box that is not cancelable.
void BusyProgressDialog::dismiss() {
    reset();
    hide();
    // Under a window manager the X server's map and focus events of a box shown for a moment (the
    // restore's at start, while the main window is being mapped) may still wait when it hides.
    // Qt, meeting them after the hide, makes the hidden box the active window, later than the
    // main window's own focus-in; once the box is deleted no window is active while the X server
    // keeps the keyboard on the main window. Without its native window those events find no box.
    destroy();
    // Deletion waits for the event loop, so a slot running on this box can finish first. The box
    // must live on the heap.
    deleteLater();
}

void BusyProgressDialog::applyTheme(bool dark) {
    const theme::BrandThemePalette p = theme::activeBrandThemePalette(dark);
    using theme::qssColor;
    // One arg() call fills all places in a single pass, so %10 takes the tenth argument,
    // DISABLED_FOREGROUND, and is not read as %1 followed by a zero. The arguments must keep the
    // order listed above kSheet.
    const QString sheet = QString::fromLatin1(kSheet).arg(
        qssColor(p.SURFACE), qssColor(p.PANEL), qssColor(p.BORDER), qssColor(p.TEXT),
        qssColor(p.PRIMARY), qssColor(p.NEUTRAL_HOVER), qssColor(p.ACTIVE_SURFACE),
        qssColor(p.DISABLED_SURFACE), qssColor(p.DISABLED_BORDER), qssColor(p.DISABLED_FOREGROUND),
        qssColor(p.FOCUS));
    // Setting a sheet restyles the whole widget tree, so an unchanged one is skipped.
    if (styleSheet() != sheet) setStyleSheet(sheet);
    update();
}

void BusyProgressDialog::reject() {
    // Escape and close requests land here too; a box that cannot be cancelled stays open.
    if (!cancelable) return;
    // Directly connected listeners run while the box is still open. If one calls dismiss(), the
    // deferred deletion leaves the object in place for the line below.
    emit canceled();
    QDialog::reject();
}

}  // namespace quorvex::app::ui
