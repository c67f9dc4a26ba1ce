// Qt contexts need a display: these tests run under Xvfb with the xcb platform.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>

#include <gtest/gtest.h>

#include <link.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/platform/gl_driver_preload.h"
#include "app/platform/offscreen_context_factory.h"
#include "app/platform/preview_gl_entry_points.h"
#include "app/platform/qt_offscreen_context.h"
#include "app/platform/qt_platform_gl.h"
#include "app/platform/shader_resources.h"
#include "core/gpu/gl_entry_points.h"
#include "core/interfaces/platform_gl.h"
#include "core/isp/raw_isp_processor_gl.h"
#include "tests/core/isp/log_capture.h"
#include "tests/core/isp/shader_files.h"

namespace quorvex::app {
namespace {

// Saves the entry-point table and the registered platform, and restores both.
class GLStateGuard {
public:
    GLStateGuard() : platform_(core::GetPlatformGL()) {
        for (core::GLEntryPointSlot* slot : core::glEntryPointTable()) saved_.push_back(slot->address());
    }
    ~GLStateGuard() {
        size_t i = 0;
        for (core::GLEntryPointSlot* slot : core::glEntryPointTable()) slot->store(saved_[i++]);
        core::RegisterPlatformGL(platform_);
    }

private:
    std::shared_ptr<core::PlatformGL> platform_;
    std::vector<void*> saved_;
};

TEST(OffscreenBackendChoice, QtOnlyWithAWindowingPlatform) {
    EXPECT_EQ(offscreenGLBackendFor(false, QString()), OffscreenGLBackend::Egl);
    EXPECT_EQ(offscreenGLBackendFor(true, "offscreen"), OffscreenGLBackend::Egl);
    EXPECT_EQ(offscreenGLBackendFor(true, "minimal"), OffscreenGLBackend::Egl);
    EXPECT_EQ(offscreenGLBackendFor(true, "xcb"), OffscreenGLBackend::Qt);
    EXPECT_EQ(currentOffscreenGLBackend(), OffscreenGLBackend::Qt);  // xcb under Xvfb
    EXPECT_STREQ(createOffscreenGLContext()->backendName(), "qt");
}

TEST(ShaderResources, ResourcesMatchTheSourceFiles) {
    for (const char* name : {"display.vert", "display.frag", "isp_adaptive_3x3.frag", "isp_amaze.frag"}) {
        const std::string text = shaderResourceText(QString::fromLatin1(name));
        EXPECT_FALSE(text.empty()) << name;
        EXPECT_EQ(text, test::shaderFile(name)) << name;
    }
    EXPECT_TRUE(shaderResourceText("no_such.frag").empty());
    const auto amazeFirst = ispShaderCandidates(true);
    ASSERT_EQ(amazeFirst.size(), 3u);
    EXPECT_EQ(amazeFirst[0].first, "isp_amaze.frag");
    EXPECT_EQ(amazeFirst[1].first, "isp_adaptive_3x3.frag");
    EXPECT_EQ(amazeFirst[2].first, "display.frag");
    EXPECT_EQ(ispShaderCandidates()[0].first, "isp_adaptive_3x3.frag");
}

TEST(QtPlatformGL, WithoutCurrentContextDoesNothing) {
    GLStateGuard guard;
    ASSERT_EQ(QOpenGLContext::currentContext(), nullptr);
    auto platform = std::make_shared<QtPlatformGL>();
    core::RegisterPlatformGL(platform);
    EXPECT_EQ(platform->getProcAddress("glGenBuffers"), nullptr);
    for (core::GLEntryPointSlot* slot : core::glEntryPointTable()) slot->store(reinterpret_cast<void*>(0x7));
    platform->initializeFunctions();
    platform->memoryBarrier(0);
    for (const core::GLEntryPointSlot* slot : core::glEntryPointTable()) {
        EXPECT_EQ(slot->address(), reinterpret_cast<void*>(0x7)) << slot->name();
    }
    test::LogCapture log;
    ui::InitializeCoreGLEntrypointsForCurrentContext();
    EXPECT_TRUE(log.contains("InitializeCoreGLEntrypointsForCurrentContext: no current GL context"));
    EXPECT_EQ(core::QV_glGenQueries.address(), reinterpret_cast<void*>(0x7));
}

// The preload is worth its thread only if the driver stays loaded after its context is gone.
TEST(GLDriverPreload, LeavesTheDriverLoaded) {
    auto driverLoaded = [] {
        bool found = false;
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* data) {
                if (info->dlpi_name != nullptr && std::string(info->dlpi_name).find("_dri.so") != std::string::npos)
                    *static_cast<bool*>(data) = true;
                return 0;
            },
            &found);
        return found;
    };
    GLDriverPreload preload(false);
    ASSERT_TRUE(preload.wait()) << "no surfaceless EGL context";
    EXPECT_TRUE(driverLoaded());
    // The preview's shaders are compiled from the sources the preview gets; a failure would only
    // show as a slower first picture.
    EXPECT_TRUE(preload.compiledPreviewShaders());
}

