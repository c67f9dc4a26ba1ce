// The constructor's changes to the form: the settings tab's title and action buttons, the clip
// list's selection buttons, count label and footer, the queue header's expand button, section
// and field label styles, one measured width for the settings label column, sizes of sliders,
// value boxes (as wide as their ranges need) and combo boxes, insets of the right-panel buttons,
// icons, tab backgrounds and tab bars. Runs once, before the window is shown; later appearance
// changes are the theme code's.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

#include "app/ui/main_window.h"
#include "app/ui/settings_field_font.h"
#include "app/ui/literal_color.h"
#include "app/ui/theme/brand_theme_palette.h"
#include "app/ui/value_field_width.h"
#include "app/ui/widgets/combo_popup_view_style.h"
#include "app/ui/widgets/expanding_tab_widget.h"
#include "app/ui/widgets/preserving_list_widget.h"
#include "app/ui/widgets/workflow_button_text_fit.h"

namespace quorvex::app::ui {
namespace {

// Qt's own default for a maximum size. Setting it as the maximum width lifts any cap a widget had,
// so its layout alone decides how wide it gets.
constexpr int kUnbounded = QWIDGETSIZE_MAX;
// The pixel size of a field label's font, which its style sheet names in either appearance.
constexpr const char* kFieldLabelPixelSize = "fieldLabelPixelSize";

// Literal colours of the code-built widgets: dark, light.
constexpr LiteralColor kSectionTitle{"#C6CBD2", "#525A63"};
// At a tenth of full opacity the rule blends with whatever background lies behind it, in either
// appearance.
constexpr LiteralColor kSectionRule{"rgba(228,232,236,0.10)", "rgba(40,50,60,0.10)"};
constexpr LiteralColor kFieldLabel{"#9AA3AD", "#717A84"};
// The clip count is a heading like the section titles, in both appearances (the dimmer grey is
// the colour of disabled entries).
constexpr LiteralColor kImportHeaderName{"#C6CBD2", "#525A63"};
constexpr LiteralColor kCurrentClip{"#8A929A", "#717A84"};
constexpr LiteralColor kTabPage{"#252526", "#F4F5F7"};
constexpr LiteralColor kTabBarBorder{"#3E3E42", "#E2E5E9"};
constexpr LiteralColor kTabText{"#6B7280", "#8A929A"};
constexpr LiteralColor kSelectedTabText{"#CCCCCC", "#222222"};

// Returns the largest horizontal advance in pixels, or 0 for an empty list; advances of 48, 61 and
// 30 give 61. No padding is included, so the callers add their own.
int widestAdvance(const QFont& font, std::initializer_list<QString> texts) {
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString& text : texts) widest = std::max(widest, metrics.horizontalAdvance(text));
    return widest;
}

// The button shows an icon without a caption, so the text goes into the tooltip and the accessible
// name; without the latter a screen reader would have nothing to announce. An 18 by 18 icon in a
// 34 by 28 button leaves 8 pixels at each side and 5 above and below.
void styleSettingsHeaderButton(QToolButton* button, const QString& iconPath, const QString& text,
                               bool dark) {
    button->setProperty("settingsHeaderAction", true);
    button->setFixedSize(34, 28);
    button->setIconSize(QSize(18, 18));
    button->setIcon(theme::themedIcon(iconPath, dark));
    button->setToolTip(text);
    button->setAccessibleName(text);
    button->setCursor(Qt::PointingHandCursor);
    // Reached with Tab and pressed with Return; a click leaves the focus where it is.
    button->setFocusPolicy(Qt::TabFocus);
    button->setAutoRaise(true);
}

// styleSectionHeader and applyLabelColours both take the sheet from here. Because the strings are
// then identical for one appearance, the comparison in applyLabelColours finds no difference and
// skips the costly re-polish.
QString sectionTitleSheet(bool dark) {
    return QStringLiteral("QLabel { background: transparent; color: %1; font-weight: 600; }").arg(kSectionTitle.pick(dark));
}

// Either pointer may be null, and callers use that to style just a title or just a rule when the
// other half of the section is hidden.
void styleSectionHeader(QLabel* label, QFrame* line, const QFont& titleFont, bool dark) {
    if (label != nullptr) {
        label->setFont(titleFont);
        label->setFixedHeight(28);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setContentsMargins(0, 0, 0, 0);
        label->setStyleSheet(sectionTitleSheet(dark));
    }
    if (line != nullptr) {
        // The rule is a top border on a frame one pixel high. In the sheet, "border: none" has to
        // come before "border-top", since a later border declaration would clear the line again.
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: transparent; border: none; border-top: 1px solid %1;")
                                .arg(kSectionRule.pick(dark)));
    }
}

// The application sheet gives every widget its text size, which a widget's own font does not
// override; the label's sheet (MainWindow::applyLabelColours) names the field font's size so the
// measured column fits.
void styleFieldLabel(QLabel* label, const QFont& fieldFont) {
    if (label == nullptr) return;
    label->setFont(fieldFont);
    // QFontInfo gives the resolved size even when the font was set in points, where
    // QFont::pixelSize would return -1. applyLabelColours reads this property back, so a label has
    // to pass through here before its colours are applied.
    label->setProperty(kFieldLabelPixelSize, QFontInfo(fieldFont).pixelSize());
}

