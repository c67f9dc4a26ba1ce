#include "core/raw/bad_pixel_reference.h"

#include <algorithm>
#include <cstdlib>

namespace quorvex::core {

namespace {

constexpr int kMinThreshold = 20;
constexpr int kMaxThreshold = 200;
// Samples of the same colour lie two pixels apart in any 2x2 pattern.
constexpr int kStep = 2;
// Pixels on each side never examined (the 5 x 5 residual window needs residuals of its own).
constexpr int kBorder = 4;

// Sorts a pair in place: the smaller value first.
inline void orderPair(int& a, int& b) {
    const int low = std::min(a, b);
    b = std::max(a, b);
    a = low;
}

// Median of the nine same-colour samples around (x, y), the centre included: a fixed 19-step
// exchange network, branch-free.
int neighbourhoodMedian(const uint16_t* plane, size_t stride, int x, int y) {
    const uint16_t* up = plane + static_cast<size_t>(y - kStep) * stride;
    const uint16_t* mid = plane + static_cast<size_t>(y) * stride;
    const uint16_t* down = plane + static_cast<size_t>(y + kStep) * stride;
    int p0 = up[x - kStep], p1 = up[x], p2 = up[x + kStep];
    int p3 = mid[x - kStep], p4 = mid[x], p5 = mid[x + kStep];
    int p6 = down[x - kStep], p7 = down[x], p8 = down[x + kStep];
    orderPair(p1, p2);
    orderPair(p4, p5);
    orderPair(p7, p8);
    orderPair(p0, p1);
    orderPair(p3, p4);
    orderPair(p6, p7);
    orderPair(p1, p2);
    orderPair(p4, p5);
    orderPair(p7, p8);
    orderPair(p0, p3);
    orderPair(p5, p8);
    orderPair(p4, p7);
    orderPair(p3, p6);
    orderPair(p1, p4);
    orderPair(p2, p5);
    orderPair(p4, p7);
    orderPair(p4, p2);
    orderPair(p6, p4);
    orderPair(p4, p2);
    return p4;
}

// |centre - median of the nine same-colour samples| for x = from .. to - 1 of row y: the same
// network on 16-bit lanes, written so the loop vectorises.
void residualRow(const uint16_t* __restrict up, const uint16_t* __restrict mid, const uint16_t* __restrict down,
                 uint16_t* __restrict out, int from, int to) {
    auto order = [](uint16_t& a, uint16_t& b) {
        const uint16_t low = a < b ? a : b;
        b = a < b ? b : a;
        a = low;
    };
    for (int x = from; x < to; ++x) {
        uint16_t p0 = up[x - kStep], p1 = up[x], p2 = up[x + kStep];
        uint16_t p3 = mid[x - kStep], p4 = mid[x], p5 = mid[x + kStep];
        uint16_t p6 = down[x - kStep], p7 = down[x], p8 = down[x + kStep];
        const uint16_t centre = p4;
        order(p1, p2);
        order(p4, p5);
        order(p7, p8);
        order(p0, p1);
        order(p3, p4);
        order(p6, p7);
        order(p1, p2);
        order(p4, p5);
        order(p7, p8);
        order(p0, p3);
        order(p5, p8);
        order(p4, p7);
        order(p3, p6);
        order(p1, p4);
        order(p2, p5);
        order(p4, p7);
        order(p4, p2);
        order(p6, p4);
        order(p4, p2);
        out[x] = static_cast<uint16_t>(centre > p4 ? centre - p4 : p4 - centre);
    }
}

}  // namespace

std::vector<uint16_t> CorrectBadPixelsReference(const std::vector<uint16_t>& input, int width,
                                                int height, int stride,
                                                const BadPixelCorrectionParams& params) {
    std::vector<uint16_t> result = input;
    if (!params.enabled || stride < width || width <= 0 || height <= 0 ||
        !(params.detectHot || params.detectDead)) {
        return result;
    }
    const size_t pitch = static_cast<size_t>(stride);
    if (input.size() < pitch * static_cast<size_t>(height)) return result;
    if (!(width > 4 && height > 4)) return result;  // no residuals, nothing can stand out
    const uint16_t* in = input.data();

    // |centre - median| for x, y in [2, size - 3], 0 elsewhere.
    std::vector<uint16_t> residual(pitch * static_cast<size_t>(height), 0);
    for (int y = kStep; y <= height - 1 - kStep; ++y) {
        const uint16_t* row = in + static_cast<size_t>(y) * pitch;
        residualRow(row - kStep * pitch, row, row + kStep * pitch, residual.data() + static_cast<size_t>(y) * pitch,
                    kStep, width - kStep);
    }
    if (!(height > 2 * kBorder && width >= 2 * kBorder + 1)) return result;

    const int threshold = std::clamp(static_cast<int>(params.threshold), kMinThreshold, kMaxThreshold);
    // (T / 5 + 1) / 24 in single precision; the GPU pass uses 120 |d| > (T + 5) S'.
    const float factor = (static_cast<float>(threshold) / 5.0f + 1.0f) / 24.0f;

    // Sums of five residual rows per column, slid down one row per y.
    std::vector<int32_t> columnSums(static_cast<size_t>(width), 0);
    auto residualAt = [&](int x, int y) { return static_cast<int32_t>(residual[static_cast<size_t>(y) * pitch + x]); };
    for (int y = kBorder - 2; y <= kBorder + 2; ++y) {
        for (int x = 0; x < width; ++x) columnSums[static_cast<size_t>(x)] += residualAt(x, y);
    }
    for (int y = kBorder; y <= height - 1 - kBorder; ++y) {
        if (y > kBorder) {
            for (int x = 0; x < width; ++x) {
                columnSums[static_cast<size_t>(x)] += residualAt(x, y + 2) - residualAt(x, y - 3);
            }
        }
        int32_t window = 0;
        for (int x = kBorder - 2; x <= kBorder + 2; ++x) window += columnSums[static_cast<size_t>(x)];
        const uint16_t* row = in + static_cast<size_t>(y) * pitch;
        for (int x = kBorder; x <= width - 1 - kBorder; ++x) {
            if (x > kBorder) {
                window += columnSums[static_cast<size_t>(x + 2)] - columnSums[static_cast<size_t>(x - 3)];
            }
            const int32_t own = residualAt(x, y);
            if (own == 0) continue;  // d = 0 is never changed
            const int32_t surrounding = window - own;
            if (!(static_cast<float>(own) > static_cast<float>(surrounding) * factor)) continue;
            const int d = row[x] - neighbourhoodMedian(in, pitch, x, y);
            if ((d > 0 && !params.detectHot) || (d < 0 && !params.detectDead)) continue;

            // The most similar pair of same-colour neighbours; earlier pairs win ties.
            const uint16_t* up = row - kStep * pitch;
            const uint16_t* down = row + kStep * pitch;
            const int pairs[4][2] = {{row[x - kStep], row[x + kStep]},
                                     {up[x], down[x]},
                                     {up[x - kStep], down[x + kStep]},
                                     {down[x - kStep], up[x + kStep]}};
            int best = 0;
            int bestDifference = std::abs(pairs[0][0] - pairs[0][1]);
            for (int p = 1; p < 4; ++p) {
                const int difference = std::abs(pairs[p][0] - pairs[p][1]);
                if (difference < bestDifference) {
                    best = p;
                    bestDifference = difference;
                }
            }
            result[static_cast<size_t>(y) * pitch + x] =
                static_cast<uint16_t>((pairs[best][0] + pairs[best][1] + 1) / 2);
        }
    }
    return result;
}

}  // namespace quorvex::core
