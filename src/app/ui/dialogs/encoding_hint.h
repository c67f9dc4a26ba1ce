// What an H.264 or H.265 export of a given size and frame rate roughly costs: the bitrate each
// quality tier is expected to reach, the H.264 level the size needs, and the hint lines the
// render-settings dialog shows under its encoding choices. Pure functions, any thread.
#pragma once

#include <QStringList>
#include <cstdint>

#include "app/export/format_matrix.h"

namespace quorvex::app::ui {

// Quality tiers of H.264 and H.265: 0 "Very High", 1 "High", 2 "Medium", 3 "Small File".
inline constexpr int kEncodingTierCount = 4;

// H.264 frames above 4096 x 2304 are encoded with the High profile only.
inline bool H264AllowsHighProfileOnly(int width, int height) {
    return width > 4096 || height > 2304;
}

// The limits an export runs into: the H.264 level ("5.2", "6.0", "6.1", "6.2"; empty for H.265),
// the bitrate cap and the floor below which no tier goes.
struct EncodingLimits {
    QString h264Level;
    int64_t maxBitrate = 0;
    int64_t floorBitrate = 0;
};

// Limits for an H.264 or H.265 export of width x height at fps (sizes below 1 count as 1).
EncodingLimits EncodingLimitsFor(FormatType format, int width, int height, double fps);

// The bitrate in bit/s that a tier is expected to need, kept between the floor and the cap.
// Tiers with equal estimates are interchangeable, so the dialog offers only the last of them.
int64_t EstimateTierBitrate(FormatType format, int tier, int width, int height, double fps);

// The hint lines, in order: the tier bitrates, a note when a tier sits on the floor or the cap,
// the level line, a compatibility note above level 6.0 and the above-4K note for H.264. Empty
// for formats other than H.264 and H.265.
QStringList BuildEncodingHintLines(FormatType format, int width, int height, double fps);

}  // namespace quorvex::app::ui
