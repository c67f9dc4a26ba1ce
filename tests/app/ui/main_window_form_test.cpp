// The main window's form on its own, and the widgets the constructor adds and rearranges: the
// settings header, the clips header and footer, the label column, the queue tab, the playback
// controls, the shortcuts and the timers.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>

#include "app/ui/main_window_form.h"
#include "app/ui/settings_field_font.h"
#include "app/ui/widgets/expanding_tab_widget.h"
#include "app/ui/widgets/preserving_list_widget.h"
#include "app/ui/widgets/queue_panel_widget.h"
#include "tests/app/ui/main_window_test_support.h"

namespace quorvex::app::ui {
namespace {

using Access = MainWindowTestAccess;
using test_support::MainWindowTest;

// setupUi runs here on a bare QMainWindow, so these checks cover the form alone, before the main
// window's constructor hides, moves or adds anything. The form keeps plain pointers to widgets
// that the window owns.
TEST(MainWindowForm, BuildsTheWindowTreeWithItsSizesTabsAndHiddenBlocks) {
    QMainWindow window;
    Ui_MainWindowUI form;
    form.setupUi(&window);
    EXPECT_EQ(window.objectName(), QStringLiteral("MainWindowUI"));
    EXPECT_EQ(window.size(), QSize(1280, 720));
    EXPECT_EQ(window.minimumSize(), QSize(1024, 720));
    // A size below the minimum is raised in each dimension on its own: 800 becomes 1024 and 500
    // becomes 720.
    window.resize(800, 500);
    EXPECT_EQ(window.size(), QSize(1024, 720));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("QUORVEX Ruru"));

    EXPECT_EQ(form.tabWidget->count(), 2);
    EXPECT_EQ(form.tabWidget->tabText(0), QStringLiteral("Clips"));
    EXPECT_EQ(form.tabWidget->tabText(1), QStringLiteral("Export Queue"));
    EXPECT_EQ(form.tabWidget->currentIndex(), 0);
    EXPECT_EQ(form.tabWidget_2->currentIndex(), 0);
    EXPECT_TRUE(form.tabWidget_2->tabText(0).isEmpty());
    EXPECT_EQ(form.tab->layout(), nullptr);  // the settings page is arranged later

    // isHidden() tells whether a widget was hidden explicitly. isVisible() would be no use here,
    // because it is false for all children of a window that is never shown.
    for (QWidget* hidden : std::initializer_list<QWidget*>{form.frame_BadPixelSettings, form.widget_custom_frame_resolution,
                                                           form.label_frame, form.line_export_section})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    EXPECT_TRUE(form.checkBox_BadPixelHot->isChecked());
    EXPECT_TRUE(form.checkBox_BadPixelDead->isChecked());
    // The slider and the spin box checked below must agree on value, range and step; otherwise one
    // could hold a threshold that the other cannot show.
    for (QAbstractSlider* control : std::initializer_list<QAbstractSlider*>{form.horizontalSlider_BadPixelThreshold}) {
        EXPECT_EQ(control->value(), 100);
        EXPECT_EQ(control->minimum(), 20);
        EXPECT_EQ(control->maximum(), 200);
        EXPECT_EQ(control->singleStep(), 2);
    }
    EXPECT_EQ(form.spinBox_BadPixelThreshold->value(), 100);
    EXPECT_EQ(form.spinBox_BadPixelThreshold->minimum(), 20);
    EXPECT_EQ(form.spinBox_BadPixelThreshold->maximum(), 200);
    EXPECT_EQ(form.spinBox_BadPixelThreshold->singleStep(), 2);
    // The minimum and maximum heights are both 28, so the height is fixed, while 116 is only the
    // least width and the button may grow wider.
    EXPECT_EQ(form.pushButton_false_color->minimumSize(), QSize(116, 28));
    EXPECT_EQ(form.pushButton_false_color->maximumHeight(), 28);
    EXPECT_TRUE(form.pushButton_false_color->isCheckable());
}

TEST_F(MainWindowTest, QueueTabShowsOnlyThePanelAndTheTitleIsTheFormsOwn) {
    auto window = makeWindow(false);
    Ui_MainWindowUI& form = Access::form(*window);
    // The form's own queue widgets still exist and are merely hidden, so the form's pointers to
    // them must stay valid. QueuePanelWidget is what the tab presents instead.
    for (QWidget* hidden : std::initializer_list<QWidget*>{form.checkBox_queue_all, form.label_queue_name, form.listWidget_queue,
                                                           form.pushButton_delete_queue, form.pushButton_exportall})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    // This button is not a member of the form, so it is found by its object name. A renamed object
    // gives null, and the ASSERT stops the test before the pointer is used.
    auto* expand = window->findChild<QToolButton*>(QStringLiteral("toolButton_queue_expand_all"));
    ASSERT_NE(expand, nullptr);
    EXPECT_TRUE(expand->isHidden());
    QueuePanelWidget* panel = Access::queuePanel(*window);
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isHidden());
    // indexOf() returns -1 for a widget the layout does not manage, so this proves that the panel
    // sits in the tab's layout, not merely that it exists.
    EXPECT_GE(form.verticalLayout_8->indexOf(panel), 0);
    EXPECT_EQ(form.verticalLayout_8->spacing(), 0);
    EXPECT_EQ(form.verticalLayout_8->contentsMargins(), QMargins());

