// The AVX2 forms of the row kernels; this unit alone is built with -mavx2 and runs only after a
// processor check.
#include "core/raw/fpn_row_lanes.h"

namespace quorvex::core {

int dithered_row_avx2(const uint16_t* in, uint16_t* out, int cells, const RowKernelArgs& args) {
    return ditheredRowLanes<Avx2Lanes>(in, out, cells, args);
}

int fused_row_avx2(const uint16_t* in, uint16_t* out, int cells, const RowKernelArgs& args) {
    return fusedRowDispatch<Avx2Lanes>(in, out, cells, args);
}

int fpn_float_row_avx2(const uint16_t* in, float* out, int cells, const RowKernelArgs& args) {
    return fpnFloatRowLanes<Avx2Lanes>(in, out, cells, args);
}

}  // namespace quorvex::core
