// What the preview asks the player engine to develop: the part of the frame that is visible in
// the window, at the number of framebuffer pixels it covers, and the whole frame at the size of
// the image rectangle (for the scopes and the navigator) when that is not the same. And the
// matrix that draws a developed part where it belongs.
#pragma once

#include <QMatrix4x4>
#include <QRect>
#include <QSize>

#include "app/ui/widgets/preview_view_transform.h"
#include "core/player/player_engine.h"

namespace quorvex::app::ui {

// The target of a frameWidth x frameHeight picture drawn into imageRect (framebuffer pixels, y
// from the bottom) of a framebuffer through the view transform. The whole frame is asked for when
// it is what is shown or when wantWhole is set (the scopes or the navigator read it). Invalid
// regions when nothing of the picture is visible or the sizes are empty.
core::PlayerEngine::PreviewTarget previewTargetFor(QSize framebuffer, const QRect& imageRect, int frameWidth,
                                                   int frameHeight, const ViewTransform& transform,
                                                   bool wantWhole);

// The display matrix for a texture that holds the source region x0..x1, y0..y1 (source pixels,
// y downwards) of a frameWidth x frameHeight picture: the view transform applied to the part of
// the picture quad the region covers.
QMatrix4x4 previewDrawMatrix(const ViewTransform& transform, double x0, double y0, double x1, double y1,
                             int frameWidth, int frameHeight);

}  // namespace quorvex::app::ui