    // Without a clip the title names the tab.
    EXPECT_EQ(Access::baseTitle(*window), QStringLiteral("QUORVEX Ruru [Import]"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("QUORVEX Ruru [Import]"));
    EXPECT_TRUE(window->acceptDrops());
    EXPECT_NE(Access::presets(*window), nullptr);
}

TEST_F(MainWindowTest, SettingsTabCarriesItsTitleAndThreeActionsWithTooltips) {
    auto window = makeWindow(false);
    QTabBar* bar = Access::form(*window).tabWidget_2->tabBar();
    // The tab's text stays empty because the title is a label set in the tab's left button slot; a
    // text here would show the title twice.
    EXPECT_TRUE(bar->tabText(0).isEmpty());
    auto* title = qobject_cast<QLabel*>(bar->tabButton(0, QTabBar::LeftSide));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->objectName(), QStringLiteral("settingsHeaderTitle"));
    EXPECT_EQ(title->text(), QStringLiteral("Settings"));
    QWidget* header = bar->tabButton(0, QTabBar::RightSide);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->objectName(), QStringLiteral("settingsTabHeader"));
    // The result follows the order in which the header holds its children, normally the order of
    // creation. The index into tips therefore also pins the sequence save, open, reset.
    const QList<QToolButton*> buttons = header->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 3);
    const QStringList tips = {QStringLiteral("Save current settings as preset"), QStringLiteral("Open saved presets"),
                              QStringLiteral("Reset current settings")};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(buttons[i]->toolTip(), tips[i]);
        EXPECT_EQ(buttons[i]->accessibleName(), tips[i]);
        // This is a dynamic property: one that was never set reads as an invalid QVariant, whose
        // toBool() is false, so a missing mark fails the check.
        EXPECT_TRUE(buttons[i]->property("settingsHeaderAction").toBool());
        EXPECT_EQ(buttons[i]->maximumSize(), QSize(34, 28));
        EXPECT_FALSE(buttons[i]->icon().isNull());
    }
}

