/*
 * Fills, copies and interprets the fixed 600-byte clip record. The struct is the stored layout
 * itself, so reading is a plain byte copy and the raw fields may hold zeros or text without a
 * terminator. The text accessors therefore scan within bounds, and the effective getters replace
 * unset values with defaults. Writers go through one bounded copy that zero-fills the rest of the
 * slot.
 */
#include "core/interfaces/cinemadng_header.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Copies at most capacity - 1 characters and always terminates.
void copyBounded(char* destination, std::size_t capacity, const char* source,
                 std::size_t sourceCapacity) {
    // The source may lack a terminator, so the search stops at its capacity; a full 32-byte slot
    // with none is cut to 31 characters.
    const void* end = std::memchr(source, '\0', sourceCapacity);
    std::size_t length = end ? static_cast<const char*>(end) - source : sourceCapacity;
    length = std::min(length, capacity - 1);
    // Clearing the whole slot supplies the terminator and leaves no bytes of a longer earlier text
    // in the record.
    std::memset(destination, 0, capacity);
    std::memcpy(destination, source, length);
}

void copyString(char* destination, std::size_t capacity, const std::string& value) {
    copyBounded(destination, capacity, value.data(), value.size());
}

}  // namespace

// Crop size starts as the full frame. Fields without a parameter, such as the illuminants and
// colour matrices, keep their in-class defaults.
CINEMADNG_HEADER::CINEMADNG_HEADER(
    uint32_t height_, uint32_t width_, uint8_t bitDepth_, uint8_t orientation_, uint8_t cfaPhase_,
    uint16_t blackLevel_, uint16_t whiteLevel_, uint16_t fps_, float neutralR, float neutralG,
    float neutralB, float reserved0, float reserved1, float reserved2, float fNumber_,
    float maxApertureValue_, float exposureTime_, uint32_t nISO_, uint32_t focalLength_,
    std::initializer_list<double> noise, uint16_t colorTemperature_, uint16_t reservedShort_,
    float tint_, std::initializer_list<uint8_t> timeCode_, std::initializer_list<uint32_t> dateTime_,
    const std::string& uniqueModel, const std::string& serial, const std::string& lensMake,
    const std::string& userComment, const std::string& make, const std::string& model,
    const std::string& software)
    : width(width_),
      height(height_),
      bitDepth(bitDepth_),
      orientation(orientation_),
      cfaPhase(cfaPhase_),
      blackLevel(static_cast<uint8_t>(blackLevel_ & 0xFF)),
      whiteLevel(whiteLevel_),
      fps(fps_),
      asShotNeutral{neutralR, neutralG, neutralB},
      reservedFloats{reserved0, reserved1, reserved2},
      fNumber(fNumber_),
      maxApertureValue(maxApertureValue_),
      exposureTime(exposureTime_),
      nISO(nISO_),
      focalLength(focalLength_),
      cropWidth(width_),
      cropHeight(height_),
      colorTemperature(colorTemperature_),
      reservedShort(reservedShort_),
      tint(tint_) {
    auto n = noise.begin();
    // Missing noise values become 0.0, not the in-class defaults; values past the second are
    // ignored.
    noiseScale = noise.size() > 0 ? n[0] : 0.0;
    noiseOffset = noise.size() > 1 ? n[1] : 0.0;
    std::memset(timeCode, 0, sizeof(timeCode));
    // A shorter list leaves the remaining bytes zero and a longer one is cut, as for the date
    // below.
    std::copy_n(timeCode_.begin(), std::min<std::size_t>(timeCode_.size(), 8), timeCode);
    std::memset(dateTime, 0, sizeof(dateTime));
    std::copy_n(dateTime_.begin(), std::min<std::size_t>(dateTime_.size(), 6), dateTime);
    const std::string* slots[] = {&uniqueModel, &serial, &lensMake, &userComment,
                                  &make,        &model,  &software};
    // Order must follow TextSlot 0 to 6; slot 7 has no parameter and stays empty.
    for (int i = 0; i < 7; ++i) setTextSlot(i, *slots[i]);
    fpsFloat = 24.0f;
}

CINEMADNG_HEADER::CINEMADNG_HEADER(const CINEMADNG_HEADER& other) { *this = other; }

CINEMADNG_HEADER& CINEMADNG_HEADER::operator=(const CINEMADNG_HEADER& other) {
    if (this == &other) return *this;
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(*this));
    // The byte copy brings over text as it stands, possibly unterminated after readFrom; copying
    // each slot again guarantees a terminator and clears what follows it.
    for (std::size_t i = 0; i < kTextSlotCount; ++i) {
        copyBounded(text[i], kTextSlotSize, other.text[i], kTextSlotSize);
    }
    copyBounded(clipName, kClipNameSize, other.clipName, kClipNameSize);
    return *this;
}

