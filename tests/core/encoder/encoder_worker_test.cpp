// EncoderWorker: bounded queue with back-pressure, pause, abort, drain on stop(true), fast stop.
#include "core/encoder/encoder_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <thread>

#include "tests/core/encoder/support_state_scope.h"
#include "tests/core/encoder/video_readback.h"
#include "tests/support/temp_dir.h"

using namespace quorvex::core;
using quorvex::test::MakeUniformFrame;
using quorvex::test::ReadVideoInfo;
using quorvex::test::SupportStateScope;
using quorvex::test::TempDir;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kW = 64;
constexpr int kH = 48;

// The container is derived from the extension of the path, so each test picks it through the file
// name it passes.
FFmpegEncoder::Settings settingsAt(const std::filesystem::path& path) {
    FFmpegEncoder::Settings s;
    s.width = kW;
    s.height = kH;
    s.fps = 25.0;
    s.bitrate = 1000000;
    s.codec = FFmpegEncoder::H264;
    s.outputPath = path.string();
    return s;
}

// The layout is the one the worker negotiates with libx264, as the first test checks.
RGBFrame frame(int level = 100) { return MakeUniformFrame(kRGBFrameYUV420P, kW, kH, level); }

int64_t msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Polls every 2 ms for state that the encode thread changes. The predicate is tested before the
// clock, so a condition that already holds returns without sleeping, and one that never holds
// gives false instead of hanging the test.
template <typename Predicate>
bool eventually(Predicate predicate, int timeoutMs = 10000) {
    const auto start = Clock::now();
    while (!predicate()) {
        if (msSince(start) > timeoutMs) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class WorkerTest : public testing::Test {
protected:
    // Pinning comes before any worker starts, so the tests can expect libx264 whatever hardware
    // the machine has.
    void SetUp() override { scope.pinSoftware(); }
    SupportStateScope scope;
    // Workers are locals of the test bodies, so they are destroyed, and their files closed, before
    // this directory goes.
    TempDir dir;
};

TEST_F(WorkerTest, StartTwiceKeepsTheRunningExport) {
    EncoderWorker worker;
    ASSERT_TRUE(worker.start(settingsAt(dir / "a.mp4"), 4));
    EXPECT_EQ(worker.getOpenedEncoderName(), "libx264");
    EXPECT_EQ(worker.encoder->getNegotiatedFormat(), kRGBFrameYUV420P);
    // The refused start must leave the first export untouched: its frame is still accepted below,
    // and no second file appears.
    EXPECT_FALSE(worker.start(settingsAt(dir / "b.mp4"), 4));
    EXPECT_TRUE(worker.pushFrame(frame(), nullptr, 1000));
    EXPECT_TRUE(worker.stop(true));
    EXPECT_EQ(worker.encodedFrames, 1);
    EXPECT_EQ(ReadVideoInfo((dir / "a.mp4").string()).packets, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "b.mp4"));
}

TEST_F(WorkerTest, OpenFailureIsReportedThroughGetEncoderError) {
    EncoderWorker worker;
    EXPECT_FALSE(worker.start(settingsAt(dir / "clip.unknown"), 4));
    EXPECT_EQ(worker.getEncoderError(), "Could not derive output format from extension.");
    // Code 0 goes with failures that have no system error behind them; the text alone explains
    // this one.
    EXPECT_EQ(worker.getEncoderErrorCode(), 0);
    EXPECT_EQ(worker.getOpenedEncoderName(), "");
    EXPECT_FALSE(worker.running);
    RGBFrame f = frame();
    EXPECT_FALSE(worker.pushFrame(std::move(f), nullptr, 10));
    // std::move is only a cast. A refusing pushFrame must not take from its argument, so the
    // caller can still use or retry the frame.
    EXPECT_TRUE(f.data) << "a refused frame stays with the caller";
}

// A full disk at the header: the system's code comes with the text, so the exporter tells a full
// disk by its kind.
TEST_F(WorkerTest, OpenFailureKeepsTheSystemCode) {
    // On Linux every write to this device fails with ENOSPC, which imitates a full disk without
    // filling one.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const auto link = dir / "full.mp4";
    // The link lends the device an .mp4 name; without that extension the open would fail earlier,
    // at choosing the container.
    std::filesystem::create_symlink("/dev/full", link);
    EncoderWorker worker;
    EXPECT_FALSE(worker.start(settingsAt(link), 4));
    EXPECT_EQ(worker.getEncoderError(), "Could not write header: No space left on device");
    EXPECT_EQ(FFmpegEncoder::SystemErrorOf(worker.getEncoderErrorCode()), ENOSPC);
}

// Capacity 2 with the encode thread paused: the third push waits; the export's abort flag ends
// the wait within a slice, and the refused call is not counted as a full-queue wait.
TEST_F(WorkerTest, AbortWhilePausedReleasesABlockedProducer) {
    EncoderWorker worker;
    ASSERT_TRUE(worker.start(settingsAt(dir / "a.mp4"), 2));
    // While paused the encode thread takes nothing, so two pushes fill the queue exactly and the
    // count below is stable.
    worker.pause();
    std::atomic<bool> abort{false};
    ASSERT_TRUE(worker.pushFrame(frame(), &abort, 90000));
    ASSERT_TRUE(worker.pushFrame(frame(), &abort, 90000));
    EXPECT_EQ(worker.queuedFrames(), 2u);

    // The push runs on its own thread because it blocks; the test thread has to stay free to raise
    // the flag.
    auto third = std::async(std::launch::async, [&] {
        RGBFrame f = frame();
        const auto start = Clock::now();
        const bool queued = worker.pushFrame(std::move(f), &abort, 90000);
        return std::make_pair(queued, start);
    });
    // A timeout is the wanted result here: after 300 ms the producer is still waiting.
    EXPECT_EQ(third.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    const auto raised = Clock::now();
    abort = true;
    const auto [queued, started] = third.get();
    EXPECT_FALSE(queued);
    // The bound is ten slices wide, to leave room for a loaded machine.
    EXPECT_LT(msSince(raised), 1000) << "abort is seen within a 100 ms slice";
    EXPECT_EQ(worker.queueFullWaits, 0);
    EXPECT_EQ(worker.queuedFrames(), 2u);
    // An abort already set refuses at once on a full queue.
    RGBFrame f = frame();
    EXPECT_FALSE(worker.pushFrame(std::move(f), &abort, 90000));
    // Stopping overrides the pause: both queued frames are still encoded, and the refused ones add
    // nothing.
    EXPECT_TRUE(worker.stop(true));
    EXPECT_EQ(worker.encodedFrames, 2);
}

TEST_F(WorkerTest, TimeoutOnAFullQueueRefusesTheFrame) {
    EncoderWorker worker;
    ASSERT_TRUE(worker.start(settingsAt(dir / "a.mp4"), 1));
    worker.pause();
    ASSERT_TRUE(worker.pushFrame(frame(), nullptr, 1000));
    const auto start = Clock::now();
    RGBFrame f = frame();
    EXPECT_FALSE(worker.pushFrame(std::move(f), nullptr, 150));
    // The bound is 10 ms under the requested 150, as slack for timer rounding; msSince also cuts
    // off fractions.
    EXPECT_GE(msSince(start), 140);
    EXPECT_TRUE(f.data);
    // Only a wait that ends with the frame accepted is counted, so a timeout leaves this at 0.
    EXPECT_EQ(worker.queueFullWaits, 0);
    EXPECT_TRUE(worker.stop(true));
}

// After resume the blocked producer gets in as soon as the encode thread takes a frame, and the
// wait is counted.
TEST_F(WorkerTest, BackPressureWaitIsCountedAfterResume) {
    EncoderWorker worker;
    ASSERT_TRUE(worker.start(settingsAt(dir / "a.mp4"), 2));
    worker.pause();
    ASSERT_TRUE(worker.pushFrame(frame(), nullptr, 1000));
    ASSERT_TRUE(worker.pushFrame(frame(), nullptr, 1000));
    auto third = std::async(std::launch::async, [&] {
        RGBFrame f = frame();
        return worker.pushFrame(std::move(f), nullptr, 90000);
    });
    EXPECT_EQ(third.wait_for(std::chrono::milliseconds(250)), std::future_status::timeout);
    worker.resume();
    EXPECT_TRUE(third.get());
    EXPECT_EQ(worker.queueFullWaits, 1);
    // Lower than the 250 ms waited above, because the producer thread needs some time to start
    // before its wait begins.
    EXPECT_GE(worker.queueFullWaitMs, 200);
    // The third frame enters only after another has left, so the depth never passes the capacity.
    EXPECT_EQ(worker.maxQueueDepth, 2u);
    EXPECT_TRUE(worker.stop(true));
    EXPECT_EQ(worker.encodedFrames, 3);
}

TEST_F(WorkerTest, StopTrueDrainsTheQueueIntoAFinishedFile) {
    EncoderWorker worker;
    const auto path = dir / "drain.mp4";
    ASSERT_TRUE(worker.start(settingsAt(path), 16));
    worker.pause();
    // Ten grey levels from 40 to 175 make each frame's content different.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(worker.pushFrame(frame(40 + 15 * i), nullptr, 1000));
    EXPECT_EQ(worker.queuedFrames(), 10u);
    EXPECT_TRUE(worker.stop(true));
    EXPECT_EQ(worker.encodedFrames, 10);
    EXPECT_EQ(worker.writtenPackets(), 10);
    // The final count has to agree with the live one once the encoder has been closed.
    EXPECT_EQ(worker.writtenPacketsFinal, 10);
    EXPECT_EQ(worker.queuedFrames(), 0u);
    EXPECT_FALSE(worker.running);
    EXPECT_EQ(ReadVideoInfo(path.string()).packets, 10);
    // A second stop returns the first one's result.
    EXPECT_TRUE(worker.stop(true));
    // The abandoning form, called after a finished drain, also reports the drain's success.
    EXPECT_TRUE(worker.stop(false));
}

TEST_F(WorkerTest, StopFalseAbandonsQuicklyWithoutTrailer) {
    EncoderWorker worker;
    const auto path = dir / "abandon.mp4";
    ASSERT_TRUE(worker.start(settingsAt(path), 16));
    worker.pause();
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(worker.pushFrame(frame(), nullptr, 1000));
    const auto start = Clock::now();
    EXPECT_TRUE(worker.stop(false));
    EXPECT_LT(msSince(start), 2000);
    // One frame may already be in the encode thread's hands when the stop arrives; the other nine
    // must be dropped.
    EXPECT_LE(worker.encodedFrames, 1);
    EXPECT_EQ(worker.queuedFrames(), 0u);
    // An MP4 file cannot be read without its index, which is written together with the trailer, so
    // failing to open shows that the trailer was skipped.
    EXPECT_FALSE(ReadVideoInfo(path.string()).opened) << "no trailer, no index";
    RGBFrame f = frame();
    EXPECT_FALSE(worker.pushFrame(std::move(f), nullptr, 10));
}

TEST_F(WorkerTest, EncodeFailureIsFatalAndLaterPushesAreRefused) {
    EncoderWorker worker;
    ASSERT_TRUE(worker.start(settingsAt(dir / "bad.mp4"), 8));
    RGBFrame bad = frame();
    // The push is still accepted, since the size is checked on the encode thread. A 64 x 48 planar
    // 4:2:0 frame needs 3072 x 3 / 2 = 4608 bytes.
    bad.data->resize(10);
    ASSERT_TRUE(worker.pushFrame(std::move(bad), nullptr, 1000));
    // The failure happens on another thread, so the message may be read only after the flag is
    // seen. The running flag falls separately and gets its own wait.
    ASSERT_TRUE(eventually([&] { return worker.fatal.load(); }));
    EXPECT_EQ(worker.getFatalErrorMessage(),
              "Frame buffer holds 10 bytes; a 64x48 frame in layout 3 needs 4608.");
    EXPECT_TRUE(eventually([&] { return !worker.running.load(); }));
    const auto start = Clock::now();
    RGBFrame f = frame();
    EXPECT_FALSE(worker.pushFrame(std::move(f), nullptr, 90000));
    // With a 90 second timeout allowed, a quick return shows that a failed worker refuses before
    // any waiting.
    EXPECT_LT(msSince(start), 50);
    // The file still gets its trailer.
    EXPECT_TRUE(worker.stop(true));
    EXPECT_TRUE(ReadVideoInfo((dir / "bad.mp4").string()).opened);
}

TEST_F(WorkerTest, EncodeFailureWithoutTextIsReportedGenerically) {
    EncoderWorker worker;
    ASSERT_TRUE(worker.start(settingsAt(dir / "nodata.mp4"), 8));
    // This frame has dimensions and a layout but neither a buffer nor external data. The encoder
    // leaves no text for that case, so the worker supplies its own.
    RGBFrame empty;
    empty.width = kW;
    empty.height = kH;
    empty.pixelFormat = kRGBFrameYUV420P;
    ASSERT_TRUE(worker.pushFrame(std::move(empty), nullptr, 1000));
    ASSERT_TRUE(eventually([&] { return worker.fatal.load(); }));
    EXPECT_EQ(worker.getFatalErrorMessage(), "encodeFrame failed");
    worker.stop(false);
}

TEST_F(WorkerTest, WorkerCanBeStartedAgainAfterStop) {
    EncoderWorker worker;
    ASSERT_TRUE(worker.start(settingsAt(dir / "one.mp4"), 4));
    ASSERT_TRUE(worker.pushFrame(frame(), nullptr, 1000));
    ASSERT_TRUE(worker.stop(true));
    ASSERT_TRUE(worker.start(settingsAt(dir / "two.mp4"), 4));
    // A new start resets the counters, so the frame from the first file is not carried over.
    EXPECT_EQ(worker.encodedFrames, 0);
    ASSERT_TRUE(worker.pushFrame(frame(), nullptr, 1000));
    ASSERT_TRUE(worker.pushFrame(frame(), nullptr, 1000));
    ASSERT_TRUE(worker.stop(true));
    EXPECT_EQ(ReadVideoInfo((dir / "two.mp4").string()).packets, 2);
}

TEST_F(WorkerTest, DestructorFinishesTheFile) {
    const auto path = dir / "scoped.mov";
    {
        EncoderWorker worker;
        ASSERT_TRUE(worker.start(settingsAt(path), 4));
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(worker.pushFrame(frame(), nullptr, 1000));
    }
    EXPECT_EQ(ReadVideoInfo(path.string()).packets, 3);
}

}  // namespace
