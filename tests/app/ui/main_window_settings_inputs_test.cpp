// The settings inputs in the real main window, driven through Qt Test: the adjustment fields and
// their sliders, the floating hint, the frame-size and speed fields, the desqueeze ratios and
// their popup, and the frame and export size choices for synthesised clips. Screenshots of the
// hint and the popup land in the build folder, light and dark.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>
#include <memory>

#include "app/platform/qt_platform_gl.h"
#include "app/ui/widgets/expanding_tab_widget.h"
#include "app/ui/widgets/gl_view_window.h"
#include "core/decoder/decoder_factory.h"
#include "core/interfaces/platform_gl.h"
#include "core/isp/raw_isp_processor_gl.h"
#include "core/player/player_engine.h"
#include "tests/app/ui/gl_test_support.h"
#include "tests/app/ui/main_window_test_support.h"
#include "tests/support/clip_synth.h"

namespace quorvex::app::ui {
namespace {

using Access = MainWindowTestAccess;
using quorvex::test::ScopedEnv;
using test_support::MainWindowTest;

// Returns the full path for a screenshot. The folder is made on each call because saving an image
// does not create missing folders, and mkpath also succeeds when the folder is already there.
QString artifact(const QString& name) {
    QDir().mkpath(QStringLiteral(QUORVEX_UI_ARTIFACT_DIR));
    return QDir(QStringLiteral(QUORVEX_UI_ARTIFACT_DIR)).filePath(name);
}

// Collects the item texts in index order, so comparing the result with a list checks the order and
// the number of entries as well as the wording.
QStringList comboTexts(const QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) texts.append(combo->itemText(i));
    return texts;
}

// Mean grey level of what the preview shows.
double meanGrey(GLViewWindow* view) {
    // Reads back the drawn image, so the result covers all the view shows, including the area
    // around the picture. A null image gives 0.0, which the redraw test takes as nothing drawn yet
    // and keeps waiting.
    const QImage frame = view->grabFramebuffer();
    if (frame.isNull()) return 0.0;
    double sum = 0.0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) sum += qGray(frame.pixel(x, y));
    // The cast makes the pixel count a double product, so it cannot overflow an int.
    return sum / (double(frame.width()) * frame.height());
}

// Fixture that owns one main window at a time. The window does not exist until openWindow() runs,
// and the other helpers dereference it, so a test must call openWindow() first, then importClip()
// if it types into the settings fields.
class SettingsInputsTest : public MainWindowTest {
protected:
    // The preview draws as in the program: OpenGL 4.1 core through the Qt platform layer.
    static void SetUpTestSuite() {
        // Runs once before the first test of the suite, so the surface format and the GL platform
        // are in place before a window creates its context.
        test::useCoreProfileByDefault();
        core::RegisterPlatformGL(std::make_shared<QtPlatformGL>());
    }

    // Makes a new window and leaves it shown and active. The assignment destroys a window still
    // held, but only after the new one has been built; tests that open several in turn reset
    // window_ first. The returned reference is good until then.
    MainWindow& openWindow(bool dark = false) {
        window_ = makeWindow(dark);
        window_->setGeometry(40, 40, 1440, 860);
        window_->show();
        // EXPECT is used here because an ASSERT needs a function returning void, and this one
        // returns the window.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        window_->activateWindow();
        QApplication::setActiveWindow(window_.get());
        // Typing goes to the focused field, which needs the window active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        return *window_;
    }
    Ui_MainWindowUI& form() { return Access::form(*window_); }

    // The settings fields take input only with a clip loaded: one is imported and opened.
    void importClip() {
        // The clip file is written once and reused when it is already in the folder, so a test
        // that opens several windows can import it again.
        const std::filesystem::path path = folder() / "settings_clip.qvxc";
        // An ASSERT that fails in this helper leaves only the helper. The calling test runs on, so
        // its later checks may fail as a consequence.
        if (!std::filesystem::exists(path)) ASSERT_FALSE(quorvex::test::writeSyntheticClip(path, 256, 144, 2).empty());
        // The file is handed over only once the window has finished restoring its saved state, so
        // that restoring and importing do not overlap.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Access::restoreFinished(*window_); }, 5000));
        window_->openFilesFromOS({QString::fromStdString(path.string())});
        // Both conditions are needed: an idle importer alone does not show that a clip was opened.
        // The wait keeps the event loop running, so the import can make progress during it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Access::importRunning(*window_) && Access::clipLoaded(*window_); }, 20000));
        QApplication::setActiveWindow(window_.get());
    }

