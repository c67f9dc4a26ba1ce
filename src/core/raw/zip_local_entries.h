// The local entries of a ZIP archive held in memory, walked from offset 0 without the central
// directory: the container of calibration files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quorvex::core {

// Entry name (byte for byte) -> uncompressed bytes. The first of several same-named entries wins.
using ZipEntryMap = std::map<std::string, std::vector<uint8_t>>;

struct ZipReadLimits {
    // Largest uncompressed entry, declared or actual.
    size_t maxEntryBytes = size_t{64} << 20;
    // Largest sum of the uncompressed entries, so many entries cannot add up to a memory bomb.
    size_t maxTotalBytes = size_t{256} << 20;
};

// Reads every local entry (stored or DEFLATE), checks its CRC-32 and returns them. Throws
// CalibrationFormatError on the first bad entry, or when no entry starts at offset 0.
ZipEntryMap readZipLocalEntries(const uint8_t* data, size_t size, const ZipReadLimits& limits = {});

}  // namespace quorvex::core
