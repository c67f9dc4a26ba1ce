// The main window's export entry points: the export-format list with the encoder watcher, the
// queue mirror and queue activation, the export actions, the render-settings path with its
// add-to-queue batches, and the tab switches.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "tests/app/ui/main_window_export_test_support.h"

namespace quorvex::app::ui {
namespace {

using test_support::comboTexts;
using test_support::HeldEncoderProbe;
using Access = MainWindowExportTestAccess;

class MainWindowExportTest : public test_support::MainWindowTest {};

const QStringList kAllFormats{"DNG Sequence",        "H.265 (MP4)", "ProRes 422 HQ (MOV)",
                              "ProRes 422 LT (MOV)", "H.264 (MP4)", "QVXC Clip"};

TEST_F(MainWindowExportTest, FormatListFollowsTheEncodersFound) {
    struct Case {
        const char* name;
        bool software;
        QStringList expected;
    };
    for (const Case& c : {Case{"no video encoder", false, {"DNG Sequence", "QVXC Clip"}},
                          Case{"every encoder", true, kAllFormats}}) {
        SCOPED_TRACE(c.name);
        QSettings().clear();
        HeldEncoderProbe probe(true);
        probe.cache().forgetAll();
        if (c.software) probe.cache().pinSoftware();
        auto window = makeWindow(false);
        QComboBox* combo = MainWindowTestAccess::form(*window).comboBox_export_format_main;
        EXPECT_EQ(comboTexts(combo), c.expected);
        // A first run wants nothing in particular: the DNG row, nothing pending.
        EXPECT_EQ(combo->currentText(), "DNG Sequence");
        EXPECT_EQ(Access::pendingExportFormatId(*window), -1);
        // Software encoders have no size limit: no hardware warning on the H.264 row.
        const int h264 = combo->findData(1);
        if (h264 >= 0) EXPECT_FALSE(combo->itemData(h264, Qt::ToolTipRole).toString().contains(">4K"));
    }
}

TEST_F(MainWindowExportTest, HardwareH264RowWarnsAboutLargeSizes) {
    HeldEncoderProbe probe(true);
    probe.cache().pinSoftware();
    probe.cache().pin(0, {"h264_nvenc", "libx264"});
    auto window = makeWindow(false);
    QComboBox* combo = MainWindowTestAccess::form(*window).comboBox_export_format_main;
    const QString tip = combo->itemData(combo->findData(1), Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.endsWith("H.264 hardware encoders don't support >4K (over 4096 px per side). "
                             "Use H.265 or ProRes for larger exports."))
        << tip.toStdString();
    EXPECT_FALSE(combo->itemData(combo->findData(2), Qt::ToolTipRole).toString().contains(">4K"));
}

// The saved ProRes choice waits for its encoder; closing meanwhile keeps it stored, and the
// first tick that finds ProRes selects it without running the change handler.
TEST_F(MainWindowExportTest, SavedFormatWaitsForItsEncoder) {
    QSettings().setValue("exportFormatId", 3);
    HeldEncoderProbe probe(false);
    probe.cache().forgetAll();
    probe.cache().pin(0, {"libx264"});
    auto window = makeWindow(false);
    QComboBox* combo = MainWindowTestAccess::form(*window).comboBox_export_format_main;
    EXPECT_EQ(combo->currentText(), "DNG Sequence");
    EXPECT_EQ(Access::pendingExportFormatId(*window), 3);

    Access::saveSettings(*window);
    EXPECT_EQ(QSettings().value("exportFormatId").toInt(), 3);

    QSignalSpy changes(combo, &QComboBox::currentIndexChanged);
    probe.cache().pin(2, {"prores_ks"});
    probe.setFinished(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Access::encoderSupportTimer(*window) == nullptr; }, 10000));
    EXPECT_EQ(combo->currentText(), "ProRes 422 HQ (MOV)");
    EXPECT_EQ(Access::pendingExportFormatId(*window), -1);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(QSettings().value("exportFormatId").toInt(), 3);
}

}  // namespace
}  // namespace quorvex::app::ui