    // A synthesised clip of that size opened in the window's engine, with its header as the
    // current clip's.
    void loadClip(uint32_t width, uint32_t height) {
        // The size is part of the file name, so clips of different sizes do not overwrite each
        // other.
        const std::filesystem::path path = folder() / QStringLiteral("clip_%1x%2.qvxc").arg(width).arg(height).toStdString();
        ASSERT_FALSE(quorvex::test::writeSyntheticClip(path, width, height, 1).empty());
        auto decoder = core::CreateDecoderForSource(path.string());
        ASSERT_NE(decoder, nullptr);
        ASSERT_TRUE(decoder->open(path.string()));
        // This sets the decoder and header directly and bypasses the import. The size lists are
        // not refilled here, so the caller must do something afterwards that refills them.
        Access::engine(*window_)->setDecoder(decoder);
        Access::header(*window_) = quorvex::test::syntheticClipHeader(width, height);
    }

    // Focuses a field, replaces its text by typing, and returns its line edit.
    QLineEdit* typeInto(QAbstractSpinBox* field, const QString& text) {
        // Focus comes first because the field remembers the text it held at that moment for
        // Escape. The Backspace is needed for an empty text, where no key would follow to replace
        // the selection. Nothing is committed here: the caller presses Return, Escape or further
        // keys on the returned edit.
        field->setFocus(Qt::OtherFocusReason);
        QLineEdit* edit = field->findChild<QLineEdit*>();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        return edit;
    }
    QLabel* hint() { return Access::settingsHint(*window_); }
    // True only for a visible hint with exactly this text. The null check lets it be called before
    // the window has made a hint.
    bool hintShows(const QString& text) { return hint() != nullptr && hint()->isVisible() && hint()->text() == text; }

    // Being a member of the derived fixture, the window is destroyed before the members of the
    // base fixture.
    std::unique_ptr<MainWindow> window_;
};