TEST_F(MainWindowTest, SettingsLabelColumnHasOneMeasuredWidth) {
    auto window = makeWindow(false);
    Ui_MainWindowUI& form = Access::form(*window);
    // The expected width is measured with the same derived font the settings fields use, not
    // written as a number, so the test holds whichever fonts the machine has.
    const QFontMetrics metrics(settingsFieldFont(window->font()));
    // The widths come from these literal texts and not from the labels, so a changed label text
    // cannot shift the expectation along with it. If the widest text measures 62 pixels, each
    // label must be 64 wide.
    int widest = 0;
    for (const char* text : {"Exposure", "Lightness", "WB/K", "CC", "Contrast", "Saturation", "FPS", "Resolution", "Fit Rule"})
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromLatin1(text)));
    // The map is ordered by pointer, so the labels are visited in no particular order; the text
    // streamed into the width checks tells which one failed.
    const std::map<QLabel*, QString> nine = {
        {form.label_Exposure, "Exposure"},   {form.label_Lightness, "Lightness"},
        {form.label_WB, "WB/K"},             {form.label_Tint, "CC"},
        {form.label_Contrast, "Contrast"},   {form.label_Saturation, "Saturation"},
        {form.label_FPS, "FPS"},             {form.label_frame_resolution, "Resolution"},
        {form.label_frame_fit_rule, "Fit Rule"}};
    for (const auto& [label, text] : nine) {
        EXPECT_EQ(label->text(), text);
        // Equal minimum and maximum widths fix the column, so it neither shrinks nor stretches
        // when the panel is resized.
        EXPECT_EQ(label->minimumWidth(), widest + 2) << text.toStdString();
        EXPECT_EQ(label->maximumWidth(), widest + 2) << text.toStdString();
        EXPECT_EQ(label->maximumHeight(), 24);
    }
    // The export choice labels share the width of the longer text plus one pixel.
    const QFontMetrics exportMetrics(form.label_export_format_main->font());
    // Unlike the nine labels above, these two are measured in the font they carry themselves and
    // not in the settings field font.
    const int exportWidth = std::max(exportMetrics.horizontalAdvance(form.label_export_format_main->text()),
                                     exportMetrics.horizontalAdvance(form.label_export_resolution_main->text())) + 1;
    for (QLabel* label : {form.label_export_format_main, form.label_export_resolution_main}) {
        EXPECT_EQ(label->minimumWidth(), exportWidth);
        EXPECT_EQ(label->maximumWidth(), exportWidth);
    }
}

// The derived font keeps the unit of the given one, points or pixels, and takes two off, but never
// goes below 8 points or 10 pixels.
TEST(SettingsFieldFont, IsTwoSmallerThanTheWindowFontWithAFloor) {
    struct Case {
        int pointSize;
        int pixelSize;
        int expectedPoint;
        int expectedPixel;
    };
    // 10 points give 8, and 13 give 11; 9 would give 7 and is raised to the floor of 8. In pixels
    // 16 gives 14, 12 gives exactly 10, and 8 would give 6 and is raised to 10. The -1 is what
    // QFont reports for the unit that is not in use.
    for (const Case& c : {Case{10, 0, 8, -1}, Case{9, 0, 8, -1}, Case{13, 0, 11, -1}, Case{0, 12, -1, 10},
                          Case{0, 8, -1, 10}, Case{0, 16, -1, 14}}) {
        QFont font;
        // Setting one unit clears the other in QFont, so just one of them may be set; a zero point
        // size in the case selects pixels.
        if (c.pointSize > 0) font.setPointSize(c.pointSize);
        else font.setPixelSize(c.pixelSize);
        const QFont field = settingsFieldFont(font);
        EXPECT_EQ(field.pointSize(), c.expectedPoint) << c.pointSize << "/" << c.pixelSize;
        EXPECT_EQ(field.pixelSize(), c.expectedPixel) << c.pointSize << "/" << c.pixelSize;
    }
}