// Gives both list tabs the same header geometry. The margins set here are a starting point:
// buildImportHeader and buildQueueHeader put their own values over them afterwards.
void styleListHeader(QHBoxLayout* row, QCheckBox* box, QLabel* label) {
    if (row != nullptr) {
        row->setContentsMargins(8, 0, 0, 0);
        row->setSpacing(16);
        row->setSizeConstraint(QLayout::SetMinimumSize);
    }
    if (box != nullptr) {
        // The box is fixed at the larger of its size hint and the style's indicator, plus 2 pixels
        // each way. A hint of 16 by 16 with an indicator of 18 by 18 ends as 20 by 20, so the
        // indicator is not cut off.
        QSize size = box->sizeHint();
        size.setWidth(std::max(size.width(), box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box)));
        size.setHeight(std::max(size.height(), box->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, box)));
        box->setFixedSize(size + QSize(2, 2));
    }
    if (label != nullptr) {
        label->setFixedHeight(16);
        label->setIndent(0);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setContentsMargins(0, 0, 0, 1);
    }
}

// Shared look of the selection buttons in the clips header. With tab focus a click leaves the
// keyboard focus where it was, while the button can still be reached with the Tab key.
void styleFlatRowButton(QPushButton* button) {
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::TabFocus);
    button->setFixedHeight(28);
    button->setMinimumWidth(72);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    button->setContentsMargins(0, 0, 0, 0);
}

// Puts the button alone into an indented row of the vertical layout that holds it, once.
void applyRightPanelInset(QPushButton* button, int inset) {
    // The property makes a repeated call harmless. Without it the button would be found in no
    // column the second time only because it already sits in a row, and the intent would rest on
    // that accident.
    if (button == nullptr || button->property("rightPanelInsetApplied").toBool()) return;
    QWidget* parent = button->parentWidget();
    if (parent == nullptr || parent->layout() == nullptr) return;
    QList<QVBoxLayout*> columns;
    // findChildren returns nested layouts but not the layout it is called on, so the parent's own
    // layout is added separately, and first. Rows are left out because the inset row is meant to
    // replace an entry of a vertical column.
    if (auto* top = qobject_cast<QVBoxLayout*>(parent->layout())) columns.append(top);
    columns += parent->layout()->findChildren<QVBoxLayout*>();
    for (QVBoxLayout* column : columns) {
        const int index = column->indexOf(button);
        if (index < 0) continue;
        // The index is taken before the removal, which shifts the later items up. With the button
        // at index 2, its successor moves to 2, and inserting the row at 2 puts it back in front.
        // Removing the button from the layout does not delete it, and insertLayout takes ownership
        // of the row.
        column->removeWidget(button);
        auto* row = new QHBoxLayout();
        row->setContentsMargins(inset, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(button);
        column->insertLayout(index, row);
        button->setProperty("rightPanelInsetApplied", true);
        return;
    }
}

// To be called once for a bar: the font size is derived from the current font, so a second call
// would enlarge it again, for example from 13 to 15 and then to 17 pixels.
void styleTabBar(QTabBar* bar, bool underlineSelected, bool dark) {
    if (bar == nullptr) return;
    // Two pixels larger than the tab widget's text.
    QFont font = bar->font();
    font.setPixelSize(QFontInfo(font).pixelSize() + 2);
    bar->setFont(font);
    const QString selectedBorder =
        underlineSelected ? QStringLiteral("2px solid %1").arg(theme::qssColor(theme::activeBrandThemePalette(dark).PRIMARY))
                          : QStringLiteral("none");
    // The four strings go into a single arg call, which fills the placeholders in one pass. A
    // percent sign inside an inserted value is therefore not taken for another placeholder, as it
    // could be with chained calls.
    bar->setStyleSheet(QStringLiteral("QTabBar { border-bottom: 1px solid %1; min-height: 22px; }"
                                      "QTabBar::tab { color: %2; background: transparent; padding: 1px 18px; }"
                                      "QTabBar::tab:selected { color: %3; border-bottom: %4; }")
                           .arg(kTabBarBorder.pick(dark), kTabText.pick(dark), kSelectedTabText.pick(dark),
                                selectedBorder));
}

// Margins come in Qt's order of left, top, right, bottom, followed by the spacing between items.
// Both setters replace earlier values, so where a layout is set twice the last call wins.
void setMargins(QLayout* layout, int left, int top, int right, int bottom, int spacing) {
    if (layout == nullptr) return;
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(spacing);
}

// Factors are matched to items by position, and spacers and nested layouts count as items too.
// Surplus factors are ignored, and items beyond the list keep their stretch. In a row of label,
// slider and value box, {0, 1, 0} hands the spare width to the slider.
void setStretches(QBoxLayout* layout, std::initializer_list<int> factors) {
    if (layout == nullptr) return;
    int index = 0;
    for (int factor : factors) {
        if (index < layout->count()) layout->setStretch(index, factor);
        ++index;
    }
}

// A field label of the settings column: its text, one width, the field font.
void placeFieldLabel(QLabel* label, const QString& text, int width, const QFont& fieldFont) {
    // QLabel does not elide its text, so the width passed in has to be measured from the same text
    // and font that are set here, or the end of a long translation is cut off.
    if (label == nullptr) return;
    label->setText(text);
    label->setFixedWidth(width);
    label->setFixedHeight(24);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setContentsMargins(0, 0, 1, 0);
    label->setFont(fieldFont);
}

// QLayout::setAlignment finds a widget just among the layout's direct items. Call this after the
// widget has been added; before that it has no effect.
void alignInRow(QLayout* row, QWidget* widget, Qt::Alignment alignment) {
    if (row != nullptr && widget != nullptr) row->setAlignment(widget, alignment);
}

}  // namespace

