/*
 * Copies the standard fields of a clip's header into a flat record that does not depend on the
 * decoder. ReadStandardDngHeaderFields opens the clip with QVXCDecoder, takes the header and
 * copies it field by field, with copyText bounding the texts. Exceptions derived from
 * std::exception end as false plus an error text.
 */
#include "app/dng/standard_dng_header_fields.h"

#include <cstring>
#include <exception>

#include "core/utils/logger.h"
#include "video_codec/qvxc/src/decoder/qvxc_decoder.h"

namespace quorvex::app {
namespace {

// At most 31 bytes up to the first NUL; the 32nd byte is always 0.
void copyText(char (&to)[32], const char* from, size_t fromSize) {
    std::memset(to, 0, sizeof to);
    size_t n = 0;
    while (n < fromSize && n < sizeof to - 1 && from[n] != '\0') ++n;
    std::memcpy(to, from, n);
}

}  // namespace

bool ReadStandardDngHeaderFields(const std::string& path, StandardDngHeaderFields& f, std::string& error) {
    try {
        // The decoder is a temporary that is gone after this statement, so h is a copy of its own.
        // Nothing in f has been written yet if opening or reading throws.
        const CINEMADNG_HEADER h = QVXCDecoder(path).getHeader();
        f.width = h.width;
        f.height = h.height;
        f.bitDepth = h.bitDepth;
        f.orientation = h.orientation;
        f.cfaPhase = h.cfaPhase;
        f.blackLevel = h.blackLevel;
        f.whiteLevel = h.whiteLevel;
        f.fps = h.fps;
        std::memcpy(f.asShotNeutral, h.asShotNeutral, sizeof f.asShotNeutral);
        std::memcpy(f.reservedFloats, h.reservedFloats, sizeof f.reservedFloats);
        f.fNumber = h.fNumber;
        f.maxApertureValue = h.maxApertureValue;
        f.exposureTime = h.exposureTime;
        f.iso = h.nISO;
        f.focalLength = h.focalLength;
        f.noiseScale = h.noiseScale;
        f.noiseOffset = h.noiseOffset;
        std::memcpy(f.timeCode, h.timeCode, sizeof f.timeCode);
        std::memcpy(f.dateTime, h.dateTime, sizeof f.dateTime);
        // The order is that of the header's text slots: texts[i] takes h.text[i], so moving an
        // entry would put a text into the wrong field.
        char (*texts[7])[32] = {&f.uniqueCameraModel, &f.cameraSerialNumber, &f.lensMake, &f.userComment,
                                &f.make, &f.model, &f.software};
        for (int i = 0; i < 7; ++i) copyText(*texts[i], h.text[i], CINEMADNG_HEADER::kTextSlotSize);
        copyText(f.reservedText, reinterpret_cast<const char*>(h.reservedBytes), sizeof h.reservedBytes);
        error.clear();
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        LogBuilder(Logger::Error) << "ReadStandardDngHeaderFields failed: " << error;
        return false;
    }
}

}  // namespace quorvex::app
