/*
 * Builds the main window's whole widget tree in one pass and gives it its texts. Small helpers
 * create named lines, labels, sliders and rows, and hand the new widgets back through reference
 * parameters into the form's pointer fields. setupUi nests these from the outside in: a splitter
 * with the tabs and the video column, then the right panel with the scrolling settings. It then
 * installs the tree in the window, calls retranslateUi and connects slots by object name, in that
 * order. Qt's parent ownership frees the widgets, so the fields are plain pointers that are valid
 * only after setupUi.
 */
#include "app/ui/main_window_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/ui/widgets/expanding_tab_widget.h"
#include "app/ui/widgets/preserving_list_widget.h"
#include "app/ui/widgets/styled_splitter.h"

namespace {

// Qt's own upper limit for a widget dimension; passing it as a maximum means no limit.
constexpr int kUnbounded = QWIDGETSIZE_MAX;

// Equal minimum and maximum heights hold the line at one pixel whatever the layout offers. The
// line's colour comes from the palette or a style sheet, since a plain shadow has no 3D edges.
QFrame* makeLine(QWidget* parent, const char* name) {
    auto* line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setMinimumHeight(1);
    line->setMaximumHeight(1);
    return line;
}

// A borderless frame that only groups children. It comes without a layout, so the caller creates
// one with the frame as parent and sets its margins.
QFrame* makeContainer(QWidget* parent, const char* name) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFrameShape(QFrame::NoFrame);
    frame->setFrameShadow(QFrame::Plain);
    return frame;
}

// The layout starts without a parent, so nothing owns it until the caller passes it to addLayout.
// Once nested it has no margins unless they are set, and widgets added to it still need a parent
// widget of their own.
template <typename Layout>
Layout* makeLayout(const char* name, int spacing) {
    auto* layout = new Layout();
    layout->setObjectName(QString::fromLatin1(name));
    layout->setSpacing(spacing);
    return layout;
}

// A minimumHeight of 0 leaves Qt's minimum alone. With a height such as 28 the width is still
// passed as 0, which Qt treats as unset, so the text continues to decide how narrow the label may
// get.
QLabel* makeLabel(QWidget* parent, const char* name, int minimumHeight = 0) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    if (minimumHeight > 0) label->setMinimumSize(0, minimumHeight);
    return label;
}

QPushButton* makeButton(QWidget* parent, const char* name) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// A row layout's rule: Expanding x Fixed beside its section title.
QFrame* makeRule(QWidget* parent, const char* name) {
    QFrame* line = makeLine(parent, name);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return line;
}

// Height is fixed at 20 and width may grow only to 105, despite the Expanding policy. The range
// stays at Qt's default of 0 to 99 until a caller sets another one.
QSlider* makeAdjustmentSlider(QWidget* parent, const char* name) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    slider->setMinimumHeight(20);
    slider->setMaximumSize(105, 20);
    return slider;
}

// Box can be any widget class with a parent constructor, such as QSpinBox. Height is fixed at 28
// and width stays between 51 and 61, which keeps the boxes of stacked rows in one column.
template <typename Box>
Box* makeValueBox(QWidget* parent, const char* name) {
    auto* box = new Box(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setMinimumSize(51, 28);
    box->setMaximumSize(61, 28);
    return box;
}

// The combo is created without items. Its minimum height of 28 equals that of the row labels, so
// both halves of a combo row line up.
QComboBox* makeCombo(QWidget* parent, const char* name) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    combo->setMinimumHeight(28);
    return combo;
}

// One adjustment row: label, slider, value box.
template <typename Box>
QHBoxLayout* makeAdjustmentRow(QWidget* parent, const char* layoutName, const char* labelName,
                               const char* sliderName, const char* boxName, QLabel*& label,
                               QSlider*& slider, Box*& box) {
    // Box is deduced from the field passed for the value box, so changing that field's declared
    // type changes the widget built here. The addWidget order is the order on screen, and the
    // returned row still has to be added to a parent layout.
    auto* row = makeLayout<QHBoxLayout>(layoutName, 6);
    label = makeLabel(parent, labelName, 28);
    row->addWidget(label);
    slider = makeAdjustmentSlider(parent, sliderName);
    row->addWidget(slider);
    box = makeValueBox<Box>(parent, boxName);
    row->addWidget(box);
    return row;
}

// The title is followed by a rule that expands into the width left over. Both widgets are returned
// through the references, while the row itself belongs to the caller until it is nested.
QHBoxLayout* makeSectionHeader(QWidget* parent, const char* layoutName, const char* labelName,
                               const char* lineName, QLabel*& label, QFrame*& line) {
    auto* row = makeLayout<QHBoxLayout>(layoutName, 8);
    label = makeLabel(parent, labelName, 28);
    row->addWidget(label);
    line = makeRule(parent, lineName);
    row->addWidget(line);
    return row;
}

// Spacing is a parameter because the settings rows use 6 and the two export rows use 8.
QHBoxLayout* makeComboRow(QWidget* parent, const char* layoutName, int spacing,
                          const char* labelName, const char* comboName, QLabel*& label,
                          QComboBox*& combo) {
    auto* row = makeLayout<QHBoxLayout>(layoutName, spacing);
    label = makeLabel(parent, labelName, 28);
    row->addWidget(label);
    combo = makeCombo(parent, comboName);
    row->addWidget(combo);
    return row;
}

}  // namespace

