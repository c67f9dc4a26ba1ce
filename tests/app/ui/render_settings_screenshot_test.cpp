// Screenshots of the render-settings dialog under the application sheets, light and dark, kept in
// the build folder for a look: three clips with the H.264 hint, the root and name errors, and
// edit mode.
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "app/ui/dialogs/render_settings_dialog.h"
#include "tests/app/ui/primitives_gallery.h"
#include "tests/app/ui/render_settings_test_support.h"
#include "tests/app/ui/theme_test_support.h"

using quorvex::app::RenderTaskDraft;
using quorvex::app::ui::RenderSettingsDialog;
using quorvex::test::childNamed;
using quorvex::test::IsolatedSettings;
using quorvex::test::makeDraft;

namespace {

std::vector<RenderTaskDraft> threeUhdClips() {
    std::vector<RenderTaskDraft> drafts;
    const char* names[] = {"A001_C001_0501XY.qvxc", "A001_C002_0501XY.qvxc",
                           "A002_C014_0502QK.qvxc"};
    for (int i = 0; i < 3; ++i) {
        drafts.push_back(makeDraft(names[i], 3840, 2160));
        drafts.back().importedAt = 1714557600 + i * 95;
        drafts.back().sourceImportIndex = i == 2 ? 1 : 0;
    }
    return drafts;
}

// Shows the dialog, lets its queued fits run, and captures it.
QImage shoot(RenderSettingsDialog& dialog) {
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::qWait(30);
    const QImage image = quorvex::test::captureWidget(&dialog);
    dialog.hide();
    return image;
}

void save(const QImage& shot, const char* caption, const char* name, bool dark) {
    const QImage sheet =
        quorvex::test::composeGallery({{QString::fromLatin1(caption), shot}}, dark, 1);
    const QString dir = QStringLiteral(QUORVEX_UI_ARTIFACT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(
        sheet.save(QDir(dir).filePath(QStringLiteral("render_settings_%1_%2.png")
                                          .arg(QLatin1String(name), dark ? "dark" : "light"))));
}

void shootAll(bool dark) {
    IsolatedSettings settings;
    quorvex::test::ThemedSheet sheet(dark);
    const quorvex::test::TempDir root;
    const QString rootText = QString::fromStdString(root.path().string());

    {
        RenderSettingsDialog dialog(threeUhdClips(), dark);
        childNamed<QLineEdit>(dialog, "outputRootEdit")->setText(rootText);
        const QImage shot = shoot(dialog);
        EXPECT_FALSE(shot.isNull());
        save(shot, "Three clips, H.264 with its bitrate hint", "clips", dark);
    }
    {
        // A bad name typed for the first clip while the third is shown: pressing Export Now
        // brings the first clip back with the name error; a root that is a file says so.
        RenderSettingsDialog dialog(threeUhdClips(), dark);
        auto* rootEdit = childNamed<QLineEdit>(dialog, "outputRootEdit");
        rootEdit->setText(QStringLiteral("/Volumes/Missing Drive/Exports"));
        childNamed<QPushButton>(dialog, "exportNowButton")->click();
        rootEdit->setText(rootText);
        auto* name = childNamed<QLineEdit>(dialog, "filenameCardEdit");
        name->setText(QStringLiteral("Take: 1?"));
        childNamed<QListWidget>(dialog, "clipsTable")->setCurrentRow(2);
        childNamed<QPushButton>(dialog, "exportNowButton")->click();
        const std::string file = root.writeFile("notes.txt", "x").string();
        rootEdit->blockSignals(true);
        rootEdit->setText(QString::fromStdString(file));
        rootEdit->blockSignals(false);
        childNamed<QPushButton>(dialog, "addToQueueButton")->click();
        save(shoot(dialog), "Root and file-name errors", "errors", dark);
    }
    {
        RenderTaskDraft draft = makeDraft("A001_C002_0501XY.qvxc", 1920, 1080, 25.0f);
        draft.format = quorvex::app::FormatType::H265;
        draft.container = quorvex::app::ContainerType::Mov;
        draft.quality = 0;
        draft.outputDir = rootText.toStdString();
        draft.outputName = "Evening Grade.mov";
        draft.useOutputName = true;
        std::unique_ptr<RenderSettingsDialog> dialog(
            RenderSettingsDialog::createForEdit(draft, dark, nullptr));
        save(shoot(*dialog), "Edit mode", "edit", dark);
    }
}

TEST(RenderSettingsScreenshots, ClipsErrorsAndEditModeLightAndDark) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        shootAll(dark);
    }
}

}  // namespace
