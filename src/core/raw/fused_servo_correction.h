// FPN correction combined with the half-field servo: FPN into a float plane, the servo on that
// plane, then one dithered quantisation back to 16 bits. Return codes: 0 success, -1 invalid
// arguments or a servo failure (nothing written), -2 out of memory (nothing written).
//
// Shared preconditions: src and coeffs not null; height and width at least 16 and multiples of
// 4; half == height / 4; row stride == width. Optional pointers may be null.
#pragma once

#include <cstdint>

#include "core/raw/channel_coeffs.h"
#include "core/raw/correct_float_workspace.h"
#include "core/raw/field_servo_config.h"
#include "core/raw/field_servo_debug.h"
#include "core/raw/half_field_servo_timing.h"
#include "core/raw/servo_rows.h"

namespace quorvex::core {

class RowWorkers;

// correct_float_servo_with_workspace_c with the per-row passes (the FPN rows the servo reads and
// the pass that corrects and rounds the frame) shared among the workers (null: the caller
// alone). Rows are independent and the dither is indexed by position, so the samples are the
// same. The timing's quantisation figure is the wall time of the shared pass.
int correct_float_servo_rows(const uint16_t* src, uint16_t* dst, int height, int width, int half,
                             const ChannelCoeffs_t coeffs[4], double white, const FieldServoConfig_t* config,
                             FieldServoDebug_t* debug, CorrectFloatWorkspace_t* workspace,
                             HalfFieldServoTiming* timing, RowWorkers* workers);

}  // namespace quorvex::core

extern "C" {

// dst may equal src. A null config means the defaults; config->enabled == 0 gives plain FPN, a
// precheck bypass too. timing gets the precheck, FPN, servo and quantisation times (total is
// left to the caller); FPN covers the rows the servo reads, and the single pass that corrects
// and rounds the whole frame counts as quantisation. The workspace is grown as needed and reused.
int correct_float_servo_with_workspace_c(const uint16_t* src, uint16_t* dst, int height, int width,
                                         int half, const ChannelCoeffs_t coeffs[4], double white,
                                         const FieldServoConfig_t* config, FieldServoDebug_t* debug,
                                         CorrectFloatWorkspace_t* workspace,
                                         quorvex::core::HalfFieldServoTiming* timing);

// The same estimate, returning only the correction rows; the frame is not touched. *bypassed is
// set to 1 when the servo is disabled or the precheck bypassed it (rows then untouched or zero).
// timing is filled only when QUORVEX_RAW_SERVO_TIMING is set (looked up once per process).
int correct_float_servo_prepare_with_workspace_c(const uint16_t* src, int height, int width,
                                                 int half, const ChannelCoeffs_t coeffs[4],
                                                 const FieldServoConfig_t* config, double white,
                                                 FieldServoDebug_t* debug,
                                                 CorrectFloatWorkspace_t* workspace,
                                                 ServoRows_t* rows, int* bypassed,
                                                 quorvex::core::HalfFieldServoTiming* timing);

// The fused correction without workspace and timing.
int correct_float_servo_c(const uint16_t* src, uint16_t* dst, int height, int width, int half,
                          const ChannelCoeffs_t coeffs[4], double white,
                          const FieldServoConfig_t* config, FieldServoDebug_t* debug);

}  // extern "C"