// Must run once, before anything reads the form's fields, since it assigns them. A second call on
// the same window would build a second tree and leave the fields pointing at the new one.
void Ui_MainWindowUI::setupUi(QMainWindow* window) {
    using quorvex::app::ui::ExpandingTabWidget;
    using quorvex::app::ui::PreservingListWidget;
    using quorvex::app::ui::StyledSplitter;

    // A name the window already has is kept, so style sheets or lookups that use it go on working.
    if (window->objectName().isEmpty()) window->setObjectName(QStringLiteral("MainWindowUI"));
    window->resize(1280, 720);
    // The window opens at 1280 x 720 and can be narrowed to 1024, but its starting height of 720
    // is already the minimum.
    window->setMinimumSize(1024, 720);
    window->setMaximumSize(kUnbounded, kUnbounded);

    // Window body: the splitter with the tabs and the video column, then the right panel.
    mainContainer = new QWidget(window);
    mainContainer->setObjectName(QStringLiteral("mainContainer"));
    horizontalLayout_9 = new QHBoxLayout(mainContainer);
    horizontalLayout_9->setObjectName(QStringLiteral("horizontalLayout_9"));
    // Without spacing and margins the splitter and the right panel touch each other and fill the
    // window to its edges.
    horizontalLayout_9->setSpacing(0);
    horizontalLayout_9->setContentsMargins(0, 0, 0, 0);

    splitter_left_center = new StyledSplitter(mainContainer);
    splitter_left_center->setObjectName(QStringLiteral("splitter_left_center"));
    splitter_left_center->setOrientation(Qt::Horizontal);

    tabWidget = new ExpandingTabWidget(splitter_left_center);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    tabWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    tabWidget->setMinimumSize(251, 0);
    // Pins this widget, and children that set no direction themselves, to left-to-right even if
    // the application runs in a right-to-left language.
    tabWidget->setLayoutDirection(Qt::LeftToRight);
    tabWidget->setAutoFillBackground(true);

    // Clips tab.
    tab_import = new QWidget();
    tab_import->setObjectName(QStringLiteral("tab_import"));
    verticalLayout_9 = new QVBoxLayout(tab_import);
    verticalLayout_9->setObjectName(QStringLiteral("verticalLayout_9"));
    verticalLayout_9->setSpacing(6);
    // A margin of -1 means not set, so top and bottom come from the widget style; only the left 10
    // and the right 22 are fixed.
    verticalLayout_9->setContentsMargins(10, -1, 22, -1);
    horizontalLayout_import_header = makeLayout<QHBoxLayout>("horizontalLayout_import_header", 12);
    // With the 18 pixel check box and the spacing of 12, the name label starts 6 + 18 + 12 = 36
    // pixels from the header's left edge. The queue tab repeats these numbers, so both headers
    // have the same columns.
    horizontalLayout_import_header->setContentsMargins(6, -1, 6, -1);
    checkBox_import_all = new QCheckBox(tab_import);
    checkBox_import_all->setObjectName(QStringLiteral("checkBox_import_all"));
    // Equal minimum and maximum widths fix the box at 18; retranslateUi gives it an empty text, so
    // only the indicator has to fit.
    checkBox_import_all->setMinimumWidth(18);
    checkBox_import_all->setMaximumWidth(18);
    horizontalLayout_import_header->addWidget(checkBox_import_all);
    label_import_name = makeLabel(tab_import, "label_import_name");
    label_import_name->setMinimumSize(40, 0);
    horizontalLayout_import_header->addWidget(label_import_name);
    verticalLayout_9->addLayout(horizontalLayout_import_header);
    listWidget_import = new PreservingListWidget(tab_import);
    listWidget_import->setObjectName(QStringLiteral("listWidget_import"));
    // Enabled and unlimited are also Qt's defaults. The list therefore takes the height that the
    // header and the two 33 pixel buttons leave over.
    listWidget_import->setEnabled(true);
    listWidget_import->setMaximumSize(kUnbounded, kUnbounded);
    verticalLayout_9->addWidget(listWidget_import);
    pushButton_delete_import = makeButton(tab_import, "pushButton_delete_import");
    pushButton_delete_import->setMinimumHeight(33);
    pushButton_delete_import->setMaximumHeight(33);
    verticalLayout_9->addWidget(pushButton_delete_import);
    pushButton_import = makeButton(tab_import, "pushButton_import");
    pushButton_import->setMinimumHeight(33);
    pushButton_import->setMaximumHeight(33);
    verticalLayout_9->addWidget(pushButton_import);
    // addTab gives the page, created without a parent, its owner. The title is empty for now
    // because retranslateUi sets it, finding the tab through the page pointer.
    tabWidget->addTab(tab_import, QString());

    // Export queue tab.
    tab_queue = new QWidget();
    tab_queue->setObjectName(QStringLiteral("tab_queue"));
    verticalLayout_8 = new QVBoxLayout(tab_queue);
    verticalLayout_8->setObjectName(QStringLiteral("verticalLayout_8"));
    verticalLayout_8->setSpacing(6);
    verticalLayout_8->setContentsMargins(10, -1, 22, -1);
    // Keep spacing, margins and check box width equal to those of the import header, or the two
    // tabs will no longer match.
    horizontalLayout_queue_header = makeLayout<QHBoxLayout>("horizontalLayout_queue_header", 12);
    horizontalLayout_queue_header->setContentsMargins(6, -1, 6, -1);
    checkBox_queue_all = new QCheckBox(tab_queue);
    checkBox_queue_all->setObjectName(QStringLiteral("checkBox_queue_all"));
    checkBox_queue_all->setMinimumWidth(18);
    checkBox_queue_all->setMaximumWidth(18);
    horizontalLayout_queue_header->addWidget(checkBox_queue_all);
    label_queue_name = makeLabel(tab_queue, "label_queue_name");
    label_queue_name->setMinimumSize(40, 0);
    horizontalLayout_queue_header->addWidget(label_queue_name);
    verticalLayout_8->addLayout(horizontalLayout_queue_header);
    // The same list class as on the Clips tab, and again the one item in the column without a
    // fixed height, so it grows with the window.
    listWidget_queue = new PreservingListWidget(tab_queue);
    listWidget_queue->setObjectName(QStringLiteral("listWidget_queue"));
    verticalLayout_8->addWidget(listWidget_queue);
    pushButton_delete_queue = makeButton(tab_queue, "pushButton_delete_queue");
    pushButton_delete_queue->setMinimumHeight(33);
    pushButton_delete_queue->setMaximumHeight(33);
    verticalLayout_8->addWidget(pushButton_delete_queue);
    pushButton_exportall = makeButton(tab_queue, "pushButton_exportall");
    pushButton_exportall->setMinimumHeight(33);
    pushButton_exportall->setMaximumHeight(33);
    verticalLayout_8->addWidget(pushButton_exportall);
    tabWidget->addTab(tab_queue, QString());
    // The tabs are added before centerFrame, which makes them the splitter's index 0 on the left
    // and the video column index 1. Code that sets splitter sizes depends on this order.
    splitter_left_center->addWidget(tabWidget);

    // Video column.
    centerFrame = makeContainer(splitter_left_center, "centerFrame");
    centerFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    verticalLayout_11 = new QVBoxLayout(centerFrame);
    verticalLayout_11->setObjectName(QStringLiteral("verticalLayout_11"));
    verticalLayout_11->setSpacing(0);
    verticalLayout_11->setContentsMargins(0, 0, 0, 0);
    label_video = makeLabel(centerFrame, "label_video");
    label_video->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // A minimum of 1 x 1 replaces the minimum that the label would derive from its content, so a
    // large picture or a long text cannot stop the column from shrinking.
    label_video->setMinimumSize(1, 1);
    label_video->setLayoutDirection(Qt::LeftToRight);
    label_video->setAlignment(Qt::AlignCenter);
    verticalLayout_11->addWidget(label_video);
    line_video_separator = makeLine(centerFrame, "line_video_separator");
    verticalLayout_11->addWidget(line_video_separator);

    // Its parent is set here, but it joins the column's layout only after its content is built. It
    // ends up below the separator because it is added last.
    controlsFrame = makeContainer(centerFrame, "controlsFrame");
    verticalLayout_7 = new QVBoxLayout(controlsFrame);
    verticalLayout_7->setObjectName(QStringLiteral("verticalLayout_7"));
    verticalLayout_7->setSpacing(0);
    // Only the bottom has a margin. The matching 6 pixels at the top come from the spacer below,
    // which has a Fixed height and therefore neither grows nor shrinks.
    verticalLayout_7->setContentsMargins(0, 0, 0, 6);
    verticalSpacer_controls_top = new QSpacerItem(0, 6, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // A spacer is a layout item, not a widget: the layout owns it from here on and the field is
    // just a way to reach it.
    verticalLayout_7->addItem(verticalSpacer_controls_top);

    viewerToolsFrame = makeContainer(controlsFrame, "viewerToolsFrame");
    viewerToolsFrame->setMinimumHeight(40);
    viewerToolsFrame->setMaximumHeight(40);
    horizontalLayout_exposure_assist = new QHBoxLayout(viewerToolsFrame);
    horizontalLayout_exposure_assist->setObjectName(QStringLiteral("horizontalLayout_exposure_assist"));
    horizontalLayout_exposure_assist->setSpacing(12);
    // The frame is fixed at 40 high, so margins of 4 and 6 leave 40 - 10 = 30 for the content,
    // enough for the 28 pixel button. Raising either margin by more than 2 in total would squeeze
    // it.
    horizontalLayout_exposure_assist->setContentsMargins(12, 4, 12, 6);
    label_viewer_tools = makeLabel(viewerToolsFrame, "label_viewer_tools");
    horizontalLayout_exposure_assist->addWidget(label_viewer_tools);
    horizontalSpacer_exposure_assist =
        new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    // The expanding spacer takes the free width, which leaves the label at the left edge and
    // pushes the button to the right one.
    horizontalLayout_exposure_assist->addItem(horizontalSpacer_exposure_assist);
    pushButton_false_color = makeButton(viewerToolsFrame, "pushButton_false_color");
    // The button can be reached with Tab, but a mouse click does not give it focus, so keyboard
    // input stays with the widget that had it.
    pushButton_false_color->setFocusPolicy(Qt::TabFocus);
    // At least 116 wide; wider when the platform's font needs it for the text.
    pushButton_false_color->setMinimumSize(116, 28);
    pushButton_false_color->setMaximumHeight(28);
    pushButton_false_color->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Makes the button hold a checked state, which the two icon files below depend on.
    pushButton_false_color->setCheckable(true);
    QIcon falseColorIcon;
    // QIcon::On is the checked state, so a checked button shows false_color_off.svg and an
    // unchecked one false_color.svg. The button swaps them by itself, and no code has to change
    // the icon on a toggle.
    falseColorIcon.addFile(QStringLiteral(":/QUORVEX/icon/false_color_off.svg"), QSize(),
                           QIcon::Normal, QIcon::On);
    falseColorIcon.addFile(QStringLiteral(":/QUORVEX/icon/false_color.svg"), QSize(),
                           QIcon::Normal, QIcon::Off);
    pushButton_false_color->setIcon(falseColorIcon);
    pushButton_false_color->setIconSize(QSize(14, 14));
    horizontalLayout_exposure_assist->addWidget(pushButton_false_color);
    verticalLayout_7->addWidget(viewerToolsFrame);

    gridLayout_headerMeta = new QGridLayout();
    gridLayout_headerMeta->setObjectName(QStringLiteral("gridLayout_headerMeta"));
    gridLayout_headerMeta->setSpacing(6);
    // setSpacing above writes both directions, so these calls must follow it. The result is 8
    // between columns and 2 between rows.
    gridLayout_headerMeta->setHorizontalSpacing(8);
    gridLayout_headerMeta->setVerticalSpacing(2);
    QSizePolicy metaPolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // One policy object is shared by the three text labels, which take a copy each; changing it
    // after those calls has no effect on them.
    metaPolicy.setHorizontalStretch(1);
    label_filename = makeLabel(controlsFrame, "label_filename");
    label_filename->setSizePolicy(metaPolicy);
    // The width of 1 overrides the label's text-based minimum. Without it a long file name would
    // set the minimum width of the whole video column.
    label_filename->setMinimumSize(1, 20);
    label_filename->setMaximumHeight(24);
    // The last four arguments are row, column, row span and column span, so the label fills row 0
    // across both columns.
    gridLayout_headerMeta->addWidget(label_filename, 0, 0, 1, 2);
    label_clip_version = makeLabel(controlsFrame, "label_clip_version");
    label_clip_version->setSizePolicy(metaPolicy);
    label_clip_version->setMinimumSize(1, 16);
    label_clip_version->setMaximumHeight(18);
    gridLayout_headerMeta->addWidget(label_clip_version, 1, 0, 1, 2);
    label_frame = makeLabel(controlsFrame, "label_frame");
    // Hidden, so it takes no space. It shares row 2, column 0 with label_metadata, which spans
    // both columns; if both were visible they would be drawn over each other.
    label_frame->setVisible(false);
    gridLayout_headerMeta->addWidget(label_frame, 2, 0, 1, 1);
    label_metadata = makeLabel(controlsFrame, "label_metadata");
    label_metadata->setSizePolicy(metaPolicy);
    label_metadata->setMinimumSize(1, 18);
    label_metadata->setMaximumHeight(22);
    // The text has to stay on one line because the label may be at most 22 pixels high.
    label_metadata->setWordWrap(false);
    gridLayout_headerMeta->addWidget(label_metadata, 2, 0, 1, 2);
    verticalLayout_7->addLayout(gridLayout_headerMeta);

    // This layout stacks the position slider, inside its own small layout, above the transport
    // row. Both are complete before it joins the controls column.
    verticalLayout_6 = makeLayout<QVBoxLayout>("verticalLayout_6", 0);
    verticalLayout_5 = makeLayout<QVBoxLayout>("verticalLayout_5", 0);
    horizontalSlider = new QSlider(Qt::Horizontal, controlsFrame);
    horizontalSlider->setObjectName(QStringLiteral("horizontalSlider"));
    horizontalSlider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    horizontalSlider->setMinimumHeight(22);
    horizontalSlider->setMaximumHeight(22);
    verticalLayout_5->addWidget(horizontalSlider);
    verticalLayout_6->addLayout(verticalLayout_5);
    horizontalLayout = makeLayout<QHBoxLayout>("horizontalLayout", 6);
    horizontalSpacer_transport_left = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer_transport_left);
    // Holds the addresses of the fields, so the loop can store each new button in its own field.
    // The order is the order on screen from left to right.
    QPushButton** transport[] = {&pushButton_to1,      &pushButton_is1, &pushButton_back1,
                                 &pushButton_playpause, &pushButton_forward1,
                                 &pushButton_is2,      &pushButton_to2};
    // Must stay parallel to the array above: entry i names the button stored through transport[i].
    // If the two got out of step, a button would carry another one's object name and automatic
    // slot connections would go to the wrong button.
    const char* transportNames[] = {"pushButton_to1",      "pushButton_is1", "pushButton_back1",
                                    "pushButton_playpause", "pushButton_forward1",
                                    "pushButton_is2",      "pushButton_to2"};
    // The count 7 is written out, so a button added to both arrays is built only when this bound
    // is raised too.
    for (int i = 0; i < 7; ++i) {
        QPushButton* button = makeButton(controlsFrame, transportNames[i]);
        button->setMinimumSize(0, 33);
        // Every button is at most 33 wide. Only the first, pushButton_to1, also has its height
        // capped at 33; the others just have 33 as their minimum height.
        button->setMaximumSize(33, i == 0 ? 33 : kUnbounded);
        button->setIconSize(QSize(32, 32));
        horizontalLayout->addWidget(button);
        *transport[i] = button;
    }
    // Mirrors the left spacer. Two equal expanding spacers keep the buttons centred as the column
    // changes width.
    horizontalSpacer_transport_right = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer_transport_right);
    verticalLayout_6->addLayout(horizontalLayout);
    verticalLayout_7->addLayout(verticalLayout_6);
    verticalLayout_11->addWidget(controlsFrame);
    // Added second, which places the video column to the right of the tabs.
    splitter_left_center->addWidget(centerFrame);
    horizontalLayout_9->addWidget(splitter_left_center);

    // Right panel with the settings tab.
    rightPanelFrame = makeContainer(mainContainer, "rightPanelFrame");
    verticalLayout_14 = new QVBoxLayout(rightPanelFrame);
    verticalLayout_14->setObjectName(QStringLiteral("verticalLayout_14"));
    verticalLayout_14->setSpacing(0);
    // The single pixel on the left leaves a gap between the splitter and the panel's content,
    // where the panel's own background shows.
    verticalLayout_14->setContentsMargins(1, 0, 0, 0);
    tabWidget_2 = new ExpandingTabWidget(rightPanelFrame);
    tabWidget_2->setObjectName(QStringLiteral("tabWidget_2"));
    tabWidget_2->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    tabWidget_2->setMinimumSize(280, 0);
    tab = new QWidget();
    tab->setObjectName(QStringLiteral("tab"));
    // The page gets no layout here: the right panel is arranged when the window assembles it.
    settingsScroll = new QScrollArea(tab);
    settingsScroll->setObjectName(QStringLiteral("settingsScroll"));
    settingsScroll->setFrameShape(QFrame::NoFrame);
    // The content widget is resized along with the viewport, so the rows follow the panel's width.
    // As the horizontal bar is switched off below, anything wider than the viewport would be cut
    // off with no bar to reach it.
    settingsScroll->setWidgetResizable(true);
    settingsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent; setWidget hands it to the scroll area once its layout is filled.
    settingsScrollContent = new QWidget();
    settingsScrollContent->setObjectName(QStringLiteral("settingsScrollContent"));
    verticalLayout_10 = new QVBoxLayout(settingsScrollContent);
    verticalLayout_10->setObjectName(QStringLiteral("verticalLayout_10"));
    verticalLayout_10->setSpacing(6);
    verticalLayout_10->setContentsMargins(11, 11, 11, 11);
    // Layouts cannot be the parent of widgets, so every control in the nested layouts below gets
    // this widget as its parent.
    QWidget* content = settingsScrollContent;

    // Nesting of the settings page: verticalLayout_10 holds this layout, then a stretching spacer,
    // then the export block. This one holds verticalLayout_2 with the image, frame and lens rows,
    // followed by the playback header and the reset button.
    verticalLayout_3 = makeLayout<QVBoxLayout>("verticalLayout_3", 0);
    verticalLayout_3->setAlignment(Qt::AlignTop);
    verticalLayout_2 = makeLayout<QVBoxLayout>("verticalLayout_2", 6);
    verticalLayout_2->setAlignment(Qt::AlignTop);
    horizontalLayout_image_settings_header = makeSectionHeader(
        content, "horizontalLayout_image_settings_header", "label_image_settings_section",
        "line_image_settings_section", label_image_settings_section, line_image_settings_section);
    verticalLayout_2->addLayout(horizontalLayout_image_settings_header);
    // Neither this row nor the five that follow set a range here. Their sliders keep 0 to 99 until
    // other code calls setRange, which has to happen before a larger value is set, or the value is
    // clamped.
    horizontalLayout_3 = makeAdjustmentRow(content, "horizontalLayout_3", "label_Exposure",
                                           "horizontalSlider_Exposure", "lineEdit_Exposure",
                                           label_Exposure, horizontalSlider_Exposure, lineEdit_Exposure);
    verticalLayout_2->addLayout(horizontalLayout_3);
    horizontalLayout_lightness = makeAdjustmentRow(
        content, "horizontalLayout_lightness", "label_Lightness", "horizontalSlider_Lightness",
        "lineEdit_Lightness", label_Lightness, horizontalSlider_Lightness, lineEdit_Lightness);
    verticalLayout_2->addLayout(horizontalLayout_lightness);
    // An example of that clamping: setValue(5600) on this slider would give 99 while the default
    // range is still in force.
    horizontalLayout_4 = makeAdjustmentRow(content, "horizontalLayout_4", "label_WB", "horizontalSlider_WB",
                                           "lineEdit_WB", label_WB, horizontalSlider_WB, lineEdit_WB);
    verticalLayout_2->addLayout(horizontalLayout_4);
    horizontalLayout_5 = makeAdjustmentRow(content, "horizontalLayout_5", "label_Tint", "horizontalSlider_Tint",
                                           "lineEdit_Tint", label_Tint, horizontalSlider_Tint, lineEdit_Tint);
    verticalLayout_2->addLayout(horizontalLayout_5);
    horizontalLayout_contrast = makeAdjustmentRow(
        content, "horizontalLayout_contrast", "label_Contrast", "horizontalSlider_Contrast",
        "lineEdit_Contrast", label_Contrast, horizontalSlider_Contrast, lineEdit_Contrast);
    verticalLayout_2->addLayout(horizontalLayout_contrast);
    horizontalLayout_saturation = makeAdjustmentRow(
        content, "horizontalLayout_saturation", "label_Saturation", "horizontalSlider_Saturation",
        "lineEdit_Saturation", label_Saturation, horizontalSlider_Saturation, lineEdit_Saturation);
    verticalLayout_2->addLayout(horizontalLayout_saturation);

    // Bad-pixel block, hidden until the correction is switched on.
    frame_BadPixelSettings = makeContainer(content, "frame_BadPixelSettings");
    // All controls of the block have this frame as parent, so one setVisible call shows or hides
    // them together. While hidden, the block takes no room in the column.
    frame_BadPixelSettings->setVisible(false);
    verticalLayout_bad_pixel_settings = new QVBoxLayout(frame_BadPixelSettings);
    verticalLayout_bad_pixel_settings->setObjectName(QStringLiteral("verticalLayout_bad_pixel_settings"));
    verticalLayout_bad_pixel_settings->setSpacing(6);
    verticalLayout_bad_pixel_settings->setContentsMargins(0, 4, 0, 4);
    label_BadPixelTitle = makeLabel(frame_BadPixelSettings, "label_BadPixelTitle");
    verticalLayout_bad_pixel_settings->addWidget(label_BadPixelTitle);
    horizontalLayout_bad_pixel_types = makeLayout<QHBoxLayout>("horizontalLayout_bad_pixel_types", 6);
    checkBox_BadPixelHot = new QCheckBox(frame_BadPixelSettings);
    checkBox_BadPixelHot->setObjectName(QStringLiteral("checkBox_BadPixelHot"));
    // Set before connectSlotsByName runs at the end, so these starting values reach none of the
    // slots that it connects.
    checkBox_BadPixelHot->setChecked(true);
    horizontalLayout_bad_pixel_types->addWidget(checkBox_BadPixelHot);
    checkBox_BadPixelDead = new QCheckBox(frame_BadPixelSettings);
    checkBox_BadPixelDead->setObjectName(QStringLiteral("checkBox_BadPixelDead"));
    checkBox_BadPixelDead->setChecked(true);
    horizontalLayout_bad_pixel_types->addWidget(checkBox_BadPixelDead);
    verticalLayout_bad_pixel_settings->addLayout(horizontalLayout_bad_pixel_types);
    horizontalLayout_bad_pixel_threshold = makeLayout<QHBoxLayout>("horizontalLayout_bad_pixel_threshold", 6);
    label_BadPixelThreshold = makeLabel(frame_BadPixelSettings, "label_BadPixelThreshold");
    horizontalLayout_bad_pixel_threshold->addWidget(label_BadPixelThreshold);
    horizontalSlider_BadPixelThreshold =
        makeAdjustmentSlider(frame_BadPixelSettings, "horizontalSlider_BadPixelThreshold");
    // The range must come before the value: with the default maximum of 99, setValue(100) would be
    // cut to 99.
    horizontalSlider_BadPixelThreshold->setRange(20, 200);
    horizontalSlider_BadPixelThreshold->setSingleStep(2);
    horizontalSlider_BadPixelThreshold->setValue(100);
    horizontalLayout_bad_pixel_threshold->addWidget(horizontalSlider_BadPixelThreshold);
    spinBox_BadPixelThreshold = makeValueBox<QSpinBox>(frame_BadPixelSettings, "spinBox_BadPixelThreshold");
    // Range, step and start value repeat the slider's, so a value can be copied either way without
    // being clamped. Change them in both places; the form itself does not link the two controls.
    spinBox_BadPixelThreshold->setRange(20, 200);
    spinBox_BadPixelThreshold->setSingleStep(2);
    spinBox_BadPixelThreshold->setValue(100);
    horizontalLayout_bad_pixel_threshold->addWidget(spinBox_BadPixelThreshold);
    verticalLayout_bad_pixel_settings->addLayout(horizontalLayout_bad_pixel_threshold);
    verticalLayout_2->addWidget(frame_BadPixelSettings);

    // Like the other combos this one starts without entries, so its current index is -1 until
    // items are added.
    horizontalLayout_8 = makeComboRow(content, "horizontalLayout_8", 6, "label_FPS", "comboBox_FPS",
                                      label_FPS, comboBox_FPS);
    verticalLayout_2->addLayout(horizontalLayout_8);
    line_frame_section = makeLine(content, "line_frame_section");
    verticalLayout_2->addWidget(line_frame_section);
    horizontalLayout_frame_info_header = makeSectionHeader(
        content, "horizontalLayout_frame_info_header", "label_frame_info_section",
        "line_frame_info_section", label_frame_info_section, line_frame_info_section);
    verticalLayout_2->addLayout(horizontalLayout_frame_info_header);
    horizontalLayout_frame_resolution =
        makeComboRow(content, "horizontalLayout_frame_resolution", 6, "label_frame_resolution",
                     "comboBox_frame_resolution", label_frame_resolution, comboBox_frame_resolution);
    verticalLayout_2->addLayout(horizontalLayout_frame_resolution);

    // Custom output size, shown only while the custom entry is chosen.
    widget_custom_frame_resolution = new QWidget(content);
    widget_custom_frame_resolution->setObjectName(QStringLiteral("widget_custom_frame_resolution"));
    // Width box, times sign and height box sit in one widget instead of a bare layout, because
    // only a widget can be hidden. The row below moves up while it is hidden.
    widget_custom_frame_resolution->setVisible(false);
    horizontalLayout_custom_frame_resolution = new QHBoxLayout(widget_custom_frame_resolution);
    horizontalLayout_custom_frame_resolution->setObjectName(
        QStringLiteral("horizontalLayout_custom_frame_resolution"));
    horizontalLayout_custom_frame_resolution->setSpacing(6);
    // A layout installed on a widget takes its margins from the style. Zero keeps these boxes
    // flush with the neighbouring rows, which are nested layouts without margins.
    horizontalLayout_custom_frame_resolution->setContentsMargins(0, 0, 0, 0);
    // Neither size box gets a range here, so both start with 0 to 99. A width such as 1920 would
    // become 99 unless a wider range is set first.
    spinBox_frame_width = new QSpinBox(widget_custom_frame_resolution);
    spinBox_frame_width->setObjectName(QStringLiteral("spinBox_frame_width"));
    spinBox_frame_width->setMinimumHeight(28);
    spinBox_frame_width->setMaximumHeight(28);
    horizontalLayout_custom_frame_resolution->addWidget(spinBox_frame_width);
    label_frame_resolution_times = makeLabel(widget_custom_frame_resolution, "label_frame_resolution_times");
    horizontalLayout_custom_frame_resolution->addWidget(label_frame_resolution_times);
    spinBox_frame_height = new QSpinBox(widget_custom_frame_resolution);
    spinBox_frame_height->setObjectName(QStringLiteral("spinBox_frame_height"));
    spinBox_frame_height->setMinimumHeight(28);
    spinBox_frame_height->setMaximumHeight(28);
    horizontalLayout_custom_frame_resolution->addWidget(spinBox_frame_height);
    verticalLayout_2->addWidget(widget_custom_frame_resolution);

    // Follows the custom size row directly, so the resolution combo, the optional size boxes and
    // the fit rule read as one group.
    horizontalLayout_frame_fit_rule =
        makeComboRow(content, "horizontalLayout_frame_fit_rule", 6, "label_frame_fit_rule",
                     "comboBox_frame_fit_rule", label_frame_fit_rule, comboBox_frame_fit_rule);
    verticalLayout_2->addLayout(horizontalLayout_frame_fit_rule);
    line_anamorphic_top_section = makeLine(content, "line_anamorphic_top_section");
    verticalLayout_2->addWidget(line_anamorphic_top_section);
    horizontalLayout_anamorphic_label =
        makeSectionHeader(content, "horizontalLayout_anamorphic_label", "label_AnamorphicLens",
                          "line_anamorphic_section", label_AnamorphicLens, line_anamorphic_section);
    verticalLayout_2->addLayout(horizontalLayout_anamorphic_label);
    horizontalLayout_anamorphic_direction = makeComboRow(
        content, "horizontalLayout_anamorphic_direction", 6, "label_AnamorphicDirection",
        "comboBox_AnamorphicDirection", label_AnamorphicDirection, comboBox_AnamorphicDirection);
    verticalLayout_2->addLayout(horizontalLayout_anamorphic_direction);
    horizontalLayout_anamorphic_factor = makeComboRow(
        content, "horizontalLayout_anamorphic_factor", 6, "label_AnamorphicFactor",
        "comboBox_AnamorphicFactor", label_AnamorphicFactor, comboBox_AnamorphicFactor);
    verticalLayout_2->addLayout(horizontalLayout_anamorphic_factor);
    // Closes the block of image, frame and lens rows. What is added to verticalLayout_3 from here
    // on appears below it.
    verticalLayout_3->addLayout(verticalLayout_2);

    horizontalLayout_playback_output_header = makeSectionHeader(
        content, "horizontalLayout_playback_output_header", "label_playback_output_section",
        "line_playback_output_header", label_playback_output_section, line_playback_output_header);
    verticalLayout_3->addLayout(horizontalLayout_playback_output_header);
    // A gap of exactly 24 between the playback header and the reset button; the Fixed policy keeps
    // it from absorbing spare height.
    verticalSpacer_reset = new QSpacerItem(20, 24, QSizePolicy::Minimum, QSizePolicy::Fixed);
    verticalLayout_3->addItem(verticalSpacer_reset);
    pushButton_reset = makeButton(content, "pushButton_reset");
    pushButton_reset->setMinimumHeight(33);
    verticalLayout_3->addWidget(pushButton_reset);
    verticalLayout_10->addLayout(verticalLayout_3);
    // Takes all spare height of the page and so pushes the export block to the bottom. When the
    // panel is short it can shrink from 40 to nothing before scrolling is needed.
    verticalSpacer_settings = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout_10->addItem(verticalSpacer_settings);

    // Export block.
    verticalLayout_4 = makeLayout<QVBoxLayout>("verticalLayout_4", 6);
    line_export_section = makeLine(content, "line_export_section");
    // Stays in the layout but takes no space while hidden; the header row below draws its own rule
    // beside the title.
    line_export_section->setVisible(false);
    verticalLayout_4->addWidget(line_export_section);
    horizontalLayout_export_header = makeSectionHeader(
        content, "horizontalLayout_export_header", "label_export_section", "line_export_header",
        label_export_section, line_export_header);
    verticalLayout_4->addLayout(horizontalLayout_export_header);
    // repopulateExportFormatCombo fills this combo and stores a format id with each entry, so it
    // can do its work only after this line has set the field.
    horizontalLayout_format_selector =
        makeComboRow(content, "horizontalLayout_format_selector", 8, "label_export_format_main",
                     "comboBox_export_format_main", label_export_format_main, comboBox_export_format_main);
    verticalLayout_4->addLayout(horizontalLayout_format_selector);
    horizontalLayout_resolution_selector = makeComboRow(
        content, "horizontalLayout_resolution_selector", 8, "label_export_resolution_main",
        "comboBox_export_resolution_main", label_export_resolution_main, comboBox_export_resolution_main);
    verticalLayout_4->addLayout(horizontalLayout_resolution_selector);
    pushButton_addtoqueue = makeButton(content, "pushButton_addtoqueue");
    pushButton_addtoqueue->setMinimumHeight(33);
    verticalLayout_4->addWidget(pushButton_addtoqueue);
    // Both export buttons have only a minimum height of 33, so a larger font can make them taller.
    pushButton_exportone = makeButton(content, "pushButton_exportone");
    pushButton_exportone->setMinimumHeight(33);
    verticalLayout_4->addWidget(pushButton_exportone);
    verticalLayout_10->addLayout(verticalLayout_4);

    // Called after the content has its layout, which QScrollArea requires: a layout installed
    // later would leave the content invisible. The scroll area owns the content from here on.
    settingsScroll->setWidget(settingsScrollContent);
    tabWidget_2->addTab(tab, QString());
    verticalLayout_14->addWidget(tabWidget_2);
    horizontalLayout_9->addWidget(rightPanelFrame);

    // The window takes ownership of the tree and would delete a central widget set earlier.
    window->setCentralWidget(mainContainer);
    // Needs every field assigned and the pages already added, since it writes to the widgets and
    // looks tabs up by page.
    retranslateUi(window);
    tabWidget->setCurrentIndex(0);
    tabWidget_2->setCurrentIndex(0);
    // Connects slots of the window named on_<object name>_<signal>. It searches the window's
    // descendants, so it has to come after the tree is attached, and renaming an object silently
    // detaches its slot apart from a warning at run time.
    QMetaObject::connectSlotsByName(window);
}