// The preload runs while the window loads its plugins: keeping the drivers must never take the
// loader's locks in an order that deadlocks against another thread's dlopen.
TEST(GLDriverPreload, KeepingTheDriversRunsWhileAnotherThreadLoadsLibraries) {
    ASSERT_TRUE(GLDriverPreload(false).wait()) << "no surfaceless EGL context";
    // A library this program does not use, so that each dlopen maps it and each dlclose unmaps it.
    const char* unused = nullptr;
    for (const char* name : {"libuuid.so.1", "libgdbm.so.6", "libmagic.so.1", "libacl.so.1", "libpcre.so.3"}) {
        if (dlopen(name, RTLD_LAZY | RTLD_NOLOAD) != nullptr) continue;  // loaded already (and now held once more)
        if (void* probe = dlopen(name, RTLD_NOW)) {
            dlclose(probe);
            unused = name;
            break;
        }
    }
    if (unused == nullptr) GTEST_SKIP() << "no unused library to load";
    std::atomic<bool> stop{false};
    std::thread loader([&] {
        while (!stop) {
            if (void* library = dlopen(unused, RTLD_NOW)) dlclose(library);
        }
    });
    // A deadlock would hang the test run: when the calls stop making progress for 10 s, end the
    // process with a message instead. (Slow progress is fine: the loader holds the lock often.)
    std::atomic<long> calls{0};
    std::atomic<bool> finished{false};
    std::thread watchdog([&] {
        long seen = -1;
        auto lastProgress = std::chrono::steady_clock::now();
        while (!finished) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (calls != seen) {
                seen = calls;
                lastProgress = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - lastProgress > std::chrono::seconds(10)) {
                std::fprintf(stderr, "keepMesaDriversLoaded deadlocked against a concurrent dlopen\n");
                std::_Exit(1);
            }
        }
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < until) {
        keepMesaDriversLoaded();
        ++calls;
    }
    finished = true;
    stop = true;
    loader.join();
    watchdog.join();
    EXPECT_GT(calls, 0);
}

TEST(QtOffscreenContext, CoreContextFillsTableAndDevelopsAFrame) {
    GLStateGuard guard;
    QtOffscreenContext context;
    ASSERT_TRUE(context.create()) << context.error();
    ASSERT_TRUE(context.makeCurrent()) << context.error();
    const QSurfaceFormat format = context.context()->format();
    EXPECT_EQ(format.profile(), QSurfaceFormat::CoreProfile);
    EXPECT_GE(format.majorVersion() * 10 + format.minorVersion(), 41);

    core::RegisterPlatformGL(context.platformGL());
    core::GetPlatformGL()->initializeFunctions();
    for (const core::GLEntryPointSlot* slot : core::glEntryPointTable()) EXPECT_TRUE(*slot) << slot->name();

    core::QV_glGenQueries.store(nullptr);
    test::LogCapture log;
    ui::InitializeCoreGLEntrypointsForCurrentContext();
    EXPECT_TRUE(core::QV_glGenQueries);
    EXPECT_FALSE(log.contains("entrypoints are missing"));
    {
        core::RawISPProcessorGL isp;
        isp.setPBOMode(core::RawISPProcessorGL::ORPHAN);
        isp.setProvidedShaderSources(shaderResourceText("display.vert"), ispShaderCandidates());
        ASSERT_TRUE(isp.initialize(16, 16)) << isp.lastError();
        core::RawFrame frame;
        frame.width = frame.height = 16;
        frame.data = std::make_shared<core::SampleBuffer>(256, 300);
        isp.process(frame);
        const unsigned texture = isp.getOutputTexture();
        ASSERT_NE(texture, 0u);
        std::vector<float> pixels(16 * 16 * 4);
        core::QV_glBindTexture(GL_TEXTURE_2D, texture);
        core::QV_glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, pixels.data());
        EXPECT_GT(pixels[(8 * 16 + 8) * 4 + 1], 0.3f);
        EXPECT_EQ(pixels[(8 * 16 + 8) * 4 + 3], 1.0f);
    }
    context.doneCurrent();
    EXPECT_FALSE(context.isCurrent());
}

TEST(QtOffscreenContext, WorksOnAWorkerThreadWhileTheApplicationThreadServesTheSurface) {
    GLStateGuard guard;
    core::RegisterPlatformGL(std::make_shared<QtPlatformGL>());
    std::atomic<bool> done{false};
    bool created = false;
    bool current = false;
    bool filled = false;
    std::thread worker([&] {
        {
            QtOffscreenContext context;
            created = context.create();
            current = created && context.makeCurrent();
            if (current) {
                core::InitGLFunctions();
                filled = static_cast<bool>(core::QV_glGenBuffers) && core::QV_glGetError() == GL_NO_ERROR;
                context.doneCurrent();
            }
        }  // the surface is released through the application thread
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_TRUE(created);
    EXPECT_TRUE(current);
    EXPECT_TRUE(filled);
}

}  // namespace
}  // namespace quorvex::app

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (at build time, without a display) needs no application.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
