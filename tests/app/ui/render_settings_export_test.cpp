// Two synthesised clips taken through the render-settings dialog (a typed root and a typed name,
// Export Now) and then through the export dialog with the real exporters: the root receives the
// typed name and the other clip's default name, each with its timestamp.
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "app/ui/dialogs/export_dialog.h"
#include "app/ui/dialogs/render_settings_dialog.h"
#include "tests/app/ui/export_dialog_test_support.h"
#include "tests/app/ui/modal_box_watcher.h"
#include "tests/app/ui/modal_test_support.h"
#include "tests/app/ui/render_settings_test_support.h"
#include "tests/support/clip_synth.h"

using quorvex::app::RenderTaskDraft;
using quorvex::app::ui::RenderSettingsAction;
using quorvex::app::ui::RenderSettingsDialog;
using quorvex::test::childNamed;

namespace {

// Follows two small clips from disk through both dialogs to finished files. The drafts go into the
// settings dialog, which is driven by key presses and clicks while it runs modally; the drafts it
// hands back become export items, and the export dialog then writes them. Each stage feeds the
// next, so a failed precondition ends the test with an ASSERT before later steps use its result.
constexpr int kWidth = 64;
constexpr int kHeight = 32;
constexpr int kFrames = 3;

TEST(RenderSettingsExport, ExportNowWritesTheTypedNameUnderTheTypedRoot) {
    quorvex::test::IsolatedSettings settings;
    const quorvex::test::TempDir dir;
    std::vector<RenderTaskDraft> drafts;
    for (const char* name : {"A001_C001.qvxc", "A001_C002.qvxc"}) {
        ASSERT_FALSE(
            quorvex::test::writeSyntheticClip(dir / name, kWidth, kHeight, kFrames).empty());
        RenderTaskDraft draft = quorvex::test::makeDraft(name, kWidth, kHeight, 24.0f);
        // makeDraft gets just the file name, so the real path, range and frame count are filled in
        // here for the exporters to find and read the clip.
        draft.filePath = (dir / name).string();
        // The range includes both ends: three frames are 0 to 2, which is where "f0-2" in the
        // expected file name comes from.
        draft.range = {0, kFrames - 1};
        draft.frameCount = kFrames;
        drafts.push_back(draft);
    }
    const QString root = QString::fromStdString((dir / "exports").string());
    // The folder must exist before Export Now is pressed, as the settings dialog refuses a root it
    // cannot find.
    QDir().mkpath(root);

    QWidget window;
    window.resize(1200, 860);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    RenderSettingsDialog settingsDialog(std::move(drafts), false, &window);
    // The callback runs while the dialog is open, and execThen returns the dialog's result code
    // once it closes.
    const int result = quorvex::test::execThen(settingsDialog, [&](QDialog& d) {
        auto* rootEdit = childNamed<QLineEdit>(d, "outputRootEdit");
        // Selecting the old text first makes the typed path replace it instead of adding to it.
        rootEdit->selectAll();
        QTest::keyClicks(rootEdit, root);
        auto* name = childNamed<QLineEdit>(d, "filenameCardEdit");
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("Night Take"));
        // The name was typed without Return, so it is this change of row that stores it for the
        // first clip. The second clip's field is left alone and keeps its default.
        childNamed<QListWidget>(d, "clipsTable")->setCurrentRow(1);
        childNamed<QPushButton>(d, "exportNowButton")->click();
    });
    ASSERT_EQ(result, QDialog::Accepted);
    ASSERT_EQ(settingsDialog.selectedAction(), RenderSettingsAction::ExportNow);

    std::vector<ExportItem> items;
    for (const RenderTaskDraft& draft : settingsDialog.drafts())
        items.push_back(draft.toExportItem());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].outputDir, root.toStdString());
    EXPECT_EQ(items[0].formatIndex, 1);

    ExportDialog exportDialog(&window, nullptr, false);
    // As the main window starts an immediate export: the root, a batch for two or more items.
    exportDialog.StartExportWithItems(items, root, items.size() >= 2, -1);
    // Created before the export is started, so that a message box opened during the run is
    // recorded and fails the check below.
    quorvex::test::ModalBoxWatcher unexpectedBoxes;
    exportDialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&exportDialog));
    quorvex::test::primaryButton(exportDialog)->click();
    // Ready is excluded as well as Running, since the state may not have changed yet right after
    // the click. The limit of 120000 ms is two minutes.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto state = exportDialog.currentViewState();
            return state != ExportDialog::ViewState::Running &&
                   state != ExportDialog::ViewState::Ready;
        },
        120000));
    EXPECT_TRUE(unexpectedBoxes.boxes().empty());
    EXPECT_EQ(exportDialog.currentViewState(), ExportDialog::ViewState::Finished);

    // Names end in "_yyMMdd_HHmmss" and the milliseconds.
    const QString timestamp = QStringLiteral("_\\d{6}_\\d{9}\\.mp4");
    // Sorting by name puts "A001_C002" ahead of "Night Take", so the second clip's file is at
    // index 0 and the first clip's at index 1.
    const QStringList written = QDir(root).entryList(QDir::Files, QDir::Name);
    // Stops here on a wrong count, before the list is indexed, and prints the names found.
    ASSERT_EQ(written.size(), 2) << written.join(QLatin1Char(' ')).toStdString();
    // The anchors at both ends make the whole name count, so a further suffix or a second
    // extension would fail.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^A001_C002_f0-2_24fps_24fps") + timestamp + "$")
                    .match(written[0])
                    .hasMatch())
        << written[0].toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Night Take") + timestamp + "$")
                    .match(written[1])
                    .hasMatch())
        << written[1].toStdString();
    quorvex::test::primaryButton(exportDialog)->click();
}

}  // namespace