// Turns the first settings tab into a header bar, with the title at its left and the action
// buttons at its right. A call creates new widgets and repoints the three button members at them.
void MainWindow::buildSettingsTabHeader() {
    if (ui.tabWidget_2 == nullptr || ui.tabWidget_2->tabBar() == nullptr) return;
    QTabBar* bar = ui.tabWidget_2->tabBar();

    auto* title = new QLabel(tr("Settings"), bar);
    title->setObjectName(QStringLiteral("settingsHeaderTitle"));
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title->setContentsMargins(5, 0, 0, 0);

    // A tab takes one widget per side, so the three buttons share this container.
    auto* header = new QWidget(bar);
    header->setObjectName(QStringLiteral("settingsTabHeader"));
    header->setAttribute(Qt::WA_StyledBackground, false);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 8, 0);
    row->setSpacing(4);

    // The member field holds the address of a window pointer, which lets the loop store each
    // button it creates. The table order is also the order of the buttons from left to right.
    struct Action {
        QToolButton** member;
        const char* icon;
        QString text;
        void (MainWindow::*slot)();
    };
    const Action actions[] = {
        {&saveSettingsButton, ":/QUORVEX/icon/action_save.svg", tr("Save current settings as preset"),
         &MainWindow::saveCurrentSettingsAsPreset},
        {&openPresetsButton, ":/QUORVEX/icon/action_open_presets.svg", tr("Open saved presets"),
         &MainWindow::openPresetPanel},
        {&resetSettingsButton, ":/QUORVEX/icon/action_reset.svg", tr("Reset current settings"),
         &MainWindow::resetCurrentSettings},
    };
    for (const Action& action : actions) {
        auto* button = new QToolButton(header);
        styleSettingsHeaderButton(button, QString::fromLatin1(action.icon), action.text, isDarkTheme);
        row->addWidget(button);
        connect(button, &QToolButton::clicked, this, action.slot);
        *action.member = button;
    }

    // The title label stands in for the tab's text; with both in place the caption would show
    // twice.
    ui.tabWidget_2->setTabText(0, QString());
    bar->setTabButton(0, QTabBar::LeftSide, title);
    bar->setTabButton(0, QTabBar::RightSide, header);
}

