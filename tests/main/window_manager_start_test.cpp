// The real program started under a window manager (openbox, on the test's own X server) with a
// clip named and its import list restored: the restore's progress box shows and goes while the
// window is being mapped, and the window has the keyboard from its first activation, so Right
// steps a frame without a click first. The window is driven with X11 input (xdotool); the test
// hook only reports state.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/main/window_driving.h"
#include "tests/support/clip_synth.h"

namespace {

using namespace quorvex::test;
namespace fs = std::filesystem;

constexpr int kFrames = 24;

// The X server of the test (DISPLAY): whether a window manager runs on it, and which window has
// its keyboard focus.
class XServer {
public:
    XServer() : connection_(xcb_connect(nullptr, nullptr)) {}
    ~XServer() { xcb_disconnect(connection_); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool windowManagerRuns() {
        if (xcb_connection_has_error(connection_) != 0) return false;
        const char* name = "_NET_SUPPORTING_WM_CHECK";
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 1, std::strlen(name), name), nullptr),
            &std::free);
        if (!atom || atom->atom == XCB_ATOM_NONE) return false;
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
            xcb_get_property_reply(
                connection_, xcb_get_property(connection_, 0, root(), atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr),
            &std::free);
        return property && xcb_get_property_value_length(property.get()) == 4;
    }

    uint32_t focusedWindow() {
        std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> focus(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr), &std::free);
        return focus ? focus->focus : 0;
    }

private:
    xcb_window_t root() { return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root; }

    xcb_connection_t* connection_;
};

class StartUnderAWindowManager : public WindowDrivingTest<> {
protected:
    void SetUp() override {
        WindowDrivingTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // A window manager takes every window of its X server: never the one other tests share.
        if (qEnvironmentVariable("QUORVEX_OWN_X_SERVER") != QLatin1String("1"))
            GTEST_SKIP() << "starts a window manager: needs an X server of its own (QUORVEX_OWN_X_SERVER=1)";
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) FAIL() << "openbox is not installed";
        ASSERT_FALSE(writeSyntheticClip(clip_, 256, 144, kFrames).empty());
        windowManager_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        windowManager_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        ASSERT_TRUE(windowManager_.waitForStarted(10000));
        XServer server;
        ASSERT_TRUE(waitUntil([&] { return server.windowManagerRuns(); })) << "openbox did not take the screen";
    }

    void TearDown() override {
        if (windowManager_.state() == QProcess::NotRunning) return;
        windowManager_.terminate();
        if (!windowManager_.waitForFinished(10000)) windowManager_.kill();
    }

    static bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
        for (int waited = 0; !done(); waited += 50) {
            if (waited > timeoutMs) return false;
            QThread::msleep(50);
        }
        return true;
    }

    // Starts the program with the clip and waits until the clip is on show.
    void startWithClip(RunningProgram& program) {
        ASSERT_TRUE(program.start({qpath(clip_)})) << program.output().toStdString();
        ASSERT_TRUE(program.waitFor([&] {
            return program.title().contains(QStringLiteral("A001_C001.qvxc")) &&
                   frameLabelNumbers(program.text(QStringLiteral("timeRangeInfoLabel"))).size() == 4;
        })) << program.title().toStdString();
    }

    fs::path clip_ = dir_ / "clips" / "A001_C001.qvxc";
    QProcess windowManager_;
};

TEST_F(StartUnderAWindowManager, TheWindowHasTheKeyboardAfterTheRestoresProgressBox) {
    // The first start puts the clip into the import list, which every later start restores.
    {
        RunningProgram program(dir_ / "home", runtime_.path, QStringLiteral("light"));
        startWithClip(program);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(program.quit(), 0);
    }
    // The progress box and the window's map race each other: several starts give the race its
    // chances.
    XServer server;
    for (int start = 1; start <= 4; ++start) {
        SCOPED_TRACE("restoring start " + std::to_string(start));
        RunningProgram program(dir_ / "home", runtime_.path, QStringLiteral("light"));
        startWithClip(program);
        ASSERT_FALSE(HasFatalFailure());
        QJsonObject window;
        EXPECT_TRUE(program.waitFor([&] {
            window = program.ask(QStringLiteral("window"));
            return window[QStringLiteral("active")].toBool() && program.focus()[QStringLiteral("has")].toBool();
        }, 10000)) << "inactive, with the X server's keyboard on window 0x" << std::hex << server.focusedWindow()
                   << " and the program's window 0x" << window[QStringLiteral("id")].toString().toULongLong();
        const int before = frameLabelNumbers(program.text(QStringLiteral("timeRangeInfoLabel")))[2];
        ASSERT_LT(before, kFrames - 1);
        ASSERT_TRUE(key(QStringLiteral("Right")));
        EXPECT_TRUE(program.waitFor(
            [&] { return frameLabelNumbers(program.text(QStringLiteral("timeRangeInfoLabel")))[2] == before + 1; }, 5000))
            << "Right did not step from frame " << before << ": "
            << program.text(QStringLiteral("timeRangeInfoLabel")).toStdString();
        EXPECT_EQ(program.quit(), 0);
    }
}

}  // namespace