TEST_F(MainWindowTest, ClipsTabHeaderFooterAndTheHiddenExportBlock) {
    auto window = makeWindow(false);
    Ui_MainWindowUI& form = Access::form(*window);
    // Gives null for an unknown name, so the callers check the pointer before asking anything of
    // it.
    const auto child = [&](const char* name) { return window->findChild<QWidget*>(QString::fromLatin1(name)); };
    for (const char* hidden : {"pushButton_clip_select_all", "pushButton_clip_done", "label_import_selection_count"})
        EXPECT_TRUE(child(hidden) != nullptr && child(hidden)->isHidden()) << hidden;
    EXPECT_TRUE(form.checkBox_import_all->isHidden());
    ASSERT_NE(child("pushButton_clip_select"), nullptr);
    EXPECT_FALSE(child("pushButton_clip_select")->isHidden());

    auto* render = qobject_cast<QPushButton*>(child("pushButton_render_selected_import"));
    ASSERT_NE(render, nullptr);
    EXPECT_FALSE(render->isHidden());
    // The button is on show but disabled in a freshly built window, so hidden and disabled are
    // checked apart.
    EXPECT_FALSE(render->isEnabled());
    // The leading space is part of the button's text and of this exact comparison, as it is for
    // Remove below; the texts of Apply to all and Import have none.
    EXPECT_EQ(render->text(), QStringLiteral(" Render Selected"));
    EXPECT_EQ(form.pushButton_delete_import->text(), QStringLiteral(" Remove"));
    EXPECT_EQ(form.pushButton_reset->text(), QStringLiteral("Apply to all"));
    EXPECT_EQ(form.pushButton_import->text(), QStringLiteral("Import"));
    EXPECT_GE(form.horizontalLayout_import_header->indexOf(form.pushButton_import), 0);
    EXPECT_NE(child("clipsFooterContainer"), nullptr);
    // The selection count sits right under the list.
    EXPECT_EQ(form.verticalLayout_9->indexOf(child("label_import_selection_count")),
              form.verticalLayout_9->indexOf(form.listWidget_import) + 1);

    // These export controls are hidden but stay part of the form, and the label column still gives
    // two of them a common width.
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             form.label_playback_output_section, form.line_export_section, form.label_export_section,
             form.label_export_format_main, form.comboBox_export_format_main, form.label_export_resolution_main,
             form.comboBox_export_resolution_main, form.pushButton_addtoqueue, form.pushButton_exportone})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
}

// The colour a label's text is drawn in, as the window shows it: within the label's area, the
// pixel farthest from the area's most frequent colour (its background).
QString textColourOf(MainWindow& window, QLabel* label) {
    // grab() paints the window with its children into a pixmap, so the colour read is the one the
    // style really produced and not the one a style sheet or palette asks for.
    const QImage shot = window.grab().toImage();
    // The label's area is moved into window coordinates and cut to the picture, so that no pixel
    // outside it is read. A label lying wholly outside leaves the area empty, and the loops below
    // do not run.
    const QRect area = QRect(label->mapTo(&window, QPoint(0, 0)), label->size()).intersected(shot.rect());
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++counts[shot.pixel(x, y)];
    // Without pixels the result is a null string, which equals none of the expected colours, so
    // the caller's comparison fails instead of max_element's end iterator being dereferenced.
    if (counts.empty()) return {};
    // Glyph strokes cover far less of a label than the space around them, so the most frequent
    // colour is taken as the background.
    const QColor background(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                                return a.second < b.second;
                            })->first);
    QColor text = background;
    int farthest = 0;
    // Smoothed glyph edges blend text and background, so many shades lie between the two; the
    // farthest one comes from fully covered pixels. On #252526, text in #C6CBD2 is 161 + 166 + 172
    // = 499 away, while a half covered pixel is only about 250 away.
    for (const auto& [rgb, count] : counts) {
        const QColor colour(rgb);
        const int distance = std::abs(colour.red() - background.red()) + std::abs(colour.green() - background.green()) +
                             std::abs(colour.blue() - background.blue());
        // An area of a single colour never gets past zero, so the background itself is returned,
        // as happens when a label draws no text.
        if (distance > farthest) {
            farthest = distance;
            text = colour;
        }
    }
    // name() writes lower-case digits, while the expected colours are in capitals.
    return text.name(QColor::HexRgb).toUpper();
}

