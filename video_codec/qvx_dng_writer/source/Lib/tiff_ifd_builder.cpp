/*
 * Collects TIFF directory entries as little-endian bytes and lays them out in a file image held in
 * memory. The typed add methods serialise their values and pass through add, which checks the size
 * and replaces an entry with the same tag. totalSizeAt tells how much room a directory needs at a
 * given position, and writeAt fills an image that already has that room. Only after writeAt can
 * valuePosition tell where a value landed, for example to overwrite it in place.
 */
#include "video_codec/qvx_dng_writer/source/Lib/tiff_ifd_builder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace QVX::tiff {

uint32_t typeSize(uint16_t type) {
    switch (type) {
        case kByte:
        case kAscii:
        case kUndefined:
            return 1;
        case kShort:
            return 2;
        case kLong:
            return 4;
        case kRational:
        case kSRational:
        case kDouble:
            return 8;
        default:
            // add and totalSizeAt both size values through here, so a new type must be listed
            // before it can be stored.
            throw std::runtime_error("unsupported TIFF field type");
    }
}

// TIFF wants values to start on an even offset: 7 becomes 8, while 8 stays.
uint32_t align2(uint32_t value) { return value + (value & 1u); }

uint32_t checkedU32(uint64_t value, const std::string& name) {
    if (value > UINT32_MAX) throw std::runtime_error(name + " exceeds 32-bit TIFF limit");
    return static_cast<uint32_t>(value);
}

void append16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void append32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The conversion keeps the two's complement bits, so -1 is written as four FF bytes.
void appendI32(std::vector<uint8_t>& out, int32_t value) { append32(out, static_cast<uint32_t>(value)); }

void appendDouble(std::vector<uint8_t>& out, double value) {
    uint64_t bits = 0;
    // Copies the bit pattern without breaking aliasing rules. The shifts below then give
    // little-endian output on any host.
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

// Overwrites bytes that already exist. There is no bounds check, so the caller must make sure that
// position and the byte after it lie inside the buffer.
void put16(std::vector<uint8_t>& out, size_t position, uint16_t value) {
    out[position] = static_cast<uint8_t>(value & 0xFF);
    out[position + 1] = static_cast<uint8_t>(value >> 8);
}

void put32(std::vector<uint8_t>& out, size_t position, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[position + i] = static_cast<uint8_t>(value >> (8 * i));
}

void IfdBuilder::add(uint16_t tag, uint16_t type, uint32_t count, std::vector<uint8_t> value) {
    const uint64_t expected = uint64_t{count} * typeSize(type);
    // Tested before the old entry is removed, so a rejected value leaves the previous one in
    // place.
    if (value.size() != expected) throw std::runtime_error("wrong value byte count for TIFF tag");
    // Keeps tags unique, so adding a tag again replaces it.
    remove(tag);
    entries_.push_back(IfdEntry{tag, type, count, std::move(value)});
}

void IfdBuilder::addAscii(uint16_t tag, const std::string& text) {
    // The count includes the terminating zero: a five-letter text is stored with count 6.
    const uint32_t count = checkedU32(uint64_t{text.size()} + 1, "ASCII count");
    std::vector<uint8_t> value(text.begin(), text.end());
    value.push_back(0);
    add(tag, kAscii, count, std::move(value));
}

void IfdBuilder::addShort(uint16_t tag, const std::vector<uint16_t>& values) {
    // TIFF counts values, not bytes; add multiplies by the type size to check the two against each
    // other.
    const uint32_t count = checkedU32(values.size(), "SHORT count");
    std::vector<uint8_t> value;
    value.reserve(values.size() * 2);
    for (uint16_t v : values) append16(value, v);
    add(tag, kShort, count, std::move(value));
}

void IfdBuilder::addLong(uint16_t tag, const std::vector<uint32_t>& values) {
    const uint32_t count = checkedU32(values.size(), "LONG count");
    std::vector<uint8_t> value;
    value.reserve(values.size() * 4);
    for (uint32_t v : values) append32(value, v);
    add(tag, kLong, count, std::move(value));
}

void IfdBuilder::addRational(uint16_t tag, const std::vector<Rational>& values) {
    const uint32_t count = checkedU32(values.size(), "RATIONAL count");
    std::vector<uint8_t> value;
    value.reserve(values.size() * 8);
    for (const Rational& r : values) {
        // Thrown before add is reached, so an earlier entry for this tag survives.
        if (r.denominator == 0) throw std::runtime_error("TIFF RATIONAL requires a positive denominator");
        append32(value, r.numerator);
        append32(value, r.denominator);
    }
    add(tag, kRational, count, std::move(value));
}

void IfdBuilder::addSRational(uint16_t tag, const std::vector<SRational>& values) {
    const uint32_t count = checkedU32(values.size(), "SRATIONAL count");
    std::vector<uint8_t> value;
    value.reserve(values.size() * 8);
    for (const SRational& r : values) {
        // Negative denominators are refused as well as zero, so the sign has to be carried by the
        // numerator.
        if (r.denominator < 1) throw std::runtime_error("TIFF SRATIONAL requires positive denominator");
        appendI32(value, r.numerator);
        appendI32(value, r.denominator);
    }
    add(tag, kSRational, count, std::move(value));
}

void IfdBuilder::addByte(uint16_t tag, const std::vector<uint8_t>& values) {
    const uint32_t count = checkedU32(values.size(), "BYTE count");
    add(tag, kByte, count, values);
}

void IfdBuilder::addDouble(uint16_t tag, const std::vector<double>& values) {
    const uint32_t count = checkedU32(values.size(), "DOUBLE count");
    std::vector<uint8_t> value;
    value.reserve(values.size() * 8);
    for (double v : values) appendDouble(value, v);
    add(tag, kDouble, count, std::move(value));
}

// Does nothing when the tag is not there, which lets add call it unconditionally.
void IfdBuilder::remove(uint16_t tag) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [tag](const IfdEntry& e) { return e.tag == tag; }),
                   entries_.end());
}

