// The half-field servo straight on a 16-bit frame, without FPN correction. With no later
// dithered quantisation it turns the rows into integer corrections itself: per channel row the
// running sum of the row values is rounded with a pseudo-random phase, so the corrections add
// up to the true correction across the width and the rounding pattern changes between rows.
#pragma once

#include <cstdint>
#include <vector>

#include "core/raw/field_servo_config.h"
#include "core/raw/field_servo_debug.h"

namespace quorvex::core {

struct QuantizedWindow {
    int firstRow = 0;
    int rowCount = 0;
    int columns = 0;
    std::vector<int16_t> values;  // rowCount x columns, row-major; rows above the boundary stay 0
};

// Rounding phases in [0, 1) of a channel row (salt 1 for the G1/G2 row, 18 for the R/B row).
double window_row_phase(uint32_t row, uint32_t salt);
double application_row_phase(uint32_t row, uint32_t salt);

// Integer corrections of one row of values with the given fraction bits and phase; each q(j) is
// saturated to the int16 range.
void quantize_row(const double* values, int count, int fractionBits, double phase, int16_t* out);

QuantizedWindow quantize_window(const std::vector<double>& values, int firstRow, int rowCount,
                                int boundaryRow, int fractionBits, uint32_t salt);

}  // namespace quorvex::core

extern "C" {

// dst may equal src; row stride = width. A null config means the defaults with one pass and 3
// fraction bits; the precheck flag is not consulted. 0, or -1 (debug status -1).
int field_stream_servo_c(const uint16_t* src, uint16_t* dst, int height, int width, uint16_t white,
                         const FieldServoConfig_t* config, FieldServoDebug_t* debug);

}  // extern "C"