// The order of the steps carries meaning. Labels get their size property before the headers apply
// colours, the headers are built before the footer adds the import button to one of them, and the
// footer creates the render button before its text fitting is set up.
void MainWindow::adjustFormWidgets() {
    const bool dark = isDarkTheme;

    // Layout margins and spacings.
    setMargins(ui.verticalLayout_9, 0, 10, 0, 6, 6);
    setMargins(ui.verticalLayout_8, 0, 0, 0, 0, 0);
    setMargins(ui.verticalLayout_14, 0, 0, 0, 0, 0);
    setMargins(ui.verticalLayout_10, 8, 8, 8, 8, 0);
    setMargins(ui.verticalLayout_3, 0, 0, 0, 0, 6);
    if (ui.verticalLayout_2 != nullptr) ui.verticalLayout_2->setSpacing(8);
    setMargins(ui.verticalLayout_4, 0, 8, 0, 0, 8);
    for (QHBoxLayout* row :
         {ui.horizontalLayout_3, ui.horizontalLayout_lightness, ui.horizontalLayout_4, ui.horizontalLayout_5,
          ui.horizontalLayout_contrast, ui.horizontalLayout_saturation, ui.horizontalLayout_8,
          ui.horizontalLayout_image_settings_header, ui.horizontalLayout_frame_info_header,
          ui.horizontalLayout_frame_resolution, ui.horizontalLayout_frame_fit_rule,
          ui.horizontalLayout_anamorphic_label, ui.horizontalLayout_format_selector,
          ui.horizontalLayout_resolution_selector, ui.horizontalLayout_export_header})
        setMargins(row, 0, 0, 0, 0, 2);
    // These rows were just given a spacing of 2 by the loop above, so their wider gaps have to be
    // set after it.
    if (ui.horizontalLayout_format_selector != nullptr) ui.horizontalLayout_format_selector->setSpacing(6);
    if (ui.horizontalLayout_resolution_selector != nullptr) ui.horizontalLayout_resolution_selector->setSpacing(6);
    if (ui.horizontalLayout_export_header != nullptr) ui.horizontalLayout_export_header->setSpacing(8);

    // Section headers.
    const QFont titleFont = ui.label_metadata != nullptr ? ui.label_metadata->font() : font();
    styleSectionHeader(ui.label_image_settings_section, nullptr, titleFont, dark);
    if (ui.line_image_settings_section != nullptr) ui.line_image_settings_section->hide();
    // Of the rules around the frame and anamorphic titles, the ones styled here act as dividers,
    // while the ones named after the titles are hidden.
    styleSectionHeader(nullptr, ui.line_frame_section, titleFont, dark);
    styleSectionHeader(ui.label_frame_info_section, nullptr, titleFont, dark);
    if (ui.line_frame_info_section != nullptr) ui.line_frame_info_section->hide();
    styleSectionHeader(nullptr, ui.line_anamorphic_top_section, titleFont, dark);
    styleSectionHeader(ui.label_AnamorphicLens, nullptr, titleFont, dark);
    if (ui.line_anamorphic_section != nullptr) ui.line_anamorphic_section->hide();

    // Field labels.
    const QFont fieldFont = settingsFieldFont(titleFont);
    // Has to run before buildImportHeader, which calls applyLabelColours. A label without the
    // stored size would get "font-size: 0px" there.
    for (QLabel* label : fieldLabels()) styleFieldLabel(label, fieldFont);

    // The form's export block is switched off; exports start from the lists and the queue.
    if (ui.horizontalLayout_playback_output_header != nullptr)
        ui.horizontalLayout_playback_output_header->setEnabled(false);
    // The list type is spelled out because the entries are labels, frames, combos and buttons,
    // from which the compiler could not deduce a common QWidget*.
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             ui.label_playback_output_section, ui.line_playback_output_header, ui.line_export_section,
             ui.label_export_section, ui.line_export_header, ui.label_export_format_main,
             ui.comboBox_export_format_main, ui.label_export_resolution_main,
             ui.comboBox_export_resolution_main, ui.pushButton_addtoqueue, ui.pushButton_exportone})
        if (hidden != nullptr) hidden->hide();
    // changeSize does not tell the layout about the new size, so the layout is invalidated by
    // hand; otherwise it could go on using the cached one.
    if (ui.verticalSpacer_settings != nullptr) {
        ui.verticalSpacer_settings->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
        if (ui.verticalLayout_10 != nullptr) ui.verticalLayout_10->invalidate();
    }
    styleSectionHeader(ui.label_export_section, ui.line_export_header, titleFont, dark);
    if (ui.verticalSpacer_reset != nullptr) {
        ui.verticalSpacer_reset->changeSize(0, 12, QSizePolicy::Minimum, QSizePolicy::Fixed);
        if (ui.verticalLayout_3 != nullptr) ui.verticalLayout_3->invalidate();
    }
    if (ui.pushButton_reset != nullptr) {
        ui.pushButton_reset->setFixedHeight(36);
        ui.pushButton_reset->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // The import header comes first because buildImportHeader also styles the queue's row. In the
    // other order it would put the queue row's right margin back from 12 to 0.
    buildImportHeader();
    buildQueueHeader();

    // The label column: one width for the nine field labels, measured from the translated texts.
    const QFont measureFont = settingsFieldFont(font());
    const int wA = widestAdvance(measureFont, {tr("Exposure"), tr("Lightness"), tr("WB/K"), tr("CC"),
                                               tr("Contrast"), tr("Saturation"), tr("FPS"),
                                               tr("Resolution"), tr("Fit Rule")});
    // The two export labels are measured apart from the main column, and so are the longer
    // desqueeze labels. wC already contains its 2 pixels of padding, while wA and wB get theirs
    // where they are used.
    const int wB = widestAdvance(measureFont, {tr("Export as"), tr("Resolution")});
    const int wC = widestAdvance(measureFont, {tr("Desqueeze Direction"), tr("Desqueeze Ratio")}) + 2;
    placeFieldLabel(ui.label_Exposure, tr("Exposure"), wA + 2, measureFont);
    placeFieldLabel(ui.label_Lightness, tr("Lightness"), wA + 2, measureFont);
    placeFieldLabel(ui.label_WB, tr("WB/K"), wA + 2, measureFont);
    placeFieldLabel(ui.label_Tint, tr("CC"), wA + 2, measureFont);
    placeFieldLabel(ui.label_Contrast, tr("Contrast"), wA + 2, measureFont);
    placeFieldLabel(ui.label_Saturation, tr("Saturation"), wA + 2, measureFont);
    placeFieldLabel(ui.label_FPS, tr("FPS"), wA + 2, measureFont);
    placeFieldLabel(ui.label_frame_resolution, tr("Resolution"), wA + 2, measureFont);
    placeFieldLabel(ui.label_frame_fit_rule, tr("Fit Rule"), wA + 2, measureFont);
    placeFieldLabel(ui.label_AnamorphicDirection, tr("Desqueeze Direction"), wC, measureFont);
    placeFieldLabel(ui.label_AnamorphicFactor, tr("Desqueeze Ratio"), wC, measureFont);
    // The title copies the font and sheet of the image settings title, so the two section headings
    // stay identical whatever was set on that one.
    if (ui.label_AnamorphicLens != nullptr && ui.label_image_settings_section != nullptr) {
        ui.label_AnamorphicLens->setFont(ui.label_image_settings_section->font());
        ui.label_AnamorphicLens->setFixedHeight(28);
        ui.label_AnamorphicLens->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        ui.label_AnamorphicLens->setContentsMargins(0, 0, 0, 0);
        ui.label_AnamorphicLens->setStyleSheet(ui.label_image_settings_section->styleSheet());
    }
    alignInRow(ui.horizontalLayout_anamorphic_label, ui.line_anamorphic_section, Qt::AlignVCenter);
    placeFieldLabel(ui.label_export_format_main, tr("Export as"), wB + 2, measureFont);
    placeFieldLabel(ui.label_export_resolution_main, tr("Resolution"), wB + 2, measureFont);
    // Takes back the one-pixel right margin that placeFieldLabel has just set, so this has to
    // follow it.
    for (QLabel* label : {ui.label_FPS, ui.label_export_format_main})
        if (label != nullptr) {
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            label->setContentsMargins(0, 0, 0, 0);
        }
    if (ui.label_export_resolution_main != nullptr) {
        ui.label_export_resolution_main->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ui.label_export_resolution_main->setContentsMargins(0, 0, 0, 0);
    }

    // Sliders and value boxes.
    for (QSlider* slider : {ui.horizontalSlider_Exposure, ui.horizontalSlider_Lightness, ui.horizontalSlider_WB,
                            ui.horizontalSlider_Tint, ui.horizontalSlider_Contrast, ui.horizontalSlider_Saturation})
        if (slider != nullptr) {
            slider->setMinimumWidth(0);
            slider->setMaximumWidth(kUnbounded);
            // With tracking on, move events arrive without a pressed button, so the window's event
            // filter, installed on the next line, also sees the pointer hovering over a slider.
            slider->setMouseTracking(true);
            slider->installEventFilter(this);
        }
    // A starting size. fitValueFieldsToTheirRanges later reads the 64 back as the minimum width,
    // so the fields can grow beyond it but not shrink below it.
    for (QAbstractSpinBox* box :
         std::initializer_list<QAbstractSpinBox*>{ui.lineEdit_Exposure, ui.lineEdit_Lightness, ui.lineEdit_WB,
                                                  ui.lineEdit_Tint, ui.lineEdit_Contrast, ui.lineEdit_Saturation})
        if (box != nullptr) box->setFixedSize(64, 28);

    // Combo boxes.
    for (QComboBox* combo : {ui.comboBox_FPS, ui.comboBox_frame_resolution, ui.comboBox_frame_fit_rule,
                             ui.comboBox_AnamorphicDirection, ui.comboBox_AnamorphicFactor,
                             ui.comboBox_export_format_main, ui.comboBox_export_resolution_main})
        if (combo != nullptr) {
            combo->setFocusPolicy(Qt::TabFocus);
            combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            combo->setFixedHeight(28);
        }
    for (QSpinBox* box : {ui.spinBox_frame_width, ui.spinBox_frame_height})
        if (box != nullptr) {
            box->setFixedHeight(28);
            box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        }
    const QFont factorFont = ui.comboBox_AnamorphicFactor != nullptr ? ui.comboBox_AnamorphicFactor->font() : font();
    // One width for the short combos, from sample texts plus 34 pixels. If the widest sample takes
    // 90 pixels, wK is 124. Translations enter through tr, so a longer word for "Horizontal"
    // widens the combos with it.
    const int wK = widestAdvance(factorFont, {tr("Horizontal"), tr("2.50 (Custom)"), QStringLiteral("120")}) + 34;
    for (QComboBox* combo : {ui.comboBox_FPS, ui.comboBox_AnamorphicDirection, ui.comboBox_AnamorphicFactor})
        if (combo != nullptr) {
            combo->setFixedWidth(wK);
            combo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
            updateComboPopupWidth(combo, 0, true, false);
        }
    if (QComboBox* combo = ui.comboBox_frame_resolution) {
        // The resolution combo gets at least 190 pixels: a wK of 124 gives 190, a wK of 234 stays
        // 234. Its maximum is lifted so that it may grow with the panel, unlike the fixed combos.
        combo->setMinimumWidth(std::max(wK, 190));
        combo->setMaximumWidth(kUnbounded);
        combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        combo->setProperty("skipDisplayFit", false);
        combo->setProperty("usePopupFullLabels", true);
        // The property keeps a copy of the font as it is now, so a later change to the combo's own
        // font leaves the stored one untouched.
        combo->setProperty("baseDisplayFont", combo->font());
        updateComboPopupWidth(combo, 0, true, true);
    }
    if (QComboBox* combo = ui.comboBox_frame_fit_rule) {
        combo->setFixedWidth(wK);
        combo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        applyComboPopupViewStyle(combo, dark);
        updateComboPopupWidth(combo, 0, true, false);
    }
    if (QComboBox* combo = ui.comboBox_AnamorphicFactor) {
        combo->setProperty("skipDisplayFit", false);
        combo->setProperty("baseDisplayFont", combo->font());
    }
    for (QComboBox* combo : {ui.comboBox_export_format_main, ui.comboBox_export_resolution_main})
        if (combo != nullptr) combo->setMinimumWidth(0);

    // Row stretches: the slider takes the room of its row, the combos keep to the right.
    for (QHBoxLayout* row : {ui.horizontalLayout_3, ui.horizontalLayout_lightness, ui.horizontalLayout_4,
                             ui.horizontalLayout_5, ui.horizontalLayout_contrast, ui.horizontalLayout_saturation})
        setStretches(row, {0, 1, 0});
    for (QHBoxLayout* row : {ui.horizontalLayout_8, ui.horizontalLayout_format_selector,
                             ui.horizontalLayout_resolution_selector, ui.horizontalLayout_frame_resolution})
        setStretches(row, {0, 1});
    // Here the free width goes to the label, because the combos in these rows have the fixed width
    // wK.
    for (QHBoxLayout* row : {ui.horizontalLayout_frame_fit_rule, ui.horizontalLayout_anamorphic_direction,
                             ui.horizontalLayout_anamorphic_factor})
        setStretches(row, {1, 0});
    // An item with a horizontal alignment keeps its own width instead of filling its cell, so the
    // combo sits against the right edge and spare room stays at its left.
    alignInRow(ui.horizontalLayout_8, ui.comboBox_FPS, Qt::AlignRight | Qt::AlignVCenter);
    alignInRow(ui.horizontalLayout_frame_resolution, ui.comboBox_frame_resolution, Qt::AlignRight | Qt::AlignVCenter);
    alignInRow(ui.horizontalLayout_frame_fit_rule, ui.comboBox_frame_fit_rule, Qt::AlignRight | Qt::AlignVCenter);
    alignInRow(ui.horizontalLayout_anamorphic_direction, ui.comboBox_AnamorphicDirection,
               Qt::AlignRight | Qt::AlignVCenter);
    alignInRow(ui.horizontalLayout_anamorphic_factor, ui.comboBox_AnamorphicFactor, Qt::AlignRight | Qt::AlignVCenter);
    if (ui.horizontalLayout_8 != nullptr) ui.horizontalLayout_8->setSpacing(10);

    // The right panel's buttons start under the field column.
    applyRightPanelInset(ui.pushButton_reset, wA + 4);
    // The inset equals the label width plus the row spacing: wB + 2 for the label and 6 between
    // label and combo make wB + 8. For the reset button it is wA + 2 and a spacing of 2, hence wA
    // + 4. Changing a label width or spacing above means changing these sums as well.
    applyRightPanelInset(ui.pushButton_addtoqueue, wB + 8);
    applyRightPanelInset(ui.pushButton_exportone, wB + 8);

    buildImportFooter();

    // Right-panel buttons. Their icons follow the appearance, so they stay visible on dark.
    if (ui.pushButton_reset != nullptr) {
        // Sets the caption that replaces the form's text; the null icon set next removes any icon
        // the button had.
        ui.pushButton_reset->setText(tr("Apply to all"));
        ui.pushButton_reset->setIcon(QIcon());
        ui.pushButton_reset->setToolTip(tr("Apply the current settings to all clips"));
    }
    // Their icons are set with the other action buttons' (refreshActionButtonIcons).
    for (QPushButton* button : {ui.pushButton_delete_import, ui.pushButton_addtoqueue})
        if (button != nullptr) button->setIconSize(QSize(22, 14));
    if (ui.pushButton_exportone != nullptr) {
        ui.pushButton_exportone->setIconSize(QSize(14, 14));
        ui.pushButton_exportone->setStyleSheet(QString());
    }
    // The button is created in buildImportFooter, so this has to come after that call. The null
    // test covers the case where the footer returned early because the page or its layout is
    // absent.
    if (renderSelectedImportButton != nullptr) renderSelectedImportButton->setStyleSheet(QString());
    // Their texts are fitted to the width the layout gives them, also when only that width changes.
    KeepWorkflowButtonTextFitted(ui.pushButton_exportone);
    KeepWorkflowButtonTextFitted(renderSelectedImportButton, [this] { fitRenderSelectedText(); });

    // Tab page backgrounds and tab bars.
    const QString pageColor = kTabPage.pick(dark);
    // The selector names the page by its object name. A bare background rule would pass down to
    // the child widgets and paint their backgrounds too.
    if (ui.tab_import != nullptr)
        ui.tab_import->setStyleSheet(QStringLiteral("QWidget#tab_import { background-color: %1; }").arg(pageColor));
    if (ui.tab_queue != nullptr)
        ui.tab_queue->setStyleSheet(QStringLiteral("QWidget#tab_queue { background-color: %1; }").arg(pageColor));
    if (ui.tab != nullptr)
        ui.tab->setStyleSheet(QStringLiteral("QWidget#tab { background-color: %1; }").arg(pageColor));
    // Only the left bar marks its selected tab with a line in the accent colour; the settings bar
    // has its title and buttons in place of a caption.
    if (ui.tabWidget != nullptr) styleTabBar(ui.tabWidget->tabBar(), true, dark);
    if (ui.tabWidget_2 != nullptr) styleTabBar(ui.tabWidget_2->tabBar(), false, dark);
}

