/*
 * Scales a frame to the largest size that fits a picture and centres it, leaving bars where the
 * proportions differ. Both sides are worked out in floating point, then rounded and limited, and
 * the offsets come from those final sizes. A frame side of 0 or less yields the whole picture
 * without bars.
 */
#include "core/encoder/frame_placement.h"

#include <algorithm>
#include <cmath>

namespace quorvex::core {
namespace {

// One side: content size limited to the picture and to the subsampling's minimum.
int fitSide(double content, int picture, bool subsampled) {
    long size = std::max(1L, std::lround(content));
    const int minimum = subsampled ? 2 : 1;
    // Clearing the lowest bit turns 817 into 816, and 1 into 0, which the minimum then raises to
    // 2.
    if (subsampled) size &= ~1L;
    if (size < minimum) return minimum;
    return static_cast<int>(std::min<long>(size, picture));
}

int centre(int picture, int content, bool subsampled) {
    int offset = (picture - content) / 2;
    if (subsampled) offset &= ~1;
    return offset;
}

}  // namespace

FramePlacement ComputeFramePlacement(int w, int h, int W, int H, double aspect, bool hSub,
                                     bool vSub) {
    FramePlacement placement;
    placement.width = W;
    placement.height = H;
    if (w <= 0 || h <= 0 || (w == W && h == H && !(aspect > 0.0))) return placement;

    const double effectiveWidth = aspect > 0.0 ? aspect * h : static_cast<double>(w);
    // The tighter side decides: 1440x1080 in 1920x1080 gets scale 1 and x = 240.
    const double scale = std::min(W / effectiveWidth, static_cast<double>(H) / h);
    const double contentWidth = scale * w * (effectiveWidth / w);
    const double contentHeight = scale * h;
    placement.width = fitSide(contentWidth, W, hSub);
    placement.height = fitSide(contentHeight, H, vSub);
    placement.x = centre(W, placement.width, hSub);
    placement.y = centre(H, placement.height, vSub);
    placement.bars = placement.width != W || placement.height != H;
    return placement;
}

}  // namespace quorvex::core