bool CINEMADNG_HEADER::readFrom(const void* bytes, std::size_t size) {
    // Checked before anything is written, so a failed read leaves the record as it was.
    if (bytes == nullptr || size < kRecordSize) return false;
    std::memcpy(static_cast<void*>(this), bytes, kRecordSize);
    return true;
}

std::string CINEMADNG_HEADER::textSlot(int slot) const {
    if (slot < 0 || slot >= static_cast<int>(kTextSlotCount)) return {};
    const char* begin = text[slot];
    const void* end = std::memchr(begin, '\0', kTextSlotSize);
    // Without a terminator the last byte is dropped, giving the same 31 characters that a copied
    // record would hold.
    return std::string(begin, end ? static_cast<const char*>(end) : begin + kTextSlotSize - 1);
}

void CINEMADNG_HEADER::setTextSlot(int slot, const std::string& value) {
    if (slot < 0 || slot >= static_cast<int>(kTextSlotCount)) return;
    copyString(text[slot], kTextSlotSize, value);
}

std::string CINEMADNG_HEADER::clipNameText() const {
    const void* end = std::memchr(clipName, '\0', kClipNameSize);
    return std::string(clipName, end ? static_cast<const char*>(end) : clipName + kClipNameSize - 1);
}

void CINEMADNG_HEADER::setClipName(const std::string& value) {
    copyString(clipName, kClipNameSize, value);
}

int CINEMADNG_HEADER::effectiveBitDepth() const {
    // Keeps the shifts in the two level getters valid: bits - 8 is never negative.
    return (bitDepth >= 8 && bitDepth <= 16) ? bitDepth : 10;
}

uint32_t CINEMADNG_HEADER::effectiveWhiteLevel() const {
    // With 10 bits an unset level gives 1024 - 1 = 1023.
    return whiteLevel != 0 ? whiteLevel : (1u << effectiveBitDepth()) - 1u;
}

uint32_t CINEMADNG_HEADER::effectiveBlackLevel() const {
    // The default scales with depth: 8 << 2 = 32 at 10 bits, 8 << 4 = 128 at 12 bits.
    if (blackLevel == 0 || blackLevel == 255) return 8u << (effectiveBitDepth() - 8);
    return blackLevel;
}

uint32_t CINEMADNG_HEADER::effectiveFps() const { return fps != 0 ? fps : 24u; }

uint32_t CINEMADNG_HEADER::effectiveColorTemperature() const {
    return colorTemperature != 0 ? colorTemperature : 6500u;
}

uint32_t CINEMADNG_HEADER::iso() const {
    static constexpr uint32_t kIsoTable[] = {400, 640, 800, 1250, 1600};
    // Small values are table indices, so 3 gives 1250; from 5 up the value is the ISO itself, so
    // 400 stays 400.
    return nISO <= 4 ? kIsoTable[nISO] : nISO;
}

quorvex::core::BayerPattern CINEMADNG_HEADER::bayerPattern() const {
    return bayerPatternFromCfaPhase(cfaPhase);
}

// An all-zero matrix, the default of the record's fields, is rejected, and so is one with a single
// NaN or infinity.
bool isUsableColorMatrix(const float (&matrix)[9]) {
    bool significant = false;
    for (float v : matrix) {
        if (!std::isfinite(v)) return false;
        if (std::fabs(v) > 1e-6f) significant = true;
    }
    return significant;
}

// Phase numbers differ from the enum's own values (phase 0 is GRBG, whose enum value is 2), so a
// cast cannot replace this switch.
quorvex::core::BayerPattern bayerPatternFromCfaPhase(uint8_t cfaPhase) {
    using quorvex::core::BayerPattern;
    switch (cfaPhase) {
        case 0: return BayerPattern::GRBG;
        case 1: return BayerPattern::RGGB;
        case 2: return BayerPattern::BGGR;
        case 3: return BayerPattern::GBRG;
        default: return BayerPattern::Unknown;
    }
}

uint8_t cfaPhaseFromBayerPattern(quorvex::core::BayerPattern pattern) {
    using quorvex::core::BayerPattern;
    switch (pattern) {
        case BayerPattern::RGGB: return 1;
        case BayerPattern::BGGR: return 2;
        case BayerPattern::GRBG: return 0;
        case BayerPattern::GBRG: return 3;
        // Unknown does not survive a round trip: it is stored as 0, which reads back as GRBG.
        default: return 0;
    }
}
