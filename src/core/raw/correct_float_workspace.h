// Caller-owned scratch plane of the float correction kernels. An all-zero record is an empty
// workspace; the kernels grow it with realloc and never shrink it. Not safe to share between
// concurrent calls.
#pragma once

#include <cstdint>

extern "C" {

struct CorrectFloatWorkspace_t {
    float* data;
    uint64_t capacity;  // in floats
};

// Sets both fields to zero. Null does nothing.
void correct_float_workspace_init(CorrectFloatWorkspace_t* workspace);
// Frees the buffer and sets both fields to zero. Null does nothing.
void correct_float_workspace_reset(CorrectFloatWorkspace_t* workspace);

}  // extern "C"
