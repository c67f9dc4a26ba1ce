// A video export on the manager's worker thread in a GUI process: the export's GL context is a Qt
// offscreen context whose surface is made on the GUI thread, which keeps running its event loop.
// Needs a display: runs under Xvfb with the xcb platform.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/manager/export_manager.h"
#include "app/platform/offscreen_context_factory.h"
#include "tests/app/manager/manager_test_support.h"
#include "tests/core/encoder/video_readback.h"
#include "tests/support/clip_synth.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(ManagerQtContext, VideoExportWithTheGuiThreadRunning) {
    ASSERT_EQ(quorvex::app::currentOffscreenGLBackend(), quorvex::app::OffscreenGLBackend::Qt);
    quorvex::test::TempDir dir;
    const fs::path clip = dir / "A001_C001.qvxc";
    quorvex::test::writeSyntheticClip(clip, 64, 32, 6);
    ExportItem item;
    item.filePath = clip.string();
    item.fileName = "A001_C001.qvxc";
    item.formatIndex = 3;
    item.range = {0, 5};
    item.rangeInitialized = true;
    item.frameCount = 6;
    item.outputDir = dir.path().string();
    item.uiParams.fFPS = 25.0f;

    ExportManager manager(nullptr);
    quorvex::test::SignalRecorder recorder(manager);
    manager.SetExportItems({item});
    manager.startPause();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!recorder.waitFinished(std::chrono::milliseconds(5)) && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(recorder.waitFinished(std::chrono::milliseconds(1)));
    manager.joinWorkerIfNeeded();
    const auto errors = recorder.ofKinds({"error"});
    EXPECT_TRUE(errors.empty()) << errors[0].text;
    const auto targets = recorder.ofKinds({"target"});
    ASSERT_EQ(targets.size(), 1u);
    const auto info = quorvex::test::ReadVideoInfo(targets[0].text);
    EXPECT_EQ(info.packets, 6);
    EXPECT_EQ(info.width, 64);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (at build time, without a display) needs no application.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
