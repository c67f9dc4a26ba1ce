// The widget tree of the confirm dialog: a header band with the title over a body with the
// scrollable message and the buttons. Built in code the way a designer form would be.
#pragma once

#include <QtCore/QCoreApplication>

class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QSpacerItem;
class QVBoxLayout;
class QWidget;

class Ui_ConfirmDialogUI {
public:
    QWidget* contentWidget = nullptr;
    QVBoxLayout* verticalLayout_content = nullptr;
    QWidget* headerWidget = nullptr;
    QHBoxLayout* horizontalLayout_header = nullptr;
    QSpacerItem* horizontalSpacer_titleLeft = nullptr;
    QLabel* label_title = nullptr;
    QSpacerItem* horizontalSpacer_titleRight = nullptr;
    QWidget* bodyWidget = nullptr;
    QVBoxLayout* verticalLayout_body = nullptr;
    QScrollArea* scrollArea = nullptr;
    QWidget* scrollAreaWidgetContents = nullptr;
    QVBoxLayout* verticalLayout_scroll = nullptr;
    QLabel* label_message = nullptr;
    QSpacerItem* verticalSpacer_message = nullptr;
    QHBoxLayout* horizontalLayout_buttons = nullptr;
    QSpacerItem* horizontalSpacer_buttons = nullptr;
    QPushButton* pushButton_cancel = nullptr;
    QPushButton* pushButton_confirm = nullptr;

    // Builds the tree on the dialog (which gets no layout of its own), sets the texts and
    // connects the dialog's on_<object>_<signal> slots by name.
    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};
