// The display scopes' worker: the half floats read back from the preview's pictures become the
// same statistics as the floats they stand for.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include "app/ui/widgets/display_scope_worker.h"
#include "app/ui/widgets/half_float.h"
#include "core/scope/scope_data.h"

namespace quorvex::app::ui {
namespace {

// Covers each kind of encoding. For normal values the exponent bits are biased by 15: 0x3C00 holds
// 15 and gives 1, 0x3800 holds 14 and gives 0.5. NaN needs isnan, as it compares unequal even to
// itself.
TEST(HalfFloat, ConvertsNormalSubnormalAndSpecialValues) {
    EXPECT_EQ(halfToFloat(0x0000), 0.0f);
    EXPECT_EQ(halfToFloat(0x3C00), 1.0f);
    EXPECT_EQ(halfToFloat(0x3800), 0.5f);
    EXPECT_EQ(halfToFloat(0x3BFF), 0.99951171875f);  // the largest below 1
    EXPECT_EQ(halfToFloat(0x7BFF), 65504.0f);
    EXPECT_EQ(halfToFloat(0xC000), -2.0f);
    EXPECT_EQ(halfToFloat(0x0001), std::ldexp(1.0f, -24));  // the smallest subnormal
    EXPECT_EQ(halfToFloat(0x03FF), std::ldexp(1023.0f, -24));  // the largest subnormal
    EXPECT_EQ(halfToFloat(0x7C00), std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(halfToFloat(0x7E00)));
    const uint16_t halves[3] = {0x3C00, 0x3555, 0x8000};
    float floats[3] = {};
    halfsToFloats(halves, floats, 3);
    EXPECT_EQ(floats[0], 1.0f);
    // 0x3555 is 0.25 x (1 + 341/1024), about 0.33325, the nearest half to a third, hence the
    // tolerance.
    EXPECT_NEAR(floats[1], 1.0f / 3.0f, 1e-3f);
    EXPECT_EQ(floats[2], 0.0f);
    // Negative zero compares equal to 0.0f, so only the sign bit shows that the sign survived.
    EXPECT_TRUE(std::signbit(floats[2]));
}

TEST(DisplayScopeWorker, HalfFloatPicturesGiveTheStatisticsOfTheirFloats) {
    // Declared before the worker, and so destroyed after it: the callback captures all three by
    // reference.
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<core::ScopeData> results;
    DisplayScopeWorker worker([&](core::ScopeData data) {
        std::lock_guard lock(mutex);
        results.push_back(std::move(data));
        arrived.notify_one();
    });
    constexpr int kWidth = 40;
    constexpr int kHeight = 9;
    // Four values per pixel: 40 x 9 x 4 = 1440.
    constexpr size_t kCount = size_t{kWidth} * kHeight * 4;
    std::vector<uint16_t> halves(kCount);
    // The remainder runs up to 0x3C00, the encoding of 1. Index 16, for example, gives 15632 -
    // 15361 = 271.
    for (size_t i = 0; i < kCount; ++i) halves[i] = static_cast<uint16_t>((i * 977) % 0x3C01);  // 0 .. 1
    // Indices 5 and 6 are the second and third channels of the second pixel.
    halves[5] = 0x7C00;  // infinity counts as 0, as a float's would
    halves[6] = 0xBC00;  // -1 as well
    std::vector<float> floats(kCount);
    halfsToFloats(halves.data(), floats.data(), kCount);
    const core::ScopeData expected = core::computeScopeDataRgba32f(floats.data(), kWidth, kHeight, 4 * kWidth, kWidth);

    // Twice through the same worker: the second picture comes in a recycled buffer.
    for (int round = 0; round < 2; ++round) {
        // submit() takes the buffer by move, so each round has to ask for one; its capacity may
        // exceed the request.
        DisplayScopeWorker::Buffer buffer = worker.takeBuffer(kCount);
        ASSERT_GE(buffer.capacity, kCount);
        std::memcpy(buffer.halves.get(), halves.data(), kCount * sizeof(uint16_t));
        worker.submit(std::move(buffer), kWidth, kHeight);
        std::unique_lock lock(mutex);
        // The predicate also covers a result that arrived before the wait began, when the
        // notification would be missed.
        ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(10), [&] { return results.size() == size_t(round) + 1; }));
        // The reference stays valid because the lock is held to the end of the round, which keeps
        // the callback from growing the vector.
        const core::ScopeData& got = results.back();
        EXPECT_EQ(got.columns, kWidth);
        EXPECT_EQ(got.rows, kHeight);
        EXPECT_EQ(got.waveform, expected.waveform);
        EXPECT_EQ(got.maxWaveformCount, expected.maxWaveformCount);
        EXPECT_EQ(std::memcmp(got.histogram, expected.histogram, sizeof(got.histogram)), 0);
    }
}

}  // namespace
}  // namespace quorvex::app::ui