// The section headings of the settings and the clip count are drawn in the heading colour of the
// appearance on show, never in a dimmed, disabled-looking one: in a window started dark, and after
// the appearance was switched either way.
TEST_F(MainWindowTest, SectionHeadingsTakeTheHeadingColourOfTheAppearanceShown) {
    // startDark is the appearance the window opens with and shownDark the one it must have when
    // the colours are read. Where they are equal, nothing is switched.
    struct Case {
        const char* name;
        bool startDark;
        bool shownDark;
        const char* colour;
    };
    for (const Case& c : {Case{"started dark", true, true, "#C6CBD2"},
                          Case{"light switched to dark", false, true, "#C6CBD2"},
                          Case{"dark switched to light", true, false, "#525A63"}}) {
        SCOPED_TRACE(c.name);
        auto window = openShownWindow(c.startDark);
        if (c.startDark != c.shownDark) {
            // The running window follows this application property. The change is picked up while
            // events are processed, hence the wait of up to two seconds for the window's own flag.
            qApp->setProperty("quorvexAppearance", c.shownDark ? QStringLiteral("dark") : QStringLiteral("light"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return Access::isDarkTheme(*window) == c.shownDark; }, 2000));
            // The flag can turn before the labels have been styled and painted again, so the event
            // loop runs a little longer before the colours are read.
            QTest::qWait(50);
        }
        Ui_MainWindowUI& form = Access::form(*window);
        for (QLabel* heading : {form.label_image_settings_section, form.label_frame_info_section,
                                form.label_AnamorphicLens, form.label_import_name})
            EXPECT_EQ(textColourOf(*window, heading).toStdString(), c.colour)
                << heading->objectName().toStdString() << " \"" << heading->text().toStdString() << "\"";
        // Only the switch from light to dark leaves a picture behind, so the other cases do not
        // overwrite it.
        if (!c.startDark && c.shownDark)
            EXPECT_TRUE(window->grab().save(test_support::uiArtifact(QStringLiteral("sections_dark.png"))));
        // The window goes first, so that it does not react to the property being cleared. An
        // invalid QVariant removes the dynamic property, which keeps this case's appearance out of
        // the next case and out of later tests.
        window.reset();
        qApp->setProperty("quorvexAppearance", QVariant());
    }
}

TEST_F(MainWindowTest, OnlyTheClipsTabBarUnderlinesItsSelectedTab) {
    auto window = makeWindow(true);
    Ui_MainWindowUI& form = Access::form(*window);
    // The underline colour is taken from the active dark brand palette and formatted by the
    // theme's own helper, so a changed brand colour needs no change here.
    const QString primary = theme::qssColor(theme::activeBrandThemePalette(true).PRIMARY);
    // The whole rule is compared as text, spacing included, so rewording the style sheet breaks
    // this check even when the look stays the same.
    EXPECT_TRUE(form.tabWidget->tabBar()->styleSheet().contains(
        QStringLiteral("QTabBar::tab:selected { color: #CCCCCC; border-bottom: 2px solid %1; }").arg(primary)));
    EXPECT_TRUE(form.tabWidget_2->tabBar()->styleSheet().contains(
        QStringLiteral("QTabBar::tab:selected { color: #CCCCCC; border-bottom: none; }")));
    EXPECT_TRUE(form.tab_import->styleSheet().contains(QStringLiteral("#252526")));
}

TEST_F(MainWindowTest, PlaybackModeCycleAndTransportRow) {
    auto window = makeWindow(false);
    QComboBox* modes = Access::playbackModeCombo(*window);
    ASSERT_NE(modes, nullptr);
    EXPECT_TRUE(modes->isHidden());
    ASSERT_EQ(modes->count(), 3);
    const QStringList texts = {QStringLiteral("Single"), QStringLiteral("Loop Clip"), QStringLiteral("List Loop")};
    // The stored values do not follow the row order: Loop Clip is row 1 with value 2, and List
    // Loop is row 2 with value 1. Row index and mode value are therefore not interchangeable.
    const QList<int> data = {0, 2, 1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(modes->itemText(i), texts[i]);
        EXPECT_EQ(modes->itemData(i).toInt(), data[i]);
    }
    QPushButton* button = Access::playbackModeButton(*window);
    ASSERT_NE(button, nullptr);
    // Without a clip the button is dimmed and disabled; the cycle itself is the same with one.
    EXPECT_FALSE(button->isEnabled());
    // click() does nothing on a disabled button, so it has to be enabled by hand before the cycle
    // can be tried.
    button->setEnabled(true);
    // The hidden combo holds the current mode and the button advances its row. The third click
    // goes from row 2 back to row 0, which covers the wrap.
    for (int expected : {1, 2, 0}) {
        button->click();
        EXPECT_EQ(modes->currentIndex(), expected);
    }

    // The seven transport buttons moved into the centre group; the form's spacers did not.
    auto* container = window->findChild<QWidget*>(QStringLiteral("buttonContainer"));
    ASSERT_NE(container, nullptr);
    auto* grid = qobject_cast<QGridLayout*>(container->layout());
    ASSERT_NE(grid, nullptr);
    // An item's layout() is null when the cell holds a widget or a spacer, so the next check also
    // proves that the middle column holds a nested layout.
    QLayout* centre = grid->itemAtPosition(0, 1)->layout();
    ASSERT_NE(centre, nullptr);
    // count() includes spacers as well as widgets. Together with the null check on each item's
    // widget, it shows that the group holds seven widgets and nothing else.
    ASSERT_EQ(centre->count(), 7);
    for (int i = 0; i < centre->count(); ++i) {
        ASSERT_NE(centre->itemAt(i)->widget(), nullptr);
        EXPECT_EQ(centre->itemAt(i)->widget()->maximumSize(), QSize(44, 40));
    }
    auto* timeBar = window->findChild<QWidget*>(QStringLiteral("timeRangeBar"));
    ASSERT_NE(timeBar, nullptr);
    EXPECT_EQ(timeBar->maximumHeight(), 48);
    EXPECT_TRUE(Access::form(*window).horizontalSlider->isHidden());
    auto* info = window->findChild<QLabel*>(QStringLiteral("timeRangeInfoLabel"));
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->isHidden());
}

