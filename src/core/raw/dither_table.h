// Process-wide deterministic dither: one triangular (TPDF) value in [-1, 1] per 2x2 cell, the
// same on every run and on the CPU and GPU paths. The table for n values is the first n values of
// any longer one.
#pragma once

#include <memory>
#include <vector>

namespace quorvex::core {

// The shared table of n values (n >= 0; negative counts give an empty table). Generated once per
// n for the life of the process; never modified, so readers need no lock.
std::shared_ptr<const std::vector<float>> get_dither(int n);

}  // namespace quorvex::core

extern "C" {

// Copies the first count table values into dst. Does nothing when dst is null or count <= 0.
void correct_float_copy_dither_c(int count, float* dst);

}  // extern "C"
