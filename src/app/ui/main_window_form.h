// The main window's static widget tree: the clips and queue tabs on the left, the video column
// with its header, tools and transport in the middle, and the settings tab on the right. Built in
// code the way a designer form would be; the window finishes it in code afterwards. Every other
// part of the window reaches these widgets by the names below.
#pragma once

#include <QtCore/QCoreApplication>

// Forward declarations suffice because the class below holds nothing but pointers. A source file
// that calls a method on one of these widgets, or passes one where a QWidget* is expected, has to
// include the real Qt header first, since the base class is not visible from here.
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QMainWindow;
class QPushButton;
class QScrollArea;
class QSlider;
class QSpacerItem;
class QSpinBox;
class QVBoxLayout;
class QWidget;

namespace quorvex::app::ui {
// These live in the application's namespace while the form class stands at global scope, so its
// members spell out the full qualification.
class ExpandingTabWidget;
class PreservingListWidget;
class StyledSplitter;
}  // namespace quorvex::app::ui

// The pointers start null, and the adjusting code tests them before it dereferences them, so a
// widget dropped from the tree is skipped there. The class declares no destructor and deletes
// nothing: the widgets belong to their Qt parents, and the pointers must not be used once the
// window has gone.
class Ui_MainWindowUI {
public:
    // Window body.
    QWidget* mainContainer = nullptr;
    QHBoxLayout* horizontalLayout_9 = nullptr;
    quorvex::app::ui::StyledSplitter* splitter_left_center = nullptr;
    quorvex::app::ui::ExpandingTabWidget* tabWidget = nullptr;
    QFrame* centerFrame = nullptr;
    QFrame* rightPanelFrame = nullptr;
    QVBoxLayout* verticalLayout_14 = nullptr;
    // buildSettingsTabHeader blanks the text of tab 0 here and puts a title label and three tool
    // buttons on the tab bar instead, so index 0 has to stay the settings page.
    quorvex::app::ui::ExpandingTabWidget* tabWidget_2 = nullptr;

    // Clips tab.
    QWidget* tab_import = nullptr;
    // Item order matters in this layout: a gap and the selection count label are inserted by their
    // position next to listWidget_import, and the footer is appended last.
    QVBoxLayout* verticalLayout_9 = nullptr;
    QHBoxLayout* horizontalLayout_import_header = nullptr;
    QCheckBox* checkBox_import_all = nullptr;
    QLabel* label_import_name = nullptr;
    quorvex::app::ui::PreservingListWidget* listWidget_import = nullptr;
    // Both buttons leave this column later: buildImportFooter moves the delete button into the
    // footer row and the import button to the end of the header row.
    QPushButton* pushButton_delete_import = nullptr;
    QPushButton* pushButton_import = nullptr;

    // Export queue tab.
    QWidget* tab_queue = nullptr;
    QVBoxLayout* verticalLayout_8 = nullptr;
    QHBoxLayout* horizontalLayout_queue_header = nullptr;
    QCheckBox* checkBox_queue_all = nullptr;
    QLabel* label_queue_name = nullptr;
    quorvex::app::ui::PreservingListWidget* listWidget_queue = nullptr;
    QPushButton* pushButton_delete_queue = nullptr;
    QPushButton* pushButton_exportall = nullptr;

