/*
 * Converts between the library's 560-byte record and CINEMADNG_HEADER, and fills gaps in a header
 * that was read. Both converters copy the common prefix as one block and then move the three
 * fields behind it, whose offsets differ because the record has no colorMatrix3. The repair step
 * changes the header in place.
 */
#include "video_codec/qvxc/src/decoder/qvxc_library_header.h"

#include <cstring>

namespace QVX {
namespace {

constexpr size_t kLibClipName = 0x1cc;
constexpr size_t kLibFpsFloat = 0x20c;
constexpr size_t kLibReserved = 0x210;
// 0x210 + 32 = 560, so the reserved bytes end the record exactly.
static_assert(kLibReserved + sizeof(CINEMADNG_HEADER::reservedBytes) == kLibraryHeaderBytes);
static_assert(kLibraryCommonBytes == offsetof(CINEMADNG_HEADER, colorMatrix3));

constexpr float kKnownRates[] = {16.0f, 18.0f, 23.976f, 24.0f, 25.0f, 29.97f, 30.0f,
                                 47.952f, 48.0f, 50.0f, 59.94f, 60.0f, 72.0f, 90.0f,
                                 95.904f, 96.0f, 100.0f, 119.88f, 120.0f};

}  // namespace

CINEMADNG_HEADER headerFromLibraryRecord(const uint8_t* record) {
    const CINEMADNG_HEADER defaults;
    uint8_t bytes[CINEMADNG_HEADER::kRecordSize];
    // Starting from a default header's bytes leaves whatever is not overwritten below at its
    // default.
    std::memcpy(bytes, static_cast<const void*>(&defaults), sizeof bytes);
    std::memcpy(bytes, record, kLibraryCommonBytes);
    std::memset(bytes + offsetof(CINEMADNG_HEADER, colorMatrix3), 0, sizeof defaults.colorMatrix3);
    std::memcpy(bytes + offsetof(CINEMADNG_HEADER, clipName), record + kLibClipName, sizeof defaults.clipName);
    std::memcpy(bytes + offsetof(CINEMADNG_HEADER, fpsFloat), record + kLibFpsFloat, sizeof defaults.fpsFloat);
    std::memcpy(bytes + offsetof(CINEMADNG_HEADER, reservedBytes), record + kLibReserved,
                sizeof defaults.reservedBytes);
    CINEMADNG_HEADER header;
    header.readFrom(bytes, sizeof bytes);
    return header;
}

// The four blocks fill the record without gaps (460 + 64 + 4 + 32 = 560), so a default header can
// preset all of it before a read.
void libraryRecordFromHeader(const CINEMADNG_HEADER& header, uint8_t* record) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&header);
    std::memcpy(record, bytes, kLibraryCommonBytes);
    std::memcpy(record + kLibClipName, bytes + offsetof(CINEMADNG_HEADER, clipName), sizeof header.clipName);
    std::memcpy(record + kLibFpsFloat, bytes + offsetof(CINEMADNG_HEADER, fpsFloat), sizeof header.fpsFloat);
    std::memcpy(record + kLibReserved, bytes + offsetof(CINEMADNG_HEADER, reservedBytes),
                sizeof header.reservedBytes);
}

// Run this once per header: the ISO step turns index 2 into 800, and a second run would turn 800
// into 400.
void repairLibraryHeader(CINEMADNG_HEADER& h, const std::string& fileName) {
    if (h.cropWidth == 0) h.cropWidth = h.width;
    if (h.cropHeight == 0) h.cropHeight = h.height;
    // A zero in either value replaces both, so the scale and offset stay a matching pair.
    if (h.noiseScale == 0.0 || h.noiseOffset == 0.0) {
        h.noiseScale = 0.000194286099348386;
        h.noiseOffset = 1.21954958389397e-7;
    }
    bool dateEmpty = true;
    for (uint32_t v : h.dateTime) dateEmpty = dateEmpty && v == 0;
    // Only six zeros count as empty; a partly filled date is kept.
    if (dateEmpty) {
        const uint32_t fallback[6] = {2025, 9, 17, 0, 0, 0};
        std::memcpy(h.dateTime, fallback, sizeof fallback);
    }
    h.setTextSlot(CINEMADNG_HEADER::UniqueCameraModel, "Quorvex Kivra");
    h.setTextSlot(CINEMADNG_HEADER::Software, "Quorvex Ruru");
    bool knownRate = false;
    // The match is exact: 23.976f is kept, while 23.98 or a NaN matches nothing and becomes 24.
    for (float rate : kKnownRates) knownRate = knownRate || h.fpsFloat == rate;
    if (!knownRate) h.fpsFloat = 24.0f;
    static constexpr uint32_t kIsoByIndex[5] = {400, 640, 800, 1250, 1600};
    h.nISO = h.nISO <= 4 ? kIsoByIndex[h.nISO] : 400;
    // The name is cut to one byte less than kClipNameSize and keeps its extension.
    if (h.clipNameText().empty()) h.setClipName(fileName.substr(0, CINEMADNG_HEADER::kClipNameSize - 1));
    h.orientation = 1;
}

}  // namespace QVX
