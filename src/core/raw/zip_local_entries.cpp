/*
 * Walks back-to-back ZIP local headers from offset 0 and stores each payload under its name once
 * bounds, size and CRC checks have passed. The sizes a header declares lead to the next header,
 * and the running byte total shrinks the budget left for later entries. The walk ends quietly at
 * the first position that holds no local header, such as the central directory, while a bad entry
 * throws and discards what was read before it.
 */
#include "core/raw/zip_local_entries.h"

#include <algorithm>

#include "core/raw/calibration_format_error.h"
#include "core/raw/crc32.h"
#include "core/raw/raw_deflate.h"

namespace quorvex::core {
namespace {

// Local file header: signature, version, flags, method, time, date, CRC-32, compressed size,
// uncompressed size, name length, extra length; then the name, the extra field and the data.
constexpr size_t kLocalHeaderSize = 30;
constexpr uint32_t kLocalHeaderSignature = 0x04034b50u;
constexpr uint16_t kDataDescriptorFlag = 1u << 3;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflate = 8;

uint16_t read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t read32(const uint8_t* p) {
    // Each byte is widened before its shift, since a byte of 0x80 or more moved left by 24 does
    // not fit a signed int.
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

}  // namespace

ZipEntryMap readZipLocalEntries(const uint8_t* data, size_t size, const ZipReadLimits& limits) {
    ZipEntryMap entries;
    size_t totalBytes = 0;
    size_t position = 0;
    bool anyEntry = false;
    // position never exceeds size, so the subtraction cannot wrap; the length test has to precede
    // the signature read.
    while (size - position >= kLocalHeaderSize && read32(data + position) == kLocalHeaderSignature) {
        const uint8_t* header = data + position;
        const uint16_t flags = read16(header + 6);
        // With this flag the sizes may follow the data instead of standing in the header, which
        // would leave the walk without a way to the next entry.
        if (flags & kDataDescriptorFlag) throw CalibrationFormatError("zip data descriptor is unsupported");
        const uint16_t method = read16(header + 8);
        const uint32_t expectedCrc = read32(header + 14);
        const uint32_t compressedSize = read32(header + 18);
        const uint32_t uncompressedSize = read32(header + 22);
        const size_t nameLength = read16(header + 26);
        const size_t extraLength = read16(header + 28);

        const size_t nameOffset = position + kLocalHeaderSize;
        const size_t dataOffset = nameOffset + nameLength + extraLength;
        // A header at 0 with an 8-byte name, no extra field and 100 data bytes puts the data at 38
        // and the next header at 138.
        if (dataOffset > size || compressedSize > size - dataOffset) throw CalibrationFormatError("truncated zip entry");
        std::string name(reinterpret_cast<const char*>(data + nameOffset), nameLength);
        const uint8_t* payload = data + dataOffset;

        // The tighter limit applies: after 250 MiB of entries the defaults leave 6 MiB, not 64.
        const size_t budget = std::min(limits.maxEntryBytes, limits.maxTotalBytes - totalBytes);
        std::vector<uint8_t> bytes;
        if (method == kMethodStored) {
            if (compressedSize > budget) throw CalibrationFormatError("zip entry too large");
            bytes.assign(payload, payload + compressedSize);
        } else if (method == kMethodDeflate) {
            if (uncompressedSize > budget) throw CalibrationFormatError("zip entry too large");
            bytes = inflateRawDeflate(payload, compressedSize, uncompressedSize, budget);
        } else {
            throw CalibrationFormatError("unsupported zip compression method");
        }
        if (crc32(bytes.data(), bytes.size()) != expectedCrc) {
            throw CalibrationFormatError("zip crc mismatch for " + name);
        }
        // Added before the move below empties bytes; a repeated name counts too, although its data
        // is dropped.
        totalBytes += bytes.size();
        entries.try_emplace(std::move(name), std::move(bytes));
        anyEntry = true;
        position = dataOffset + compressedSize;
    }
    if (!anyEntry) throw CalibrationFormatError("no calibration entries found");
    return entries;
}

}  // namespace quorvex::core
