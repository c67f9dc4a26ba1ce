// The render-settings dialog's format, container, profile and quality lists, the choices it
// restores, and the encoding hint it shows.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QSettings>
#include <QTest>

#include "app/ui/dialogs/render_settings_dialog.h"
#include "tests/app/ui/render_settings_test_support.h"

using quorvex::app::ContainerType;
using quorvex::app::FormatType;
using quorvex::app::ProfileType;
using quorvex::app::RenderTaskDraft;
using quorvex::app::ui::RenderSettingsDialog;
using quorvex::test::childNamed;
using quorvex::test::comboData;
using quorvex::test::comboEnabled;
using quorvex::test::comboTexts;
using quorvex::test::IsolatedSettings;
using quorvex::test::makeDraft;

namespace {

// Opens the render-settings dialog on made-up drafts, moves its combo boxes and compares what they
// list, select and enable, along with the hint label and the export width and rate the dialog
// reports. Combos finds the four boxes by object name, and ListShape with expectList compares a
// box with one entry of a test table. Tests create their IsolatedSettings before the dialog,
// because a new dialog takes starting choices from QSettings; choices saved for a test have to be
// written between the two.
struct Combos {
    explicit Combos(const RenderSettingsDialog& dialog)
        : format(childNamed<QComboBox>(dialog, "formatCombo")),
          container(childNamed<QComboBox>(dialog, "containerCombo")),
          profile(childNamed<QComboBox>(dialog, "profileCombo")),
          quality(childNamed<QComboBox>(dialog, "qualityCombo")) {}
    // Looks the row up by the stored id, not by position. For an id the list lacks, findData gives
    // -1 and the box is left with no selection, so the list checks that follow fail.
    void selectFormat(FormatType type) const {
        format->setCurrentIndex(format->findData(static_cast<int>(type)));
    }
    QComboBox* format;
    QComboBox* container;
    QComboBox* profile;
    QComboBox* quality;
};

// The texts and ids pair up by position, while current is a row number and not an id: for ProRes,
// row 3 is "422 HQ", whose id is 8.
struct ListShape {
    QStringList texts;
    std::vector<int> data;
    int current;
    bool enabled;
};

void expectList(const QComboBox& combo, const ListShape& shape) {
    // Puts the box's object name into failure messages, since one format case runs this check on
    // three boxes.
    SCOPED_TRACE(combo.objectName().toStdString());
    EXPECT_EQ(comboTexts(combo), shape.texts);
    EXPECT_EQ(comboData(combo), shape.data);
    EXPECT_EQ(combo.currentIndex(), shape.current);
    EXPECT_EQ(combo.isEnabled(), shape.enabled);
}

struct FormatCase {
    const char* name;
    FormatType format;
    ListShape containers;
    ListShape profiles;
    ListShape qualities;
};

void expectFormatLists(const FormatCase& c) {
    // Each case gets fresh settings and a fresh dialog, so a choice made for one format cannot
    // leak into the next.
    IsolatedSettings settings;
    RenderSettingsDialog dialog({makeDraft("A001_C002.qvxc")}, true);
    const Combos combos(dialog);
    EXPECT_EQ(comboTexts(*combos.format),
              QStringList({"H.264", "H.265 / HEVC", "ProRes", "RAW", "QVXC Clip"}));
    EXPECT_EQ(comboData(*combos.format), std::vector<int>({0, 1, 2, 3, 4}));
    // H.264 is already selected in a new dialog, so for that case this changes nothing and the
    // lists checked are the ones built on opening.
    combos.selectFormat(c.format);
    expectList(*combos.container, c.containers);
    expectList(*combos.profile, c.profiles);
    expectList(*combos.quality, c.qualities);
    // A 1920 x 1080 clip at 24 fps gets four different tier estimates: every tier can be chosen.
    for (const bool enabled : comboEnabled(*combos.quality)) EXPECT_TRUE(enabled);
}

TEST(RenderSettingsEncoding, ListsFollowTheFormatMatrix) {
    // Profile ids run on across formats (0-2 for H.264, 3-4 for H.265, 5-10 for ProRes), so an id
    // from one format is not found in another's list. A list with a single entry is expected to be
    // disabled. The preselected tier also depends on the format: row 2, Medium, for H.264 but row
    // 1, High, for H.265.
    const FormatCase cases[] = {
        {"h264",
         FormatType::H264,
         {{"MP4", "MOV"}, {0, 1}, 0, true},
         {{"High", "Main", "Baseline"}, {0, 1, 2}, 0, true},
         {{"Very High", "High", "Medium", "Small File"}, {0, 1, 2, 3}, 2, true}},
        {"h265",
         FormatType::H265,
         {{"MP4", "MOV"}, {0, 1}, 0, true},
         {{"Main10", "Main"}, {3, 4}, 0, true},
         {{"Very High", "High", "Medium", "Small File"}, {0, 1, 2, 3}, 1, true}},
        {"prores",
         FormatType::ProRes,
         {{"MOV"}, {1}, 0, false},
         {{"422 Proxy", "422 LT", "422", "422 HQ", "4444", "4444 XQ"},
          {5, 6, 7, 8, 9, 10},
          3,
          true},
         {{"High"}, {4}, 0, false}},
        {"raw",
         FormatType::Raw,
         {{"DNG"}, {2}, 0, false},
         {{"DNG Sequence"}, {11}, 0, false},
         {{"N/A"}, {5}, 0, false}},
        {"qvxc",
         FormatType::Qvxc,
         {{"QVXC"}, {3}, 0, false},
         {{"N/A"}, {13}, 0, false},
         {{"N/A"}, {5}, 0, false}},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectFormatLists(c);
    }
}

TEST(RenderSettingsEncoding, H264AboveDci4kOffersOnlyTheHighProfile) {
    const QString tooltip = QString::fromUtf8(
        "Resolution over 4K (4096×2304): H.264 only supports the High profile at this size. Main "
        "and Baseline are unavailable and have been hidden.");
    // Each side is limited separately, not the area: 4097x2160 has fewer pixels than 4096x2304
    // (8,849,520 against 9,437,184) and still loses two profiles, while 4096x2304 itself keeps
    // them. In the last case one large clip restricts the whole batch.
    const struct {
        std::vector<QSize> sizes;
        bool highOnly;
    } cases[] = {
        {{{3840, 2160}}, false},
        {{{4096, 2304}}, false},
        {{{4097, 2160}}, true},
        {{{4096, 2305}}, true},
        {{{1920, 1080}, {4097, 2160}}, true},
    };
    for (const auto& c : cases) {
        // The count tells the two 4097x2160 cases apart: "of 1" is the clip alone, "of 2" the
        // mixed batch.
        SCOPED_TRACE(testing::Message() << c.sizes.back().width() << "x" << c.sizes.back().height()
                                        << " of " << c.sizes.size());
        IsolatedSettings settings;
        std::vector<RenderTaskDraft> drafts;
        for (const QSize& size : c.sizes)
            drafts.push_back(makeDraft("clip.qvxc", size.width(), size.height()));
        RenderSettingsDialog dialog(std::move(drafts), true);
        const Combos combos(dialog);
        if (c.highOnly) {
            expectList(*combos.profile, {{"High"}, {0}, 0, false});
            EXPECT_EQ(combos.profile->toolTip(), tooltip);
        } else {
            expectList(*combos.profile, {{"High", "Main", "Baseline"}, {0, 1, 2}, 0, true});
            EXPECT_TRUE(combos.profile->toolTip().isEmpty());
        }
    }
}

TEST(RenderSettingsEncoding, H265At720pLeavesOnlySmallFileAndTheHintChoosesIt) {
    IsolatedSettings settings;
    RenderTaskDraft draft = makeDraft("clip.qvxc", 1280, 720);
    draft.format = FormatType::H265;
    // No parent is passed, so the unique_ptr is the dialog's owner.
    std::unique_ptr<RenderSettingsDialog> dialog(
        RenderSettingsDialog::createForEdit(draft, true, nullptr));
    const Combos combos(*dialog);
    EXPECT_EQ(combos.format->currentData().toInt(), 1);
    // The flags follow the list order, Very High to Small File. The usual H.265 choice in row 1 is
    // disabled here, so the selection has to end on row 3, the one tier left. The box itself stays
    // enabled, unlike the single-entry lists.
    EXPECT_EQ(comboEnabled(*combos.quality), std::vector<bool>({false, false, false, true}));
    EXPECT_EQ(combos.quality->currentText(), QStringLiteral("Small File"));
    EXPECT_TRUE(combos.quality->isEnabled());
}

TEST(RenderSettingsEncoding, SwitchingFormatsBackShowsTheDefaultsAgain) {
    IsolatedSettings settings;
    RenderSettingsDialog dialog({makeDraft("clip.qvxc")}, true);
    const Combos combos(dialog);
    // Rows 1, 2 and 0 each differ from the H.264 defaults 0, 0 and 2, so a list that kept its old
    // choice would be noticed.
    combos.container->setCurrentIndex(1);
    combos.profile->setCurrentIndex(2);
    combos.quality->setCurrentIndex(0);
    combos.selectFormat(FormatType::ProRes);
    combos.selectFormat(FormatType::H264);
    EXPECT_EQ(combos.container->currentText(), QStringLiteral("MP4"));
    EXPECT_EQ(combos.profile->currentText(), QStringLiteral("High"));
    EXPECT_EQ(combos.quality->currentText(), QStringLiteral("Medium"));
}

// Writes ids, not row numbers. It must run while an IsolatedSettings is alive and before the
// dialog is built, because the saved values are applied on opening.
void saveLastChoices(int format, int container, int profile, int quality) {
    QSettings settings;
    settings.setValue(QStringLiteral("renderSettings/lastFormat"), format);
    settings.setValue(QStringLiteral("renderSettings/lastContainer"), container);
    settings.setValue(QStringLiteral("renderSettings/lastProfile"), profile);
    settings.setValue(QStringLiteral("renderSettings/lastQuality"), quality);
}

TEST(RenderSettingsEncoding, NewDraftsTakeTheLastChoicesAndEditModeTheDraftsOwn) {
    RenderTaskDraft draft = makeDraft("clip.qvxc");
    draft.format = FormatType::H264;
    draft.container = ContainerType::Mov;
    draft.profile = ProfileType::H264Baseline;
    draft.quality = 0;
    // With saved ids {1, 1, 4, 3} a new dialog shows H.265, MOV, Main and Small File, overriding
    // the draft. With {0, 0, 8, 1} the profile id 8 is a ProRes one, so Baseline stays from the
    // draft while MP4 and High come from the settings. In edit mode the saved ids have no effect.
    const struct {
        const char* name;
        bool edit;
        std::array<int, 4> saved;
        QStringList shown;
    } cases[] = {
        {"saved H.265", false, {1, 1, 4, 3}, {"H.265 / HEVC", "MOV", "Main", "Small File"}},
        // The draft's own choices apply first; a saved id missing from the list leaves them.
        {"saved ProRes profile", false, {0, 0, 8, 1}, {"H.264", "MP4", "Baseline", "High"}},
        {"edit", true, {1, 0, 4, 3}, {"H.264", "MOV", "Baseline", "Very High"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IsolatedSettings settings;
        saveLastChoices(c.saved[0], c.saved[1], c.saved[2], c.saved[3]);
        std::unique_ptr<RenderSettingsDialog> dialog(
            c.edit ? RenderSettingsDialog::createForEdit(draft, true, nullptr)
                   : new RenderSettingsDialog({draft}, true));
        const Combos combos(*dialog);
        // Comparing the four texts as one list makes a failure show the whole combination.
        EXPECT_EQ(QStringList({combos.format->currentText(), combos.container->currentText(),
                               combos.profile->currentText(), combos.quality->currentText()}),
                  c.shown);
    }
}

TEST(RenderSettingsEncoding, ExportSizeAndRateAreTheLargestOfTheDrafts) {
    // An outputWidth of 0 leaves the source width to decide.
    const auto draftAt = [](float fps, int width = 1920, int outputWidth = 0) {
        RenderTaskDraft draft = makeDraft("clip.qvxc", width, 1080, fps);
        draft.outputWidth = outputWidth;
        return draft;
    };
    // The clip's own rate is 0, so the expected 50 can come from nowhere but the preset.
    RenderTaskDraft presetRate = draftAt(0.0f);
    presetRate.uiParams.emsubFPS = 3;  // 50
    // Both widths of a draft compete: sources 4608 and 1920 with an output of 3840 give 4608, and
    // a source of 1920 with an output of 2048 gives 2048. A rate of 23.976 is reported as 24, and
    // an empty draft list gives width 0 and 24 fps.
    const struct {
        const char* name;
        std::vector<RenderTaskDraft> drafts;
        int width;
        double fps;
    } cases[] = {
        {"23.976 and 30", {draftAt(23.976f), draftAt(30.0f)}, 1920, 30.0},
        {"23.976 only", {draftAt(23.976f)}, 1920, 24.0},
        {"48 and 24", {draftAt(48.0f), draftAt(24.0f)}, 1920, 48.0},
        {"frame-rate preset", {presetRate}, 1920, 50.0},
        {"source width counts", {draftAt(24.0f, 4608, 0), draftAt(24.0f, 1920, 3840)}, 4608, 24.0},
        {"output width counts", {draftAt(24.0f, 1920, 2048)}, 2048, 24.0},
        {"none", {}, 0, 24.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IsolatedSettings settings;
        RenderSettingsDialog dialog(c.drafts, true);
        EXPECT_EQ(dialog.effectiveExportWidth(), c.width);
        EXPECT_DOUBLE_EQ(dialog.effectiveExportFps(), c.fps);
    }
}

TEST(RenderSettingsEncoding, HintShowsFirstAndLastLineAndHidesForOtherFormats) {
    IsolatedSettings settings;
    RenderSettingsDialog uhd({makeDraft("clip.qvxc", 3840, 2160)}, true);
    auto* hint = childNamed<QLabel>(uhd, "encodingHint");
    const QString uhdText = QString::fromUtf8(
        "Target bitrate: Very High ≈79 Mbps  ·  High ≈68 Mbps  ·  Medium ≈56 Mbps  ·  Small File "
        "≈41 Mbps\nH.264 Level 5.2 · max 240 Mbps");
    EXPECT_EQ(hint->text(), uhdText);
    // This hint has just two lines, so the shortened text and the full tooltip are the same.
    EXPECT_EQ(hint->toolTip(), uhdText);
    EXPECT_FALSE(hint->isHidden());

    const Combos combos(uhd);
    for (const FormatType other : {FormatType::ProRes, FormatType::Raw, FormatType::Qvxc}) {
        // Going back to H.264 first fills the hint again, so each pass checks a real change from
        // shown to hidden.
        combos.selectFormat(FormatType::H264);
        combos.selectFormat(other);
        // isHidden reads the label's own flag, which works although the dialog is never shown;
        // isVisible would be false either way.
        EXPECT_TRUE(hint->isHidden());
        EXPECT_TRUE(hint->text().isEmpty());
    }

    RenderSettingsDialog large({makeDraft("clip.qvxc", 4608, 3072, 120.0f)}, true);
    auto* largeHint = childNamed<QLabel>(large, "encodingHint");
    const QStringList lines = largeHint->toolTip().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(largeHint->text(), lines.first() + QLatin1Char('\n') + lines.last());
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("Above 4K (4096x2304)")));
}

TEST(RenderSettingsEncoding, HintChangesFollowTheDialogHeight) {
    IsolatedSettings settings;
    RenderSettingsDialog dialog({makeDraft("clip.qvxc", 3840, 2160)}, true);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Runs the event loop briefly so that pending layout work is done before the height is read;
    // the same wait follows the format change.
    QTest::qWait(20);
    const int withHint = dialog.height();
    // ProRes hides the hint, and the window is expected to shrink rather than keep an empty gap.
    Combos(dialog).selectFormat(FormatType::ProRes);
    QTest::qWait(20);
    EXPECT_LT(dialog.height(), withHint);
    dialog.reject();
}

}  // namespace
