/*
 * Solves and applies the float half-field correction. The solver takes the per-zone estimate,
 * turns it into a first pair of column rows, then repeatedly predicts what those rows would do at
 * the boundary and adds the remaining difference. The measurement is made once and stays fixed
 * while the rows change, so each pass depends on the rows left by the previous one. The C entry
 * points validate their arguments, run the solver on a local solution, and either hand the rows to
 * the caller or apply them to the destination plane. The plane must be solved before it is
 * corrected.
 */
#include "core/raw/field_servo_float.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/raw/field_servo_geometry_check.h"
#include "core/raw/fpn_kernels.h"
#include "core/utils/row_workers.h"

namespace quorvex::core {

std::vector<double> interpolate_zones(const std::vector<double>& zoneValues, int columns) {
    // No zones gives a row of zeros, and a column count of zero or less gives an empty row, so the
    // divisions by n below never see zero.
    std::vector<double> out(static_cast<size_t>(std::max(columns, 0)), 0.0);
    const int n = static_cast<int>(zoneValues.size());
    if (n == 0 || columns <= 0) return out;
    std::vector<double> centre(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        // The bounds use the same truncating 64-bit product as the estimate's zones, so each value
        // sits at the middle of the columns it was measured on. The 0.5 turns the half-open range
        // into a centre in column indices: 8 columns in 2 zones give ranges 0..4 and 4..8, and
        // centres 1.5 and 5.5.
        const long long b0 = static_cast<long long>(k) * columns / n;
        const long long b1 = static_cast<long long>(k + 1) * columns / n;
        centre[static_cast<size_t>(k)] = static_cast<double>(b0 + b1) * 0.5 - 0.5;
    }
    // k carries over from column to column, because x only grows and the bracketing centre can
    // never move back.
    int k = 0;
    for (int j = 0; j < columns; ++j) {
        const double x = j;
        double value;
        // The two outer tests cover every column when there is a single zone, so the interpolation
        // needs at least two. Past the first test x lies above centre 0, so k ends at 1 or more
        // and k - 1 is a valid index.
        if (x <= centre[0]) {
            value = zoneValues[0];
        } else if (x >= centre[static_cast<size_t>(n - 1)]) {
            value = zoneValues[static_cast<size_t>(n - 1)];
        } else {
            while (k < n && !(x <= centre[static_cast<size_t>(k)])) ++k;
            const double c0 = centre[static_cast<size_t>(k - 1)];
            const double c1 = centre[static_cast<size_t>(k)];
            const double v0 = zoneValues[static_cast<size_t>(k - 1)];
            const double v1 = zoneValues[static_cast<size_t>(k)];
            // c0 < x <= c1 holds here, so the divisor is positive. With centres 1.5 and 5.5,
            // column 3 takes v0 plus 1.5 / 4 = 0.375 of the difference.
            value = v0 + (v1 - v0) * (x - c0) / (c1 - c0);
        }
        out[static_cast<size_t>(j)] = value;
    }
    return out;
}

void solve_float_servo(const float* plane, int height, int width, float white,
                       const FieldServoConfig_t& config, FloatServoSolution& out, RowWorkers* workers) {
    ServoEstimate estimate;
    estimate_field_servo(plane, height, width, static_cast<double>(white), config, estimate, workers);
    const BoundaryResult& b = estimate.result;
    const int zones = config.zones;
    const int chW = width / 2;
    const int H = height / 4;

    // Holds the first, gain-weighted guess only. The refinement passes change the rows and not
    // this vector, so the debug output reports the correction before refinement.
    out.zoneCorrection.assign(static_cast<size_t>(zones), 0.0);
    for (int z = 0; z < zones; ++z) {
        out.zoneCorrection[static_cast<size_t>(z)] = b.estimate[static_cast<size_t>(z)] * b.gain[static_cast<size_t>(z)];
    }
    out.rowsG1G2 = interpolate_zones(out.zoneCorrection, chW);
    // Both pairs start from the shared estimate and separate only through the refinement; with
    // zero passes they stay identical.
    out.rowsRB = out.rowsG1G2;

    std::vector<double> deltaG(static_cast<size_t>(zones));
    std::vector<double> deltaRB(static_cast<size_t>(zones));
    for (int pass = 0; pass < config.passes; ++pass) {
        // Each zone's step reads the rows of the previous pass and writes only its own deltas.
        runRows(workers, zones, [&](int firstZone, int endZone) {
            for (int z = firstZone; z < endZone; ++z) {
                // What the current rows would do to the boundary measurement of this zone.
                double predicted[4] = {0.0, 0.0, 0.0, 0.0};
                bool valid[4] = {false, false, false, false};
                for (int first : {0, 2}) {
                    // kFieldEdge serves twice: as the offset of the edge row and, being +1 or -1,
                    // as the sign of the step. G1 and R are later lowered, so their rows stand for
                    // a positive step, while B and G2 are raised and theirs stand for a negative
                    // one. The signs are therefore the opposite of those used when the rows are
                    // applied.
                    const int edge = H + kFieldEdge[first];
                    const double sign = kFieldEdge[first];
                    // G1 and G2 read the G1/G2 row, R and B the R/B row.
                    const std::vector<double>& rowA = first == 0 ? out.rowsG1G2 : out.rowsRB;
                    const std::vector<double>& rowB = first == 0 ? out.rowsRB : out.rowsG1G2;
                    auto valueA = [&](int i, int m) { return i >= edge ? sign * rowA[static_cast<size_t>(m)] : 0.0; };
                    auto valueB = [&](int i, int m) { return i >= edge ? sign * rowB[static_cast<size_t>(m)] : 0.0; };
                    double nAbove = 0.0;
                    double nBelow = 0.0;
                    // The prediction goes through the same fit, window and usable mask as the
                    // measurement, so a row that varies across the zone is weighted over the same
                    // cells. Above the edge the values are 0, so a constant row value of 2
                    // predicts +2 for G1 and -2 for G2.
                    valid[first] = valid[first + 1] = fit_edge_step_pair(
                        estimate, z, edge, valueA, valueB, predicted[first], predicted[first + 1], nAbove, nBelow);
                }
                const size_t zi = static_cast<size_t>(z);
                servo_zone_deltas(b, zi, predicted, valid, deltaG[zi], deltaRB[zi]);
            }
        });
        // Runs after all zones are done, since interpolation spreads a zone's step into its
        // neighbours' columns and would otherwise change the rows while other zones still read
        // them.
        add_zone_steps(deltaG, deltaRB, chW, out.rowsG1G2, out.rowsRB);
    }

    out.boundary = b;
    out.channelRows = height / 2;
    out.rowCount = chW;
    out.halfWindow = estimate.geometry.halfWindow;
    // Samples at or above this level are left as they are when the rows are applied.
    out.saturationProtect = static_cast<double>(white) - config.saturationMargin;
}

void servo_zone_deltas(const BoundaryResult& b, size_t zone, const double predicted[4],
                       const bool valid[4], double& deltaG, double& deltaRB) {
    // The two channels of a pair carry opposite signs, so half their difference is the common
    // step: +2 and -2 give 2. Both edges must have a fit, otherwise the prediction counts as 0.
    const double predG = valid[0] && valid[3] ? (predicted[0] - predicted[3]) / 2.0 : 0.0;
    const double predRB = valid[1] && valid[2] ? (predicted[1] - predicted[2]) / 2.0 : 0.0;
    // pairSplit moves the target from the shared estimate (0) to the pair's own step (1). With
    // estimate and greenStep 3, gain 0.5 and flat rows, the first guess is 1.5, the next step 0.5
    // * (3 - 1.5) = 0.75, and the rows reach 2.25.
    deltaG = b.gain[zone] * ((b.greenStep[zone] - b.estimate[zone]) * b.pairSplit[zone] +
                             b.estimate[zone] - predG);
    deltaRB = b.gain[zone] * ((b.redBlueStep[zone] - b.estimate[zone]) * b.pairSplit[zone] +
                              b.estimate[zone] - predRB);
}

void add_zone_steps(const std::vector<double>& deltaG, const std::vector<double>& deltaRB,
                    int columns, std::vector<double>& rowsG1G2, std::vector<double>& rowsRB) {
    const std::vector<double> stepG = interpolate_zones(deltaG, columns);
    const std::vector<double> stepRB = interpolate_zones(deltaRB, columns);
    for (int j = 0; j < columns; ++j) {
        rowsG1G2[static_cast<size_t>(j)] += stepG[static_cast<size_t>(j)];
        rowsRB[static_cast<size_t>(j)] += stepRB[static_cast<size_t>(j)];
    }
}

void fail_debug(FieldServoDebug_t* debug) {
    if (debug == nullptr) return;
    std::memset(debug, 0, sizeof(*debug));
    debug->status = -1;
}

void copy_debug(FieldServoDebug_t* debug, const BoundaryResult& boundary,
                const std::vector<double>& zoneCorrection, const FieldServoConfig_t& config,
                int halfWindow) {
    if (debug == nullptr) return;
    std::memset(debug, 0, sizeof(*debug));
    debug->zones = config.zones;
    // A negative halfWindow selects the configured maximum in place of the window actually used.
    debug->windowRows = halfWindow >= 0 ? 2 * halfWindow : 2 * config.maxHalfWindow;
    debug->valueCount = config.zones * 5;
    // The debug arrays have a fixed size, so zones beyond kMaxZones are dropped here although
    // debug->zones still gives the configured count. Entries not copied keep the zero from the
    // memset.
    const size_t n = std::min<size_t>(static_cast<size_t>(std::max(config.zones, 0)), FieldServoDebug_t::kMaxZones);
    auto copy = [n](double* to, const std::vector<double>& from) {
        for (size_t z = 0; z < n && z < from.size(); ++z) to[z] = from[z];
    };
    copy(debug->greenStep, boundary.greenStep);
    copy(debug->redBlueStep, boundary.redBlueStep);
    copy(debug->estimate, boundary.estimate);
    copy(debug->uncertainty, boundary.uncertainty);
    copy(debug->confidence, boundary.confidence);
    copy(debug->gain, boundary.gain);
    copy(debug->zoneCorrection, zoneCorrection);
}

void apply_float_servo_row(float* row, int pixelRow, int height, int width, const double* rowsG1G2,
                           const double* rowsRB, double saturationProtect, double white) {
    const int i = pixelRow / 2;
    const int H = height / 4;
    const bool oddRow = (pixelRow & 1) != 0;
    // B and G2 are raised from channel row H - 1 on, G1 and R lowered from H + 1 on.
    if (oddRow ? i < H - 1 : i < H + 1) return;
    const double sign = oddRow ? 1.0 : -1.0;
    // Even columns: G1 (G1/G2 row) or B (R/B row); odd columns: R (R/B row) or G2 (G1/G2 row).
    const double* evenRows = oddRow ? rowsRB : rowsG1G2;
    const double* oddRows = oddRow ? rowsG1G2 : rowsRB;
    const int chW = width / 2;
    for (int p = 0; p < 2; ++p) {
        const double* rows = p == 0 ? evenRows : oddRows;
        for (int j = 0; j < chW; ++j) {
            float& sample = row[2 * j + p];
            const double value = sample;
            const float result = static_cast<float>(servo_corrected(value, sign * rows[j], white));
            // The test uses the sample before correction, so a raised value may pass the protect
            // level and is then limited only by white. A NaN sample fails the comparison and stays
            // as it is.
            sample = value < saturationProtect ? result : sample;
        }
    }
}

void apply_float_servo_rows(float* plane, int height, int width, const double* rowsG1G2,
                            const double* rowsRB, double saturationProtect, double white) {
    for (int r = 0; r < height; ++r) {
        apply_float_servo_row(plane + static_cast<size_t>(r) * static_cast<size_t>(width), r, height, width,
                              rowsG1G2, rowsRB, saturationProtect, white);
    }
}

void solve_float_servo_with_debug(const float* plane, int height, int width, float white,
                                  const FieldServoConfig_t& config, FieldServoDebug_t* debug,
                                  FloatServoSolution& out, RowWorkers* workers) {
    solve_float_servo(plane, height, width, white, config, out, workers);
    // Reached only when the solve returns; if an allocation throws, debug keeps its previous
    // contents.
    copy_debug(debug, out.boundary, out.zoneCorrection, config, out.halfWindow);
}

}  // namespace quorvex::core