TEST_F(SettingsInputsTest, AdjustmentFieldsWarnCorrectAndKeepTheirSlidersInStep) {
    openWindow();
    importClip();
    QDoubleSpinBox* exposure = form().lineEdit_Exposure;
    // 5.03 is within range but off the 0.05 grid: 5.03 / 0.05 is 100.6, which rounds to step 101,
    // or 5.05. Typing only warns; Return makes the correction.
    QLineEdit* edit = typeInto(exposure, QStringLiteral("5.03"));
    EXPECT_EQ(exposure->property("inputState").toString(), QStringLiteral("warning"));
    EXPECT_TRUE(hintShows(QStringLiteral("Will round to the nearest 0.05 EV: 5.05")));
    EXPECT_FALSE(hint()->property("isError").toBool());
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(exposure->value(), 5.05);
    // The slider counts steps of 0.05 EV, so 101 stands for 5.05.
    EXPECT_EQ(form().horizontalSlider_Exposure->value(), 101);
    EXPECT_EQ(exposure->property("inputState").toString(), QString());
    EXPECT_TRUE(hintShows(QStringLiteral("Adjusted to a valid Exposure value: 5.05 EV")));
    ASSERT_NE(Access::settingsHintTimer(*window_), nullptr);
    EXPECT_TRUE(Access::settingsHintTimer(*window_)->isActive());
    EXPECT_EQ(Access::settingsHintTimer(*window_)->interval(), 1800);

    struct WhiteBalance {
        const char* typed;
        const char* warning;
        int kelvin;
        int slider;
    };
    // The two values sit on either side of the rounding point: 5650 is exactly halfway and goes up
    // to 5700, while 5649 goes down to 5600. The slider holds hundreds of kelvin, hence 57 and 56.
    for (const WhiteBalance& c : {WhiteBalance{"5650", "Will round to the nearest 100K: 5700K", 5700, 57},
                                  WhiteBalance{"5649", "Will round to the nearest 100K: 5600K", 5600, 56}}) {
        QLineEdit* wbEdit = typeInto(form().lineEdit_WB, QString::fromLatin1(c.typed));
        EXPECT_TRUE(hintShows(QString::fromLatin1(c.warning))) << c.typed;
        QTest::keyClick(wbEdit, Qt::Key_Return);
        EXPECT_EQ(form().lineEdit_WB->value(), c.kelvin);
        EXPECT_EQ(form().horizontalSlider_WB->value(), c.slider);
    }

    // An emptied field gets its slider's value back, without a hint.
    QSpinBox* lightness = form().lineEdit_Lightness;
    // Moving the slider first gives the field a known value, -30, to fall back on once it is
    // emptied.
    form().horizontalSlider_Lightness->setValue(-30);
    QLineEdit* lightnessEdit = typeInto(lightness, QString());
    EXPECT_EQ(lightness->property("inputState").toString(), QStringLiteral("warning"));
    QTest::keyClick(lightnessEdit, Qt::Key_Return);
    EXPECT_EQ(lightness->text(), QStringLiteral("-30"));
    EXPECT_FALSE(hint()->isVisible());

    // A refused keystroke explains itself for 1400 ms, at most once a second.
    edit = typeInto(exposure, QString());
    QTest::keyClick(edit, Qt::Key_A);
    EXPECT_TRUE(hintShows(QStringLiteral("Exposure supports -5.00 to 12.00 with up to 2 decimals")));
    EXPECT_TRUE(hint()->property("isError").toBool());
    EXPECT_EQ(Access::settingsHintTimer(*window_)->interval(), 1400);
    // The first hint is hidden by hand, with no owner named, because it would otherwise still be
    // showing and a suppressed second hint could not be told from a repeated one. The next key
    // follows well within the second.
    Access::hideHint(*window_, nullptr);
    QTest::keyClick(edit, Qt::Key_B);
    EXPECT_FALSE(hint()->isVisible());

    // Escape puts back the text the field had when it gained focus.
    QTest::keyClick(edit, Qt::Key_Escape);
    // The field gains focus here holding 5.05, the value committed earlier. When typeInto asks for
    // focus again the field already has it, so the remembered text stays 5.05 and not the typed 3.
    exposure->setFocus(Qt::OtherFocusReason);
    edit = typeInto(exposure, QStringLiteral("3"));
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(exposure->text(), QStringLiteral("5.05"));
    EXPECT_DOUBLE_EQ(exposure->value(), 5.05);

    // One wheel event is one slider step, and the field follows.
    QSlider* slider = form().horizontalSlider_Exposure;
    const QPoint centre = slider->rect().center();
    // An angle delta of 120 is one notch of a common wheel. It must move the slider by one step,
    // from 101 to 102, and not by the several lines Qt scrolls per notch by default; 102 x 0.05
    // gives 5.10.
    QWheelEvent wheel(centre, slider->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(slider, &wheel);
    EXPECT_EQ(slider->value(), 102);
    EXPECT_DOUBLE_EQ(exposure->value(), 5.10);

    // On the queue tab a drag moves only the slider. The empty queue shows no clip, so the field
    // holds the neutral value there.
    form().tabWidget->setCurrentIndex(1);
    const double shown = exposure->value();
    // Pressing, moving and releasing through these calls goes the way of a mouse drag, which a
    // plain setValue would not. If the field followed, it would read 40 x 0.05 = 2.00.
    slider->setSliderDown(true);
    slider->setSliderPosition(40);
    slider->setSliderDown(false);
    EXPECT_EQ(slider->value(), 40);
    EXPECT_DOUBLE_EQ(exposure->value(), shown);
}

// A typed and committed value and a dragged slider both reach the preview ISP, and the paused frame
// is developed again with them.
TEST_F(SettingsInputsTest, AcceptedAdjustmentsRedrawThePausedPreview) {
    openWindow();
    importClip();
    GLViewWindow* view = Access::previewView(*window_);
    ASSERT_NE(view, nullptr);
    // Playback would redraw the preview by itself, so the brightness checks below only prove a
    // redraw if the engine is paused.
    ASSERT_FALSE(Access::engine(*window_)->isPlaying());
    double base = 0.0;
    // The preview counts as drawn once it has an image area and is not wholly black. The
    // assignment inside the condition keeps the latest reading.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->imageRect().isEmpty() && (base = meanGrey(view)) > 0.0; }, 10000));
    // The first non-black frame may not be the final one, so the reference level is measured again
    // after a short pause.
    QTest::qWait(200);
    base = meanGrey(view);

    QTest::keyClick(typeInto(form().lineEdit_Exposure, QStringLiteral("1")), Qt::Key_Return);
    EXPECT_FLOAT_EQ(Access::isp(*window_)->getParams().exposure, 1.0f);
    double brighter = 0.0;
    // The redraw comes some time after the commit, so the level is polled. The margin of 8 grey
    // levels out of 255 keeps small drawing differences from passing as a brighter frame.
    EXPECT_TRUE(QTest::qWaitFor([&] { return (brighter = meanGrey(view)) > base + 8.0; }, 5000))
        << "0 EV " << base << ", +1 EV " << brighter;

    QSlider* slider = form().horizontalSlider_Exposure;
    slider->setSliderDown(true);
    slider->setSliderPosition(0);
    slider->setSliderDown(false);
    EXPECT_FLOAT_EQ(Access::isp(*window_)->getParams().exposure, 0.0f);
    double back = 0.0;
    // Back at 0 EV the level must return to within one grey level of the start, which shows that
    // the frame is developed from the source again and that the earlier gain does not add up.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs((back = meanGrey(view)) - base) < 1.0; }, 5000))
        << "0 EV " << base << ", back to 0 EV " << back;
}

TEST_F(SettingsInputsTest, WarningHintScreenshots) {
    for (const bool dark : {false, true}) {
        openWindow(dark);
        importClip();
        typeInto(form().lineEdit_Exposure, QStringLiteral("5.03"));
        ASSERT_TRUE(hintShows(QStringLiteral("Will round to the nearest 0.05 EV: 5.05")));
        // Gives pending paint events time to run, so the hint is drawn before the window is
        // grabbed.
        QTest::qWait(30);
        EXPECT_TRUE(window_->grab().save(artifact(dark ? QStringLiteral("settings_hint_warning_dark.png")
                                                       : QStringLiteral("settings_hint_warning.png"))));
        // The window must be gone before its data folder is deleted, or it could still write there
        // while closing.
        window_.reset();
        // The next window starts without the clip library this one saved.
        std::filesystem::remove_all(appData());
    }
}

TEST_F(SettingsInputsTest, FrameSizeFieldsStayEvenAndTheSpeedFieldNeverTakesAState) {
    openWindow();
    importClip();
    // The width and height fields belong to the "custom" entry, so it is chosen first and the next
    // check makes sure they are visible.
    form().comboBox_frame_resolution->setCurrentIndex(form().comboBox_frame_resolution->findData(QStringLiteral("custom")));
    ASSERT_TRUE(form().widget_custom_frame_resolution->isVisible());
    QSpinBox* width = form().spinBox_frame_width;
    // 3841 lies within 1280 to 4608 and fails only for being odd. Return brings it down to 3840,
    // yet the error state stays for as long as the message explaining the change is shown.
    QLineEdit* edit = typeInto(width, QStringLiteral("3841"));
    EXPECT_EQ(width->property("inputState").toString(), QStringLiteral("error"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(width->value(), 3840);
    EXPECT_EQ(width->property("inputState").toString(), QStringLiteral("error"));
    EXPECT_TRUE(hintShows(QStringLiteral("Width must be an even integer from 1280 to 4608 pixels")));
    EXPECT_EQ(Access::settingsHintTimer(*window_)->interval(), 1600);
    // The corrected size is valid: the error state goes with the message.
    QTRY_VERIFY_WITH_TIMEOUT(!hint()->isVisible(), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(width->property("inputState").toString(), QString(), 1000);

    QDoubleSpinBox* speed = Access::speedSpinBox(*window_);
    // The field is enabled by hand because a disabled field would take neither focus nor keys.
    speed->setEnabled(true);
    edit = typeInto(speed, QString());
    EXPECT_TRUE(hintShows(QStringLiteral("Speed: number from 1.0x to 16.0x, up to 1 decimal")));
    EXPECT_EQ(speed->property("inputState").toString(), QString());
    // These keys go on from the emptied field, without selecting or clearing again. The 2 alone is
    // in range; with the 0 it becomes 20, above the limit of 16.0.
    QTest::keyClicks(edit, QStringLiteral("20"));
    EXPECT_TRUE(hintShows(QStringLiteral("Speed accepts 1.0x to 16.0x with up to 1 decimal")));
    EXPECT_TRUE(hint()->property("isError").toBool());
    EXPECT_EQ(speed->property("inputState").toString(), QString());
    // The window closes with the speed field still being edited: its edit must not reach the
    // window while the window takes its widgets down.
}

TEST_F(SettingsInputsTest, TheHintKeepsInsideItsWindowAndBelongsToOneWidget) {
    openWindow();
    struct Case {
        int hostWidth;
        int maxWidth;
    };
    // The hint keeps 12 px free at each side and is never wider than 260 px: a 200 px host leaves
    // 200 - 24 = 176, while in a 1000 px host the 260 px cap applies.
    for (const Case& c : {Case{200, 176}, Case{1000, 260}}) {
        QWidget host;
        host.setGeometry(100, 100, c.hostWidth, 400);
        // Both fields are declared after their parent, so they are destroyed first and detach
        // themselves. In the opposite order the host would try to delete objects that live on the
        // stack.
        QSpinBox near(&host);
        near.setGeometry(c.hostWidth - 60, 400 - 40, 50, 26);
        QSpinBox top(&host);
        top.setGeometry(20, 20, 60, 26);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        const QString text = QStringLiteral("A long explanation of what this field accepts and how it rounds the value");
        Access::showHint(*window_, &top, text, false, 0);
        ASSERT_EQ(hint()->parentWidget(), &host);
        EXPECT_LE(hint()->width(), c.maxWidth);
        // The hint normally lines up with the field's left edge, 6 px below it: x 20, y 20 + 26 +
        // 6 = 52. In the narrow host a hint of the full 176 px has to move left to 200 - 12 - 176
        // = 12.
        EXPECT_EQ(hint()->pos(), QPoint(std::min(20, c.hostWidth - 12 - hint()->width()), 20 + 26 + 6)) << c.hostWidth;
        // Near the bottom right the hint flips above and ends 12 px inside the right edge.
        Access::showHint(*window_, &near, text, true, 0);
        // QRect::right() and bottom() give the last pixel inside the rectangle, so 1 is added to
        // get the edge. The field starts at y 360, so the flipped hint must end at 354.
        EXPECT_EQ(hint()->geometry().right() + 1, c.hostWidth - 12) << c.hostWidth;
        EXPECT_EQ(hint()->geometry().bottom() + 1, near.y() - 6) << c.hostWidth;
        // Another widget's hide leaves the hint; its own hides it.
        Access::hideHint(*window_, &top);
        EXPECT_TRUE(hint()->isVisible());
        Access::hideHint(*window_, &near);
        EXPECT_FALSE(hint()->isVisible());
    }
}

TEST_F(SettingsInputsTest, DesqueezeRatiosLoadCommitPersistSortedAndStepAsideWhenRemoved) {
    // Stored before the window is made, since the ratios are loaded when it opens. Of the six
    // entries one survives: 1.4 and 1.40 are the same ratio, 1.25 is built in, abc is no number,
    // and 3 and 0.99 lie outside 1.00 to 2.50.
    QSettings().setValue(QStringLiteral("anamorphic/customSqueezeFactors"),
                         QStringList{"1.4", "1.40", "1.25", "abc", "3", "0.99"});
    openWindow();
    importClip();
    QComboBox* ratio = form().comboBox_AnamorphicFactor;
    EXPECT_EQ(Access::customRatios(*window_), QStringList{"1.40"});
    EXPECT_EQ(comboTexts(ratio), (QStringList{"1.00", "1.25", "1.30", "1.33", "1.40 (Custom)", "1.50", "1.65", "1.80",
                                              "1.85", "2.00", "Custom..."}));
    EXPECT_EQ(ratio->currentData().toString(), QStringLiteral("1.00"));

    // 1.5 becomes 1.50, a built-in ratio, so it is chosen but not added to the custom list.
    EXPECT_TRUE(Access::commitRatio(*window_, QStringLiteral("1.5"), true));
    EXPECT_EQ(Access::customRatios(*window_), QStringList{"1.40"});
    EXPECT_EQ(ratio->currentData().toString(), QStringLiteral("1.50"));
    EXPECT_TRUE(Access::commitRatio(*window_, QStringLiteral("1.55"), true));
    const int added = ratio->findData(QStringLiteral("1.55"));
    // Also keeps the look at the entry before it, added - 1, within the list.
    ASSERT_GT(added, 0);
    EXPECT_EQ(ratio->itemText(added), QStringLiteral("1.55 (Custom)"));
    EXPECT_EQ(ratio->itemData(added - 1).toString(), QStringLiteral("1.50"));
    EXPECT_EQ(ratio->itemData(added + 1).toString(), QStringLiteral("1.65"));
    EXPECT_EQ(QSettings().value(QStringLiteral("anamorphic/customSqueezeFactors")).toStringList(),
              (QStringList{"1.40", "1.55"}));
    EXPECT_FLOAT_EQ(Access::anamorphicFactor(*window_), 1.55f);
    // A refused ratio changes nothing: 2.6 is above 2.50, so 1.55 stays in force.
    EXPECT_FALSE(Access::commitRatio(*window_, QStringLiteral("2.6"), true));
    EXPECT_TRUE(hintShows(QStringLiteral("Ratio must be 1.00-2.50 with up to 2 decimals")));
    EXPECT_EQ(ratio->currentData().toString(), QStringLiteral("1.55"));

    // Removing the ratio in force puts the next larger one in force.
    Access::removeRatio(*window_, QStringLiteral("1.55"));
    EXPECT_EQ(ratio->currentData().toString(), QStringLiteral("1.65"));
    EXPECT_FLOAT_EQ(Access::anamorphicFactor(*window_), 1.65f);
    EXPECT_EQ(QSettings().value(QStringLiteral("anamorphic/customSqueezeFactors")).toStringList(),
              QStringList{"1.40"});

    // Fill disables both desqueeze choices and says why; Fit gives them back.
    QComboBox* direction = form().comboBox_AnamorphicDirection;
    direction->setCurrentIndex(direction->findData(2));
    EXPECT_TRUE(direction->isEnabled());
    EXPECT_TRUE(ratio->isEnabled());
    QComboBox* fit = form().comboBox_frame_fit_rule;
    fit->setCurrentIndex(fit->findData(1));
    EXPECT_FALSE(direction->isEnabled());
    EXPECT_FALSE(ratio->isEnabled());
    EXPECT_TRUE(ratio->toolTip().startsWith(QStringLiteral("Desqueeze is inactive in Fill mode")));
    EXPECT_EQ(direction->toolTip(), ratio->toolTip());
    fit->setCurrentIndex(fit->findData(0));
    EXPECT_TRUE(ratio->isEnabled());
    EXPECT_EQ(direction->toolTip(), QStringLiteral("Choose which axis should be desqueezed for preview and RGB exports."));
}

TEST_F(SettingsInputsTest, RatioPopupStepsChecksTypingAndGuardsBuiltIns) {
    for (const bool dark : {false, true}) {
        openWindow(dark);
        QComboBox* ratio = form().comboBox_AnamorphicFactor;
        QComboBox* direction = form().comboBox_AnamorphicDirection;
        direction->setCurrentIndex(direction->findData(2));
        // "Custom..." leaves the ratio in force chosen and opens the popup.
        ratio->setCurrentIndex(ratio->findData(QStringLiteral("__add_custom__")));
        // The popup is polled for, because it need not be open as soon as the index changes.
        QTRY_VERIFY(Access::ratioPopup(*window_) != nullptr && Access::ratioPopup(*window_)->isVisible());
        EXPECT_EQ(ratio->currentData().toString(), QStringLiteral("1.00"));
        QDialog* popup = Access::ratioPopup(*window_);
        EXPECT_TRUE(popup->isModal());
        auto* edit = popup->findChild<QLineEdit*>(QStringLiteral("lineEdit_AnamorphicRatioCustom"));
        auto* list = popup->findChild<QListWidget*>(QStringLiteral("listWidget_AnamorphicRatios"));
        QPushButton* add = nullptr;
        QPushButton* remove = nullptr;
        for (QPushButton* button : popup->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Add")) add = button;
            if (button->text() == QStringLiteral("Delete")) remove = button;
        }
        const QList<QToolButton*> steps = popup->findChildren<QToolButton*>(QStringLiteral("ratioStepButton"));
        ASSERT_TRUE(edit != nullptr && list != nullptr && add != nullptr && remove != nullptr && steps.size() == 2);
        // Both step buttons share one object name, so they are told apart by their text and not by
        // their order in the search result.
        QToolButton* minus = steps[0]->text() == QStringLiteral("-") ? steps[0] : steps[1];
        QToolButton* plus = minus == steps[0] ? steps[1] : steps[0];

        EXPECT_EQ(edit->text(), QStringLiteral("1.00"));
        // 1.00 is the smallest ratio, so there is no step down from it. In the same way, one step
        // of 0.01 from 2.49 reaches the upper limit and disables plus.
        EXPECT_FALSE(minus->isEnabled());
        edit->setText(QStringLiteral("2.49"));
        plus->click();
        EXPECT_EQ(edit->text(), QStringLiteral("2.50"));
        EXPECT_FALSE(plus->isEnabled());
        EXPECT_TRUE(minus->isEnabled());

        auto* hintLabel = popup->findChild<QLabel*>(QStringLiteral("settingsInputHint"));
        ASSERT_NE(hintLabel, nullptr);
        edit->setFocus();
        // setText puts in a value without passing through the key handling, so the error state can
        // be checked apart from the refusal of keys.
        edit->setText(QStringLiteral("0.5"));
        EXPECT_EQ(edit->property("inputState").toString(), QStringLiteral("error"));
        EXPECT_FALSE(add->isEnabled());
        QTest::keyClick(edit, Qt::Key_X);
        EXPECT_TRUE(hintLabel->isVisible());
        EXPECT_EQ(hintLabel->text(), QStringLiteral("Ratio must be 1.00-2.50"));
        edit->setText(QStringLiteral("1.55"));
        EXPECT_TRUE(add->isEnabled());
        // The cursor goes to the end so that the 7 would make 1.557, a third decimal. The key is
        // refused and the text stays 1.55.
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClick(edit, Qt::Key_7);
        EXPECT_EQ(edit->text(), QStringLiteral("1.55"));
        EXPECT_EQ(hintLabel->text(), QStringLiteral("Desqueeze Ratio supports up to 2 decimals"));

        // No custom ratio has been added yet, so the rows here are built-in ones and none of them
        // may be deleted.
        for (int row = 0; row < list->count(); ++row) {
            list->setCurrentRow(row);
            EXPECT_FALSE(remove->isEnabled()) << row;
        }
        add->click();
        const QList<QListWidgetItem*> custom = list->findItems(QStringLiteral("1.55 (Custom)"), Qt::MatchExactly);
        ASSERT_EQ(custom.size(), 1);
        EXPECT_EQ(list->currentItem(), custom.front());
        EXPECT_TRUE(remove->isEnabled());
        EXPECT_EQ(ratio->currentData().toString(), QStringLiteral("1.55"));
        QTest::qWait(30);
        EXPECT_TRUE(popup->grab().save(artifact(dark ? QStringLiteral("desqueeze_ratio_popup_dark.png")
                                                     : QStringLiteral("desqueeze_ratio_popup.png"))));
        // Deleting 1.55 while it is in force moves on to the next larger ratio, 1.65, in the main
        // window and in the popup's own field.
        remove->click();
        EXPECT_EQ(ratio->currentData().toString(), QStringLiteral("1.65"));
        EXPECT_EQ(edit->text(), QStringLiteral("1.65"));
        window_->close();
        window_.reset();
        // Cleared after the window is gone, so whatever it saved goes too and the dark pass starts
        // again from 1.00 with no custom ratios.
        QSettings().clear();
    }
}

TEST_F(SettingsInputsTest, TheQueueTabOpensNoRatioPopup) {
    openWindow();
    form().tabWidget->setCurrentIndex(1);
    QComboBox* ratio = form().comboBox_AnamorphicFactor;
    ratio->setCurrentIndex(ratio->findData(QStringLiteral("__add_custom__")));
    // A fixed wait is needed to show that something does not happen; checking at once would pass
    // even if the popup were merely late.
    QTest::qWait(200);
    EXPECT_EQ(Access::ratioPopup(*window_), nullptr);
}

TEST_F(SettingsInputsTest, FrameAndExportSizesFollowTheClipAndCarryTheFrameChoice) {
    openWindow();
    // Writing the header does not update the lists by itself, so each change is followed by a
    // refill.
    Access::header(*window_) = quorvex::test::syntheticClipHeader(4608, 2592);
    Access::refillFrameSizes(*window_);
    QComboBox* frame = form().comboBox_frame_resolution;
    EXPECT_EQ(comboTexts(frame),
              (QStringList{"Original (4608x2592)", "Orig. 4K W (3840x2160)", "Orig. 2K W (1920x1080)",
                           "UHD 4K (3840x2160)", "DCI 4K (4096x2160)", "1080p (1920x1080)", "DCI 2K (2048x1080)",
                           "720p (1280x720)", "Custom"}));
    Access::header(*window_) = quorvex::test::syntheticClipHeader(4096, 1716);
    Access::refillFrameSizes(*window_);
    // The derived sizes keep the clip's shape with an even height: 3840 x 1716 / 4096 is 1608.75
    // and becomes 1608, and 1920 x 1716 / 4096 is 804.375 and becomes 804.
    EXPECT_EQ(frame->itemText(1), QStringLiteral("Orig. 4K W (3840x1608)"));
    EXPECT_EQ(frame->itemText(2), QStringLiteral("Orig. 2K W (1920x804)"));

    // Sizes apply to video formats only.
    QComboBox* format = form().comboBox_export_format_main;
    // Adds the two formats only where the list lacks them, so the test does not depend on which
    // formats the window offers and makes no duplicates.
    for (const auto& [id, name] : {std::pair{0, "DNG Sequence"}, std::pair{1, "H.264 (MP4)"}})
        if (format->findData(id) < 0) format->addItem(QString::fromLatin1(name), id);
    format->setCurrentIndex(format->findData(1));
    QComboBox* exportSizes = form().comboBox_export_resolution_main;
    EXPECT_TRUE(exportSizes->isEnabled());

    // Custom 2000 x 1000 carries into the export sizes at index 1.
    frame->setCurrentIndex(frame->findData(QStringLiteral("custom")));
    form().spinBox_frame_width->setValue(2000);
    form().spinBox_frame_height->setValue(1000);
    EXPECT_EQ(exportSizes->itemText(1), QStringLiteral("Custom (2000x1000)"));
    EXPECT_EQ(exportSizes->currentIndex(), 1);
    EXPECT_EQ(exportSizes->currentData().toString(), QStringLiteral("2000x1000"));
    // Changing to DNG disables the export sizes and resets them to the first entry. Going back to
    // video enables them again but does not bring back the custom choice.
    format->setCurrentIndex(format->findData(0));
    EXPECT_FALSE(exportSizes->isEnabled());
    EXPECT_EQ(exportSizes->currentIndex(), 0);
    format->setCurrentIndex(format->findData(1));
    EXPECT_TRUE(exportSizes->isEnabled());
    EXPECT_EQ(exportSizes->currentIndex(), 0);

    // With the switch on, a horizontal 2.00 desqueeze of a 2304 x 1296 clip offers 4608 x 1296;
    // of a 4096 x 2160 clip, nothing.
    ScopedEnv enable("QUORVEX_ENABLE_DESQUEEZED_ORIGINAL", "1");
    QComboBox* direction = form().comboBox_AnamorphicDirection;
    direction->setCurrentIndex(direction->findData(2));
    QComboBox* ratio = form().comboBox_AnamorphicFactor;
    // The clip is loaded before the ratio changes, because it is the ratio change that refills the
    // export sizes here, and they are worked out from the current clip: 2304 x 2.00 = 4608.
    loadClip(2304, 1296);
    ratio->setCurrentIndex(ratio->findData(QStringLiteral("2.00")));
    EXPECT_EQ(exportSizes->itemText(0), QStringLiteral("Original (2304x1296)"));
    EXPECT_GE(exportSizes->findText(QStringLiteral("Desqueezed (4608x1296)")), 0);
    loadClip(4096, 2160);
    // The ratio is already 2.00, so no change of selection would refill the list for the new clip
    // and it is done directly. Desqueezed, this clip would be 4096 x 2 = 8192 wide.
    Access::refillExportSizes(*window_, true);
    EXPECT_EQ(exportSizes->findData(QStringLiteral("desqueezed:")), -1);
}

}  // namespace
}  // namespace quorvex::app::ui
