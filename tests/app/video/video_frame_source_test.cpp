// The decode stage of a video export, with a decoder that needs no file: stopping it ends its
// thread also when the thread has just found the queue full and not yet waited for room (a
// cancel, a render failure or Ctrl-C there must not hang the export).
#include "app/video/video_frame_source.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "tests/support/fake_decoder.h"

namespace {

using quorvex::app::BuildVideoFramePlan;
using quorvex::app::VideoFrameSource;

struct HookReset {
    ~HookReset() { VideoFrameSource::SetFullQueueHookForTesting({}); }
};

TEST(VideoFrameSource, StopEndsTheThreadThatFoundTheQueueFull) {
    HookReset reset;
    std::promise<void> full;
    std::atomic<bool> once{false};
    // The first time the queue is full, the stop is asked for and lands before the thread waits.
    VideoFrameSource::SetFullQueueHookForTesting([&] {
        if (once.exchange(true)) return;
        full.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    auto decoder = std::make_shared<quorvex::test::FakeDecoder>();
    ASSERT_TRUE(decoder->open("fake.qvxc"));
    VideoFrameSource source(decoder, nullptr, BuildVideoFramePlan(0, 10, 1.0, false));
    source.start();
    ASSERT_EQ(full.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

    std::future<void> stopped = std::async(std::launch::async, [&] { source.stop(); });
    const bool ended = stopped.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "stop() still waits for the source thread after 5 s";
    if (!ended) {
        // Room in the queue wakes the lost waiter, so the suite goes on.
        source.next();
        stopped.wait();
    }
    EXPECT_EQ(source.next().outcome, VideoFrameSource::Outcome::Stopped);
}

}  // namespace
