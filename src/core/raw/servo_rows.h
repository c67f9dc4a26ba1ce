// Caller-provided output of the servo row solve: one correction per channel column.
#pragma once

#include <cstdint>

extern "C" {

struct ServoRows_t {
    double* rowsG1G2;   // applied to G1 (lowered) and G2 (raised)
    double* rowsRB;     // applied to R (lowered) and B (raised)
    uint64_t capacity;  // doubles available in each buffer
    int rowCount;       // values written to each buffer (width / 2)
    int firstCorrectedChannelRow[4];  // G1, R, B, G2
    double saturationProtect;         // values at or above this are not corrected
};

}  // extern "C"