    // Video column.
    QVBoxLayout* verticalLayout_11 = nullptr;
    QLabel* label_video = nullptr;
    QFrame* line_video_separator = nullptr;
    QFrame* controlsFrame = nullptr;
    QVBoxLayout* verticalLayout_7 = nullptr;
    QSpacerItem* verticalSpacer_controls_top = nullptr;
    QFrame* viewerToolsFrame = nullptr;
    QHBoxLayout* horizontalLayout_exposure_assist = nullptr;
    QLabel* label_viewer_tools = nullptr;
    QSpacerItem* horizontalSpacer_exposure_assist = nullptr;
    QPushButton* pushButton_false_color = nullptr;
    QGridLayout* gridLayout_headerMeta = nullptr;
    QLabel* label_filename = nullptr;
    QLabel* label_clip_version = nullptr;
    QLabel* label_frame = nullptr;
    QLabel* label_metadata = nullptr;
    QVBoxLayout* verticalLayout_6 = nullptr;
    QVBoxLayout* verticalLayout_5 = nullptr;
    QSlider* horizontalSlider = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QSpacerItem* horizontalSpacer_transport_left = nullptr;
    QPushButton* pushButton_to1 = nullptr;
    QPushButton* pushButton_is1 = nullptr;
    QPushButton* pushButton_back1 = nullptr;
    QPushButton* pushButton_playpause = nullptr;
    QPushButton* pushButton_forward1 = nullptr;
    QPushButton* pushButton_is2 = nullptr;
    QPushButton* pushButton_to2 = nullptr;
    QSpacerItem* horizontalSpacer_transport_right = nullptr;

