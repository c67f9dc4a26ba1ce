/*
 * Builds the export dialog's widget tree and fills in its starting texts. setupUi stacks three
 * bands in the dialog: a header of fixed height, a scrolling body with the progress, current-clip
 * and task sections, and a button bar that stays in view below it. Widgets and layouts get object
 * names as they are created, because the last step connects the dialog's on_<name>_<signal> slots
 * by looking those names up. Texts are kept apart in retranslateUi, which setupUi calls once the
 * whole tree exists. The pointers stay in the form's members, while Qt's parent and layout
 * ownership governs lifetime.
 */
#include "app/ui/dialogs/export_dialog_form.h"

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Hands back the pointer with its own type, so creating, naming and storing an object fit in one
// assignment. Names must be Latin-1, and renaming a button breaks its by-name slot connection
// without a compile error.
template <typename T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Takes up the spare width of a row, pushing what is added after it to the right edge. The caller
// must add the result to a layout, which then owns it.
QSpacerItem* horizontalSpacer() {
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// Vertically, Maximum makes the size hint the upper limit, so a section never grows taller than
// its content asks for, though it may be squeezed.
void preferredMaximum(QWidget* widget) {
    widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

}  // namespace

// Call once, before anything uses the form's members, since they are assigned here.
void Ui_ExportDialogUI::setupUi(QDialog* dialog) {
    // A name the caller has already set is kept.
    if (dialog->objectName().isEmpty()) dialog->setObjectName(QStringLiteral("ExportDialogUI"));
    dialog->setModal(true);
    // The opening size has to lie within the two limits that follow: 760 <= 840 <= 900 wide and
    // 502 <= 562 <= 760 high.
    dialog->resize(840, 562);
    dialog->setMinimumSize(760, 502);
    dialog->setMaximumSize(900, 760);

    verticalLayout = named(new QVBoxLayout(dialog), "verticalLayout");
    verticalLayout->setSpacing(0);
    // The one-pixel margin leaves the dialog's own edge uncovered by the bands inside it.
    verticalLayout->setContentsMargins(1, 1, 1, 1);

    headerWidget = named(new QWidget(dialog), "headerWidget");
    headerWidget->setFixedHeight(38);
    horizontalLayout_header = named(new QHBoxLayout(headerWidget), "horizontalLayout_header");
    horizontalLayout_header->setContentsMargins(20, 0, 20, 0);
    label_title = named(new QLabel(headerWidget), "label_title");
    horizontalLayout_header->addWidget(label_title);
    horizontalLayout_header->addItem(horizontalSpacer());
    label_run_count = named(new QLabel(headerWidget), "label_run_count");
    label_run_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    horizontalLayout_header->addWidget(label_run_count);
    verticalLayout->addWidget(headerWidget);

    headerDivider = named(new QFrame(dialog), "headerDivider");
    headerDivider->setFrameShape(QFrame::NoFrame);
    // A frame without a shape has a size hint of zero height, so the minimum is what gives the
    // divider its one pixel.
    headerDivider->setMinimumHeight(1);
    verticalLayout->addWidget(headerDivider);

    scrollArea = named(new QScrollArea(dialog), "scrollArea");
    // The body follows the width of the visible area. With the horizontal bar off, content too
    // wide for it is cut off rather than scrolled to.
    scrollArea->setWidgetResizable(true);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent; the scroll area takes ownership in setWidget below.
    bodyWidget = named(new QWidget(), "bodyWidget");
    bodyLayout = named(new QVBoxLayout(bodyWidget), "bodyLayout");
    bodyLayout->setSpacing(20);
    // At the opening width the sections get 840 - 2 - 36 = 802 pixels, and at the minimum width
    // 722, less any vertical scroll bar.
    bodyLayout->setContentsMargins(18, 14, 18, 14);

    overallProgressSection = named(new QWidget(bodyWidget), "overallProgressSection");
    preferredMaximum(overallProgressSection);
    overallProgressLayout = named(new QVBoxLayout(overallProgressSection), "overallProgressLayout");
    overallProgressLayout->setSpacing(10);
    overallProgressLayout->setContentsMargins(0, 0, 0, 0);
    // A row layout starts without a parent and is adopted by addLayout once filled.
    overallHeaderRow = named(new QHBoxLayout(), "overallHeaderRow");
    label_3 = named(new QLabel(overallProgressSection), "label_3");
    overallHeaderRow->addWidget(label_3);
    overallHeaderRow->addItem(horizontalSpacer());
    label_timea = named(new QLabel(overallProgressSection), "label_timea");
    label_timea->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    overallHeaderRow->addWidget(label_timea);
    label_overall_percent = named(new QLabel(overallProgressSection), "label_overall_percent");
    label_overall_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    overallHeaderRow->addWidget(label_overall_percent);
    overallProgressLayout->addLayout(overallHeaderRow);
    progressBar_all = named(new QProgressBar(overallProgressSection), "progressBar_all");
    progressBar_all->setMinimumHeight(8);
    progressBar_all->setTextVisible(false);
    // A new progress bar is in its reset state, one below its minimum; setting 0 makes it show a
    // real zero.
    progressBar_all->setValue(0);
    overallProgressLayout->addWidget(progressBar_all);
    // Kept outside the layout and hidden: the folder line and its browse button.
    lineEdit_path = named(new QLineEdit(overallProgressSection), "lineEdit_path");
    lineEdit_path->setReadOnly(true);
    // The explicit hide is needed: a child outside any layout would otherwise appear with its
    // parent, at the section's top left corner over the header row.
    lineEdit_path->hide();
    pushButton_browse = named(new QPushButton(overallProgressSection), "pushButton_browse");
    // Hidden, but still named and parented, so its clicked slot is connected like those of the
    // visible buttons.
    pushButton_browse->hide();
    label_format = named(new QLabel(overallProgressSection), "label_format");
    label_format->hide();
    label_current_format = named(new QLabel(overallProgressSection), "label_current_format");
    label_current_format->hide();
    bodyLayout->addWidget(overallProgressSection);

    currentExportSection = named(new QWidget(bodyWidget), "currentExportSection");
    preferredMaximum(currentExportSection);
    currentExportLayout = named(new QVBoxLayout(currentExportSection), "currentExportLayout");
    currentExportLayout->setSpacing(0);
    currentExportLayout->setContentsMargins(0, 0, 0, 0);
    statusContainer = named(new QFrame(currentExportSection), "statusContainer");
    statusLayout = named(new QVBoxLayout(statusContainer), "statusLayout");
    statusLayout->setSpacing(5);
    statusLayout->setContentsMargins(16, 12, 16, 12);
    label_2 = named(new QLabel(statusContainer), "label_2");
    statusLayout->addWidget(label_2);
    horizontalLayout_export = named(new QHBoxLayout(), "horizontalLayout_export");
    label_filename = named(new QLabel(statusContainer), "label_filename");
    // The expanding name takes the spare width, which keeps the percentage at the right edge
    // without a spacer. The details and time row below works the same way.
    label_filename->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    horizontalLayout_export->addWidget(label_filename);
    label_current = named(new QLabel(statusContainer), "label_current");
    label_current->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    horizontalLayout_export->addWidget(label_current);
    statusLayout->addLayout(horizontalLayout_export);
    currentProgressInfoRow = named(new QHBoxLayout(), "currentProgressInfoRow");
    label_current_clip_details = named(new QLabel(statusContainer), "label_current_clip_details");
    label_current_clip_details->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    currentProgressInfoRow->addWidget(label_current_clip_details);
    label_timec = named(new QLabel(statusContainer), "label_timec");
    label_timec->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    currentProgressInfoRow->addWidget(label_timec);
    statusLayout->addLayout(currentProgressInfoRow);
    progressBar_current = named(new QProgressBar(statusContainer), "progressBar_current");
    progressBar_current->setMinimumHeight(4);
    progressBar_current->setTextVisible(false);
    progressBar_current->setValue(0);
    statusLayout->addWidget(progressBar_current);
    currentExportLayout->addWidget(statusContainer);
    bodyLayout->addWidget(currentExportSection);

    filesSection = named(new QWidget(bodyWidget), "filesSection");
    preferredMaximum(filesSection);
    filesLayout = named(new QVBoxLayout(filesSection), "filesLayout");
    filesLayout->setSpacing(3);
    filesLayout->setContentsMargins(0, 0, 0, 0);
    label_files_title = named(new QLabel(filesSection), "label_files_title");
    filesLayout->addWidget(label_files_title);
    taskListFrame = named(new QFrame(filesSection), "taskListFrame");
    preferredMaximum(taskListFrame);
    // Left empty here: the form makes no list widget, it only provides the frame and a layout
    // without margins to put one in.
    taskListLayout = named(new QVBoxLayout(taskListFrame), "taskListLayout");
    taskListLayout->setContentsMargins(0, 0, 0, 0);
    filesLayout->addWidget(taskListFrame);
    bodyLayout->addWidget(filesSection);

    checkBox_removeAfterExport = named(new QCheckBox(bodyWidget), "checkBox_removeAfterExport");
    checkBox_removeAfterExport->setChecked(true);
    // Left alignment keeps the box at its own width instead of stretching it across the body.
    bodyLayout->addWidget(checkBox_removeAfterExport, 0, Qt::AlignLeft);

    // Must come before the slots are connected: until now the body is not a descendant of the
    // dialog, so the browse button inside it would not be found.
    scrollArea->setWidget(bodyWidget);
    verticalLayout->addWidget(scrollArea);

    // Sits outside the scroll area, so the buttons remain reachable however long the body gets. As
    // the header is fixed and this bar is capped at its hint, extra dialog height goes to the
    // scroll area.
    buttonBar = named(new QWidget(dialog), "buttonBar");
    preferredMaximum(buttonBar);
    horizontalLayout_5 = named(new QHBoxLayout(buttonBar), "horizontalLayout_5");
    horizontalLayout_5->setContentsMargins(18, 15, 18, 15);
    horizontalLayout_5->addItem(horizontalSpacer());
    pushButton_cancel = named(new QPushButton(buttonBar), "pushButton_cancel");
    horizontalLayout_5->addWidget(pushButton_cancel);
    pushButton_startpause = named(new QPushButton(buttonBar), "pushButton_startpause");
    horizontalLayout_5->addWidget(pushButton_startpause);
    verticalLayout->addWidget(buttonBar);

    retranslateUi(dialog);
    // Has to stay last, as it searches the children that exist at this moment; a button added
    // later would get no connection.
    QMetaObject::connectSlotsByName(dialog);
}

// Puts back the texts of a dialog that has not started, including percentages, times and button
// captions. Calling it during a run would overwrite the live values until they are next set.
void Ui_ExportDialogUI::retranslateUi(QDialog* dialog) {
    const auto tr = [](const char* text) {
        // Looks texts up under the context "ExportDialogUI", which translation files must use too;
        // without a match the English source text is returned.
        return QCoreApplication::translate("ExportDialogUI", text);
    };
    dialog->setWindowTitle(tr("Exporting"));
    label_title->setText(tr("Exporting"));
    label_run_count->setText(tr("Preparing export"));
    label_3->setText(tr("OVERALL PROGRESS"));
    // The escape is a middle dot. translate() reads its source as UTF-8, so the literal must be
    // compiled in that encoding.
    label_timea->setText(tr("Elapsed --:-- \u00B7 Remaining --:--"));
    label_overall_percent->setText(tr("0%"));
    pushButton_browse->setText(tr("Browse"));
    label_2->setText(tr("CURRENT CLIP"));
    label_filename->setText(tr("Waiting for export"));
    label_current->setText(tr("0%"));
    label_current_clip_details->setText(tr("Format details will appear here"));
    label_timec->setText(tr("Elapsed --:-- \u00B7 Remaining --:--"));
    label_files_title->setText(tr("RENDER TASK"));
    checkBox_removeAfterExport->setText(tr("Remove completed items from queue"));
    pushButton_cancel->setText(tr("Cancel"));
    pushButton_startpause->setText(tr("Start Export"));
}
