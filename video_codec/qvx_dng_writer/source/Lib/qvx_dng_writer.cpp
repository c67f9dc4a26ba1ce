/*
 * Turns a clip header or a ready settings record into a prepared writer, then passes each frame on
 * to it. Both constructors fill options_ first and end in finishConstruction, which allocates the
 * file image, centres the active area, counts tiles, shifts the CFA pattern and finally calls
 * buildIfd. That order matters, because each step reads settings completed by the ones before.
 * Frame calls go through a stored member pointer and repeat none of this preparation.
 */
#include "video_codec/qvx_dng_writer/source/Lib/qvx_dng_writer.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "video_codec/qvx_dng_writer/source/Lib/qvx_dng_writer_implement.h"

using Implement = QVXDNGWriter::QVXDNGWriterImplement;

namespace {

// Gives the EXIF date form, such as 2026:07:03 08:09:10, from year, month, day, hour, minute and
// second in that order. The numbers are not checked against the calendar.
std::string dateTimeText(const uint32_t (&dt)[6]) {
    char text[64];
    std::snprintf(text, sizeof text, "%04u:%02u:%02u %02u:%02u:%02u", dt[0], dt[1], dt[2], dt[3],
                  dt[4], dt[5]);
    return text;
}

// The header's CFA phase code as a pattern text (the camera's GRBG for unknown codes).
std::string patternFromCfaPhase(uint8_t phase) {
    switch (phase) {
        case 1: return "RGGB";
        case 2: return "BGGR";
        case 3: return "GBRG";
        default: return "GRBG";
    }
}

}  // namespace

uint32_t Implement::Options::defaultThreads() {
    const unsigned n = std::thread::hardware_concurrency();
    // The standard lets hardware_concurrency return 0 when the count is unknown.
    return n ? n : 1;
}

Implement::QVXDNGWriterImplement(const Options& options) : options_(options) {
    // Widening the first factor makes the whole product 64-bit. A 4608x2592 frame at 10 bits needs
    // 14929920 bytes, plus the 8192 extra.
    finishConstruction(uint64_t{options_.width} * options_.height * options_.bitsPerSample / 8 + 8192);
}

Implement::QVXDNGWriterImplement(const CINEMADNG_HEADER& h) {
    // An alias for the member, which already holds the built-in defaults. Fields not assigned
    // below, such as recordMode, timecode and the colour matrices, keep them.
    Options& o = options_;
    o.width = h.width;
    o.height = h.height;
    // The clip code gives 10-bit samples; a header that declares more bits codes at its depth.
    // Levels as the decoder reads the header: white 0 is full scale, black 0 or 255 the nominal
    // black of the bit depth, a bit depth outside 8..16 is 10.
    o.bitsPerSample = static_cast<uint16_t>(std::max(10, h.effectiveBitDepth()));
    o.whiteLevel = h.effectiveWhiteLevel();
    o.blackLevel = h.effectiveBlackLevel();
    o.orientation = h.orientation;
    o.cfaPattern = patternFromCfaPhase(h.cfaPhase);
    o.embedThumbnail = false;
    o.rawInIfd0 = true;
    // A crop size of zero, or one larger than the frame, makes centeredActiveArea throw, so
    // construction fails.
    o.activeWidth = h.cropWidth;
    o.activeHeight = h.cropHeight;
    o.asShotNeutral = {h.asShotNeutral[0], h.asShotNeutral[1], h.asShotNeutral[2]};
    o.cameraSerialNumber = h.textSlot(CINEMADNG_HEADER::CameraSerialNumber);
    o.sensorId = o.cameraSerialNumber;
    o.uniqueCameraModel = "Quorvex Kivra " + *o.cameraSerialNumber;
    o.originalRawFileName = h.clipNameText();
    // Has to follow the file name assignment, since reel and clip are cut from that name and
    // replace the defaults.
    deriveReelAndClip(o);
    o.artist = "";
    o.rightsNotice = std::string(kRightsNoticePrefix) + *o.artist;
    o.firmware = h.textSlot(CINEMADNG_HEADER::FirmwareVersion);
    o.firmwareVersion = o.firmware;
    o.whiteBalanceCct = std::to_string(h.colorTemperature);
    // Being set here, this text takes precedence over frameRate in makeXmpPacket.
    o.shootingFrameRate = std::to_string(h.fps);
    o.dateTimeOriginal = dateTimeText(h.dateTime);
    o.dateTimeDigitized = o.dateTimeOriginal;
    // urational throws on negative or NaN input, so such a header value stops construction.
    o.exposureTime = urational(h.exposureTime, 1000000);
    o.fNumber = urational(h.fNumber, 1000000);
    o.iso = static_cast<uint16_t>(h.nISO & 0xFFFF);
    // When the f-number is unusable this clears the built-in default instead of leaving f/4 in
    // place.
    o.apertureValue = apexAperture(h.fNumber);
    o.focalLength = urational(static_cast<double>(h.focalLength), 1000000);
    o.lensMinFNumberAtMinFocal = urational(h.maxApertureValue, 1000000);
    o.maxApertureValue = apexAperture(h.maxApertureValue);
    o.lensModel = h.textSlot(CINEMADNG_HEADER::LensMake);
    finishConstruction(uint64_t{h.width} * h.height * o.bitsPerSample / 8 + 8192);
}

