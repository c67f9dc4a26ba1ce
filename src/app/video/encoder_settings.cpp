/*
 * Resolves an export job into encoder settings in an order that matters: frame rate and codec
 * first, then the frame size, which depends on the codec, then rate control, which reads all
 * three. The small functions for rate factor, aspect and frame size hold no state and can be
 * called alone. Aspect and desqueezed size share one clamp of the squeeze factor, so they agree on
 * what an out-of-range factor means.
 */
#include "app/video/encoder_settings.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "app/export/export_format.h"
#include "core/utils/logger.h"

namespace quorvex::app {

using quorvex::core::FFmpegEncoder;

namespace {

// Indexed by quality level 0..3; a lower rate factor means better quality and larger files.
constexpr int kH264Crf[4] = {14, 17, 20, 24};
constexpr int kH265Crf[4] = {16, 19, 22, 26};

double clampSqueeze(double factor) {
    // Written as a negated comparison because every comparison with NaN is false; a plain factor <
    // 1.0 would let NaN through to the min.
    if (!(factor >= 1.0)) return 1.0;  // NaN too
    return std::min(factor, 2.5);
}

// Rounds towards zero: 1081 gives 1080 and -3 gives -2, since the remainder of a negative odd
// number is -1 and the test is for non-zero.
int evenDown(int value) { return value - (value % 2 != 0 ? (value > 0 ? 1 : -1) : 0); }

const char* proresProfileFor(int formatIndex) {
    switch (formatIndex) {
        case 4: return "lt";
        case 7: return "proxy";
        case 8: return "standard";
        case 9: return "4444";
        case 10: return "4444xq";
        default: return "hq";
    }
}

int32_t defaultBitrateForWidth(int width) {
    if (width < 2000) return 12'000'000;
    if (width < 3840) return 40'000'000;
    return 120'000'000;
}

}  // namespace

// Starts from the table, then adjusts for size and speed: H.264 at level 1 and 3840 wide gives 17
// + 2 = 19, and H.265 at level 0, 1280 wide and 120 fps gives 16 - 1 - 1 = 14. Levels above 3
// count as 3, which keeps the table index in range.
int EffectiveCrfForQuality(bool isH264, int qualityLevel, int width, double fps) {
    const int level = std::clamp(qualityLevel, 0, 3);
    int crf = isH264 ? kH264Crf[level] : kH265Crf[level];
    if (width >= 3840) {
        crf += 2;
    } else if (width <= 1280) {
        crf = std::max(crf - 1, 0);
    }
    if (fps > 60.0) crf = std::max(crf - 1, 0);
    return crf;
}

// Direction 1 stretches the height, so the factor divides; direction 2 stretches the width, so it
// multiplies. 1920x1080 with factor 2 gives about 0.89 or 3.56. Another direction leaves the plain
// ratio, and a missing size gives 1.0.
double ComputeEffectiveAspectRatio(int width, int height, int direction, double factor) {
    if (width <= 0 || height <= 0) return 1.0;
    const double f = clampSqueeze(factor);
    const double w = width, h = height;
    if (direction == 1) {
        const double divisor = h * f;
        return divisor > 0.0 ? w / divisor : 1.0;
    }
    if (direction == 2) return w * f / h;
    return w / h;
}

std::pair<int32_t, int32_t> ComputeDesqueezedOriginalResolution(int width, int height,
                                                                 int direction, double factor) {
    if (width <= 0 || height <= 0) return {0, 0};
    const double f = clampSqueeze(factor);
    long long w = width, h = height;
    if (direction == 1) h = std::llround(f * static_cast<double>(height));
    if (direction == 2) w = std::llround(f * static_cast<double>(width));
    // Evenness comes after rounding: 1080 high with factor 1.33 in direction 1 is 1436.4, rounded
    // to 1436 and kept. A side of 1 drops to 0 here, which the next checks lift to 2.
    w -= w % 2;
    h -= h % 2;
    if (w < 3) w = 2;
    if (h < 3) h = 2;
    return {static_cast<int32_t>(w), static_cast<int32_t>(h)};
}

std::pair<int32_t, int32_t> EncoderFrameSize(FFmpegEncoder::CodecType codec, int width, int height) {
    int32_t w = evenDown(width);
    // Works on the already even width, so 1921 becomes 1920 and stays there, while 1923 becomes
    // 1922 and then 1924.
    if (codec == FFmpegEncoder::H264) w = std::max(4, (w + 3) / 4 * 4);
    return {w, evenDown(height)};
}

std::string CodecTypeToString(FFmpegEncoder::CodecType codec) {
    switch (static_cast<int32_t>(codec)) {
        case 0: return "h264";
        case 1: return "h265";
        case 2: return "prores";
        default: return "unknown";
    }
}

FFmpegEncoder::Settings BuildEncoderSettings(const ExportItem& item, int sourceWidth,
                                             int sourceHeight, int overrideWidth,
                                             int overrideHeight) {
    FFmpegEncoder::Settings settings;
    int width = sourceWidth, height = sourceHeight;
    if (item.outputWidth > 0 && item.outputHeight > 0) {
        width = item.outputWidth;
        height = item.outputHeight;
    } else if (overrideWidth > 0 && overrideHeight > 0) {
        width = overrideWidth;
        height = overrideHeight;
    }

    // Taken from the source size, not the chosen output size, so scaling the output does not
    // change the displayed shape.
    settings.displayAspect =
        (sourceWidth <= 0 || sourceHeight <= 0)
            ? 1.0
            : ComputeEffectiveAspectRatio(sourceWidth, sourceHeight,
                                          item.uiParams.anamorphicDirection,
                                          item.uiParams.anamorphicSqueezeFactor);
    const double fps = item.encoderFps();
    settings.fps = fps > 0.0 ? fps : 24.0;
    settings.profile = item.profile;

    const ui::ExportFormat* row = ui::FindExportFormat(item.formatIndex);
    // The format table counts its video codecs from 1 and the encoder's enum from 0, hence the
    // minus one; a row outside 1..3 must not reach the cast.
    if (row != nullptr && row->codec >= 1 && row->codec <= 3) {
        settings.codec = static_cast<FFmpegEncoder::CodecType>(row->codec - 1);
    } else {
        // Only video rows come here; anything else is encoded at a fixed bitrate.
        settings.codec = static_cast<FFmpegEncoder::CodecType>(-1);
    }

    std::tie(settings.width, settings.height) = EncoderFrameSize(settings.codec, width, height);

    switch (static_cast<int32_t>(settings.codec)) {
        case FFmpegEncoder::H264:
        case FFmpegEncoder::H265: {
            if (item.bitrate > 0) {
                // Bitrate and rate factor exclude each other: an explicit bitrate goes with crf
                // -1, and a rate factor with bitrate 0.
                settings.bitrate = item.bitrate;
                settings.crf = -1;
                LogBuilder(Logger::Info) << "ExportManager: using explicit bitrate=" << settings.bitrate;
            } else {
                // Uses the adjusted width and the resolved frame rate, so both must be set before
                // this point.
                settings.crf = EffectiveCrfForQuality(settings.codec == FFmpegEncoder::H264,
                                                      item.quality, settings.width, settings.fps);
                settings.bitrate = 0;
                LogBuilder(Logger::Info)
                    << "ExportManager: qualityLevel=" << item.quality << " CRF=" << settings.crf
                    << " codecType=" << static_cast<int>(settings.codec) << " target="
                    << settings.width << "x" << settings.height << " fps=" << settings.fps;
            }
            break;
        }
        case FFmpegEncoder::ProRes:
            settings.bitrate = 0;
            settings.crf = -1;
            settings.proresProfile = proresProfileFor(item.formatIndex);
            LogBuilder(Logger::Info) << "ExportManager: ProRes profile=" << settings.proresProfile
                                     << " codecIndex=" << item.formatIndex;
            break;
        default:
            // The job's bitrate wins, then the format row's default, then a value chosen by frame
            // width.
            if (item.bitrate > 0) {
                settings.bitrate = item.bitrate;
            } else if (row != nullptr && row->defaultBitrate > 0) {
                settings.bitrate = static_cast<int32_t>(row->defaultBitrate);
            } else {
                settings.bitrate = defaultBitrateForWidth(settings.width);
            }
            LogBuilder(Logger::Info) << "ExportManager: using bitrate=" << settings.bitrate;
            break;
    }
    return settings;
}

}  // namespace quorvex::app