// Uses the ranges as they stand at the call, so it belongs after the ranges are set and after
// adjustFormWidgets has given the fields their base width. With minimum widths of 64 and needs of
// 58 and 71, the whole column becomes 71. Calling it again can widen the fields but not narrow
// them, since the last fixed width counts as their minimum.
void MainWindow::fitValueFieldsToTheirRanges() {
    // The adjustment fields stand in one column, as wide as the widest of them needs and never
    // narrower than it is drawn.
    const std::initializer_list<QAbstractSpinBox*> column{
        ui.lineEdit_Exposure, ui.lineEdit_Lightness, ui.lineEdit_WB,
        ui.lineEdit_Tint,     ui.lineEdit_Contrast,  ui.lineEdit_Saturation};
    int width = 0;
    for (QAbstractSpinBox* field : column)
        if (field != nullptr)
            width = std::max({width, field->minimumWidth(), WidthShowingWholeRange(field)});
    for (QAbstractSpinBox* field : column)
        if (field != nullptr) field->setFixedWidth(width);
    // A stored threshold beyond the range shows as its largest value.
    if (QSpinBox* threshold = ui.spinBox_BadPixelThreshold) {
        // The maximum is raised along with the minimum, because a cap below the needed width would
        // still cut the number off. A box limited to 50 to 60 pixels that needs 72 ends with both
        // limits at 72; a larger maximum is left alone.
        const int needed = WidthShowingWholeRange(threshold);
        threshold->setMinimumWidth(std::max(threshold->minimumWidth(), needed));
        threshold->setMaximumWidth(std::max(threshold->maximumWidth(), needed));
    }
}