void Implement::finishConstruction(uint64_t imageBytes) {
    // TIFF offsets are 32-bit, so a larger image is refused before memory is allocated.
    fileImage_.assign(QVX::tiff::checkedU32(imageBytes, "DNG file image size"), 0);
    // Also validates the wanted size, so it must run before the offsets below are computed from
    // it.
    options_.activeArea = centeredActiveArea(options_);
    tiled_ = options_.compression == 1;
    if (options_.activeWidth && options_.activeHeight) {
        // Rounds up so that a partial tile at the edge counts: 4000 pixels with 256-pixel tiles
        // give 16 across. The divisor is kept at 1 or more to avoid dividing by zero.
        const uint64_t across = (uint64_t{*options_.activeWidth} + options_.tileWidth - 1) /
                                std::max<uint32_t>(options_.tileWidth, 1);
        const uint64_t down = (uint64_t{*options_.activeHeight} + options_.tileHeight - 1) /
                              std::max<uint32_t>(options_.tileHeight, 1);
        tileCount_ = across * down;
        if (tiled_) {
            // The tiles hold only the active area, so the pattern is read from its first pixel.
            const uint32_t left = (options_.width - *options_.activeWidth) / 2;
            const uint32_t top = (options_.height - *options_.activeHeight) / 2;
            // Replaces the stored pattern, so running this twice would shift it twice. Cropping
            // 4608x2592 to 4000x2160 gives offsets 304 and 216, both even, and the pattern stays
            // as it was.
            options_.cfaPattern = rephaseCfaPattern(options_.cfaPattern, left, top);
        }
    }
    buildIfd();
}

Implement::Rect Implement::centeredActiveArea(const Options& o) {
    // Rect is ordered top, left, bottom, right, hence height before width.
    const Rect base = o.activeArea ? *o.activeArea : Rect{0, 0, o.height, o.width};
    const uint32_t baseWidth = base.right - base.left;
    const uint32_t baseHeight = base.bottom - base.top;
    const uint32_t wantedWidth = o.activeWidth ? *o.activeWidth : baseWidth;
    const uint32_t wantedHeight = o.activeHeight ? *o.activeHeight : baseHeight;
    if (wantedWidth == 0 || wantedHeight == 0)
        throw std::runtime_error("desired active area dimensions must be positive");
    // Guarantees that the subtractions below cannot wrap around.
    if (wantedWidth > baseWidth || wantedHeight > baseHeight)
        throw std::runtime_error("desired active area size must fit inside the base activeArea");
    Rect r;
    // An odd difference rounds down, so the spare row or column falls at the bottom or right: a
    // margin of 3 splits into 1 and 2.
    r.top = base.top + (baseHeight - wantedHeight) / 2;
    r.left = base.left + (baseWidth - wantedWidth) / 2;
    r.bottom = r.top + wantedHeight;
    r.right = r.left + wantedWidth;
    return r;
}

std::string Implement::rephaseCfaPattern(const std::string& pattern, uint32_t left, uint32_t top) {
    // Throws unless the text is a known four-letter pattern, which keeps the indexing below in
    // range.
    cfaPatternBytes(pattern);  // validates
    std::string upper = pattern;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The pattern repeats every two pixels, so only the parity of the offset matters. GRBG with an
    // odd left and even top becomes RGGB; with an even left and odd top it becomes BGGR.
    const uint32_t dx = left & 1u, dy = top & 1u;
    std::string out(4, ' ');
    for (uint32_t r = 0; r < 2; ++r)
        for (uint32_t c = 0; c < 2; ++c) out[r * 2 + c] = upper[((r + dy) & 1u) * 2 + ((c + dx) & 1u)];
    return out;
}

void Implement::deriveReelAndClip(Options& o) {
    // Without a name, the reel and clip already in the options stay as they are.
    if (!o.originalRawFileName || o.originalRawFileName->empty()) return;
    std::string stem = *o.originalRawFileName;
    // The folder goes first, so a dot in a folder name is not taken for the start of the
    // extension. Both slash styles are accepted.
    if (const size_t slash = stem.find_last_of("/\\"); slash != std::string::npos) stem.erase(0, slash + 1);
    if (const size_t dot = stem.rfind('.'); dot != std::string::npos) stem.erase(dot);
    const size_t first = stem.find('_');
    // With no underscore the whole stem becomes the reel, and clipName is left untouched.
    if (first == std::string::npos) {
        o.reelName = stem;
        return;
    }
    o.reelName = stem.substr(0, first);
    const size_t second = stem.find('_', first + 1);
    // Without a second underscore the clip runs to the end of the stem.
    o.clipName = stem.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

QVXDNGWriter::QVXDNGWriter(const CINEMADNG_HEADER& header)
    : impl_(std::make_unique<QVXDNGWriterImplement>(header)) {}

// Defined here, where the implementation class is complete; unique_ptr cannot delete it from the
// public header, which only declares it.
QVXDNGWriter::~QVXDNGWriter() = default;

void QVXDNGWriter::operator()(const std::vector<uint16_t>& raw, const std::string& path) {
    (impl_.get()->*(impl_->writeFrame))(raw, path);
}
