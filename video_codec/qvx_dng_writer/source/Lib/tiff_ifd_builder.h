// Little-endian ("II") TIFF building blocks: byte helpers and one Image File Directory builder.
// The builder knows nothing of DNG; tags are plain numbers. Failures throw std::runtime_error
// with fixed texts; nothing is logged.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace QVX::tiff {

enum FieldType : uint16_t {
    kByte = 1,
    kAscii = 2,
    kShort = 3,
    kLong = 4,
    kRational = 5,
    kUndefined = 7,
    kSRational = 10,
    kDouble = 12,
};

struct Rational {
    uint32_t numerator = 0;
    uint32_t denominator = 1;
};

struct SRational {
    int32_t numerator = 0;
    int32_t denominator = 1;
};

// Size in bytes of one value of the type; throws "unsupported TIFF field type" for others.
uint32_t typeSize(uint16_t type);
// The value rounded up to the next even number.
uint32_t align2(uint32_t value);
// The value when below 2^32, else throws "<name> exceeds 32-bit TIFF limit".
uint32_t checkedU32(uint64_t value, const std::string& name);

// Appenders and in-place writers; the caller guarantees positions lie inside the vector.
void append16(std::vector<uint8_t>& out, uint16_t value);
void append32(std::vector<uint8_t>& out, uint32_t value);
void appendI32(std::vector<uint8_t>& out, int32_t value);
void appendDouble(std::vector<uint8_t>& out, double value);
void put16(std::vector<uint8_t>& out, size_t position, uint16_t value);
void put32(std::vector<uint8_t>& out, size_t position, uint32_t value);

struct IfdEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    std::vector<uint8_t> value;  // count x typeSize(type) bytes, serialised little-endian
};

class IfdBuilder {
public:
    // Replaces an existing entry of the same tag (the entry moves to the end of the list).
    void add(uint16_t tag, uint16_t type, uint32_t count, std::vector<uint8_t> value);
    void addAscii(uint16_t tag, const std::string& text);
    void addShort(uint16_t tag, const std::vector<uint16_t>& values);
    void addLong(uint16_t tag, const std::vector<uint32_t>& values);
    void addRational(uint16_t tag, const std::vector<Rational>& values);
    void addSRational(uint16_t tag, const std::vector<SRational>& values);
    void addByte(uint16_t tag, const std::vector<uint8_t>& values);
    void addDouble(uint16_t tag, const std::vector<double>& values);
    void remove(uint16_t tag);

    std::vector<IfdEntry> sortedEntries() const;
    const std::vector<IfdEntry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }

    // Bytes the directory occupies when written at `position`, out-of-line values and their
    // alignment padding included. Ask for the position it will really be written at.
    uint32_t totalSizeAt(uint32_t position) const;
    // Serialises the directory into image at position (image must already be large enough).
    void writeAt(std::vector<uint8_t>& image, uint32_t position, uint32_t nextIfdOffset);

    // Absolute position of the first value byte of an out-of-line value, as written last.
    const std::unordered_map<uint16_t, uint32_t>& valueOffsets() const { return valueOffsets_; }
    // Absolute position of the value bytes of any written entry: the out-of-line position, or
    // the entry's own 4-byte value field for values of 4 bytes or less. Throws when the tag was
    // not written.
    uint32_t valuePosition(uint16_t tag) const;

private:
    std::vector<IfdEntry> entries_;
    std::unordered_map<uint16_t, uint32_t> valueOffsets_;
    std::unordered_map<uint16_t, uint32_t> inlineOffsets_;
};

}  // namespace QVX::tiff
