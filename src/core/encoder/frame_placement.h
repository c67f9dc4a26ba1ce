// Where a frame lands inside the encoder's picture: scaled to fit, centred, with letterbox or
// pillarbox bars when its (display) proportions differ from the picture's.
#pragma once

namespace quorvex::core {

struct FramePlacement {
    int x = 0;  // left offset of the content in the picture
    int y = 0;  // top offset
    int width = 0;
    int height = 0;
    bool bars = false;  // some of the picture is not covered and must be painted black
};

// frameWidth x frameHeight shown at displayAspect (width / height; 0 means the frame's own pixel
// proportions) inside a pictureWidth x pictureHeight picture. Subsampled directions keep sizes and
// offsets even. A frame of the picture's size without an aspect fills it exactly.
FramePlacement ComputeFramePlacement(int frameWidth, int frameHeight, int pictureWidth,
                                     int pictureHeight, double displayAspect,
                                     bool horizontallySubsampled, bool verticallySubsampled);

}  // namespace quorvex::core
