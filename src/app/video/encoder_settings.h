// Turns a video export job into the encoder's settings: output size, frame rate, codec, rate
// control (rate factor by quality, explicit bitrate or ProRes profile) and the display aspect of
// anamorphic footage; plus the small rules the dialogs share with it. Pure functions.
#pragma once

#include <string>
#include <utility>

#include "app/export/export_item.h"
#include "core/encoder/ffmpeg_encoder.h"

namespace quorvex::app {

// The job's own output size wins, then the override, then the source size; each only when both
// sides are above 0.
quorvex::core::FFmpegEncoder::Settings BuildEncoderSettings(const ExportItem& item, int sourceWidth,
                                                            int sourceHeight, int overrideWidth,
                                                            int overrideHeight);

// Constant rate factor for a quality level (0 best .. 3; below 0 counts as 0).
int EffectiveCrfForQuality(bool isH264, int qualityLevel, int width, double fps);

// Display aspect after desqueeze (direction 1 vertical, 2 horizontal; factor kept in 1..2.5).
double ComputeEffectiveAspectRatio(int width, int height, int direction, double factor);
// Pixel size after desqueeze, each side even and at least 2; (0, 0) without a size.
std::pair<int32_t, int32_t> ComputeDesqueezedOriginalResolution(int width, int height,
                                                                 int direction, double factor);

// The frame size the codec's encoder takes for width x height: each side even (rounded down),
// and for H.264 a width that is a multiple of 4 (rounded up, at least 4).
std::pair<int32_t, int32_t> EncoderFrameSize(quorvex::core::FFmpegEncoder::CodecType codec, int width,
                                             int height);

std::string CodecTypeToString(quorvex::core::FFmpegEncoder::CodecType codec);

}  // namespace quorvex::app