extern "C" {

int field_stream_servo_float_solve_c(const float* plane, int height, int width,
                                     const FieldServoConfig_t* config, FieldServoDebug_t* debug,
                                     ServoRows_t* rows, float white) {
    using namespace quorvex::core;
    const FieldServoConfig_t cfg = config != nullptr ? *config : field_servo_default_config_c();
    // The null tests come first because the later terms dereference rows. A disabled servo is
    // refused here, as there would be no rows to return.
    if (plane == nullptr || rows == nullptr || rows->rowsG1G2 == nullptr || rows->rowsRB == nullptr ||
        !valid_servo_geometry(height, width) || !valid_servo_config(cfg) || cfg.enabled == 0 ||
        rows->capacity < static_cast<uint64_t>(width / 2)) {
        fail_debug(debug);
        return -1;
    }
    try {
        FloatServoSolution solution;
        solve_float_servo(plane, height, width, white, cfg, solution);
        std::copy(solution.rowsG1G2.begin(), solution.rowsG1G2.end(), rows->rowsG1G2);
        std::copy(solution.rowsRB.begin(), solution.rowsRB.end(), rows->rowsRB);
        rows->rowCount = solution.rowCount;
        // Half the channel rows is H, so height 16 gives first rows 5, 5, 3, 3 for G1, R, B, G2.
        for (int k = 0; k < 4; ++k) rows->firstCorrectedChannelRow[k] = solution.channelRows / 2 + kFieldEdge[k];
        rows->saturationProtect = solution.saturationProtect;
        copy_debug(debug, solution.boundary, solution.zoneCorrection, cfg, solution.halfWindow);
        return 0;
    } catch (const std::bad_alloc&) {
        fail_debug(debug);
        return -2;
    }
}

int field_stream_servo_float_c(const float* src, float* dst, int height, int width,
                               const FieldServoConfig_t* config, FieldServoDebug_t* debug,
                               float white) {
    using namespace quorvex::core;
    const FieldServoConfig_t cfg = config != nullptr ? *config : field_servo_default_config_c();
    if (src == nullptr || dst == nullptr || !valid_servo_geometry(height, width) || !valid_servo_config(cfg)) {
        fail_debug(debug);
        return -1;
    }
    const size_t count = static_cast<size_t>(height) * static_cast<size_t>(width);
    // Checked after validation, so bad geometry or configuration fails even when the servo is
    // disabled. Debug is then all zero, with status 0.
    if (cfg.enabled == 0) {
        if (dst != src) std::memmove(dst, src, count * sizeof(float));
        if (debug != nullptr) std::memset(debug, 0, sizeof(*debug));
        return 0;
    }
    try {
        FloatServoSolution solution;
        // Solving precedes the copy so that the estimate reads the original samples even if dst
        // overlaps src, and a failed allocation in the solver leaves dst untouched.
        solve_float_servo(src, height, width, white, cfg, solution);
        if (dst != src) std::memmove(dst, src, count * sizeof(float));
        apply_float_servo_rows(dst, height, width, solution.rowsG1G2.data(), solution.rowsRB.data(),
                               solution.saturationProtect, static_cast<double>(white));
        copy_debug(debug, solution.boundary, solution.zoneCorrection, cfg, solution.halfWindow);
        return 0;
    } catch (const std::bad_alloc&) {
        fail_debug(debug);
        return -2;
    }
}

}  // extern "C"
