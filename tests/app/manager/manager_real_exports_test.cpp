// One run of the export manager with its real exporters over a synthesised clip: a video file, a
// trimmed clip and a DNG sequence, each checked by reading it back.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>

#include "app/manager/export_manager.h"
#include "core/decoder/decoder_factory.h"
#include "core/gpu/egl_offscreen_context.h"
#include "tests/app/manager/manager_test_support.h"
#include "tests/core/encoder/video_readback.h"
#include "tests/support/clip_synth.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(ManagerRealExports, VideoTrimmedClipAndDngSequence) {
    if (!quorvex::core::EglOffscreenContext::isAvailable()) GTEST_SKIP() << "no EGL surfaceless display";
    quorvex::test::TempDir dir;
    const fs::path clip = dir / "A001_C001.qvxc";
    const auto planes = quorvex::test::writeSyntheticClip(clip, 64, 32, 8);
    ASSERT_EQ(planes.size(), 8u);
    const fs::path out = dir / "out";
    fs::create_directories(out);

    auto job = [&](int format) {
        ExportItem item;
        item.filePath = clip.string();
        item.fileName = "A001_C001.qvxc";
        item.formatIndex = format;
        item.range = {2, 6};
        item.rangeInitialized = true;
        item.frameCount = 8;
        item.sourceWidth = 64;
        item.sourceHeight = 32;
        item.uiParams.fFPS = 24.0f;
        return item;
    };
    ExportManager manager(nullptr);
    quorvex::test::SignalRecorder recorder(manager);
    manager.SetOutPath(QString::fromStdString(out.string()), false, 0);
    manager.SetExportItems({job(1), job(6), job(0)});
    manager.startPause();
    ASSERT_TRUE(recorder.waitFinished());
    manager.joinWorkerIfNeeded();

    EXPECT_TRUE(recorder.ofKinds({"error"}).empty()) << recorder.ofKinds({"error"})[0].text;
    const auto done = recorder.ofKinds({"done"});
    ASSERT_EQ(done.size(), 3u);
    for (const auto& d : done) EXPECT_EQ(d.value, 1) << d.index;
    EXPECT_EQ(recorder.ofKinds({"all"}).back().value, 100);
    const auto targets = recorder.ofKinds({"target"});
    ASSERT_EQ(targets.size(), 3u);

    const auto info = quorvex::test::ReadVideoInfo(targets[0].text);
    ASSERT_TRUE(info.opened) << targets[0].text;
    EXPECT_EQ(info.packets, 5);
    EXPECT_EQ(info.width, 64);

    auto decoder = quorvex::core::CreateDecoderForSource(targets[1].text);
    ASSERT_TRUE(decoder && decoder->open(targets[1].text)) << targets[1].text;
    EXPECT_EQ(decoder->getFrameCount(), 5);
    quorvex::core::RawFrame frame;
    ASSERT_TRUE(decoder->decodeNextFrame(frame));
    EXPECT_EQ(*frame.data, planes[2]);
    decoder->close();

    ASSERT_TRUE(fs::is_directory(targets[2].text));
    size_t dngFiles = 0;
    for (const auto& e : fs::directory_iterator(targets[2].text)) {
        if (e.path().extension() == ".DNG") ++dngFiles;
    }
    EXPECT_EQ(dngFiles, 5u);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
