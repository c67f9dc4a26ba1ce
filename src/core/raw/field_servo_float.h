// The half-field servo on an FPN-corrected float plane: turns the per-zone estimate into two
// correction rows (one value per channel column), refines them against the same boundary
// measurement and applies them. The application rule is the one the GPU servo pass reproduces.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/raw/field_servo_config.h"
#include "core/raw/field_servo_debug.h"
#include "core/raw/field_servo_estimation.h"
#include "core/raw/servo_rows.h"

namespace quorvex::core {

struct FloatServoSolution {
    BoundaryResult boundary;
    std::vector<double> zoneCorrection;  // zones values
    std::vector<double> rowsG1G2;        // chW values
    std::vector<double> rowsRB;          // chW values
    int channelRows = 0;                 // chH
    int rowCount = 0;                    // chW
    int halfWindow = 0;                  // W
    double saturationProtect = 0.0;      // white - saturationMargin
};

// Geometry and configuration must already be valid.
// Workers (optional) share the estimate and the refinement's zones; the solution is the same.
void solve_float_servo(const float* plane, int height, int width, float white,
                       const FieldServoConfig_t& config, FloatServoSolution& out, RowWorkers* workers = nullptr);

// Linear interpolation of per-zone values between zone centres, constant beyond the outer
// centres.
std::vector<double> interpolate_zones(const std::vector<double>& zoneValues, int columns);

// One refinement pass's step for a zone: what the boundary still shows once the current rows'
// prediction at its edges (predicted/valid indexed G1, R, B, G2) is taken off, times the zone gain.
void servo_zone_deltas(const BoundaryResult& boundary, size_t zone, const double predicted[4],
                       const bool valid[4], double& deltaG, double& deltaRB);

// Adds the zone steps, interpolated over the row's columns, to both correction rows.
void add_zone_steps(const std::vector<double>& deltaG, const std::vector<double>& deltaRB,
                    int columns, std::vector<double>& rowsG1G2, std::vector<double>& rowsRB);

// Zeroes debug and marks it failed (status -1); nothing for a null debug.
void fail_debug(FieldServoDebug_t* debug);

// Zeroes debug and fills it from the boundary results (status stays 0).
void copy_debug(FieldServoDebug_t* debug, const BoundaryResult& boundary,
                const std::vector<double>& zoneCorrection, const FieldServoConfig_t& config,
                int halfWindow);

// One servo-corrected sample: value + delta limited to white, then raised to 0; computed in
// double. Callers apply it only below the saturation-protect level.
inline double servo_corrected(double value, double delta, double white) {
    const double limited = std::min(value + delta, white);
    return limited < 0.0 ? 0.0 : limited;
}

// Applies servo rows to a float plane in place (G1/R lowered from channel row H + 1, B/G2
// raised from H - 1) where the value is below saturationProtect; results clamped to 0..white.
void apply_float_servo_rows(float* plane, int height, int width, const double* rowsG1G2,
                            const double* rowsRB, double saturationProtect, double white);

// The same rule for one pixel row of a frame of the given height.
void apply_float_servo_row(float* row, int pixelRow, int height, int width, const double* rowsG1G2,
                           const double* rowsRB, double saturationProtect, double white);

// Solves, applies nothing, and fills debug: the first half of field_stream_servo_float_c for
// callers that apply the rows themselves. Geometry and configuration must already be valid.
void solve_float_servo_with_debug(const float* plane, int height, int width, float white,
                                  const FieldServoConfig_t& config, FieldServoDebug_t* debug,
                                  FloatServoSolution& out, RowWorkers* workers = nullptr);

}  // namespace quorvex::core

extern "C" {

// Solves the rows into the caller's buffers. 0, or -1 (debug status -1) for null pointers,
// bad geometry or configuration, enabled == 0, or capacity < width / 2.
int field_stream_servo_float_solve_c(const float* plane, int height, int width,
                                     const FieldServoConfig_t* config, FieldServoDebug_t* debug,
                                     ServoRows_t* rows, float white);

// Corrects the plane (dst may equal src). enabled == 0 copies. 0, or -1 (debug status -1).
int field_stream_servo_float_c(const float* src, float* dst, int height, int width,
                               const FieldServoConfig_t* config, FieldServoDebug_t* debug,
                               float white);

}  // extern "C"