// Sets texts only and creates nothing, so it can run again after a language change. A repeat run
// also overwrites texts set in the meantime, and the caller has to fill in the clip labels again.
void Ui_MainWindowUI::retranslateUi(QMainWindow* window) {
    // Looks texts up in the "MainWindowUI" context, so translations must be filed there and not
    // under the MainWindow class. A text without a translation is returned as written.
    const auto tr = [](const char* text) { return QCoreApplication::translate("MainWindowUI", text); };
    window->setWindowTitle(tr("QUORVEX Ruru"));
    checkBox_import_all->setText(QString());
    checkBox_queue_all->setText(QString());
    label_import_name->setText(tr("Name"));
    label_queue_name->setText(tr("Name"));
    pushButton_delete_import->setText(tr("Delete"));
    pushButton_delete_queue->setText(tr("Delete"));
    pushButton_import->setText(tr("Import"));
    // indexOf goes by the page pointer, not by a fixed number, so the titles stay with their pages
    // if the tab order changes.
    tabWidget->setTabText(tabWidget->indexOf(tab_import), tr("Clips"));
    tabWidget->setTabText(tabWidget->indexOf(tab_queue), tr("Export Queue"));
    pushButton_exportall->setText(tr("Export all"));
    label_video->setText(tr("Video"));
    label_viewer_tools->setText(tr("View Tools"));
    pushButton_false_color->setToolTip(tr("Toggle false color exposure assist (F9)"));
    // The two leading spaces belong to the text and set it off from the icon. They are also part
    // of the lookup key, so a translation entry must contain them.
    pushButton_false_color->setText(tr("  False Color"));
    // These four labels depend on the clip and start out blank.
    for (QLabel* empty : {label_filename, label_clip_version, label_frame, label_metadata})
        empty->setText(QString());
    // The transport buttons carry no text, which leaves their 33 pixel width to the icon.
    for (QPushButton* button : {pushButton_to1, pushButton_is1, pushButton_back1, pushButton_playpause,
                                pushButton_forward1, pushButton_is2, pushButton_to2})
        button->setText(QString());
    label_image_settings_section->setText(tr("Image"));
    label_Exposure->setText(tr("Exposure"));
    label_Lightness->setText(tr("Lightness"));
    label_WB->setText(tr("WB/K"));
    label_Tint->setText(tr("CC"));
    label_Contrast->setText(tr("Contrast"));
    label_Saturation->setText(tr("Saturation"));
    label_BadPixelTitle->setText(tr("Bad Pixel Correction"));
    checkBox_BadPixelHot->setText(tr("Hot Pixel"));
    checkBox_BadPixelDead->setText(tr("Dead Pixel"));
    label_BadPixelThreshold->setText(tr("Threshold"));
    label_FPS->setText(tr("FPS"));
    label_frame_info_section->setText(tr("Frame"));
    label_frame_resolution->setText(tr("Resolution"));
    // translate() reads its source text as UTF-8, so this narrow literal must be compiled with a
    // UTF-8 execution character set to show the times sign.
    label_frame_resolution_times->setText(tr("\u00d7"));
    label_frame_fit_rule->setText(tr("Fit Rule"));
    label_AnamorphicLens->setText(tr("Anamorphic Lens"));
    label_AnamorphicDirection->setText(tr("Desqueeze Direction"));
    label_AnamorphicFactor->setText(tr("Desqueeze Ratio"));
    label_playback_output_section->setText(tr("Playback / Output"));
    pushButton_reset->setText(tr("Reset"));
    label_export_section->setText(tr("Export"));
    label_export_format_main->setText(tr("Export as:"));
    label_export_resolution_main->setText(tr("Resolution:"));
    pushButton_addtoqueue->setText(tr("Add to Export Queue"));
    pushButton_exportone->setText(tr("Export Current"));
    // The right panel's only page keeps an empty title.
    tabWidget_2->setTabText(tabWidget_2->indexOf(tab), QString());
}
