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
#include <memory>
#include <vector>

#include "core/raw/field_servo_config.h"

namespace quorvex::core {

class RowWorkers;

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

// One byte per channel row (rowMask) or per cell, chH x chW (saturated, usable). Only the rows
// the estimate reads are filled: saturated where rowMask marks the row or the one above it, usable
// where rowMask marks the row. The rest stays untouched (and unpaged) memory.
struct ServoMasks {
    std::vector<uint8_t> rowMask;
    std::unique_ptr<uint8_t[]> saturated;
    std::unique_ptr<uint8_t[]> usable;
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
// width. Geometry and configuration must already be valid. With workers the mask rows and the
// zones are shared among them; each is computed as on one thread, so the estimate is the same.
template <typename Sample>
void estimate_field_servo(const Sample* data, int height, int width, double white,
                          const FieldServoConfig_t& config, ServoEstimate& out, RowWorkers* workers = nullptr);

// Observation at boundary row a for zone z: the G1/G2 and R/B half-steps and the weight; false
// (weight 0) when any channel lacks usable samples.
template <typename Sample>
bool observe_boundary(const Sample* data, const ServoEstimate& estimate, int a, int zone,
                      double& greenHalfStep, double& redBlueHalfStep, double& weight);

// Line fits above and below an edge within one zone, over the usable blocks of the observation
// windows, for the two channels that share the edge (G1 and R at H + 1, B and G2 at H - 1);
// valueA(i, m) and valueB(i, m) give y at channel row i, channel column m. Both channels use the
// very same points, so they are valid or invalid together: false when the edge window leaves the
// frame or a side has too few points or a degenerate fit. Shared by the observation and the
// refinement's prediction. Each point is added in row-major order, as a LineFit would; n, sumX
// and sumXX are summed per row, which is exact (counts, half and quarter integers).
template <typename ValueA, typename ValueB>
bool fit_edge_step_pair(const ServoEstimate& estimate, int zone, int edge, ValueA valueA, ValueB valueB,
                        double& stepA, double& stepB, double& nAbove, double& nBelow) {
    const int chW = estimate.width / 2;
    const int chH = estimate.height / 2;
    const int W = estimate.geometry.halfWindow;
    const int x0 = estimate.zoneBounds[static_cast<size_t>(zone)];
    const int x1 = estimate.zoneBounds[static_cast<size_t>(zone) + 1];
    if (!(x0 >= 0 && x1 <= chW && x0 < x1)) return false;
    if (edge < W || edge + W > chH) return false;
    const double minN = static_cast<double>(x1 - x0) * W * 0.25;
    LineFit fitA[2];  // above, below
    LineFit fitB[2];
    const double centre = edge - 0.5;
    for (int i = edge - W; i < edge + W; ++i) {
        const int side = i < edge ? 0 : 1;
        const double x = i - centre;
        const uint8_t* usableRow = estimate.masks.usable.get() + static_cast<size_t>(i) * chW;
        double sumYA = fitA[side].sumY;
        double sumXYA = fitA[side].sumXY;
        double sumYB = fitB[side].sumY;
        double sumXYB = fitB[side].sumXY;
        int count = 0;
        for (int m = x0; m < x1; ++m) {
            if (!usableRow[m]) continue;
            const double ya = valueA(i, m);
            const double yb = valueB(i, m);
            sumYA += ya;
            sumXYA += x * ya;
            sumYB += yb;
            sumXYB += x * yb;
            ++count;
        }
        for (LineFit* fit : {&fitA[side], &fitB[side]}) {
            fit->n += count;
            fit->sumX += count * x;
            fit->sumXX += count * (x * x);
        }
        fitA[side].sumY = sumYA;
        fitA[side].sumXY = sumXYA;
        fitB[side].sumY = sumYB;
        fitB[side].sumXY = sumXYB;
    }
    for (const LineFit& fit : fitA) {
        const double det = fit.determinant();
        if (!(fit.n >= minN) || !(det >= 1e-9 || det <= -1e-9)) return false;
    }
    stepA = fitA[1].intercept() - fitA[0].intercept();
    stepB = fitB[1].intercept() - fitB[0].intercept();
    nAbove = fitA[0].n;
    nBelow = fitA[1].n;
    return true;
}

}  // namespace quorvex::core
