// The presets drawer's detail page: filling it from a stored preset, saving with validation,
// the unsaved-changes question and the desqueeze controls' enabling rule.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include "app/ui/anamorphic_controls.h"
#include "app/ui/dialogs/confirm_dialog.h"
#include "app/ui/dialogs/preset_panel_dialog.h"
#include "tests/app/ui/preset_test_support.h"

using quorvex::app::ui::ConfirmDialog;
using quorvex::app::ui::PresetPanelDialog;
using quorvex::core::PresetRecord;
using quorvex::core::VadoSettings;
using namespace quorvex::test;

namespace {

// A drawer without parent over a store holding "Day" (id a) and "Night" (id b), on the detail
// page of Day.
class DetailPage : public ::testing::Test {
protected:
    // Day gets the sample settings and the older time 100, Night the time 200, so Night starts as
    // the newer record. The presets are added before the drawer is built over the store. The final
    // assertion stops a test early if the detail page did not open.
    void SetUp() override {
        VadoSettings day = sampleSettings();
        folder.add(presetRecord("a", "Day", 100, day));
        folder.add(presetRecord("b", "Night", 200));
        drawer = std::make_unique<PresetPanelDialog>(nullptr, false, &folder.store);
        showAndWait(drawer.get());
        drawer->showDetail(QStringLiteral("a"));
        ASSERT_EQ(page(), 1);
    }

    // Index 0 is the list and 1 the detail page; the tests use this to tell whether leaving or
    // saving went through.
    int page() { return named<QStackedWidget>(drawer.get(), "presetStack")->currentIndex(); }
    template <typename T>
    T* field(const char* name) {
        return named<T>(drawer.get(), name);
    }
    QLabel* error() { return field<QLabel>("presetErrorLabel"); }
    void save() { clickButton(drawer.get(), "presetSaveButton"); }
    // Picks the item by its data, not its label. An unknown value makes findData return -1, which
    // would clear the selection instead of failing here.
    void selectResolution(const QString& data) {
        auto* combo = field<QComboBox>("presetResolution");
        combo->setCurrentIndex(combo->findData(data));
    }
    // Types into a spin box as a user would, leaving the text uncommitted.
    static void typeInto(QAbstractSpinBox* spin, const QString& text) {
        // Focus stays in the box after typing, so no focus change commits the text. A save that
        // follows has to take the typed text into account by itself. Selecting everything first
        // makes the keys replace the old number instead of adding digits to it.
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, text);
    }

    // Declared before the drawer so that it is destroyed after it: the drawer holds a pointer to
    // this folder's store.
    StoreFolder folder;
    std::unique_ptr<PresetPanelDialog> drawer;
};

struct SizeCase {
    const char* name;
    int width;
    int height;
    const char* shown;
    bool customRow;
};

// A stored size is matched against the known resolutions as a pair. 2560x1440 matches none, so
// "Custom" is selected and its two boxes carry the numbers. A single zero side is enough for
// "Source": 1920x0 must not show up as a custom size.
TEST(DetailResolution, SelectsTheMatchingItemOrCustom) {
    for (const SizeCase& c :
         std::vector<SizeCase>{SizeCase{"uhd", 3840, 2160, "4K UHD (3840x2160)", false},
                               SizeCase{"dci_2k", 2048, 1080, "DCI 2K (2048x1080)", false},
                               SizeCase{"custom", 2560, 1440, "Custom", true},
                               SizeCase{"source", 0, 0, "Source", false},
                               SizeCase{"one_zero_side", 1920, 0, "Source", false}}) {
        SCOPED_TRACE(c.name);
        StoreFolder folder;
        VadoSettings s = sampleSettings();
        s.outputWidth = c.width;
        s.outputHeight = c.height;
        folder.add(presetRecord("a", "Day", 100, s));
        PresetPanelDialog drawer(nullptr, false, &folder.store);
        drawer.showDetail(QStringLiteral("a"));
        EXPECT_EQ(named<QComboBox>(&drawer, "presetResolution")->currentText(),
                  QString::fromUtf8(c.shown));
        // The drawer is never shown in this test, so isVisible() would be false for every child.
        // isHidden() reports only whether the row itself was hidden explicitly.
        EXPECT_EQ(!named<QWidget>(&drawer, "presetCustomResolution")->isHidden(), c.customRow);
        if (c.customRow) {
            EXPECT_EQ(named<QSpinBox>(&drawer, "presetCustomWidth")->value(), c.width);
            EXPECT_EQ(named<QSpinBox>(&drawer, "presetCustomHeight")->value(), c.height);
        }
    }
}

