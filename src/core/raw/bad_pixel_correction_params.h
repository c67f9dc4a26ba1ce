// Settings of the hot and dead pixel correction, shared by the GPU pass and the CPU reference.
#pragma once

#include <cstdint>

namespace quorvex::core {

struct BadPixelCorrectionParams {
    bool enabled = false;
    bool detectHot = true;   // samples that stand out above their neighbourhood
    bool detectDead = true;  // samples that fall out below their neighbourhood
    // Detection threshold in raw code values; the correction clamps it to 20..200.
    int32_t threshold = 100;
};

static_assert(sizeof(BadPixelCorrectionParams) == 8);

}  // namespace quorvex::core