// The one list behind both the font pass and the colour pass: a field label missing here would get
// neither. Entries can be null if the form lacks a label, so callers test each one.
QList<QLabel*> MainWindow::fieldLabels() const {
    return {ui.label_Exposure,         ui.label_Lightness,           ui.label_WB,
            ui.label_Tint,             ui.label_Contrast,            ui.label_Saturation,
            ui.label_frame_resolution, ui.label_frame_fit_rule,      ui.label_AnamorphicDirection,
            ui.label_AnamorphicFactor, ui.label_FPS,                 ui.label_export_format_main,
            ui.label_export_resolution_main};
}

// Can be run as often as needed. The first call comes from buildImportHeader, before
// currentClipLabel is created, and buildImportFooter therefore calls it again once that label
// exists.
void MainWindow::applyLabelColours() {
    const bool dark = isDarkTheme;
    // Re-polishing is not free: a sheet is set only when it changes.
    const auto setSheetIfDifferent = [](QWidget* widget, const QString& sheet) {
        if (widget != nullptr && widget->styleSheet() != sheet) widget->setStyleSheet(sheet);
    };
    const QString title = sectionTitleSheet(dark);
    for (QLabel* label : {ui.label_image_settings_section, ui.label_frame_info_section, ui.label_AnamorphicLens,
                          ui.label_export_section})
        setSheetIfDifferent(label, title);
    setSheetIfDifferent(ui.label_import_name, QStringLiteral("QLabel { background: transparent; color: %1; }")
                                                  .arg(kImportHeaderName.pick(dark)));
    // The size is written into the sheet because a font set on the label would lose against the
    // application sheet. The first arg fills the colour, the second the pixel size stored by
    // styleFieldLabel.
    for (QLabel* label : fieldLabels())
        if (label != nullptr)
            setSheetIfDifferent(label, QStringLiteral("QLabel { background: transparent; color: %1; font-size: %2px; }")
                                           .arg(kFieldLabel.pick(dark))
                                           .arg(label->property(kFieldLabelPixelSize).toInt()));
    setSheetIfDifferent(currentClipLabel, QStringLiteral("QLabel { color: %1; font-size: 11px; background: transparent; }")
                                              .arg(kCurrentClip.pick(dark)));
}