    // Settings tab.
    QWidget* tab = nullptr;
    QScrollArea* settingsScroll = nullptr;
    QWidget* settingsScrollContent = nullptr;
    QVBoxLayout* verticalLayout_10 = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QHBoxLayout* horizontalLayout_image_settings_header = nullptr;
    QLabel* label_image_settings_section = nullptr;
    QFrame* line_image_settings_section = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QLabel* label_Exposure = nullptr;
    QSlider* horizontalSlider_Exposure = nullptr;
    // Despite the lineEdit prefix, the value fields are spin boxes. Exposure and tint are
    // QDoubleSpinBox and the other four QSpinBox, which is why shared loops go through
    // QAbstractSpinBox.
    QDoubleSpinBox* lineEdit_Exposure = nullptr;
    QHBoxLayout* horizontalLayout_lightness = nullptr;
    QLabel* label_Lightness = nullptr;
    QSlider* horizontalSlider_Lightness = nullptr;
    QSpinBox* lineEdit_Lightness = nullptr;
    QHBoxLayout* horizontalLayout_4 = nullptr;
    QLabel* label_WB = nullptr;
    QSlider* horizontalSlider_WB = nullptr;
    QSpinBox* lineEdit_WB = nullptr;
    QHBoxLayout* horizontalLayout_5 = nullptr;
    QLabel* label_Tint = nullptr;
    QSlider* horizontalSlider_Tint = nullptr;
    QDoubleSpinBox* lineEdit_Tint = nullptr;
    QHBoxLayout* horizontalLayout_contrast = nullptr;
    QLabel* label_Contrast = nullptr;
    QSlider* horizontalSlider_Contrast = nullptr;
    QSpinBox* lineEdit_Contrast = nullptr;
    QHBoxLayout* horizontalLayout_saturation = nullptr;
    QLabel* label_Saturation = nullptr;
    QSlider* horizontalSlider_Saturation = nullptr;
    QSpinBox* lineEdit_Saturation = nullptr;
    QFrame* frame_BadPixelSettings = nullptr;
    QVBoxLayout* verticalLayout_bad_pixel_settings = nullptr;
    QLabel* label_BadPixelTitle = nullptr;
    QHBoxLayout* horizontalLayout_bad_pixel_types = nullptr;
    QCheckBox* checkBox_BadPixelHot = nullptr;
    QCheckBox* checkBox_BadPixelDead = nullptr;
    QHBoxLayout* horizontalLayout_bad_pixel_threshold = nullptr;
    QLabel* label_BadPixelThreshold = nullptr;
    QSlider* horizontalSlider_BadPixelThreshold = nullptr;
    // fitValueFieldsToTheirRanges widens this box on its own, since it is not part of the column
    // whose six lineEdit fields share one width.
    QSpinBox* spinBox_BadPixelThreshold = nullptr;
    QHBoxLayout* horizontalLayout_8 = nullptr;
    QLabel* label_FPS = nullptr;
    QComboBox* comboBox_FPS = nullptr;
    // This rule is styled as a visible divider, while line_frame_info_section is hidden. The pair
    // line_anamorphic_top_section and line_anamorphic_section is treated the same way.
    QFrame* line_frame_section = nullptr;
    QHBoxLayout* horizontalLayout_frame_info_header = nullptr;
    QLabel* label_frame_info_section = nullptr;
    QFrame* line_frame_info_section = nullptr;
    QHBoxLayout* horizontalLayout_frame_resolution = nullptr;
    QLabel* label_frame_resolution = nullptr;
    QComboBox* comboBox_frame_resolution = nullptr;
    QWidget* widget_custom_frame_resolution = nullptr;
    QHBoxLayout* horizontalLayout_custom_frame_resolution = nullptr;
    QSpinBox* spinBox_frame_width = nullptr;
    QLabel* label_frame_resolution_times = nullptr;
    QSpinBox* spinBox_frame_height = nullptr;
    QHBoxLayout* horizontalLayout_frame_fit_rule = nullptr;
    QLabel* label_frame_fit_rule = nullptr;
    QComboBox* comboBox_frame_fit_rule = nullptr;
    QFrame* line_anamorphic_top_section = nullptr;
    QHBoxLayout* horizontalLayout_anamorphic_label = nullptr;
    QLabel* label_AnamorphicLens = nullptr;
    QFrame* line_anamorphic_section = nullptr;
    QHBoxLayout* horizontalLayout_anamorphic_direction = nullptr;
    QLabel* label_AnamorphicDirection = nullptr;
    QComboBox* comboBox_AnamorphicDirection = nullptr;
    QHBoxLayout* horizontalLayout_anamorphic_factor = nullptr;
    QLabel* label_AnamorphicFactor = nullptr;
    QComboBox* comboBox_AnamorphicFactor = nullptr;
    QHBoxLayout* horizontalLayout_playback_output_header = nullptr;
    QLabel* label_playback_output_section = nullptr;
    QFrame* line_playback_output_header = nullptr;
    // A QSpacerItem is not a widget, so it cannot be hidden. It is resized with changeSize, after
    // which the layout holding it must be invalidated for the new size to count.
    QSpacerItem* verticalSpacer_reset = nullptr;
    // The adjustments caption this button "Apply to all"; resetting the settings belongs to
    // resetSettingsButton on the tab bar.
    QPushButton* pushButton_reset = nullptr;
    QSpacerItem* verticalSpacer_settings = nullptr;
    QVBoxLayout* verticalLayout_4 = nullptr;
    // The export widgets from here to pushButton_exportone are hidden by the adjustments but stay
    // alive, so their fonts, sizes and sheets can still be set.
    QFrame* line_export_section = nullptr;
    QHBoxLayout* horizontalLayout_export_header = nullptr;
    QLabel* label_export_section = nullptr;
    QFrame* line_export_header = nullptr;
    QHBoxLayout* horizontalLayout_format_selector = nullptr;
    QLabel* label_export_format_main = nullptr;
    QComboBox* comboBox_export_format_main = nullptr;
    QHBoxLayout* horizontalLayout_resolution_selector = nullptr;
    QLabel* label_export_resolution_main = nullptr;
    QComboBox* comboBox_export_resolution_main = nullptr;
    QPushButton* pushButton_addtoqueue = nullptr;
    QPushButton* pushButton_exportone = nullptr;

    // Builds the tree on the window (named "MainWindowUI" unless it has a name), sets the texts,
    // opens both tab widgets on their first tab and connects the window's on_<object>_<signal>
    // slots by name.
    void setupUi(QMainWindow* window);
    // A text set here for a widget that adjustFormWidgets also writes, such as label_Tint or
    // pushButton_reset, lasts until that later pass replaces it.
    void retranslateUi(QMainWindow* window);
};
