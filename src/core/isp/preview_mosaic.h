// The preview's reduced mosaic: a region of a Bayer frame area-averaged, quad by quad, onto the
// pixels of the view that shows it. Output pixel (x, y) becomes one 2x2 quad (samples 2x..2x+1,
// 2y..2y+1) holding, for each of the four Bayer positions, the mean of that position's samples
// over the source area the pixel covers (quads partly inside count by the part inside). The ISP
// develops one quad per pixel (RawISPProcessorGL::processSmallMosaic), so the picture is the area
// average of the source at the view's size: fine detail averages out instead of aliasing, and
// only as many pixels are developed as are shown.
//
// The means are power means, taken on the levels above black raised to 1 / 2.4, the exponent of
// the display transfer: the developed pixels of a fine pattern then average as the displayed
// pixels of the full development do. The means keep fractions: they are stored multiplied by a
// power of two that keeps white within 16 bits, with the frame's black and white levels scaled
// alike; the development reads samples relative to those levels, so the scale does not change
// the picture.
#pragma once

#include <cstdint>
#include <memory>

#include "core/interfaces/raw_frame.h"

namespace quorvex::core {

class RowWorkers;

// A part of the source (in source pixels, x1 > x0, y1 > y0) shown on width x height pixels.
struct PreviewRegion {
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;
    int width = 0;
    int height = 0;

    bool operator==(const PreviewRegion&) const = default;
    bool valid() const { return width > 0 && height > 0 && x1 > x0 && y1 > y0; }
    // Source pixels per view pixel, the smaller of the two directions.
    double reduction() const;
};

// A frame's reduced mosaic with the region and the correction stamp it was made for.
struct PreviewMosaic {
    RawFrame mosaic;
    PreviewRegion region;
    uint64_t postProcessGeneration = 0;
};

// The reduced mosaic of `frame`'s corrected samples (`data`) for the region, which must lie
// within the frame; the rows are shared among the workers (null: the caller alone). An empty
// frame (no data) when the frame has no usable samples or the region is not valid. Index, time
// and metadata are the source's, the levels scaled.
// `spare`, when given and of the right size, becomes the result's buffer (its contents are
// overwritten): a new buffer costs its page faults again on every frame.
RawFrame reducePreviewMosaic(const RawFrame& frame, const PreviewRegion& region, RowWorkers* workers,
                             std::shared_ptr<SampleBuffer> spare = nullptr);

}  // namespace quorvex::core
