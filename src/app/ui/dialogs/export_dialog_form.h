// The widget tree of the export dialog: a header strip with the title and run count, a scrolling
// body (overall progress, the current-task card, the task list and the removal switch) and the
// button bar. Built in code the way a designer form would be; the dialog adjusts it afterwards.
#pragma once

#include <QtCore/QCoreApplication>

class QCheckBox;
class QDialog;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSpacerItem;
class QVBoxLayout;
class QWidget;

class Ui_ExportDialogUI {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* headerWidget = nullptr;
    QHBoxLayout* horizontalLayout_header = nullptr;
    QLabel* label_title = nullptr;
    QLabel* label_run_count = nullptr;
    QFrame* headerDivider = nullptr;
    QScrollArea* scrollArea = nullptr;
    QWidget* bodyWidget = nullptr;
    QVBoxLayout* bodyLayout = nullptr;
    QWidget* overallProgressSection = nullptr;
    QVBoxLayout* overallProgressLayout = nullptr;
    QHBoxLayout* overallHeaderRow = nullptr;
    QLabel* label_3 = nullptr;
    QLabel* label_timea = nullptr;
    QLabel* label_overall_percent = nullptr;
    QProgressBar* progressBar_all = nullptr;
    QLineEdit* lineEdit_path = nullptr;
    QPushButton* pushButton_browse = nullptr;
    QLabel* label_format = nullptr;
    QLabel* label_current_format = nullptr;
    QWidget* currentExportSection = nullptr;
    QVBoxLayout* currentExportLayout = nullptr;
    QFrame* statusContainer = nullptr;
    QVBoxLayout* statusLayout = nullptr;
    QLabel* label_2 = nullptr;
    QHBoxLayout* horizontalLayout_export = nullptr;
    QLabel* label_filename = nullptr;
    QLabel* label_current = nullptr;
    QHBoxLayout* currentProgressInfoRow = nullptr;
    QLabel* label_current_clip_details = nullptr;
    QLabel* label_timec = nullptr;
    QProgressBar* progressBar_current = nullptr;
    QWidget* filesSection = nullptr;
    QVBoxLayout* filesLayout = nullptr;
    QLabel* label_files_title = nullptr;
    QFrame* taskListFrame = nullptr;
    QVBoxLayout* taskListLayout = nullptr;
    QCheckBox* checkBox_removeAfterExport = nullptr;
    QWidget* buttonBar = nullptr;
    QHBoxLayout* horizontalLayout_5 = nullptr;
    QPushButton* pushButton_cancel = nullptr;
    QPushButton* pushButton_startpause = nullptr;

    // Builds the tree on the dialog, sets the texts and connects the dialog's
    // on_<object>_<signal> slots by name.
    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};
