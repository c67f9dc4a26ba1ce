#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/raw/bad_pixel_reference.h"

namespace quorvex::core {
namespace {

constexpr int kWidth = 24;
constexpr int kHeight = 20;

BadPixelCorrectionParams enabledParams() {
    BadPixelCorrectionParams params;
    params.enabled = true;
    return params;
}

struct Plane {
    int width;
    int height;
    int stride;
    std::vector<uint16_t> samples;
    Plane(int w, int h, uint16_t level, int s = 0)
        : width(w), height(h), stride(s ? s : w), samples(static_cast<size_t>(stride) * h, level) {}
    uint16_t& at(int x, int y) { return samples[static_cast<size_t>(y) * stride + x]; }
    std::vector<uint16_t> corrected(const BadPixelCorrectionParams& params) const {
        return CorrectBadPixelsReference(samples, width, height, stride, params);
    }
    uint16_t value(const std::vector<uint16_t>& out, int x, int y) const { return out[static_cast<size_t>(y) * stride + x]; }
};

TEST(BadPixelReference, DisabledOrNoDetectionReturnsAnIdenticalCopy) {
    Plane plane(kWidth, kHeight, 1000);
    plane.at(10, 10) = 4000;
    BadPixelCorrectionParams params = enabledParams();
    params.enabled = false;
    EXPECT_EQ(plane.corrected(params), plane.samples);
    params = enabledParams();
    params.detectHot = false;
    params.detectDead = false;
    EXPECT_EQ(plane.corrected(params), plane.samples);
}

TEST(BadPixelReference, HotAndDeadPixelsFollowTheirDetectionFlags) {
    struct Case {
        uint16_t value;
        bool detectHot;
        bool detectDead;
        uint16_t expected;
    };
    const Case cases[] = {{4000, true, true, 1000}, {4000, false, true, 4000}, {0, true, true, 1000},
                          {0, true, false, 0},      {0, false, true, 1000}};
    for (const Case& c : cases) {
        Plane plane(kWidth, kHeight, 1000);
        plane.at(9, 11) = c.value;
        BadPixelCorrectionParams params = enabledParams();
        params.detectHot = c.detectHot;
        params.detectDead = c.detectDead;
        const std::vector<uint16_t> out = plane.corrected(params);
        EXPECT_EQ(plane.value(out, 9, 11), c.expected) << c.value << " hot " << c.detectHot << " dead " << c.detectDead;
        plane.at(9, 11) = c.expected;
        EXPECT_EQ(out, plane.samples);  // nothing else changed
    }
}

TEST(BadPixelReference, FourPixelBorderIsNeverChanged) {
    const int positions[][2] = {{3, 10}, {10, kHeight - 4}, {kWidth - 4, 8}, {10, 3}, {4, 4}, {kWidth - 5, kHeight - 5}};
    for (const auto& p : positions) {
        Plane plane(kWidth, kHeight, 1000);
        plane.at(p[0], p[1]) = 4000;
        const std::vector<uint16_t> out = plane.corrected(enabledParams());
        const bool inside = p[0] >= 4 && p[0] <= kWidth - 5 && p[1] >= 4 && p[1] <= kHeight - 5;
        EXPECT_EQ(plane.value(out, p[0], p[1]), inside ? 1000 : 4000) << p[0] << "," << p[1];
    }
}

TEST(BadPixelReference, MostSimilarPairSuppliesTheReplacement) {
    {
        // Horizontal and vertical pairs both identical: the horizontal one wins the tie.
        Plane plane(kWidth, kHeight, 1000);
        plane.at(10, 10) = 4000;
        plane.at(8, 10) = 990;
        plane.at(12, 10) = 990;
        EXPECT_EQ(plane.value(plane.corrected(enabledParams()), 10, 10), 990);
    }
    {
        // Only the vertical pair is close: its rounded-up mean is used.
        Plane plane(kWidth, kHeight, 1000);
        plane.at(10, 10) = 4000;
        plane.at(8, 10) = 900;
        plane.at(12, 10) = 1100;
        plane.at(10, 8) = 1000;
        plane.at(10, 12) = 1003;
        plane.at(8, 8) = 800;
        plane.at(12, 12) = 1200;
        plane.at(8, 12) = 700;
        plane.at(12, 8) = 1300;
        EXPECT_EQ(plane.value(plane.corrected(enabledParams()), 10, 10), 1002);
    }
}

TEST(BadPixelReference, LinesAndClustersAreLeftAlone) {
    Plane plane(kWidth, kHeight, 1000);
    for (int x = 0; x < kWidth; ++x) plane.at(x, 9) = 1500;  // one-pixel-high bright line
    EXPECT_EQ(plane.corrected(enabledParams()), plane.samples);
}

TEST(BadPixelReference, ThresholdIsClampedTo20Through200) {
    // A noisy plane with outliers of many sizes exercises every decision.
    Plane plane(64, 48, 0);
    uint32_t state = 12345;
    for (auto& v : plane.samples) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<uint16_t>(1000 + (state >> 24) % 40);
        if ((state >> 8) % 23 == 0) v = static_cast<uint16_t>(v + (state >> 12) % 600);
    }
    auto withThreshold = [&](int threshold) {
        BadPixelCorrectionParams params = enabledParams();
        params.threshold = threshold;
        return plane.corrected(params);
    };
    EXPECT_NE(withThreshold(20), withThreshold(200));
    EXPECT_EQ(withThreshold(5), withThreshold(20));
    EXPECT_EQ(withThreshold(-7), withThreshold(20));
    EXPECT_EQ(withThreshold(500), withThreshold(200));
}

TEST(BadPixelReference, SmallOrInconsistentPlanesAreReturnedUnchanged) {
    Plane small(8, 8, 1000);
    small.at(4, 4) = 4000;
    EXPECT_EQ(small.corrected(enabledParams()), small.samples);

    Plane plane(kWidth, kHeight, 1000);
    plane.at(10, 10) = 4000;
    EXPECT_EQ(CorrectBadPixelsReference(plane.samples, kWidth, kHeight, kWidth - 1, enabledParams()), plane.samples);
    std::vector<uint16_t> shortInput(plane.samples.begin(), plane.samples.end() - 1);
    EXPECT_EQ(CorrectBadPixelsReference(shortInput, kWidth, kHeight, kWidth, enabledParams()), shortInput);
    EXPECT_EQ(CorrectBadPixelsReference(plane.samples, 0, kHeight, kWidth, enabledParams()), plane.samples);
}

TEST(BadPixelReference, PaddedRowsKeepTheirPadding) {
    Plane plane(kWidth, kHeight, 1000, kWidth + 6);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = kWidth; x < plane.stride; ++x) plane.at(x, y) = 9;
    }
    plane.at(kWidth - 5, 7) = 4000;
    const std::vector<uint16_t> out = plane.corrected(enabledParams());
    EXPECT_EQ(plane.value(out, kWidth - 5, 7), 1000);
    plane.at(kWidth - 5, 7) = 1000;
    EXPECT_EQ(out, plane.samples);
}

}  // namespace
}  // namespace quorvex::core