// TIFF requires entries in ascending tag order. Sorting a copy leaves the stored order alone, and
// since tags are unique the result does not depend on the order in which they were added.
std::vector<IfdEntry> IfdBuilder::sortedEntries() const {
    std::vector<IfdEntry> sorted = entries_;
    std::sort(sorted.begin(), sorted.end(),
              [](const IfdEntry& a, const IfdEntry& b) { return a.tag < b.tag; });
    return sorted;
}

// Depends on the position because padding does: one 8-byte value takes 18 + 8 = 26 bytes at
// position 8, but 27 at position 9, where the value must move to an even offset.
uint32_t IfdBuilder::totalSizeAt(uint32_t position) const {
    const std::vector<IfdEntry> sorted = sortedEntries();
    const uint64_t n = sorted.size();
    // Two bytes for the entry count, 12 for each entry and four for the offset of the next
    // directory.
    uint64_t size = 12 * n + 6;
    uint64_t cursor = uint64_t{position} + 12 * n + 6;
    for (const IfdEntry& e : sorted) {
        const uint64_t bytes = uint64_t{e.count} * typeSize(e.type);
        // Values of up to four bytes sit inside the entry itself and need no extra room.
        if (bytes <= 4) continue;
        // Must pad in the same places as align2 does in writeAt, or the size check there would no
        // longer match what is written.
        if (cursor & 1) {
            ++cursor;
            ++size;
        }
        cursor += bytes;
        size += bytes;
    }
    return checkedU32(size, "IFD byte count");
}

void IfdBuilder::writeAt(std::vector<uint8_t>& image, uint32_t position, uint32_t nextIfdOffset) {
    const std::vector<IfdEntry> sorted = sortedEntries();
    // The entry count is stored in 16 bits.
    if (sorted.size() > 65535) throw std::runtime_error("too many TIFF IFD entries");
    const uint32_t n = checkedU32(sorted.size(), "IFD entry count");
    // Added in 64 bits so the sum cannot wrap, and tested before the first write, so a failure
    // here leaves the image unchanged.
    if (uint64_t{position} + totalSizeAt(position) > image.size())
        throw std::runtime_error("TIFF file image too small for IFD");
    put16(image, position, static_cast<uint16_t>(n));
    // The first byte after the entry table, where the larger values begin.
    uint32_t cursor = position + 12 * n + 6;
    for (uint32_t i = 0; i < n; ++i) {
        const IfdEntry& e = sorted[i];
        const uint32_t at = position + 2 + 12 * i;
        put16(image, at, e.tag);
        put16(image, at + 2, e.type);
        put32(image, at + 4, e.count);
        if (e.value.size() > 4) {
            cursor = align2(cursor);
            // The entry stores an offset from the start of the file, so index 0 of the image must
            // be the first byte of the file.
            put32(image, at + 8, cursor);
            std::memcpy(image.data() + cursor, e.value.data(), e.value.size());
            valueOffsets_[e.tag] = cursor;
            // valuePosition looks at inline positions first, so one left from an earlier write,
            // when the value was short enough to be inline, would hide the new place.
            inlineOffsets_.erase(e.tag);
            cursor += static_cast<uint32_t>(e.value.size());
        } else {
            // Clears all four bytes first, so that a shorter value, such as a single two-byte
            // SHORT, leaves no old bytes behind it.
            put32(image, at + 8, 0);
            if (!e.value.empty()) std::memcpy(image.data() + at + 8, e.value.data(), e.value.size());
            inlineOffsets_[e.tag] = at + 8;
        }
    }
    // An offset of 0 ends the chain of directories.
    put32(image, position + 2 + 12 * n, nextIfdOffset);
}

// Gives the position of the value bytes themselves, whether inside the entry or outside the table.
// It throws for a tag that writeAt has not yet placed.
uint32_t IfdBuilder::valuePosition(uint16_t tag) const {
    if (auto it = inlineOffsets_.find(tag); it != inlineOffsets_.end()) return it->second;
    if (auto it = valueOffsets_.find(tag); it != valueOffsets_.end()) return it->second;
    throw std::runtime_error("TIFF tag has no written value");
}

}  // namespace QVX::tiff
