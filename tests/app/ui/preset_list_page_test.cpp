// The presets drawer's list page: the card summary, cards newest first, selection, the loading
// permission, and deleting through the drawer's confirmation.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <cmath>
#include <limits>

#include "app/ui/dialogs/confirm_dialog.h"
#include "app/ui/dialogs/preset_panel_dialog.h"
#include "app/ui/widgets/preset_card.h"
#include "app/ui/widgets/preset_summary.h"
#include "tests/app/ui/preset_test_support.h"

using quorvex::app::ui::ConfirmDialog;
using quorvex::app::ui::PresetCard;
using quorvex::app::ui::PresetPanelDialog;
using quorvex::app::ui::presetSummary;
using quorvex::core::VadoSettings;
using namespace quorvex::test;

namespace {

// Lays the rich text out as a document and reads it back as plain text with line breaks as '\n',
// so a label's markup can be compared with the plain summary: tags vanish, entities are decoded.
QString shownText(const QString& richText) {
    QTextDocument document;
    document.setHtml(richText);
    return document.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n'));
}

QList<PresetCard*> cardsOf(PresetPanelDialog& drawer) {
    // In layout order: the page's column holds them top to bottom.
    QList<PresetCard*> cards = drawer.findChildren<PresetCard*>();
    // findChildren follows the object tree, which need not match the order on screen, so the cards
    // are sorted by y. That order means something only once the drawer is shown and laid out.
    std::sort(cards.begin(), cards.end(),
              [](PresetCard* a, PresetCard* b) { return a->y() < b->y(); });
    return cards;
}

QStringList cardNames(PresetPanelDialog& drawer) {
    QStringList names;
    for (PresetCard* card : cardsOf(drawer))
        names << card->findChild<QLabel*>(QStringLiteral("presetName"))->text();
    return names;
}

// One row of the summary table: the whole three-line compact text, and optionally the first line
// of the detailed one. The strings are UTF-8 because of the dot and multiplication signs.
struct SummaryCase {
    const char* name;
    VadoSettings settings;
    const char* compact;
    const char* detailedImage;  // null: not checked
};

// Applies the change to a fresh copy of the sample, so a case states only the fields in which it
// differs; the other values in its expected text come from the sample.
VadoSettings with(std::function<void(VadoSettings&)> change) {
    VadoSettings s = sampleSettings();
    change(s);
    return s;
}

TEST(PresetSummaryText, ReadsAsThreeLines) {
    for (const SummaryCase& c : std::vector<SummaryCase>{
             SummaryCase{"sample", sampleSettings(),
                         "Image: +0.50 EV · -10 · 5600K · -1.5 · 12 · 0\n"
                         "Frame: 1920 × 1080 · Fill\nLens: Horizontal 1.33",
                         "Image: Exposure +0.50 EV · Lightness -10 · WB 5600K · Tint -1.5 · "
                         "Contrast 12 · Saturation 0"},
             SummaryCase{"neutral_source_fit_off", VadoSettings{},
                         "Image: 0.00 EV · 0 · 6500K · 0.0 · 0 · 0\nFrame: Source · Fit\nLens: Off",
                         nullptr},
             SummaryCase{"halves_round_away_from_zero_crop_vertical", with([](VadoSettings& s) {
                             // The two halves go away from zero: -12.5 reads -13 and 40.5 reads
                             // 41. Tint shows its plus sign, contrast and saturation do not.
                             // Lightness -10 and 5600K are the sample's own.
                             s.exposureCompensation = -1.25f;
                             s.tint = 2.0f;
                             s.contrast = -12.5f;
                             s.saturation = 40.5f;
                             s.fitRule = 2;
                             s.anamorphicDirection = 1;
                             s.anamorphicSqueezeFactor = 2.0f;
                         }),
                         "Image: -1.25 EV · -10 · 5600K · +2.0 · -13 · 41\n"
                         "Frame: 1920 × 1080 · Crop\nLens: Vertical 2.00",
                         nullptr},
             SummaryCase{"one_zero_side_is_source", with([](VadoSettings& s) {
                             // A single zero side is enough to drop the size and print Source,
                             // even though the width is still set. Fit rule 7 is outside the named
                             // rules and falls back to Fit.
                             s.outputHeight = 0;
                             s.fitRule = 7;
                         }),
                         "Image: +0.50 EV · -10 · 5600K · -1.5 · 12 · 0\nFrame: Source · Fit\n"
                         "Lens: Horizontal 1.33",
                         nullptr}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(presetSummary(c.settings, false), QString::fromUtf8(c.compact));
        // Just the Image line is compared here, cut out as section 0 between line breaks.
        if (c.detailedImage != nullptr) {
            EXPECT_EQ(presetSummary(c.settings, true).section(QLatin1Char('\n'), 0, 0),
                      QString::fromUtf8(c.detailedImage));
        }
    }
}

TEST(PresetSummaryText, RoundsValuesOfAnEditedFileSafely) {
    using quorvex::app::ui::roundHalfAwayFromZero;
    EXPECT_EQ(roundHalfAwayFromZero(2.5), 3);
    EXPECT_EQ(roundHalfAwayFromZero(-2.5), -3);
    // A double beyond the range of int has no defined conversion, so the result must be clamped to
    // the nearest limit before any cast; NaN has no nearest limit and gives 0.
    EXPECT_EQ(roundHalfAwayFromZero(1e30), std::numeric_limits<int>::max());
    EXPECT_EQ(roundHalfAwayFromZero(-1e30), std::numeric_limits<int>::min());
    EXPECT_EQ(roundHalfAwayFromZero(std::nan("")), 0);
}

TEST(PresetList, WithoutPresetsShowsTheHint) {
    StoreFolder folder;
    PresetPanelDialog drawer(nullptr, false, &folder.store);
    EXPECT_EQ(named<QLabel>(&drawer, "presetPanelTitle")->text(), QStringLiteral("Presets"));
    auto* hint = named<QLabel>(&drawer, "presetEmptyLabel");
    EXPECT_EQ(hint->text(), QStringLiteral("No saved presets yet. Adjust Settings, then use the "
                                           "save icon to create one."));
    // isHidden reads the widget's own flag, so it can tell hint and scroll area apart although the
    // drawer is not shown here; isVisible would be false for both.
    EXPECT_FALSE(hint->isHidden());
    EXPECT_TRUE(named<QScrollArea>(&drawer, "presetScroll")->isHidden());
    EXPECT_TRUE(drawer.selectedPresetId().isEmpty());
    EXPECT_TRUE(cardsOf(drawer).isEmpty());
}

TEST(PresetList, CardsAreNewestFirstWithTheNewestSelected) {
    StoreFolder folder;
    // The times are added as 100, 300, 200, so neither insertion order nor its reverse gives the
    // expected list. The markup in the newest name must come through as typed.
    folder.add(presetRecord("a", "Oldest", 100));
    folder.add(presetRecord("b", "Newest <b>x</b>", 300, sampleSettings()));
    folder.add(presetRecord("c", "Middle", 200));
    PresetPanelDialog drawer(nullptr, false, &folder.store);
    drawer.resize(520, 900);
    showAndWait(&drawer);

    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(cardNames(drawer), (QStringList{QStringLiteral("Newest <b>x</b>"),
                                              QStringLiteral("Middle"), QStringLiteral("Oldest")}));
    EXPECT_TRUE(named<QLabel>(&drawer, "presetEmptyLabel")->isHidden());
    EXPECT_EQ(drawer.selectedPresetId(), QStringLiteral("b"));
    const QList<PresetCard*> cards = cardsOf(drawer);
    EXPECT_TRUE(cards[0]->property("selected").toBool());
    EXPECT_FALSE(cards[1]->property("selected").toBool());

    auto* summary = cards[0]->findChild<QLabel*>(QStringLiteral("presetSummary"));
    EXPECT_EQ(summary->textFormat(), Qt::RichText);
    EXPECT_TRUE(summary->text().contains(QStringLiteral("<b>Image:</b>")));
    // Bold tags may be added to the card's text, but what the reader sees must equal the compact
    // summary; the detailed one goes to the tooltip and the accessible description.
    EXPECT_EQ(shownText(summary->text()), presetSummary(sampleSettings(), false));
    EXPECT_EQ(summary->toolTip(), presetSummary(sampleSettings(), true));
    EXPECT_EQ(summary->accessibleDescription(), presetSummary(sampleSettings(), true));
    EXPECT_EQ(cards[0]->findChild<QLabel*>(QStringLiteral("presetName"))->toolTip(),
              QStringLiteral("Newest <b>x</b>"));
    EXPECT_TRUE(cards[0]
                    ->findChild<QToolButton*>(QStringLiteral("presetDeleteButton"))
                    ->property("presetDeleteAction")
                    .toBool());
}

TEST(PresetList, LeftPressOnACardOpensItsDetailPage) {
    StoreFolder folder;
    folder.add(presetRecord("a", "Day", 100));
    folder.add(presetRecord("b", "Night", 200));
    PresetPanelDialog drawer(nullptr, false, &folder.store);
    showAndWait(&drawer);
    auto* stack = named<QStackedWidget>(&drawer, "presetStack");
    // Night is newer and therefore on top and selected, so Day is at index 1 and the press has to
    // move the selection. The pointer is used again afterwards, so opening the page must keep the
    // same card.
    PresetCard* day = cardsOf(drawer).at(1);

    QTest::mousePress(day, Qt::RightButton, {}, QPoint(20, 90));
    EXPECT_EQ(stack->currentIndex(), 0);
    QTest::mousePress(day, Qt::LeftButton, {}, QPoint(20, 90));
    EXPECT_EQ(stack->currentIndex(), 1);
    EXPECT_EQ(named<QLabel>(&drawer, "presetDetailTitle")->text(), QStringLiteral("Day"));
    EXPECT_EQ(drawer.selectedPresetId(), QStringLiteral("a"));
    EXPECT_TRUE(day->property("selected").toBool());
}

TEST(PresetList, LoadButtonsFollowTheLoadingPermission) {
    StoreFolder folder;
    folder.add(presetRecord("a", "Day", 100));
    PresetPanelDialog drawer(nullptr, false, &folder.store);
    QSignalSpy loads(&drawer, &PresetPanelDialog::loadRequested);
    showAndWait(&drawer);

    drawer.setLoadingEnabled(false);
    auto* detailLoad = named<QPushButton>(&drawer, "presetDetailLoadButton");
    for (QPushButton* button : {cardsOf(drawer).at(0)->loadButton, detailLoad}) {
        EXPECT_FALSE(button->isEnabled());
        EXPECT_EQ(button->cursor().shape(), Qt::ArrowCursor);
    }
    // Calls the request directly, past the disabled buttons: the permission has to be checked
    // there as well, or a load would still be signalled.
    drawer.requestLoad(QStringLiteral("a"));
    EXPECT_TRUE(loads.isEmpty());

    // Cards made while loading is off start disabled; enabling reaches them too.
    folder.add(presetRecord("b", "Night", 200));
    // The new record went straight into the store. Renaming "a" and saving it through the detail
    // page is the step after which the list must show both cards.
    drawer.showDetail(QStringLiteral("a"));
    named<QLineEdit>(&drawer, "presetNameEdit")->setText(QStringLiteral("Dawn"));
    clickButton(&drawer, "presetSaveButton");
    ASSERT_EQ(cardsOf(drawer).size(), 2);
    for (PresetCard* card : cardsOf(drawer)) EXPECT_FALSE(card->loadButton->isEnabled());
    drawer.setLoadingEnabled(true);
    for (QPushButton* button : {cardsOf(drawer).at(0)->loadButton, detailLoad}) {
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
    }
    // The cards are looked up again after the save rather than kept from before it. The top one is
    // expected to be "a", the preset just saved, although "b" was added with the larger time.
    QTest::mouseClick(cardsOf(drawer).at(0)->loadButton, Qt::LeftButton);
    ASSERT_EQ(loads.size(), 1);
    EXPECT_EQ(loads.at(0).at(0).toString(), QStringLiteral("a"));
}

// answerButton is the object name of the dialog button to click; deleted says whether the preset
// must be gone afterwards.
struct DeleteCase {
    const char* name;
    const char* answerButton;
    bool deleted;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failing case is printed as raw bytes.
void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

class PresetDelete : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(PresetDelete, AsksFirstAndDeletesOnlyOnDelete) {
    StoreFolder folder;
    folder.add(presetRecord("a", "Day", 100));
    folder.add(presetRecord("b", "Night", 200));
    HostWindow host;
    showAndWait(&host);
    PresetPanelDialog drawer(&host, false, &folder.store);
    showAndWait(&drawer);
    ASSERT_EQ(drawer.selectedPresetId(), QStringLiteral("b"));

    // The answer is arranged before the click because the question runs inside the click: the
    // checks after it already rely on the outcome.
    answerNextConfirm([&](ConfirmDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Delete this preset?"));
        EXPECT_EQ(dialog.property("confirmStyle").toString(), QStringLiteral("card"));
        EXPECT_EQ(named<QPushButton>(&dialog, "pushButton_cancel")->text(),
                  QStringLiteral("CANCEL"));
        EXPECT_EQ(named<QPushButton>(&dialog, "pushButton_confirm")->text(),
                  QStringLiteral("DELETE"));
        // With CANCEL as the default button, a stray Return does not delete.
        EXPECT_TRUE(named<QPushButton>(&dialog, "pushButton_cancel")->isDefault());
        clickButton(&dialog, GetParam().answerButton);
    });
    QTest::mouseClick(
        cardsOf(drawer).at(0)->findChild<QToolButton*>(QStringLiteral("presetDeleteButton")),
        Qt::LeftButton);

    // One list serves both the cards and the stored count. After a delete "b" is gone, one record
    // is left and the selection moves on to "a"; after a cancel nothing has changed.
    const QStringList expected = GetParam().deleted
                                     ? QStringList{QStringLiteral("Day")}
                                     : QStringList{QStringLiteral("Night"), QStringLiteral("Day")};
    EXPECT_EQ(cardNames(drawer), expected);
    EXPECT_EQ(folder.reloaded().size(), static_cast<size_t>(expected.size()));
    EXPECT_EQ(drawer.selectedPresetId(),
              GetParam().deleted ? QStringLiteral("a") : QStringLiteral("b"));
    EXPECT_TRUE(drawer.isVisible());
}

// The last argument turns the case's name into the end of the test's name, so names must be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Answers, PresetDelete,
                         ::testing::Values(DeleteCase{"cancel", "pushButton_cancel", false},
                                           DeleteCase{"delete", "pushButton_confirm", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain TEST with no parameter; the parameterized runs are registered under the Answers prefix,
// so the shared suite name does not clash.
TEST(PresetDelete, OfThePresetBeingEditedReturnsToTheListWithoutAsking) {
    StoreFolder folder;
    folder.add(presetRecord("a", "Day", 100));
    folder.add(presetRecord("b", "Night", 200));
    PresetPanelDialog drawer(nullptr, false, &folder.store);
    showAndWait(&drawer);
    drawer.showDetail(QStringLiteral("b"));
    named<QLineEdit>(&drawer, "presetNameEdit")->setText(QStringLiteral("Unsaved"));

    // Counts the questions, since the unsaved name could raise one of its own: exactly one may
    // appear, and its title must be the one about deleting.
    int questions = 0;
    answerNextConfirm([&](ConfirmDialog& dialog) {
        ++questions;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Delete this preset?"));
        clickButton(&dialog, "pushButton_confirm");
    });
    QTest::mouseClick(named<QToolButton>(&drawer, "presetDetailDelete"), Qt::LeftButton);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(named<QStackedWidget>(&drawer, "presetStack")->currentIndex(), 0);
    EXPECT_EQ(cardNames(drawer), QStringList{QStringLiteral("Day")});
}

TEST(PresetDelete, AFailedDeleteShowsTheStoreErrorAsWrittenAndKeepsTheList) {
    // The folder's name holds a tag and an entity because the store's error quotes the path;
    // inserted into rich text unescaped, they would be swallowed or decoded.
    StoreFolder folder("presets <b>&amp;</b>");
    folder.add(presetRecord("a", "Day", 100));
    // Has to come after the record is added, which needs a store that can still write.
    blockStoreWrites(folder);
    PresetPanelDialog drawer(nullptr, false, &folder.store);
    showAndWait(&drawer);

    QString message;
    // The second answer is arranged inside the first, just before the confirming click that leads
    // to the failure dialog, so each handler meets the dialog meant for it.
    answerNextConfirm([&](ConfirmDialog& question) {
        answerNextConfirm([&](ConfirmDialog& failure) {
            EXPECT_EQ(failure.windowTitle(), QStringLiteral("Unable to delete preset"));
            EXPECT_EQ(failure.property("presetDeleteRole").toString(), QStringLiteral("error"));
            EXPECT_TRUE(named<QPushButton>(&failure, "pushButton_cancel")->isHidden());
            EXPECT_EQ(named<QPushButton>(&failure, "pushButton_confirm")->text(),
                      QStringLiteral("OK"));
            // Copied out while the dialog is still open, for the comparison after the click has
            // returned.
            message = named<QLabel>(&failure, "label_message")->text();
            clickButton(&failure, "pushButton_confirm");
        });
        clickButton(&question, "pushButton_confirm");
    });
    QTest::mouseClick(named<QToolButton>(&drawer, "presetDeleteButton"), Qt::LeftButton);

    const QString tempFile = QString::fromStdString((folder.path / "presets.json.tmp").string());
    // Comparing the shown text proves the escaping: the path must read literally, tag and entity
    // included, below the drawer's own sentence.
    EXPECT_EQ(shownText(message),
              QStringLiteral("Could not delete this preset.\nfailed to open temp file for "
                             "writing: ") +
                  tempFile);
    EXPECT_EQ(cardNames(drawer), QStringList{QStringLiteral("Day")});
    EXPECT_EQ(folder.store.records().size(), 1u);
}

}  // namespace
