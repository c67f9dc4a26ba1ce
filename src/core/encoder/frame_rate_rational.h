// The exact fraction a frame rate stands for. A rate kept as a float (a clip's recorded rate, a
// job's stored rate) arrives as 23.97599983..., and a fraction fitted to that binary value
// (999991/41708) is not the rate that was meant: such a rate is read back as the shortest decimal
// the float holds ("23.976") and that decimal becomes the fraction: 23.976 -> 2997/125,
// 29.97 -> 2997/100, 24 -> 24/1. A rate that comes as a double is the fraction FFmpeg's own rate
// parsing reads it as, so a precise NTSC rate is n x 1000/1001: 23.976023976 -> 24000/1001.
#pragma once

extern "C" {
#include <libavutil/rational.h>
}

namespace quorvex::core {

// fps of 0 or less (or not a number) counts as 24. A float's decimal that needs more digits than
// a time base holds is fitted as closely as one allows (numerator and denominator up to
// 1,000,000).
AVRational FrameRateRational(double fps);

}  // namespace quorvex::core
