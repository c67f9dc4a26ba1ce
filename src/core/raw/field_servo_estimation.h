// The measuring half of the half-field servo, shared by the float servo (on the FPN-corrected
// plane) and the integer servo (on the raw frame): observation geometry, sample masks, line fits
// of each CFA channel at its half-field edge, reference observations inside the top half-field
// and the per-zone estimate of the bottom half-field's colour bias.
//
// Geometry: width and height multiples of 4 and at least 16; chW = width / 2, chH = height / 2,
// H = height / 4 the first channel row of the bottom half-field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/raw/field_servo_config.h"

namespace quorvex::core {

// Channel k (G1, R, B, G2) changes half-field at channel row H + kFieldEdge[k].
inline constexpr int kFieldEdge[4] = {1, 1, -1, -1};

// Running sums of a straight-line fit y = a + b x.
struct LineFit {
    double n = 0.0;
    double sumX = 0.0;
    double sumXX = 0.0;
    double sumY = 0.0;
    double sumXY = 0.0;

    void add(double x, double y) {
        n += 1.0;
        sumX += x;
        sumXX += x * x;
        sumY += y;
        sumXY += x * y;
    }
    double determinant() const { return n * sumXX - sumX * sumX; }
    // Value of the fitted line at x = 0.
    double intercept() const { return (sumXX * sumY - sumX * sumXY) / determinant(); }
};

struct EffectiveGeometry {
    int halfWindow = 0;                 // W: channel rows observed on each side of an edge
    std::vector<int> referenceOffsets;  // distances above the boundary, ascending, at most 5
};

// Per-zone results of the estimate, `zones` values each.
struct BoundaryResult {
    std::vector<double> greenStep;
    std::vector<double> redBlueStep;
    std::vector<double> estimate;
    std::vector<double> uncertainty;
    std::vector<double> confidence;
    std::vector<double> gain;
    std::vector<double> pairSplit;

    void resize(int zones);
};

// One byte per channel row (rowMask) or per cell, chH x chW (saturated, usable).
struct ServoMasks {
    std::vector<uint8_t> rowMask;
    std::vector<uint8_t> saturated;
    std::vector<uint8_t> usable;
};

// Everything the estimate produces; the refinement reuses geometry, bounds and masks.
struct ServoEstimate {
    int height = 0;
    int width = 0;
    EffectiveGeometry geometry;
    std::vector<int> zoneBounds;  // zones + 1 values
    ServoMasks masks;
    BoundaryResult result;
};

EffectiveGeometry effective_geometry(int channelRows, int maxHalfWindow);

// One byte per channel row: the rows any observation window touches (the windows around the
// edges c - 1 and c + 1 of the boundary H and of each reference centre H - offset).
std::vector<uint8_t> servo_row_mask(int height, const EffectiveGeometry& geometry);

// Whether the estimate reads pixel row r of the data: its channel row or the one above it is in
// the row mask.
inline bool servo_reads_pixel_row(const std::vector<uint8_t>& rowMask, int pixelRow) {
    const int i = pixelRow / 2;
    return rowMask[static_cast<size_t>(i)] || (i > 0 && rowMask[static_cast<size_t>(i - 1)]);
}

// bound z = z * chW / zones (64-bit product, truncating), z = 0 .. zones.
std::vector<int> zone_bounds(int zones, int channelColumns);

// Estimates every zone of a plane of samples (float plane or 16-bit frame), row-major, stride =
// width. Geometry and configuration must already be valid.
template <typename Sample>
void estimate_field_servo(const Sample* data, int height, int width, double white,
                          const FieldServoConfig_t& config, ServoEstimate& out);

// Observation at boundary row a for zone z: the G1/G2 and R/B half-steps and the weight; false
// (weight 0) when any channel lacks usable samples.
template <typename Sample>
bool observe_boundary(const Sample* data, const ServoEstimate& estimate, int a, int zone,
                      double& greenHalfStep, double& redBlueHalfStep, double& weight);

// Line fits above and below channel k's edge e within one zone, over the usable blocks of the
// observation windows; value(i, m) gives y at channel row i, channel column m. Fails (false)
// when the edge window leaves the frame or a side has too few points or a degenerate fit.
// Shared by the observation and the refinement's prediction, so both use the very same points.
template <typename ValueAt>
bool fit_edge_step(const ServoEstimate& estimate, int zone, int edge, ValueAt value, double& step,
                   double& nAbove, double& nBelow) {
    const int chW = estimate.width / 2;
    const int chH = estimate.height / 2;
    const int W = estimate.geometry.halfWindow;
    const int x0 = estimate.zoneBounds[zone];
    const int x1 = estimate.zoneBounds[zone + 1];
    if (!(x0 >= 0 && x1 <= chW && x0 < x1)) return false;
    if (edge < W || edge + W > chH) return false;
    const double minN = static_cast<double>(x1 - x0) * W * 0.25;
    LineFit above;
    LineFit below;
    const double centre = edge - 0.5;
    for (int i = edge - W; i < edge + W; ++i) {
        LineFit& fit = i < edge ? above : below;
        const double x = i - centre;
        const uint8_t* usableRow = estimate.masks.usable.data() + static_cast<size_t>(i) * chW;
        for (int m = x0; m < x1; ++m) {
            if (usableRow[m]) fit.add(x, value(i, m));
        }
    }
    if (!(above.n >= minN) || !(above.determinant() >= 1e-9 || above.determinant() <= -1e-9))
        return false;
    if (!(below.n >= minN) || !(below.determinant() >= 1e-9 || below.determinant() <= -1e-9))
        return false;
    step = below.intercept() - above.intercept();
    nAbove = above.n;
    nBelow = below.n;
    return true;
}

}  // namespace quorvex::core