// Also styles the queue tab's row, so both headers start alike. The clips row then gets its own
// margins, which buildImportFooter replaces once more after adding the import button.
void MainWindow::buildImportHeader() {
    styleListHeader(ui.horizontalLayout_import_header, ui.checkBox_import_all, ui.label_import_name);
    styleListHeader(ui.horizontalLayout_queue_header, ui.checkBox_queue_all, ui.label_queue_name);
    if (ui.horizontalLayout_import_header != nullptr) setMargins(ui.horizontalLayout_import_header, 0, 0, 0, 0, 8);
    for (QCheckBox* box : {ui.checkBox_import_all, ui.checkBox_queue_all})
        if (box != nullptr) box->setFocusPolicy(Qt::NoFocus);

    // In this header the buttons created below take over the selection, so the checkbox is hidden
    // but stays in the row; a hidden widget takes no room in a layout.
    if (ui.checkBox_import_all != nullptr) ui.checkBox_import_all->hide();
    if (QLabel* name = ui.label_import_name) {
        name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        name->setFixedHeight(16);
        name->setIndent(0);
        name->setContentsMargins(0, 0, 0, 1);
        name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        alignInRow(ui.horizontalLayout_import_header, name, Qt::AlignVCenter);
    }
    applyLabelColours();
    if (ui.tab_import == nullptr || ui.horizontalLayout_import_header == nullptr) return;
    struct RowButton {
        QPushButton** member;
        const char* name;
        QString text;
        bool visible;
        void (MainWindow::*slot)();
    };
    // The row starts with just Select showing. The other two buttons are created hidden but
    // already connected, so switching modes needs no more than a change of visibility.
    const RowButton buttons[] = {
        {&clipSelectButton, "pushButton_clip_select", tr("Select"), true, &MainWindow::enterImportSelectMode},
        {&clipSelectAllButton, "pushButton_clip_select_all", tr("Select All"), false, &MainWindow::onSelectAllClicked},
        {&clipDoneButton, "pushButton_clip_done", tr("Done"), false, &MainWindow::exitImportSelectMode},
    };
    for (const RowButton& row : buttons) {
        auto* button = new QPushButton(row.text, ui.tab_import);
        button->setObjectName(QString::fromLatin1(row.name));
        styleFlatRowButton(button);
        ui.horizontalLayout_import_header->addWidget(button, 0, Qt::AlignVCenter);
        button->setVisible(row.visible);
        connect(button, &QPushButton::clicked, this, row.slot);
        *row.member = button;
    }
    // Just the count label stretches, which keeps the buttons together at the right. The import
    // button joins the row later with a stretch of 0, so this distribution still holds.
    QHBoxLayout* header = ui.horizontalLayout_import_header;
    for (int i = 0; i < header->count(); ++i)
        header->setStretch(i, header->itemAt(i)->widget() == ui.label_import_name ? 1 : 0);

    importSelectionCountLabel = new QLabel(ui.tab_import);
    importSelectionCountLabel->setObjectName(QStringLiteral("label_import_selection_count"));
    importSelectionCountLabel->setStyleSheet(QStringLiteral("QLabel { color: #8A929A; font-size: 12px; padding: 4px 8px; }"));
    importSelectionCountLabel->hide();
    // Places the count directly below the list: with the list at index 1 it goes to index 2. It
    // starts hidden and takes no space until it is shown.
    if (ui.verticalLayout_9 != nullptr && ui.listWidget_import != nullptr)
        ui.verticalLayout_9->insertWidget(ui.verticalLayout_9->indexOf(ui.listWidget_import) + 1,
                                          importSelectionCountLabel);
}

void MainWindow::buildQueueHeader() {
    if (ui.horizontalLayout_queue_header == nullptr || ui.tab_queue == nullptr) return;
    ui.horizontalLayout_queue_header->setContentsMargins(8, 0, 12, 0);
    // The stretch takes up the free width, which pushes the expand button to the right end of the
    // row.
    ui.horizontalLayout_queue_header->addStretch(1);
    queueExpandAllButton = new QToolButton(ui.tab_queue);
    queueExpandAllButton->setObjectName(QStringLiteral("toolButton_queue_expand_all"));
    queueExpandAllButton->setAutoRaise(true);
    queueExpandAllButton->setCursor(Qt::PointingHandCursor);
    queueExpandAllButton->setFocusPolicy(Qt::TabFocus);
    queueExpandAllButton->setFixedSize(14, 14);
    queueExpandAllButton->setIcon(QIcon(QStringLiteral(":/QUORVEX/icon/chevron_down.svg")));
    queueExpandAllButton->setIconSize(QSize(10, 10));
    queueExpandAllButton->setToolTip(tr("Expand all details"));
    queueExpandAllButton->hide();
    ui.horizontalLayout_queue_header->addWidget(queueExpandAllButton, 0, Qt::AlignRight | Qt::AlignVCenter);
    connect(queueExpandAllButton, &QToolButton::clicked, this, &MainWindow::onExpandAllClicked);
}

