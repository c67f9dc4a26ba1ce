// The AVX2 forms of the row kernels; this unit alone is built with -mavx2 and runs only after a
// processor check.
#include "core/raw/fpn_row_lanes.h"

namespace quorvex::core {

int dithered_parity_avx2(const double* raw, int32_t* out, int count, const double* c0, const double* c1,
                         const double* c2, double mu, const float* d, double white, int whiteInt) {
    return ditheredParityLanes<Avx2Lanes>(raw, out, count, c0, c1, c2, mu, d, white, whiteInt);
}

int fused_parity_avx2(const double* raw, int32_t* out, int count, const double* c0, const double* c1,
                      const double* c2, double mu, const float* d, const double* servoRow, double servoSign,
                      double white, double servoWhite, double protect, int whiteInt) {
    if (servoRow != nullptr) {
        return fusedParityLanes<Avx2Lanes, true>(raw, out, count, c0, c1, c2, mu, d, servoRow, servoSign, white,
                                                 servoWhite, protect, whiteInt);
    }
    return fusedParityLanes<Avx2Lanes, false>(raw, out, count, c0, c1, c2, mu, d, servoRow, servoSign, white,
                                              servoWhite, protect, whiteInt);
}

}  // namespace quorvex::core
