/*
 * Creates the dialog's widgets and layouts, names them, fills in default texts and connects the
 * dialog's slots by name. The content widget stacks header over body, and the body stacks the
 * scroll area, a spacer and the button row. Qt's parent and layout ownership frees it all with the
 * dialog, so the members are plain pointers that are valid only after setupUi() and while the
 * dialog lives.
 */
#include "app/ui/dialogs/confirm_dialog_form.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

void Ui_ConfirmDialogUI::setupUi(QDialog* dialog) {
    // A name the caller has already given is kept.
    if (dialog->objectName().isEmpty()) dialog->setObjectName(QStringLiteral("ConfirmDialogUI"));
    dialog->setModal(true);
    dialog->resize(480, 220);

    // A child of the dialog but in no layout yet; the caller has to place it, as the ConfirmDialog
    // constructor does.
    contentWidget = new QWidget(dialog);
    contentWidget->setObjectName(QStringLiteral("contentWidget"));
    verticalLayout_content = new QVBoxLayout(contentWidget);
    verticalLayout_content->setObjectName(QStringLiteral("verticalLayout_content"));
    verticalLayout_content->setSpacing(0);
    verticalLayout_content->setContentsMargins(0, 0, 0, 0);

    headerWidget = new QWidget(contentWidget);
    headerWidget->setObjectName(QStringLiteral("headerWidget"));
    headerWidget->setMinimumHeight(28);
    horizontalLayout_header = new QHBoxLayout(headerWidget);
    horizontalLayout_header->setObjectName(QStringLiteral("horizontalLayout_header"));
    horizontalLayout_header->setContentsMargins(12, 0, 12, 0);
    // Two equal expanding spacers keep the title centred. They are members because
    // setCardPresentation() resizes them later.
    horizontalSpacer_titleLeft =
        new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_header->addItem(horizontalSpacer_titleLeft);
    label_title = new QLabel(headerWidget);
    label_title->setObjectName(QStringLiteral("label_title"));
    label_title->setAlignment(Qt::AlignCenter);
    horizontalLayout_header->addWidget(label_title);
    horizontalSpacer_titleRight =
        new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_header->addItem(horizontalSpacer_titleRight);
    verticalLayout_content->addWidget(headerWidget);

    bodyWidget = new QWidget(contentWidget);
    bodyWidget->setObjectName(QStringLiteral("bodyWidget"));
    verticalLayout_body = new QVBoxLayout(bodyWidget);
    verticalLayout_body->setObjectName(QStringLiteral("verticalLayout_body"));
    verticalLayout_body->setContentsMargins(24, 20, 24, 24);

    scrollArea = new QScrollArea(bodyWidget);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setFrameShape(QFrame::NoFrame);
    // The contents follow the viewport's width, so a long message wraps instead of running out
    // sideways.
    scrollArea->setWidgetResizable(true);
    // Created without a parent because setWidget() below takes ownership. Its layout must be in
    // place before that call, or Qt may not show the contents.
    scrollAreaWidgetContents = new QWidget();
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    verticalLayout_scroll = new QVBoxLayout(scrollAreaWidgetContents);
    verticalLayout_scroll->setObjectName(QStringLiteral("verticalLayout_scroll"));
    verticalLayout_scroll->setContentsMargins(0, 0, 0, 0);
    label_message = new QLabel(scrollAreaWidgetContents);
    label_message->setObjectName(QStringLiteral("label_message"));
    label_message->setWordWrap(true);
    verticalLayout_scroll->addWidget(label_message);
    scrollArea->setWidget(scrollAreaWidgetContents);
    verticalLayout_body->addWidget(scrollArea);

    // Takes up spare height between message and buttons until setCardPresentation() fixes it at 10
    // or 11 pixels.
    verticalSpacer_message = new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout_body->addItem(verticalSpacer_message);

    horizontalLayout_buttons = new QHBoxLayout();
    horizontalLayout_buttons->setObjectName(QStringLiteral("horizontalLayout_buttons"));
    // Takes the row's spare width, which pushes both buttons to the right.
    horizontalSpacer_buttons =
        new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_buttons->addItem(horizontalSpacer_buttons);
    // Created before confirm, so it comes first both in the row and in the Tab order.
    pushButton_cancel = new QPushButton(bodyWidget);
    pushButton_cancel->setObjectName(QStringLiteral("pushButton_cancel"));
    horizontalLayout_buttons->addWidget(pushButton_cancel);
    pushButton_confirm = new QPushButton(bodyWidget);
    pushButton_confirm->setObjectName(QStringLiteral("pushButton_confirm"));
    horizontalLayout_buttons->addWidget(pushButton_confirm);
    verticalLayout_body->addLayout(horizontalLayout_buttons);

    verticalLayout_content->addWidget(bodyWidget);

    // Needs the labels and buttons to exist, since it writes to them without a null check.
    retranslateUi(dialog);
    // Finds only children that already exist and have names, so it comes last.
    QMetaObject::connectSlotsByName(dialog);
}

// Overwrites the title, message and button texts, so a second call would replace what the dialog's
// setters have put there. Without a matching translation the English source text is shown.
void Ui_ConfirmDialogUI::retranslateUi(QDialog* dialog) {
    dialog->setWindowTitle(QCoreApplication::translate("ConfirmDialogUI", "Confirmation"));
    label_title->setText(QCoreApplication::translate("ConfirmDialogUI", "Confirmation"));
    label_message->setText(QCoreApplication::translate(
        "ConfirmDialogUI", "Are you sure you want to close? Some export tasks are still pending."));
    pushButton_cancel->setText(QCoreApplication::translate("ConfirmDialogUI", "Cancel"));
    pushButton_confirm->setText(QCoreApplication::translate("ConfirmDialogUI", "Confirm"));
}
