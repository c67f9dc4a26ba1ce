// A small reader of little-endian TIFF directories, to check what the DNG writer put where.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quorvex::test {

struct TiffField {
    uint16_t type = 0;
    uint32_t count = 0;
    uint32_t valuePosition = 0;  // absolute position of the value bytes
    std::vector<uint8_t> bytes;
    uint32_t u32(size_t i = 0) const;  // SHORT or LONG value i
    std::string text() const;          // ASCII without the NUL
    double rational(size_t i = 0) const;
};

struct TiffDirectory {
    uint32_t position = 0;
    uint32_t nextIfd = 0;
    uint32_t endOfEntries = 0;  // position after the next-IFD field
    std::map<uint16_t, TiffField> fields;
    bool has(uint16_t tag) const { return fields.count(tag) != 0; }
    const TiffField& at(uint16_t tag) const { return fields.at(tag); }
};

// Parses the directory at position; throws std::runtime_error on malformed input.
TiffDirectory readTiffDirectory(const std::vector<uint8_t>& file, uint32_t position);
uint32_t readLe32(const std::vector<uint8_t>& file, size_t position);

}  // namespace quorvex::test
