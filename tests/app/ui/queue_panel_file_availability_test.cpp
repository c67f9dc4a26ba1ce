// The queue panel over real jobs: synthesised clips opened by the clip library, render drafts
// turned into export jobs, a real queue model, and clip files that go away and come back.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <filesystem>

#include "app/export/export_queue_model.h"
#include "app/export/render_task_draft.h"
#include "app/ui/widgets/list_row_role.h"
#include "app/ui/widgets/queue_item_widget.h"
#include "app/ui/widgets/queue_panel_widget.h"
#include "core/file/file_instance_manager.h"
#include "tests/app/ui/list_test_support.h"
#include "tests/support/clip_synth.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using quorvex::app::ui::ListRowRole;
using quorvex::app::ui::QueueItemWidget;
using quorvex::app::ui::QueuePanelWidget;
using quorvex::test::rowLabels;
using quorvex::test::rowWidgets;

namespace {

// Takes the first clip through present, renamed away and back again. The second clip's file stays
// in place throughout, which shows that a refresh changes only the marks it made itself.
TEST(QueuePanelFileAvailability, MissingClipsAreMarkedAndClearedAgain) {
    // Declared first and so destroyed last, after the library, the model and the panel that work
    // with files in it.
    quorvex::test::TempDir dir;
    quorvex::core::FileInstanceManager library;
    std::vector<ExportItem> jobs;
    for (const auto& [name, frames] : {std::pair{"A001.qvxc", 10u}, std::pair{"B002.qvxc", 12u}}) {
        ASSERT_FALSE(quorvex::test::writeSyntheticClip(dir / name, 64, 32, frames).empty());
        std::string error;
        const int32_t index = library.addFileInstance((dir / name).string(), error);
        // A negative index means the clip could not be opened; the error text then goes into the
        // failure message.
        ASSERT_GE(index, 0) << error;
        const auto decoder = library.getDecoder(index);
        ASSERT_NE(decoder, nullptr);
        auto draft = quorvex::app::BuildDraftFromInstance(*library.getFileInstance(index),
                                                          (dir / "out").string(),
                                                          quorvex::app::FormatType::H265);
        // The source size comes from the opened clip, as the window fills it in.
        draft.sourceWidth = decoder->getWidth();
        // Width and height come out as the 64x32 the clip was written with, which the description
        // checked further down repeats.
        draft.sourceHeight = decoder->getHeight();
        jobs.push_back(draft.toExportItem());
    }
    // The panel gets only a pointer to the model. Declared before the panel, the model outlives
    // it.
    ExportQueueModel model;
    model.AddItems(jobs);
    QueuePanelWidget panel;
    panel.setModel(&model);
    panel.setGeometry(200, 100, 460, 400);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));

    auto* list = panel.findChild<QListWidget*>(QStringLiteral("listWidget_export_queue_panel"));
    ASSERT_EQ(list->count(), 2);
    QueueItemWidget* first = rowWidgets<QueueItemWidget>(*list).at(0);
    EXPECT_EQ(rowLabels(first)[1]->text(),
              QStringLiteral("H.265 Main10, MP4, 24FPS, 64x32, Frames 0-9 (10 frames)"));
    // The second row carries a status someone else set; the availability check leaves it.
    list->item(1)->setData(ListRowRole::StatusText, QStringLiteral("Permission denied"));
    // B002.qvxc still exists, so a check that looked at nothing but the file would wrongly turn
    // this row available again.
    list->item(1)->setData(ListRowRole::SourceAvailable, false);

    const fs::path clip = dir / "A001.qvxc";
    // A rename and not a delete, so the same clip can return under its old path.
    fs::rename(clip, dir / "A001.moved");
    // The second pass meets a row that is already marked and must not add the prefix twice, as in
    // "[Missing] [Missing] A001.qvxc".
    for (int pass = 0; pass < 2; ++pass) panel.refreshFileAvailability();
    // This item and `first` are used again after the clip returns, so the test relies on a refresh
    // updating rows in place and not rebuilding them.
    QListWidgetItem* missing = list->item(0);
    EXPECT_EQ(missing->data(ListRowRole::DisplayName).toString(),
              QStringLiteral("[Missing] A001.qvxc"));
    EXPECT_EQ(missing->data(ListRowRole::StatusText).toString(), QStringLiteral("File not found"));
    EXPECT_FALSE(missing->data(ListRowRole::SourceAvailable).toBool());
    EXPECT_EQ(rowLabels(first)[0]->text(), QStringLiteral("[Missing] A001.qvxc"));
    // The test sets no appearance, so the expected red follows the one the panel reports.
    const QString missingColour = panel.isDark() ? "#FF7B72" : "#C62828";
    EXPECT_TRUE(rowLabels(first)[0]->styleSheet().contains(missingColour));
    EXPECT_TRUE(rowLabels(first)[1]->styleSheet().contains(missingColour));

    fs::rename(dir / "A001.moved", clip);
    // One refresh has to undo all of it: the prefix, the status text, the availability and the red
    // title.
    panel.refreshFileAvailability();
    EXPECT_EQ(missing->data(ListRowRole::DisplayName).toString(), QStringLiteral("A001.qvxc"));
    EXPECT_EQ(missing->data(ListRowRole::StatusText).toString(), QString());
    EXPECT_TRUE(missing->data(ListRowRole::SourceAvailable).toBool());
    EXPECT_EQ(rowLabels(first)[0]->text(), QStringLiteral("A001.qvxc"));
    EXPECT_FALSE(rowLabels(first)[0]->styleSheet().contains(missingColour));

    EXPECT_EQ(list->item(1)->data(ListRowRole::DisplayName).toString(),
              QStringLiteral("B002.qvxc"));
    // Unlike "File not found", which the check wrote and cleared itself, this status outlasts all
    // three refreshes.
    EXPECT_EQ(list->item(1)->data(ListRowRole::StatusText).toString(),
              QStringLiteral("Permission denied"));
    EXPECT_FALSE(list->item(1)->data(ListRowRole::SourceAvailable).toBool());
}

}  // namespace
