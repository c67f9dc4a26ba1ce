// Half floats (IEEE 754 binary16), as the preview's pictures hold them, to floats.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvex::app::ui {

float halfToFloat(uint16_t half);

// count halves to floats.
void halfsToFloats(const uint16_t* halves, float* floats, size_t count);

}  // namespace quorvex::app::ui