// Every icon-only button of the transport row paints something, enabled and dimmed, light and
// dark: a missing resource leaves an empty square.
TEST_F(MainWindowTest, TransportButtonsShowTheirIconsInBothAppearances) {
    // Counts the pixels with an alpha above 10 of 255, so almost invisible edge pixels do not pass
    // for a drawn icon. A null pixmap gives an image of zero size and thus a count of 0.
    const auto opaquePixels = [](const QPixmap& pixmap) {
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 10 ? 1 : 0;
        return count;
    };
    for (const bool dark : {false, true}) {
        auto window = makeWindow(dark);
        for (const char* name : {"pushButton_to1", "pushButton_is1", "pushButton_back1", "pushButton_playpause",
                                 "pushButton_forward1", "pushButton_is2", "pushButton_to2", "pushButton_reverseClip",
                                 "pushButton_playbackMode"}) {
            auto* button = window->findChild<QPushButton*>(QString::fromLatin1(name));
            ASSERT_NE(button, nullptr) << name;
            // QIcon derives a disabled pixmap from the normal one when none was supplied, so both
            // modes must give something to count. At a scale of one the pixmap has at most 400
            // pixels, and more than 20 of them must be painted.
            for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled})
                EXPECT_GT(opaquePixels(button->icon().pixmap(QSize(20, 20), mode)), 20)
                    << name << (dark ? " dark" : " light") << (mode == QIcon::Normal ? " normal" : " disabled");
        }
    }
}

