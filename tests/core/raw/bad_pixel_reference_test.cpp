/*
 * Checks the bad-pixel correction in two ways: small flat planes with hand-placed outliers pin
 * down single decisions, and a pseudo-random plane is compared sample by sample with a slow second
 * implementation, naiveBadPixels. Plane holds the input and its stride, corrected() returns the
 * output as a separate vector, and value() reads that vector with the same layout. Many tests then
 * write the expected value into the input and compare whole vectors, so an unwanted change
 * elsewhere also fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/raw/bad_pixel_reference.h"

namespace quorvex::core {
namespace {

constexpr int kWidth = 24;
constexpr int kHeight = 20;

// The other fields keep their defaults. Tests that plant a bright pixel without setting detectHot
// depend on hot detection being on by default.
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
    // A stride of 0 means tightly packed rows. The samples vector is sized from the stride member,
    // so stride must stay declared before samples: members are initialised in declaration order.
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
    // Without this outlier the equality checks would hold even if the switches were ignored.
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
    // In a flat 1000 plane the surroundings deviate by 0, so an outlier of either sign qualifies
    // and only its flag decides. The replacement is (1000 + 1000 + 1) / 2 = 1000 in integers.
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
    // Correctable columns are 4 to 19 and rows 4 to 15. The first four positions each sit one step
    // outside one side; the last two are opposite inner corners.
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
        // The pair differences are 200, 3, 400 and 600, so the vertical pair wins with (1000 +
        // 1003 + 1) / 2 = 1002. The uneven neighbours add up to a deviation of 1203, yet the
        // centre, 2997 above its median, is still detected at the highest threshold, where the
        // limit is about 2055.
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
    // Each line sample is 500 above its median, but its four neighbours on the line add up to
    // 2000. By the rule in naiveBadPixels the limit at threshold 25 is 2000 * 0.25 = 500, which
    // 500 does not exceed. At 20 the limit is about 417 and the line would change, so the default
    // threshold has to be at least 25.
    for (int x = 0; x < kWidth; ++x) plane.at(x, 9) = 1500;  // one-pixel-high bright line
    EXPECT_EQ(plane.corrected(enabledParams()), plane.samples);
}

TEST(BadPixelReference, ThresholdIsClampedTo20Through200) {
    // A noisy plane with outliers of many sizes exercises every decision.
    Plane plane(64, 48, 0);
    uint32_t state = 12345;
    for (auto& v : plane.samples) {
        // Fixed seed and wrapping 32-bit arithmetic give the same plane on each run.
        state = state * 1664525u + 1013904223u;
        v = static_cast<uint16_t>(1000 + (state >> 24) % 40);
        if ((state >> 8) % 23 == 0) v = static_cast<uint16_t>(v + (state >> 12) % 600);
    }
    auto withThreshold = [&](int threshold) {
        BadPixelCorrectionParams params = enabledParams();
        params.threshold = threshold;
        return plane.corrected(params);
    };
    // Shows that the threshold matters on this plane; otherwise the equalities below would prove
    // nothing.
    EXPECT_NE(withThreshold(20), withThreshold(200));
    EXPECT_EQ(withThreshold(5), withThreshold(20));
    EXPECT_EQ(withThreshold(-7), withThreshold(20));
    EXPECT_EQ(withThreshold(500), withThreshold(200));
}

TEST(BadPixelReference, SmallOrInconsistentPlanesAreReturnedUnchanged) {
    // With a border of four on each side, an 8 x 8 plane has no correctable sample.
    Plane small(8, 8, 1000);
    small.at(4, 4) = 4000;
    EXPECT_EQ(small.corrected(enabledParams()), small.samples);

    Plane plane(kWidth, kHeight, 1000);
    plane.at(10, 10) = 4000;
    EXPECT_EQ(CorrectBadPixelsReference(plane.samples, kWidth, kHeight, kWidth - 1, enabledParams()), plane.samples);
    // One sample fewer than stride * height.
    std::vector<uint16_t> shortInput(plane.samples.begin(), plane.samples.end() - 1);
    EXPECT_EQ(CorrectBadPixelsReference(shortInput, kWidth, kHeight, kWidth, enabledParams()), shortInput);
    EXPECT_EQ(CorrectBadPixelsReference(plane.samples, 0, kHeight, kWidth, enabledParams()), plane.samples);
}

TEST(BadPixelReference, PaddedRowsKeepTheirPadding) {
    Plane plane(kWidth, kHeight, 1000, kWidth + 6);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = kWidth; x < plane.stride; ++x) plane.at(x, y) = 9;
    }
    // Column 19 is the last correctable one. Its window reaches column 21, whose median reaches
    // column 23, the last real one, so the padding value 9 must not enter the result.
    plane.at(kWidth - 5, 7) = 4000;
    const std::vector<uint16_t> out = plane.corrected(enabledParams());
    EXPECT_EQ(plane.value(out, kWidth - 5, 7), 1000);
    plane.at(kWidth - 5, 7) = 1000;
    EXPECT_EQ(out, plane.samples);
}

}  // namespace
}  // namespace quorvex::core

namespace quorvex::core {
namespace {

// A direct transcription of the rule, one sample at a time, as the oracle for the optimised
// reference (running sums, median network, early outs).
std::vector<uint16_t> naiveBadPixels(const std::vector<uint16_t>& in, int width, int height, int stride, int threshold,
                                     bool hot, bool dead) {
    // Reads come from the input and writes go to the copy, so a corrected sample does not
    // influence its neighbours.
    std::vector<uint16_t> out = in;
    const int T = std::clamp(threshold, 20, 200);
    auto at = [&](int x, int y) { return static_cast<int>(in[static_cast<size_t>(y) * stride + x]); };
    auto median = [&](int x, int y) {
        std::vector<int> v;
        // Steps of two stay on the same colour of a 2 x 2 mosaic.
        for (int dy = -2; dy <= 2; dy += 2)
            for (int dx = -2; dx <= 2; dx += 2) v.push_back(at(x + dx, y + dy));
        std::sort(v.begin(), v.end());
        return v[4];
    };
    auto residual = [&](int x, int y) {
        if (x < 2 || y < 2 || x > width - 3 || y > height - 3) return 0;
        return std::abs(at(x, y) - median(x, y));
    };
    for (int y = 4; y <= height - 5; ++y) {
        for (int x = 4; x <= width - 5; ++x) {
            int S = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) S += residual(x + dx, y + dy);
            const int d = at(x, y) - median(x, y);
            // The centre's own deviation is taken out, so an outlier does not raise its own limit.
            const int surrounding = S - std::abs(d);
            if (d == 0 || (d > 0 && !hot) || (d < 0 && !dead)) continue;
            // The limit is the mean deviation of the 24 neighbours times T / 5 + 1. With T = 100
            // and a sum of 480 it is 480 * 21 / 24 = 420. Results are compared exactly, so a
            // change of precision here could flip a borderline sample.
            const float k = (static_cast<float>(T) / 5.0f + 1.0f) / 24.0f;
            if (!(static_cast<float>(std::abs(d)) > static_cast<float>(surrounding) * k)) continue;
            const int pairs[4][2] = {{at(x - 2, y), at(x + 2, y)},
                                     {at(x, y - 2), at(x, y + 2)},
                                     {at(x - 2, y - 2), at(x + 2, y + 2)},
                                     {at(x - 2, y + 2), at(x + 2, y - 2)}};
            int best = 0;
            for (int p = 1; p < 4; ++p) {
                // Strictly smaller, so on a tie the earlier pair stays: horizontal, vertical, then
                // the diagonals.
                if (std::abs(pairs[p][0] - pairs[p][1]) < std::abs(pairs[best][0] - pairs[best][1])) best = p;
            }
            out[static_cast<size_t>(y) * stride + x] = static_cast<uint16_t>((pairs[best][0] + pairs[best][1] + 1) / 2);
        }
    }
    return out;
}

TEST(BadPixelReference, MatchesADirectTranscriptionOfTheRule) {
    const int width = 40, height = 30, stride = 43;
    std::vector<uint16_t> plane(static_cast<size_t>(stride) * height);
    uint32_t state = 777;
    for (auto& v : plane) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<uint16_t>(800 + (state >> 25));
        // About one sample in 19 becomes anything from 0 to 4095, giving both hot and dead
        // outliers over a base of 800 to 927. Padding columns are filled too and take part in the
        // comparison.
        if ((state >> 10) % 19 == 0) v = static_cast<uint16_t>((state >> 12) % 4096);
    }
    for (int threshold : {20, 60, 100, 200}) {
        // 1 is hot only, 2 is dead only, 3 is both.
        for (int flags = 1; flags < 4; ++flags) {
            BadPixelCorrectionParams params;
            params.enabled = true;
            params.threshold = threshold;
            params.detectHot = (flags & 1) != 0;
            params.detectDead = (flags & 2) != 0;
            EXPECT_EQ(CorrectBadPixelsReference(plane, width, height, stride, params),
                      naiveBadPixels(plane, width, height, stride, threshold, params.detectHot, params.detectDead))
                << "threshold " << threshold << " flags " << flags;
        }
    }
}

}  // namespace
}  // namespace quorvex::core