TEST_F(DetailPage, ShowsTheStoredValues) {
    EXPECT_EQ(field<QLabel>("presetDetailTitle")->text(), QStringLiteral("Day"));
    EXPECT_EQ(field<QLineEdit>("presetNameEdit")->text(), QStringLiteral("Day"));
    EXPECT_EQ(field<QLineEdit>("presetNameEdit")->maxLength(), 30);
    // Comparing the text and not the value also fixes the number of decimals: two for the exposure
    // and the ratio, one for the tint.
    EXPECT_EQ(field<QDoubleSpinBox>("presetExposure")->text(), QStringLiteral("0.50"));
    EXPECT_EQ(field<QSpinBox>("presetLightness")->value(), -10);
    EXPECT_EQ(field<QSpinBox>("presetWb")->value(), 5600);
    EXPECT_EQ(field<QDoubleSpinBox>("presetTint")->text(), QStringLiteral("-1.5"));
    EXPECT_EQ(field<QSpinBox>("presetContrast")->value(), 12);
    EXPECT_EQ(field<QComboBox>("presetResolution")->currentText(),
              QStringLiteral("1080p (1920x1080)"));
    EXPECT_EQ(field<QComboBox>("presetFit")->currentText(), QStringLiteral("Fill"));
    EXPECT_EQ(field<QComboBox>("presetDesqueeze")->currentText(), QStringLiteral("Horizontal"));
    EXPECT_EQ(field<QDoubleSpinBox>("presetRatio")->text(), QStringLiteral("1.33"));
    EXPECT_TRUE(error()->isHidden());
}

// The stored exposure of 15 exceeds what the box accepts, so it shows 12.00. That difference comes
// from filling the page, not from the user, and must not count as an unsaved change. The stored
// value changes only when the user saves, and then becomes 12.
TEST(DetailPageClamp, AStoredValueOutOfRangeShowsClampedAndAsksNothing) {
    StoreFolder folder;
    VadoSettings s;
    s.exposureCompensation = 15.0f;
    folder.add(presetRecord("a", "Hot", 100, s));
    PresetPanelDialog drawer(nullptr, false, &folder.store);
    showAndWait(&drawer);
    drawer.showDetail(QStringLiteral("a"));
    EXPECT_EQ(named<QDoubleSpinBox>(&drawer, "presetExposure")->text(), QStringLiteral("12.00"));

    // Stays in force to the end of the test, so it covers the save further down as well as the
    // back button.
    NoQuestionExpected noQuestion;
    QTest::mouseClick(named<QToolButton>(&drawer, "presetBackButton"), Qt::LeftButton);
    EXPECT_EQ(named<QStackedWidget>(&drawer, "presetStack")->currentIndex(), 0);

    drawer.showDetail(QStringLiteral("a"));
    clickButton(&drawer, "presetSaveButton");
    EXPECT_EQ(folder.reloaded().at(0).settings.exposureCompensation, 12.0f);
}

// One way to make a save fail. The edit runs on the open detail page just before the save button
// is clicked, and it also gets the store's folder so that a case can break the storage instead of
// the input.
struct SaveErrorCase {
    const char* name;
    std::function<void(PresetPanelDialog&, StoreFolder&)> edit;
    const char* message;  // %1: the store's folder
};

// GoogleTest finds this overload by argument type and prints the case name in failure output
// instead of the raw bytes of the struct.
void PrintTo(const SaveErrorCase& c, std::ostream* os) { *os << c.name; }

