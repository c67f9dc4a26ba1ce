/*
 * Parses one little-endian TIFF directory into a map of fields, as a check on written files that
 * shares no code with the writer. readTiffDirectory reads the entries through bounds-checked
 * little-endian helpers and copies each value's bytes into its field. The TiffField accessors
 * decode those copies later, so they do not need the file any more.
 */
#include "tests/video_codec/tiff_probe.h"

#include <stdexcept>

namespace quorvex::test {
namespace {

// Covers just the types this reader accepts; another type throws, because without its size the
// value can be neither located nor copied.
uint32_t typeBytes(uint16_t type) {
    switch (type) {
        case 1: case 2: case 7: return 1;
        case 3: return 2;
        case 4: return 4;
        case 5: case 10: case 12: return 8;
        default: throw std::runtime_error("unknown TIFF type");
    }
}

uint16_t le16(const std::vector<uint8_t>& f, size_t p) {
    if (p + 2 > f.size()) throw std::runtime_error("TIFF read past end");
    return static_cast<uint16_t>(f[p] | f[p + 1] << 8);
}

}  // namespace

uint32_t readLe32(const std::vector<uint8_t>& f, size_t p) {
    if (p + 4 > f.size()) throw std::runtime_error("TIFF read past end");
    return uint32_t{f[p]} | uint32_t{f[p + 1]} << 8 | uint32_t{f[p + 2]} << 16 | uint32_t{f[p + 3]} << 24;
}

uint32_t TiffField::u32(size_t i) const {
    // Every type other than 3 is read as 4-byte words, so the caller must know the field's type.
    // An index past the value throws std::out_of_range from at().
    if (type == 3) return static_cast<uint32_t>(bytes.at(2 * i) | bytes.at(2 * i + 1) << 8);
    return uint32_t{bytes.at(4 * i)} | uint32_t{bytes.at(4 * i + 1)} << 8 |
           uint32_t{bytes.at(4 * i + 2)} << 16 | uint32_t{bytes.at(4 * i + 3)} << 24;
}

std::string TiffField::text() const {
    std::string s(bytes.begin(), bytes.end());
    // Drops one trailing NUL at most; text without one is returned whole.
    if (!s.empty() && s.back() == '\0') s.pop_back();
    return s;
}

double TiffField::rational(size_t i) const {
    auto word = [&](size_t k) {
        return uint32_t{bytes.at(k)} | uint32_t{bytes.at(k + 1)} << 8 | uint32_t{bytes.at(k + 2)} << 16 |
               uint32_t{bytes.at(k + 3)} << 24;
    };
    // Type 10 holds signed pairs, so both words are reinterpreted as int32_t before the division:
    // FF FF FF FF means -1 here and 4294967295 for the unsigned type.
    if (type == 10)
        return static_cast<double>(static_cast<int32_t>(word(8 * i))) / static_cast<int32_t>(word(8 * i + 4));
    return static_cast<double>(word(8 * i)) / word(8 * i + 4);
}

TiffDirectory readTiffDirectory(const std::vector<uint8_t>& file, uint32_t position) {
    TiffDirectory dir;
    dir.position = position;
    const uint16_t n = le16(file, position);
    for (uint32_t i = 0; i < n; ++i) {
        const size_t at = position + 2 + 12 * i;
        TiffField field;
        const uint16_t tag = le16(file, at);
        field.type = le16(file, at + 2);
        field.count = readLe32(file, at + 4);
        // Widened to 64 bits before multiplying, so a huge count cannot wrap to a small size and
        // slip past the end check below.
        const uint64_t size = uint64_t{field.count} * typeBytes(field.type);
        // Up to 4 bytes sit in the entry itself, 8 bytes after its start; for longer values the
        // same 4 bytes hold an absolute file position. Two shorts are thus read in place, three
        // through the offset.
        field.valuePosition = size <= 4 ? static_cast<uint32_t>(at + 8) : readLe32(file, at + 8);
        if (field.valuePosition + size > file.size()) throw std::runtime_error("TIFF value past end");
        field.bytes.assign(file.begin() + field.valuePosition, file.begin() + field.valuePosition + size);
        // If a tag occurs twice, the later entry replaces the earlier one.
        dir.fields[tag] = std::move(field);
    }
    dir.nextIfd = readLe32(file, position + 2 + 12 * n);
    dir.endOfEntries = position + 6 + 12 * n;
    return dir;
}

}  // namespace quorvex::test
