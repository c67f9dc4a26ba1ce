#include "app/dng/dng_header_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace quorvex::app {

namespace {

uint32_t fitsInt32OrZero(uint32_t value) {
    return value > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ? 0 : value;
}

// Clamped to lo..hi and truncated; NaN gives lo.
uint32_t clampTruncate(float value, float lo, float hi) {
    if (!(value >= lo)) return static_cast<uint32_t>(lo);
    return static_cast<uint32_t>(std::min(value, hi));
}

}  // namespace

CINEMADNG_HEADER BuildDngHeader(const quorvex::core::RawFrame& frame, const CINEMADNG_HEADER* source) {
    using quorvex::core::BayerPattern;
    CINEMADNG_HEADER header;
    if (source != nullptr) {
        header = *source;
        header.matrixFlag = 0;
        // The levels the decoder reads from this header, not its raw bytes: a bit depth outside
        // 8..16, a white level of 0 and a black level of 0 or 255 stand for defaults. A byte cannot
        // hold the nominal black of 13 bits and more; the exporter hands that on as an override.
        header.bitDepth = static_cast<uint8_t>(source->effectiveBitDepth());
        header.whiteLevel = static_cast<uint16_t>(source->effectiveWhiteLevel());
        if (source->effectiveBlackLevel() < 255)
            header.blackLevel = static_cast<uint8_t>(source->effectiveBlackLevel());
    } else {
        header.fNumber = 0.0f;
        header.maxApertureValue = 0.0f;
        header.exposureTime = 0.0f;
        const float red = frame.metadata.wbGains[1];
        const float blue = frame.metadata.wbGains[2];
        header.asShotNeutral[0] = red > 0.0f ? 1.0f / red : 1.0f;
        header.asShotNeutral[1] = 1.0f;
        header.asShotNeutral[2] = blue > 0.0f ? 1.0f / blue : 1.0f;
        header.setTextSlot(CINEMADNG_HEADER::Make, "QUORVEX");
        header.setTextSlot(CINEMADNG_HEADER::Model, "KIVRA");
        header.setTextSlot(CINEMADNG_HEADER::UniqueCameraModel, "QUORVEX KIVRA");
    }
    std::memcpy(header.colorMatrix1, kColorMatrix1, sizeof kColorMatrix1);
    std::memcpy(header.colorMatrix2, kColorMatrix2, sizeof kColorMatrix2);

    header.width = fitsInt32OrZero(frame.width);
    header.height = fitsInt32OrZero(frame.height);
    header.cropWidth = header.width;
    header.cropHeight = header.height;

    if (source == nullptr) {
        header.bitDepth = static_cast<uint8_t>(std::clamp(frame.metadata.bitDepth, 8, 16));
        header.whiteLevel = static_cast<uint16_t>(clampTruncate(frame.metadata.whiteLevel, 0.0f, 65535.0f));
        header.blackLevel = static_cast<uint8_t>(
            std::min<uint32_t>(clampTruncate(frame.metadata.blackLevel[0], 0.0f, 65535.0f), 255));
        switch (frame.metadata.bayerPattern) {
            case BayerPattern::RGGB: header.cfaPhase = 1; break;
            case BayerPattern::BGGR: header.cfaPhase = 2; break;
            case BayerPattern::GRBG: header.cfaPhase = 0; break;
            case BayerPattern::GBRG: header.cfaPhase = 3; break;
            default: header.cfaPhase = 0; break;
        }
        header.nISO = frame.metadata.iso >= 1 ? static_cast<uint32_t>(frame.metadata.iso) : 0;
    }
    return header;
}

}  // namespace quorvex::app
