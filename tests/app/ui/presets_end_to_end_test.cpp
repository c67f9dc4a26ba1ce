// Presets from the save dialog through the drawer to the file on disk, and the screenshots of
// the drawer and the dialog (artifacts/ui/presets_<appearance>.png).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPainter>
#include <QSpinBox>
#include <QToolButton>
#include <QUuid>

#include "app/ui/dialogs/save_preset_dialog.h"
#include "app/ui/theme/application_theme.h"
#include "app/ui/theme/brand_theme_palette.h"
#include "app/ui/widgets/preset_card.h"
#include "tests/app/ui/modal_test_support.h"
#include "tests/app/ui/preset_test_support.h"
#include "tests/app/ui/primitives_gallery.h"
#include "tests/app/ui/theme_test_support.h"

namespace theme = quorvex::app::ui::theme;
using quorvex::app::ui::ConfirmDialog;
using quorvex::app::ui::PresetCard;
using quorvex::app::ui::PresetPanelDialog;
using quorvex::app::ui::SavePresetDialog;
using quorvex::core::PresetRecord;
using namespace quorvex::test;

namespace {

// Keeps the order of the store's records. Both tests hand the result to the save dialog as the
// names already taken, so it has to be read afresh after each save.
QList<QString> storedNames(const quorvex::core::PresetStore& store) {
    QList<QString> names;
    for (const PresetRecord& record : store.records()) names << QString::fromStdString(record.name);
    return names;
}

// What the main window's save action does: ask for a name, then store a new preset under it.
bool saveFromDialog(QWidget* window, quorvex::core::PresetStore& store, const QString& typed,
                    uint64_t nowMs) {
    SavePresetDialog dialog(window, false);
    dialog.setExistingNames(storedNames(store));
    dialog.setDefaultName(QStringLiteral("Preset"));
    // The step runs while the dialog is executing, and execThen returns the dialog's result code.
    const int result = execThen(dialog, [&typed](QDialog& d) {
        QTest::keyClicks(named<QLineEdit>(&d, "nameEdit"), typed);
        clickButton(&d, "saveButton");
        // A refused name leaves the dialog open. Rejecting it ends the execution, so the refusal
        // comes back as false instead of blocking the test.
        if (d.isVisible()) d.reject();
    });
    if (result != QDialog::Accepted) return false;
    // A fresh UUID gives each save its own record, so upsert finds no earlier id to replace.
    PresetRecord record =
        presetRecord(QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(),
                     dialog.presetName().toStdString(), nowMs, sampleSettings());
    return store.upsert(record).ok;
}

// Exact, case-sensitive match on the card's name label; every card must have one. A miss records a
// failure but does not stop the test.
PresetCard* cardNamed(PresetPanelDialog& drawer, const QString& name) {
    for (PresetCard* card : drawer.findChildren<PresetCard*>())
        if (card->findChild<QLabel*>(QStringLiteral("presetName"))->text() == name) return card;
    ADD_FAILURE() << "no card " << name.toStdString();
    return nullptr;
}

TEST(PresetsEndToEnd, SavedEditedAndDeletedPresetsReachTheFile) {
    StoreFolder folder;
    HostWindow host;
    showAndWait(&host);
    // The saves are stamped at now up to now + 3, so the edit's later stamp can be told from all
    // of them at the end.
    const uint64_t now = static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch());
    // The typed blanks must be gone afterwards, since the card is looked up as "Day".
    ASSERT_TRUE(saveFromDialog(&host, folder.store, QStringLiteral(" Day "), now));
    ASSERT_TRUE(saveFromDialog(&host, folder.store, QStringLiteral("Night"), now + 1));
    // Differs from the stored "Night" only in case, so it counts as taken and nothing is stored.
    EXPECT_FALSE(saveFromDialog(&host, folder.store, QStringLiteral("NIGHT"), now + 2));
    ASSERT_TRUE(saveFromDialog(&host, folder.store, QStringLiteral("Dusk"), now + 3));

    PresetPanelDialog drawer(&host, false, &folder.store);
    // Attached before anything can close the drawer, so the signal cannot be missed.
    QSignalSpy finished(&drawer, &QDialog::finished);
    showAndWait(&drawer);
    // The explicit point replaces mouseClick's default, the centre of the card. The click opens
    // the preset's editor, whose exposure field is used next.
    QTest::mouseClick(cardNamed(drawer, QStringLiteral("Night")), Qt::LeftButton, {},
                      QPoint(20, 100));
    auto* exposure = named<QDoubleSpinBox>(&drawer, "presetExposure");
    exposure->setFocus();
    // The typed value must replace the sample's 0.5 rather than be inserted into it.
    exposure->selectAll();
    QTest::keyClicks(exposure, QStringLiteral("1.25"));
    clickButton(&drawer, "presetSaveButton");

