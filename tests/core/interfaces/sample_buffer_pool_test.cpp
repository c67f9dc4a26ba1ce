#include "core/interfaces/sample_buffer_pool.h"

#include <gtest/gtest.h>

#include <thread>

namespace quorvex::core {
namespace {

constexpr size_t kFrameSamples = size_t{1} << 20;  // 2 MiB: pooled
constexpr size_t kFrameBytes = kFrameSamples * sizeof(uint16_t);

TEST(SampleBufferPool, FrameBuffersComeBackWithTheirMemoryWhereverTheyAreLetGo) {
    SampleBufferPool pool;
    auto first = pool.acquire(kFrameSamples);
    ASSERT_EQ(first->size(), kFrameSamples);
    EXPECT_EQ((*first)[kFrameSamples - 1], 0);  // new buffers are zero-filled
    (*first)[0] = 77;
    const uint16_t* memory = first->data();
    // Let go on another thread, as a writer task does.
    std::thread([held = std::move(first)]() mutable { held.reset(); }).join();
    EXPECT_EQ(pool.idleBuffers(), 1u);
    EXPECT_EQ(pool.idleBytes(), kFrameBytes);

    auto again = pool.acquire(kFrameSamples);
    EXPECT_EQ(again->data(), memory);
    EXPECT_EQ((*again)[0], 77);  // recycled buffers keep their contents
    EXPECT_EQ(pool.idleBuffers(), 0u);
    // A somewhat smaller frame may take a larger idle buffer; a much smaller one may not.
    again.reset();
    auto smaller = pool.acquire(kFrameSamples * 3 / 4);
    EXPECT_EQ(smaller->data(), memory);
    EXPECT_EQ(smaller->size(), kFrameSamples * 3 / 4);
    smaller.reset();
    auto quarter = pool.acquire(kFrameSamples / 4 + 1);
    EXPECT_NE(quarter->data(), memory);
    EXPECT_EQ(pool.idleBuffers(), 1u);
}

TEST(SampleBufferPool, SmallBuffersAreNotKeptAndIdleMemoryIsBounded) {
    SampleBufferPool pool(3 * kFrameBytes);
    pool.acquire(1000).reset();
    EXPECT_EQ(pool.idleBuffers(), 0u);

    std::vector<std::shared_ptr<SampleBuffer>> held;
    for (int i = 0; i < 5; ++i) held.push_back(pool.acquire(kFrameSamples));
    held.clear();
    EXPECT_EQ(pool.idleBuffers(), 3u);
    EXPECT_EQ(pool.idleBytes(), 3 * kFrameBytes);
}

}  // namespace
}  // namespace quorvex::core
