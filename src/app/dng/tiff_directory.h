// One little-endian TIFF Image File Directory for the DNG writer: entries kept by tag, written
// sorted with their out-of-line values after the entry table. Values whose size depends on the
// final layout (offsets) are added with placeholders of the right count and set once the layout
// is known, so a directory's size never changes after it has been planned.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quorvex::app::dng {

enum TiffType : uint16_t {
    kTiffByte = 1,
    kTiffAscii = 2,
    kTiffShort = 3,
    kTiffLong = 4,
    kTiffRational = 5,
    kTiffUndefined = 7,
    kTiffSRational = 10,
    kTiffDouble = 12,
};

struct URational {
    uint32_t numerator = 0;
    uint32_t denominator = 1;
};

struct SRational {
    int32_t numerator = 0;
    int32_t denominator = 1;
};

void AppendU16(std::vector<uint8_t>& out, uint16_t value);
void AppendU32(std::vector<uint8_t>& out, uint32_t value);
void PutU16(std::vector<uint8_t>& out, size_t position, uint16_t value);
void PutU32(std::vector<uint8_t>& out, size_t position, uint32_t value);

class TiffDirectory {
public:
    // A later value for the same tag replaces the earlier one.
    void addBytes(uint16_t tag, const std::vector<uint8_t>& values, TiffType type = kTiffByte);
    // NUL-terminated; an empty text is written as the single NUL.
    void addAscii(uint16_t tag, const std::string& text);
    void addShorts(uint16_t tag, const std::vector<uint16_t>& values);
    void addLongs(uint16_t tag, const std::vector<uint32_t>& values);
    void addRationals(uint16_t tag, const std::vector<URational>& values);
    void addSRationals(uint16_t tag, const std::vector<SRational>& values);
    void addDoubles(uint16_t tag, const std::vector<double>& values);
    bool has(uint16_t tag) const { return entries_.count(tag) != 0; }

    // Bytes of entry count, entries, next-IFD word and out-of-line values (each even-aligned).
    uint32_t byteSize() const;
    // Writes the directory at out[position..] (out must be large enough); out-of-line values get
    // absolute offsets from position on.
    void writeTo(std::vector<uint8_t>& out, uint32_t position, uint32_t nextIfdOffset) const;

private:
    struct Entry {
        uint16_t type = 0;
        uint32_t count = 0;
        std::vector<uint8_t> bytes;
    };
    std::map<uint16_t, Entry> entries_;
};

// A rational close to value: 1/N for short exposure-like values that are reciprocals of whole
// numbers, else value x denominator rounded over denominator. Negative and non-finite give 0/1.
URational ToURational(double value, uint32_t denominator);
SRational ToSRational(double value, int32_t denominator);

}  // namespace quorvex::app::dng
