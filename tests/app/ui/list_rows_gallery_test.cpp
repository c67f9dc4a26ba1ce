// The import rows in their states and the export queue panel in select mode, in both
// appearances, saved as artifacts/ui/list_rows_<appearance>.png for a look.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "app/export/export_queue_model.h"
#include "app/ui/theme/application_theme.h"
#include "app/ui/theme/brand_theme_palette.h"
#include "app/ui/widgets/check_name_item_widget.h"
#include "app/ui/widgets/import_queue_panel_controller.h"
#include "app/ui/widgets/list_row_role.h"
#include "app/ui/widgets/queue_item_widget.h"
#include "app/ui/widgets/queue_panel_widget.h"
#include "tests/app/ui/list_test_support.h"
#include "tests/app/ui/primitives_gallery.h"
#include "tests/app/ui/theme_test_support.h"
#include "tests/support/temp_dir.h"

namespace theme = quorvex::app::ui::theme;
namespace ui = quorvex::app::ui;
using quorvex::test::captureWidget;
using quorvex::test::GalleryTile;
using quorvex::test::rowLabels;
using quorvex::test::rowWidgets;

namespace {

// Also takes a widget that is already open, as the queue panel is; show() then changes nothing.
// The picture is taken last, after the waiting.
QImage shown(QWidget* widget) {
    QCursor::setPos(0, 0);  // no row hovered
    widget->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(widget));
    QTest::qWait(30);  // deferred relayouts and elision
    return captureWidget(widget);
}

// Rows 0 to 4 take the states in the order of the caption. The picture is grabbed before the
// function returns, so the list and its controller can be locals.
GalleryTile importRowsTile() {
    QListWidget list;
    list.setObjectName(QStringLiteral("listWidget_import"));
    list.setFocusPolicy(Qt::NoFocus);
    ui::ImportQueuePanelController controller(&list, nullptr, nullptr, nullptr);
    controller.initializeList(&list);
    const QStringList names = {
        QStringLiteral("A001_C001_0312.qvxc"), QStringLiteral("A001_C002_0312.qvxc"),
        QStringLiteral("A001_C003_0312.qvxc"), QStringLiteral("A001_C004_0312.qvxc"),
        QStringLiteral("A002_C005_0313.qvxc")};
    for (const QString& name : names) {
        auto* item = new QListWidgetItem(name, &list);
        item->setData(ui::ListRowRole::Subtitle, QStringLiteral("4096x2160  25 fps  00:00:04:00"));
        controller.configureImportItem(item);
    }
    list.item(1)->setCheckState(Qt::Checked);
    list.setCurrentRow(2);
    // The name is read back from its role because configuring the item has emptied its text.
    list.item(3)->setData(
        ui::ListRowRole::DisplayName,
        ui::kMissingNamePrefix + list.item(3)->data(ui::ListRowRole::DisplayName).toString());
    list.item(3)->setData(ui::ListRowRole::SourceAvailable, false);
    // The roles were changed on the item, so the row widgets are refreshed to show them.
    controller.refreshListItemWidgets(&list);
    // Set on the widget itself and after the refresh, so the refresh cannot replace it.
    rowWidgets<ui::CheckNameItemWidget>(list).at(4)->setBadge(QStringLiteral("x2"));
    // Allows 62 px for each of the five rows and 8 px more, 318 in all.
    list.resize(360, 5 * 62 + 8);
    return {QStringLiteral("Import rows: normal, checked, current, missing, badge"), shown(&list)};
}

GalleryTile queuePanelTile(const quorvex::test::TempDir& dir) {
    // Declared before the panel, which keeps a pointer to it, so that it is destroyed later.
    ExportQueueModel model;
    for (const char* name : {"A001_C001_0312.qvxc", "A001_C002_0312.qvxc", "A001_C003_0312.qvxc"}) {
        ExportItem job = quorvex::test::makeQueueJob(std::string("id-") + name, name);
        // Replaces the "/clips/" path of makeQueueJob with one in the temporary folder, so a clip
        // counts as present only if it is written below. The second one is not, which makes row 1
        // the missing one.
        job.filePath = (dir / name).string();
        if (std::string(name) != "A001_C002_0312.qvxc") dir.writeFile(name, "clip");
        model.AddItem(job);
    }
    ui::QueuePanelWidget panel;
    panel.setModel(&model);
    panel.resize(420, 380);
    panel.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
    panel.refreshFileAvailability();
    QTest::mouseClick(panel.findChild<QPushButton*>(QStringLiteral("pushButton_queue_select")),
                      Qt::LeftButton);
    auto* list = panel.findChild<QListWidget*>(QStringLiteral("listWidget_export_queue_panel"));
    // The first label is the row's upper text line. Clicking it after select mode is on checks row
    // 2, so the picture holds a checked and a missing row.
    QWidget* title = rowLabels(rowWidgets<ui::QueueItemWidget>(*list).at(2))[0];
    QTest::mouseClick(title, Qt::LeftButton, Qt::NoModifier, title->rect().center());
    return {QStringLiteral("Export queue, select mode: checked, missing"), shown(&panel)};
}

class ListRowsGallery : public ::testing::TestWithParam<bool> {};

TEST_P(ListRowsGallery, SavesTheSheet) {
    const bool dark = GetParam();
    quorvex::test::CleanTheme clean;
    ASSERT_TRUE(theme::setAppearance(dark ? QStringLiteral("dark") : QStringLiteral("light")));
    // The application object outlives this test, so its palette is kept and put back at the end.
    // From here on the checks are EXPECT ones: a fatal check would return before the palette and
    // style sheet are restored.
    const QPalette original = QApplication::palette();
    QApplication::setPalette(theme::applicationPalette(original, dark));
    qApp->setStyleSheet(theme::composeThemeStyleSheet(dark, QString()));
    quorvex::test::TempDir dir;

    const QList<GalleryTile> tiles = {importRowsTile(), queuePanelTile(dir)};
    for (const GalleryTile& tile : tiles)
        EXPECT_FALSE(tile.image.isNull()) << tile.caption.toStdString();
    const QImage sheet = quorvex::test::composeGallery(tiles, dark, 2);
    const QString folder = QStringLiteral(QUORVEX_UI_ARTIFACT_DIR);
    // Saving an image does not create folders, so the path is made first.
    QDir().mkpath(folder);
    EXPECT_TRUE(sheet.save(
        QDir(folder).filePath(QStringLiteral("list_rows_%1.png").arg(dark ? "dark" : "light"))));

    qApp->setStyleSheet(QString());
    QApplication::setPalette(original);
    // Objects given to deleteLater() wait for an event loop; sending those events now deletes them
    // within this test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The parameter is true for dark, and the generator turns it into a readable ending for the test's
// name.
INSTANTIATE_TEST_SUITE_P(Appearances, ListRowsGallery, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

}  // namespace