// Every icon on a visible button of the window stands out from the button it sits on, light and
// dark, enabled and disabled: no disabled transport button is a blank square and no plain
// button's icon is white on white. Saves the window without a clip, its transport disabled.
TEST_F(MainWindowTest, IconsStandOutFromTheirButtonsEnabledAndDisabled) {
    // The largest difference (sum over red, green and blue) between the icon laid over the
    // button's background and the background alone.
    const auto contrast = [](const QPixmap& icon, QColor background) {
        // ARGB32 keeps colour and alpha separate, which the blending below relies on;
        // premultiplied colours would have the alpha applied twice.
        const QImage image = icon.toImage().convertToFormat(QImage::Format_ARGB32);
        int best = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                const double alpha = qAlpha(pixel) / 255.0;
                // Blends one channel over the background and returns how far it moves. An icon
                // value of 204 over 37 moves it by 167 when opaque, and by 84 at alpha 128. A
                // transparent pixel, or white on white, gives 0.
                const auto channel = [&](int icon, int back) {
                    return std::abs(static_cast<int>(std::lround(alpha * icon + (1.0 - alpha) * back)) - back);
                };
                best = std::max(best, channel(qRed(pixel), background.red()) +
                                          channel(qGreen(pixel), background.green()) +
                                          channel(qBlue(pixel), background.blue()));
            }
        return best;
    };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        auto window = makeWindow(dark);
        // The window state is reset first so that the fixed geometry applies; a maximized window
        // would keep the screen's size instead.
        window->setWindowState(Qt::WindowNoState);
        window->setGeometry(40, 40, 1440, 860);
        window->show();
        // The window has to be really on show, because the loop below picks its buttons by
        // isVisible().
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWait(50);
        // The picture is taken before the loop starts to switch buttons on and off, so it shows
        // the states the window itself has set.
        ASSERT_TRUE(window->grab().save(test_support::uiArtifact(
            dark ? QStringLiteral("icons_disabled_dark.png") : QStringLiteral("icons_disabled_light.png"))));
        int checked = 0;
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            // Buttons without an icon have nothing to compare. A button belonging to another
            // top-level window, such as a child dialog, is not in this window's picture, and its
            // position cannot be mapped into it.
            if (!button->isVisible() || button->icon().isNull() || button->window() != window.get()) continue;
            // Kept so that the button can be put back after both states were forced on it;
            // otherwise it would stay disabled in the pictures taken for the remaining buttons.
            const bool wasEnabled = button->isEnabled();
            for (const bool enabled : {true, false}) {
                button->setEnabled(enabled);
                // A new picture is needed for each state, because a button's background may change
                // when it is enabled or disabled.
                const QImage shot = window->grab().toImage();
                // Inside the button's edge, beside its icon.
                const QPoint inside = button->mapTo(window.get(), QPoint(3, button->height() / 2));
                // The position is in logical pixels and the picture in device pixels: at a ratio
                // of 2, the point (43, 20) is found at (86, 40).
                const QColor background = shot.pixelColor(inside * shot.devicePixelRatio());
                // The icon is fetched in the mode that fits the state and compared apart from the
                // picture, so a button's text cannot be mistaken for its icon.
                const QPixmap icon = button->icon().pixmap(button->iconSize(), enabled ? QIcon::Normal : QIcon::Disabled);
                // The limit applies to the sum of three channels at the icon's strongest pixel, so
                // 90 is an average difference of 30 per channel.
                EXPECT_GE(contrast(icon, background), 90)
                    << button->objectName().toStdString() << " '" << button->text().trimmed().toStdString() << "' "
                    << (enabled ? "enabled" : "disabled") << " on " << background.name().toStdString();
            }
            button->setEnabled(wasEnabled);
            ++checked;
        }
        // If the filter above skipped all buttons, the loop would pass without testing anything;
        // this lower bound rules that out.
        EXPECT_GE(checked, 10);
    }
}

TEST_F(MainWindowTest, OnlyLeftAndRightRepeatAndTheTimersRun) {
    auto window = makeWindow(false);
    std::map<QString, bool> repeats;
    for (QShortcut* shortcut : window->findChildren<QShortcut*>()) {
        // With this context a shortcut works while its window is active, whichever child widget
        // has the focus.
        EXPECT_EQ(shortcut->context(), Qt::WindowShortcut);
        repeats[shortcut->key().toString()] = shortcut->autoRepeat();
    }
    // QShortcut repeats by default, so each false entry stands for a key on which repeating was
    // switched off. Comparing whole maps also catches a shortcut that was added, removed or moved
    // to another key. The names are Qt's portable key texts, which are the same on each platform.
    const std::map<QString, bool> expected = {
        {"Space", false}, {"Left", true},   {"Right", true},  {"R", false},
        {"F", false},     {"F9", false},    {"Ctrl+M", false}, {"Ctrl+H", false},
        {"Meta+Ctrl+F", false}, {"F11", false}, {"Esc", false}};
    EXPECT_EQ(repeats, expected);

    QTimer* tick = Access::uiTickTimer(*window);
    ASSERT_NE(tick, nullptr);
    // 33 ms is about 30 ticks a second. The timer has to repeat, since a single-shot one would
    // stop after its first tick.
    EXPECT_EQ(tick->interval(), 33);
    EXPECT_TRUE(tick->isActive());
    EXPECT_FALSE(tick->isSingleShot());
    QTimer* poll = Access::fileExistenceTimer(*window);
    ASSERT_NE(poll, nullptr);
    // The file check runs every two seconds, far less often than the interface tick, and is
    // already active before a clip is loaded.
    EXPECT_EQ(poll->interval(), 2000);
    EXPECT_TRUE(poll->isActive());
}

}  // namespace
}  // namespace quorvex::app::ui
