// The exact fraction a frame rate stands for. Rates reach the encoder as binary floating-point
// values: the user's choice and a clip's recorded rate are kept as floats, so 23.976 arrives as
// 23.97599983..., and a fraction fitted to that binary value (999991/41708) is not the rate that
// was meant. The rate is read back as the shortest decimal that the value holds exactly ("23.976")
// and that decimal becomes the fraction: 23.976 -> 2997/125, 29.97 -> 2997/100, 24 -> 24/1.
#pragma once

extern "C" {
#include <libavutil/rational.h>
}

namespace quorvex::core {

// fps of 0 or less (or not a number) counts as 24. A rate whose decimal needs more digits than a
// time base holds is fitted as closely as one allows (numerator and denominator up to 1,000,000).
AVRational FrameRateRational(double fps);

}  // namespace quorvex::core