    // Must be set up before the click on delete: the question runs its own event loop inside that
    // click, which returns only once it is answered.
    answerNextConfirm([](ConfirmDialog& dialog) { clickButton(&dialog, "pushButton_confirm"); });
    QTest::mouseClick(cardNamed(drawer, QStringLiteral("Day"))
                          ->findChild<QToolButton*>(QStringLiteral("presetDeleteButton")),
                      Qt::LeftButton);
    // A press on the window left of the drawer closes it with result 0; waitFinished would give -1
    // if it stayed open.
    QTest::mouseClick(&host, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(waitFinished(finished), 0);

    // Read by a second store, so the checks see the file and not the drawer's records in memory.
    const std::vector<PresetRecord> stored = folder.reloaded();
    // Three accepted saves less the deleted "Day". Fatal on a mismatch, because the lines below
    // index the vector.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].name, "Night");
    EXPECT_FLOAT_EQ(stored[0].settings.exposureCompensation, 1.25f);
    EXPECT_GT(stored[0].modifiedAtMs, now + 3);
    EXPECT_EQ(stored[1].name, "Dusk");
    // Editing "Night" must leave the other preset's settings untouched.
    EXPECT_EQ(stored[1].settings, sampleSettings());
}

// The drawer drawn over the right part of its window, as the user sees it.
QImage drawerOverWindow(HostWindow& host, PresetPanelDialog& drawer) {
    QApplication::processEvents();
    const QImage window = captureWidget(&host);
    const QImage sheet = captureWidget(&drawer);
    // First window column kept: the drawer's width plus an 80 pixel strip of the window. With a
    // window of 1000 and a drawer of 400, left is 520 and the image is 480 wide.
    const int left = host.width() - drawer.width() - 80;
    QImage image(host.width() - left, host.height(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.drawImage(QPoint(-left, 0), window);
    // Both geometries are in screen coordinates, so their difference is the drawer's place in the
    // window; taking off left moves it into the cropped image. In the same example a drawer at
    // window column 600 lands at 80.
    painter.drawImage(drawer.geometry().topLeft() - host.geometry().topLeft() - QPoint(left, 0),
                      sheet);
    return image;
}

class PresetsGallery : public ::testing::TestWithParam<bool> {};

TEST_P(PresetsGallery, SavesTheSheet) {
    const bool dark = GetParam();
    CleanTheme clean;
    // Palette and style sheet belong to the whole application, so both are put back at the end;
    // otherwise the next appearance would start from this one's palette.
    const QPalette original = QApplication::palette();
    QApplication::setPalette(theme::applicationPalette(original, dark));
    qApp->setStyleSheet(theme::composeThemeStyleSheet(dark, QString()));

    StoreFolder folder;
    folder.add(presetRecord("a", "Daylight exterior", 100, sampleSettings()));
    quorvex::core::VadoSettings night;
    night.exposureCompensation = 1.5f;
    night.wb = 3200;
    night.tint = 2.0f;
    night.saturation = -20.0f;
    folder.add(presetRecord("b", "Night interior, tungsten practicals and haze", 300, night));
    // Starts from the sample, so only the output size, fit rule and squeeze differ from the first
    // card.
    quorvex::core::VadoSettings scope = sampleSettings();
    scope.outputWidth = 4096;
    scope.outputHeight = 2160;
    scope.fitRule = 2;
    scope.anamorphicSqueezeFactor = 2.0f;
    folder.add(presetRecord("c", "Scope 2x", 200, scope));

    HostWindow host(QSize(1000, 760));
    showAndWait(&host);
    PresetPanelDialog drawer(&host, dark, &folder.store);
    showAndWait(&drawer);
    // A capture during the slide-in would show the drawer at a position in between.
    EXPECT_TRUE(eventually([&] { return drawer.slideOffset() == 0; }));
    QList<GalleryTile> tiles{{QStringLiteral("Presets"), drawerOverWindow(host, drawer)}};

    drawer.showDetail(QStringLiteral("c"));
    auto* width = named<QSpinBox>(&drawer, "presetCustomWidth");
    auto* resolution = named<QComboBox>(&drawer, "presetResolution");
    // Selected by the entry's data, not its label, and before the custom width is typed.
    resolution->setCurrentIndex(resolution->findData(QStringLiteral("custom")));
    width->setFocus();
    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("1281"));
    clickButton(&drawer, "presetSaveButton");
    tiles.append({QStringLiteral("Preset, invalid edit"), drawerOverWindow(host, drawer)});

    // Shown without exec so the test keeps running. The default name matches the stored "Scope 2x"
    // apart from case, so the taken state appears without typing.
    SavePresetDialog dialog(&host, dark);
    dialog.setExistingNames(storedNames(folder.store));
    dialog.setDefaultName(QStringLiteral("scope 2X"));
    showAndWait(&dialog);
    tiles.append({QStringLiteral("Save preset, taken name"), captureWidget(&dialog)});
    for (const GalleryTile& tile : tiles) EXPECT_FALSE(tile.image.isNull());

    const QString dir = QStringLiteral(QUORVEX_UI_ARTIFACT_DIR);
    // Saving an image does not create folders.
    QDir().mkpath(dir);
    EXPECT_TRUE(composeGallery(tiles, dark)
                    .save(QDir(dir).filePath(
                        QStringLiteral("presets_%1.png").arg(dark ? "dark" : "light"))));

    // Leave the editor clean, so closing asks nothing.
    dialog.hide();
    drawer.hide();
    qApp->setStyleSheet(QString());
    QApplication::setPalette(original);
}

// The parameter is the dark flag. Each appearance writes its own file, so the two runs do not
// overwrite each other.
INSTANTIATE_TEST_SUITE_P(Appearances, PresetsGallery, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

}  // namespace
