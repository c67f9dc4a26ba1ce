/*
 * Serialises one TIFF directory in little-endian order, whatever the host. The add methods turn
 * values into finished bytes and keep them in entries_, a map that yields the tags in the
 * ascending order TIFF asks for. byteSize tells a caller how much room to plan, and writeTo then
 * fills a buffer that already has that room. ToURational and ToSRational prepare fractions for the
 * add methods.
 */
#include "app/dng/tiff_directory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorvex::app::dng {

void AppendU16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void AppendU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutU16(std::vector<uint8_t>& out, size_t position, uint16_t value) {
    out[position] = static_cast<uint8_t>(value);
    out[position + 1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(std::vector<uint8_t>& out, size_t position, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[position + i] = static_cast<uint8_t>(value >> (8 * i));
}

void TiffDirectory::addBytes(uint16_t tag, const std::vector<uint8_t>& values, TiffType type) {
    entries_[tag] = Entry{type, static_cast<uint32_t>(values.size()), values};
}

void TiffDirectory::addAscii(uint16_t tag, const std::string& text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    // The NUL counts as part of the value: "abc" has count 4 and still fits in the entry, "abcd"
    // has count 5 and goes out of line.
    bytes.push_back(0);
    entries_[tag] = Entry{kTiffAscii, static_cast<uint32_t>(bytes.size()), std::move(bytes)};
}

void TiffDirectory::addShorts(uint16_t tag, const std::vector<uint16_t>& values) {
    Entry entry{kTiffShort, static_cast<uint32_t>(values.size()), {}};
    for (uint16_t v : values) AppendU16(entry.bytes, v);
    entries_[tag] = std::move(entry);
}

void TiffDirectory::addLongs(uint16_t tag, const std::vector<uint32_t>& values) {
    Entry entry{kTiffLong, static_cast<uint32_t>(values.size()), {}};
    for (uint32_t v : values) AppendU32(entry.bytes, v);
    entries_[tag] = std::move(entry);
}

void TiffDirectory::addRationals(uint16_t tag, const std::vector<URational>& values) {
    Entry entry{kTiffRational, static_cast<uint32_t>(values.size()), {}};
    for (const auto& v : values) {
        AppendU32(entry.bytes, v.numerator);
        AppendU32(entry.bytes, v.denominator);
    }
    entries_[tag] = std::move(entry);
}

void TiffDirectory::addSRationals(uint16_t tag, const std::vector<SRational>& values) {
    Entry entry{kTiffSRational, static_cast<uint32_t>(values.size()), {}};
    for (const auto& v : values) {
        AppendU32(entry.bytes, static_cast<uint32_t>(v.numerator));
        AppendU32(entry.bytes, static_cast<uint32_t>(v.denominator));
    }
    entries_[tag] = std::move(entry);
}

void TiffDirectory::addDoubles(uint16_t tag, const std::vector<double>& values) {
    Entry entry{kTiffDouble, static_cast<uint32_t>(values.size()), {}};
    for (double v : values) {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        AppendU32(entry.bytes, static_cast<uint32_t>(bits));
        AppendU32(entry.bytes, static_cast<uint32_t>(bits >> 32));
    }
    entries_[tag] = std::move(entry);
}

uint32_t TiffDirectory::byteSize() const {
    // Count word, 12 bytes per entry and the next-IFD word. One SHORT and a 5-byte text give 2 +
    // 24 + 4 = 30, plus 6 for the text rounded up to even, so 36.
    uint32_t size = 2 + 12 * static_cast<uint32_t>(entries_.size()) + 4;
    for (const auto& [tag, entry] : entries_)
        if (entry.bytes.size() > 4) size += static_cast<uint32_t>((entry.bytes.size() + 1) & ~size_t{1});
    return size;
}

void TiffDirectory::writeTo(std::vector<uint8_t>& out, uint32_t position, uint32_t nextIfdOffset) const {
    PutU16(out, position, static_cast<uint16_t>(entries_.size()));
    uint32_t entryPos = position + 2;
    // Values start right after the next-IFD word and must advance with the same rounding as in
    // byteSize. The stored offsets are positions in out, so out has to begin where the file does,
    // and position must be even for the values to be aligned.
    uint32_t valuePos = position + 2 + 12 * static_cast<uint32_t>(entries_.size()) + 4;
    for (const auto& [tag, entry] : entries_) {
        PutU16(out, entryPos, tag);
        PutU16(out, entryPos + 2, entry.type);
        PutU32(out, entryPos + 4, entry.count);
        if (entry.bytes.size() <= 4) {
            // Clears the field first, so a value shorter than four bytes sits at its start and is
            // followed by zeros.
            PutU32(out, entryPos + 8, 0);
            std::memcpy(out.data() + entryPos + 8, entry.bytes.data(), entry.bytes.size());
        } else {
            PutU32(out, entryPos + 8, valuePos);
            std::memcpy(out.data() + valuePos, entry.bytes.data(), entry.bytes.size());
            valuePos += static_cast<uint32_t>((entry.bytes.size() + 1) & ~size_t{1});
        }
        entryPos += 12;
    }
    PutU32(out, entryPos, nextIfdOffset);
}

URational ToURational(double value, uint32_t denominator) {
    if (!std::isfinite(value) || value <= 0.0) return {0, 1};
    if (value < 1.0) {
        const double reciprocal = 1.0 / value;
        const double whole = std::round(reciprocal);
        // The tolerance is relative, so 1/60 held as a float still gives exactly 1/60. For 0.3 the
        // reciprocal is 3.33, not whole, and a denominator of 1000 gives 300/1000.
        if (whole >= 1.0 && whole < 4294967295.0 && std::fabs(reciprocal - whole) < 1e-6 * whole)
            return {1, static_cast<uint32_t>(whole)};
    }
    const double scaled = std::round(value * denominator);
    // Drops the denominator when the numerator would not fit: 5000000 with denominator 1000
    // becomes 5000000/1. A value beyond 32 bits is capped at 4294967295.
    if (scaled >= 4294967295.0) return {static_cast<uint32_t>(std::min(std::round(value), 4294967295.0)), 1};
    return {static_cast<uint32_t>(scaled), denominator};
}

SRational ToSRational(double value, int32_t denominator) {
    if (!std::isfinite(value)) return {0, 1};
    const double scaled = std::round(value * denominator);
    // Saturates at plus or minus 2147483647 over the same denominator, which keeps the cast below
    // in range.
    if (std::fabs(scaled) >= 2147483647.0) return {static_cast<int32_t>(value >= 0 ? 2147483647 : -2147483647), denominator};
    return {static_cast<int32_t>(scaled), denominator};
}

}  // namespace quorvex::app::dng