class DetailSaveError : public DetailPage, public ::testing::WithParamInterface<SaveErrorCase> {};

// The records are copied before the edit and compared twice afterwards, once with the store in
// memory and once with a fresh read from disk. A failed save must leave both untouched, including
// when the write itself is what fails.
TEST_P(DetailSaveError, ShowsTheMessageAndStoresNothing) {
    const std::vector<PresetRecord> before = folder.store.records();
    GetParam().edit(*drawer, folder);
    save();
    EXPECT_FALSE(error()->isHidden());
    EXPECT_EQ(error()->text(),
              QString::fromUtf8(GetParam().message)
                  .replace(QStringLiteral("%1"), QString::fromStdString(folder.path.string())));
    // The message can contain the name the user typed, so it must be shown literally and not be
    // interpreted as rich text.
    EXPECT_EQ(error()->textFormat(), Qt::PlainText);
    EXPECT_EQ(page(), 1);
    EXPECT_EQ(folder.store.records(), before);
    EXPECT_EQ(folder.reloaded(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, DetailSaveError,
    ::testing::Values(
        SaveErrorCase{"blank_name",
                      [](PresetPanelDialog& d, StoreFolder&) {
                          // Three spaces are not an empty string, so this is rejected only if the
                          // name is trimmed before the check.
                          named<QLineEdit>(&d, "presetNameEdit")->setText(QStringLiteral("   "));
                      },
                      "Enter a preset name."},
        SaveErrorCase{"odd_custom_width_typed",
                      [](PresetPanelDialog& d, StoreFolder&) {
                          auto* combo = named<QComboBox>(&d, "presetResolution");
                          combo->setCurrentIndex(combo->findData(QStringLiteral("custom")));
                          auto* width = named<QSpinBox>(&d, "presetCustomWidth");
                          width->setFocus();
                          width->selectAll();
                          // 1281 lies inside [1280, 4608] and fails only because it is odd. It is
                          // typed and left uncommitted, so the save must report the number as
                          // typed and not an older or corrected value.
                          QTest::keyClicks(width, QStringLiteral("1281"));
                      },
                      "Cannot save preset: Width must be even in [1280, 4608]"},
        SaveErrorCase{
            "another_presets_name_in_other_case",
            [](PresetPanelDialog& d, StoreFolder&) {
                // Trimming gives "nIGHT", which equals the stored "Night" when case is ignored.
                // The message quotes the trimmed input, not the stored spelling.
                named<QLineEdit>(&d, "presetNameEdit")->setText(QStringLiteral(" nIGHT "));
            },
            "A preset named “nIGHT” already exists."},
        SaveErrorCase{"store_cannot_write",
                      [](PresetPanelDialog&, StoreFolder& folder) { blockStoreWrites(folder); },
                      "Failed to save preset: failed to open temp file for writing: "
                      "%1/presets.json.tmp"}),
    [](const auto& info) { return std::string(info.param.name); });

// Renaming "Day" to "DAY" would clash with the preset's own old name if the duplicate check did
// not leave out the record being edited. Loading is switched off first, which must not prevent
// saving.
TEST_F(DetailPage, SavesARenameInOtherCaseAndReturnsToTheList) {
    drawer->setLoadingEnabled(false);
    field<QLineEdit>("presetNameEdit")->setText(QStringLiteral("  DAY"));
    field<QSpinBox>("presetLightness")->setValue(25);
    selectResolution(QStringLiteral("custom"));
    // Only the width is typed. The height keeps the stored value, which is why the expected
    // settings below change outputWidth alone.
    typeInto(field<QSpinBox>("presetCustomWidth"), QStringLiteral("2560"));
    save();
    EXPECT_EQ(page(), 0);
    EXPECT_TRUE(error()->isHidden());

    const std::vector<PresetRecord> stored = folder.reloaded();
    ASSERT_EQ(stored.size(), 2u);
    // Day was the older record at first, 100 against 200. Saving gives it a new modification time,
    // which moves it to the front, while its id and creation time stay as they were.
    EXPECT_EQ(stored[0].id, "a") << "the saved preset is the newest";
    EXPECT_EQ(stored[0].name, "DAY");
    EXPECT_EQ(stored[0].createdAtMs, 100u);
    EXPECT_GT(stored[0].modifiedAtMs, 200u);
    VadoSettings expected = sampleSettings();
    expected.lightness = 25;
    expected.outputWidth = 2560;
    // The contrast is edited in a whole-number box, so a save writes exactly 12 whatever fraction
    // the sample settings may hold.
    expected.contrast = 12.0f;
    EXPECT_EQ(stored[0].settings, expected);
    EXPECT_EQ(drawer->selectedPresetId(), QStringLiteral("a"));
}

// One answer to the unsaved-changes question and its outcome. All cases rename Day to "Dusk", so
// the stored name tells whether the edit was written.
struct LeaveCase {
    const char* name;
    bool invalid;            // the edit cannot be saved
    const char* answer;      // button of the question
    int page;                // after the back button
    const char* storedName;  // of preset a afterwards
};

void PrintTo(const LeaveCase& c, std::ostream* os) { *os << c.name; }

class DetailLeave : public DetailPage, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(DetailLeave, AsksBeforeUnsavedEditsAreLeft) {
    const LeaveCase& c = GetParam();
    field<QLineEdit>("presetNameEdit")->setText(QStringLiteral("Dusk"));
    if (c.invalid) {
        selectResolution(QStringLiteral("custom"));
        typeInto(field<QSpinBox>("presetCustomWidth"), QStringLiteral("1281"));
    }
    int questions = 0;
    // The answer has to be set up before the click. The question is modal, so the click returns
    // only once it has been answered, and the counter is already final on the next line.
    answerNextConfirm([&](ConfirmDialog& dialog) {
        ++questions;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Unsaved preset changes"));
        EXPECT_EQ(named<QLabel>(&dialog, "label_message")->text(),
                  QStringLiteral("Save your changes before leaving this preset?"));
        EXPECT_EQ(named<QPushButton>(&dialog, "pushButton_cancel")->text(),
                  QStringLiteral("CANCEL"));
        EXPECT_EQ(named<QPushButton>(&dialog, "pushButton_alternate")->text(),
                  QStringLiteral("DISCARD"));
        EXPECT_EQ(named<QPushButton>(&dialog, "pushButton_confirm")->text(),
                  QStringLiteral("SAVE"));
        // Cancel is the default button, so pressing Enter without thinking neither saves nor
        // discards anything.
        EXPECT_TRUE(named<QPushButton>(&dialog, "pushButton_cancel")->isDefault());
        clickButton(&dialog, c.answer);
    });
    QTest::mouseClick(field<QToolButton>("presetBackButton"), Qt::LeftButton);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(page(), c.page);
    for (const PresetRecord& record : folder.reloaded()) {
        if (record.id == "a") {
            EXPECT_EQ(record.name, c.storedName);
        }
    }
    // The field still reads "Dusk" in all cases, even after a discard: leaving the page does not
    // reset its widgets, and the next showDetail fills them again.
    EXPECT_EQ(field<QLineEdit>("presetNameEdit")->text(), QStringLiteral("Dusk"));
    // The error must be visible only when an invalid edit was refused and the page stayed open.
    // For the invalid case with page 1, both sides of the "or" are false, so the label may not be
    // hidden.
    EXPECT_EQ(error()->isHidden(), !c.invalid || c.page == 0);
}

// Only a successful save changes the stored name. The last case also answers with save, but the
// width 1281 is refused, so the page stays at 1 and the store keeps "Day".
INSTANTIATE_TEST_SUITE_P(
    Answers, DetailLeave,
    ::testing::Values(LeaveCase{"cancel_stays", false, "pushButton_cancel", 1, "Day"},
                      LeaveCase{"discard_leaves_unsaved", false, "pushButton_alternate", 0, "Day"},
                      LeaveCase{"save_stores_and_leaves", false, "pushButton_confirm", 0, "Dusk"},
                      LeaveCase{"save_of_an_invalid_edit_stays", true, "pushButton_confirm", 1,
                                "Day"}),
    [](const auto& info) { return std::string(info.param.name); });

// Unsaved changes are found by comparing the current values with the loaded ones, not by
// remembering that something was touched. Going from -10 to 50 and back is therefore clean.
TEST_F(DetailPage, ChangedBackIsCleanButATrailingSpaceIsAChange) {
    auto* lightness = field<QSpinBox>("presetLightness");
    lightness->setValue(50);
    lightness->setValue(-10);
    {
        // The inner block ends this guard before the second half, where a question is expected.
        NoQuestionExpected noQuestion;
        drawer->showList();
    }
    EXPECT_EQ(page(), 0) << "asked although nothing changed";

    drawer->showDetail(QStringLiteral("a"));
    // A save would trim this back to "Day", but the comparison uses the raw text, so the question
    // still appears.
    field<QLineEdit>("presetNameEdit")->setText(QStringLiteral("Day "));
    int questions = 0;
    answerNextConfirm([&](ConfirmDialog& dialog) {
        ++questions;
        clickButton(&dialog, "pushButton_cancel");
    });
    // Escape must take the same route as the other ways to leave the page: it asks first, and
    // cancelling keeps the detail page open.
    QTest::keyClick(drawer.get(), Qt::Key_Escape);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(page(), 1);
}

// The empty name makes the save inside the question fail. Whatever was to follow must then be
// dropped: the load button may not request a load and the close button may not finish the dialog.
// The same drawer serves both rounds, so the first failure must also leave it usable.
TEST_F(DetailPage, AFailedSaveInTheQuestionKeepsTheDrawerOpenAndLoadsNothing) {
    QSignalSpy loads(drawer.get(), &PresetPanelDialog::loadRequested);
    QSignalSpy finished(drawer.get(), &QDialog::finished);
    field<QLineEdit>("presetNameEdit")->clear();
    for (const char* leave : {"presetDetailLoadButton", "presetPanelClose"}) {
        SCOPED_TRACE(leave);
        answerNextConfirm(
            [](ConfirmDialog& dialog) { clickButton(&dialog, "pushButton_confirm"); });
        // The two buttons have different classes, so they are brought to their common base. The
        // close button's name is looked up as a list and the last match is clicked, so the order
        // in which the drawer creates its children matters here.
        QAbstractButton* button =
            leave == std::string("presetPanelClose")
                ? static_cast<QAbstractButton*>(drawer->findChildren<QToolButton*>(leave).last())
                : named<QPushButton>(drawer.get(), leave);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(error()->text(), QStringLiteral("Enter a preset name."));
        EXPECT_EQ(page(), 1);
    }
    // Gives queued events a chance to run first, so a load or close that was merely postponed
    // would still be caught below.
    QApplication::processEvents();
    EXPECT_TRUE(loads.isEmpty());
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(drawer->isVisible());
}

// The fit and direction numbers are the data values of the combo box items, and they are also what
// the store is expected to hold after a save.
struct AnamorphicCase {
    const char* name;
    int fit;
    int direction;
    bool directionEnabled;
    bool ratioEnabled;
    const char* directionTip;
    const char* ratioTip;
};

void PrintTo(const AnamorphicCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* kFillTip =
    "Desqueeze is inactive in Fill mode. Choose Fit or Crop to apply desqueeze.";
constexpr const char* kAxisTip =
    "Choose which axis should be desqueezed for preview and RGB exports.";
constexpr const char* kRatioTip = "Disabled while direction is Off; the stored ratio is retained.";

class DetailAnamorphic : public DetailPage, public ::testing::WithParamInterface<AnamorphicCase> {};

// The sample preset already has Fill and Horizontal, so the "fill" case changes neither box and
// checks the state that opening the page set up. The other cases change at least one box and check
// that the controls follow.
TEST_P(DetailAnamorphic, FitRuleAndDirectionEnableTheDesqueezeControls) {
    const AnamorphicCase& c = GetParam();
    auto* fit = field<QComboBox>("presetFit");
    auto* direction = field<QComboBox>("presetDesqueeze");
    auto* ratio = field<QDoubleSpinBox>("presetRatio");
    direction->setCurrentIndex(direction->findData(c.direction));
    fit->setCurrentIndex(fit->findData(c.fit));
    EXPECT_EQ(direction->isEnabled(), c.directionEnabled);
    EXPECT_EQ(ratio->isEnabled(), c.ratioEnabled);
    // Qt sets this attribute only while a widget has a cursor of its own, so a disabled control
    // must have its cursor removed and not just replaced by an arrow.
    EXPECT_EQ(direction->testAttribute(Qt::WA_SetCursor), c.directionEnabled);
    EXPECT_EQ(ratio->testAttribute(Qt::WA_SetCursor), c.ratioEnabled);
    EXPECT_EQ(direction->toolTip(), QString::fromUtf8(c.directionTip));
    EXPECT_EQ(ratio->toolTip(), QString::fromUtf8(c.ratioTip));

    // Disabled controls keep their values, and a save stores them.
    save();
    // The saved preset becomes the newest and the store lists the newest first, so the front
    // record is the one edited here.
    const VadoSettings stored = folder.reloaded().front().settings;
    EXPECT_EQ(stored.fitRule, c.fit);
    EXPECT_EQ(stored.anamorphicDirection, c.direction);
    // The ratio passes through a spin box that works in double and is stored as a float, so the
    // comparison allows for rounding.
    EXPECT_FLOAT_EQ(stored.anamorphicSqueezeFactor, 1.33f);
}

// Fill wins over the direction: with Horizontal chosen both controls are still disabled and share
// one tooltip. In Fit and Crop the direction is always open, and the ratio is enabled unless the
// direction is 0. The tooltips depend on the fit rule alone.
INSTANTIATE_TEST_SUITE_P(
    Rules, DetailAnamorphic,
    ::testing::Values(AnamorphicCase{"fill", 1, 2, false, false, kFillTip, kFillTip},
                      AnamorphicCase{"fit_off", 0, 0, true, false, kAxisTip, kRatioTip},
                      AnamorphicCase{"crop_horizontal", 2, 2, true, true, kAxisTip, kRatioTip},
                      AnamorphicCase{"fit_vertical", 0, 1, true, true, kAxisTip, kRatioTip}),
    [](const auto& info) { return std::string(info.param.name); });

// Calls the shared helper directly on bare widgets, without a drawer. No signals are connected, so
// each state comes from the explicit call before it. Index 1 carries the data 2, a direction other
// than Off, which lets the first call enable the ratio. Passing false must then disable both
// controls and take their cursors away again.
TEST(AnamorphicControls, PointingHandOnlyWhereAControlTakesInput) {
    QWidget settings;
    auto* direction = new QComboBox(&settings);
    direction->addItem(QStringLiteral("Off"), 0);
    direction->addItem(QStringLiteral("Horizontal"), 2);
    auto* ratio = new QDoubleSpinBox(&settings);
    direction->setCurrentIndex(1);
    quorvex::app::ui::updateAnamorphicControls(direction, ratio, true);
    EXPECT_TRUE(ratio->isEnabled());
    EXPECT_EQ(ratio->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(direction->cursor().shape(), Qt::PointingHandCursor);
    quorvex::app::ui::updateAnamorphicControls(direction, ratio, false);
    EXPECT_FALSE(direction->isEnabled());
    EXPECT_FALSE(ratio->isEnabled());
    EXPECT_FALSE(direction->testAttribute(Qt::WA_SetCursor));
    EXPECT_FALSE(ratio->testAttribute(Qt::WA_SetCursor));
}

}  // namespace
