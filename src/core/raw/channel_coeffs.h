// FPN coefficients of one CFA channel as the correction kernels read them. Every pointer
// addresses at least width / 2 doubles, element j belonging to channel column j of the frame
// (the caller has already added the crop offset). Not owned.
#pragma once

extern "C" {

struct ChannelCoeffs_t {
    const double* c0t;  // offset, top half-field
    const double* c0b;  // offset, bottom half-field
    const double* c1t;  // linear gain deviation, top
    const double* c1b;  // linear gain deviation, bottom
    const double* c2t;  // quadratic coefficient, top
    const double* c2b;  // quadratic coefficient, bottom
    double mu;          // the channel's mean level
};

}  // extern "C"
