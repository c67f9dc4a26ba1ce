// The DNG export with previews inside a Qt application on a display: the renderer's surface is
// made and released on the application's thread while the export runs on a worker thread.
#include <QCoreApplication>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "app/dng/dng_exporter.h"
#include "app/platform/offscreen_context_factory.h"
#include "tests/app/dng/dng_read_back.h"
#include "tests/support/clip_synth.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(DngPreviewQt, ExportOnAWorkerThreadEmbedsPreviews) {
    ASSERT_EQ(quorvex::app::currentOffscreenGLBackend(), quorvex::app::OffscreenGLBackend::Qt);
    quorvex::test::TempDir dir;
    const auto clip = dir.path() / "Q.qvxc";
    const auto planes = quorvex::test::writeSyntheticClip(clip, 256, 64, 3);
    const auto out = dir.path() / "out";
    // The export makes the folder when the sequence is whole.
    quorvex::app::DngExportContext c;
    c.item.filePath = clip.string();
    c.item.fileName = "Q.qvxc";
    c.outputDir = out.string();
    c.frameCount = 3;
    quorvex::test::ScopedEnv previews("QUORVEX_DNG_VADO_PREVIEW", "1");

    quorvex::app::DngExportResult result;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = quorvex::app::DngExporter().run(c, 0, nullptr, nullptr, 0, 0, std::chrono::steady_clock::now());
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    ASSERT_FALSE(result.failed) << result.error;
    ASSERT_EQ(result.framesWritten, 3u);
    for (int n = 0; n < 3; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "Q_%08d.DNG", n);
        const auto path = (out / name).string();
        const auto back = quorvex::test::ReadDngWithLibRaw(path);
        ASSERT_TRUE(back.ok) << back.error;
        EXPECT_EQ(back.samples, planes[n]);
        const std::string exif = quorvex::test::RunTool("exiftool -s -PreviewApplicationName", path);
        EXPECT_NE(exif.find("QUORVEX Ruru"), std::string::npos) << exif;
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