// Rebuilds the bottom of the clips tab from a separator, the current clip's label and a row with
// two buttons. It relies on buildImportHeader having run, since the import button is appended
// behind the selection buttons there.
void MainWindow::buildImportFooter() {
    QVBoxLayout* page = ui.verticalLayout_9;
    if (page == nullptr || ui.tab_import == nullptr) return;
    // Removing a button from the layout neither deletes nor hides it; it stays a child of the page
    // until it is added to its new row below.
    if (ui.pushButton_delete_import != nullptr) page->removeWidget(ui.pushButton_delete_import);
    if (ui.pushButton_import != nullptr) page->removeWidget(ui.pushButton_import);

    clipsFooter = new QWidget(ui.tab_import);
    clipsFooter->setAutoFillBackground(false);
    clipsFooter->setObjectName(QStringLiteral("clipsFooterContainer"));
    clipsFooter->setStyleSheet(QStringLiteral("#clipsFooterContainer { background: transparent; }"));
    auto* footerLayout = new QVBoxLayout(clipsFooter);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->setSpacing(0);

    auto* separator = new QWidget(clipsFooter);
    separator->setObjectName(QStringLiteral("clipsFooterSeparator"));
    // A plain QWidget does not reliably paint a style sheet background by itself; this attribute
    // makes it do so, and without it the one-pixel line could stay blank.
    separator->setAttribute(Qt::WA_StyledBackground, true);
    separator->setFixedHeight(1);
    footerLayout->addWidget(separator);

    currentClipLabel = new QLabel(clipsFooter);
    currentClipLabel->setObjectName(QStringLiteral("label_current_clip"));
    // With the default format QLabel guesses whether a text is rich text, so a name containing
    // tags could lose characters. As plain text it is shown exactly as given.
    currentClipLabel->setTextFormat(Qt::PlainText);
    currentClipLabel->setContentsMargins(6, 8, 0, 4);
    applyLabelColours();
    currentClipLabel->setVisible(true);
    footerLayout->addWidget(currentClipLabel);

    // The row has no parent yet. addLayout further down hands it to the footer, which also becomes
    // the parent of the buttons placed in the row, including the one created on the page.
    importActionRow = new QHBoxLayout();
    importActionRow->setObjectName(QStringLiteral("importActionRow"));
    importActionRow->setContentsMargins(8, 8, 8, 8);
    importActionRow->setSpacing(8);
    if (QPushButton* remove = ui.pushButton_delete_import) {
        remove->setText(tr("Remove"));
        remove->setFixedHeight(36);
        remove->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        importActionRow->addWidget(remove, 1);
    }
    // The leading space widens the gap between icon and caption. Both buttons in the row have a
    // stretch of 1, so they share its width equally as far as their minimum sizes allow.
    renderSelectedImportButton = new QPushButton(QStringLiteral(" ") + tr("Render Selected"), ui.tab_import);
    renderSelectedImportButton->setObjectName(QStringLiteral("pushButton_render_selected_import"));
    // Starts disabled, so a click cannot open the render settings until other code enables the
    // button.
    renderSelectedImportButton->setEnabled(false);
    renderSelectedImportButton->setFixedHeight(36);
    renderSelectedImportButton->setIconSize(QSize(14, 14));
    renderSelectedImportButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(renderSelectedImportButton, &QPushButton::clicked, this, &MainWindow::openRenderSettingsForImportClips);
    importActionRow->addWidget(renderSelectedImportButton, 1);
    footerLayout->addLayout(importActionRow);

    page->addWidget(clipsFooter);
    // Replaces the margins and the spacing of 6 set at the start of adjustFormWidgets. With no
    // spacing left, the two-pixel widget inserted next is what separates the header from the list.
    setMargins(page, 0, 0, 0, 0, 0);
    auto* gap = new QWidget(ui.tab_import);
    gap->setFixedHeight(2);
    gap->setStyleSheet(QStringLiteral("background: transparent;"));
    // Inserting at the list's own index pushes the list down by one: with the list at 1, the gap
    // takes 1, the list 2 and the count label 3.
    if (ui.listWidget_import != nullptr) page->insertWidget(page->indexOf(ui.listWidget_import), gap);

    // The import button moves into the header row.
    if (QPushButton* import = ui.pushButton_import) {
        import->setText(tr("Import"));
        import->setFlat(true);
        import->setCursor(Qt::PointingHandCursor);
        import->setFocusPolicy(Qt::TabFocus);
        import->setFixedHeight(28);
        import->setMinimumWidth(104);
        import->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Appended last, so the import button ends up to the right of the selection buttons. The
        // layout takes it over from the page column it was removed from above.
        if (ui.horizontalLayout_import_header != nullptr)
            ui.horizontalLayout_import_header->addWidget(import, 0, Qt::AlignVCenter);
        import->setIconSize(QSize(14, 14));
    }
    // Called here because the footer and header buttons now exist and have their final places.
    refreshActionButtonIcons();
    page->setContentsMargins(0, 0, 0, 0);
    // The last word on this row's margins, replacing the zeros from buildImportHeader; an edit to
    // the values there would have no visible effect.
    if (ui.horizontalLayout_import_header != nullptr) setMargins(ui.horizontalLayout_import_header, 6, 5, 8, 4, 8);
}

}  // namespace quorvex::app::ui
