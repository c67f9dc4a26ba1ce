/*
 * Checks a DNG on disk by walking its IFDs to the first one with tile tables, then testing that
 * each tile lies inside the file and starts and ends with JPEG markers. Tiles are not decoded, so
 * damage between the markers goes unnoticed. A file whose raw image is an uncompressed strip has
 * no tile tables and therefore fails. The first problem ends the check, with its reason in error.
 */
#include "app/dng/dng_tile_check.h"

#include <fcntl.h>

#include "app/dng/tiff_file_bytes.h"

namespace quorvex::app {
namespace {

using dng::ReadExact;
using dng::TiffEntry;
using dng::TiffFile;

constexpr uint16_t kTagTileOffsets = 324;
constexpr uint16_t kTagTileByteCounts = 325;
constexpr uint16_t kTagSubIfds = 330;
constexpr uint16_t kTypeLong = 4;
// Bounds the walk, so IFD offsets that form a loop end in an error.
constexpr int kMaxIfds = 8;
constexpr uint32_t kMaxTiles = 65536;
constexpr const char* kTablesMissing = "DNG tile offset/byte-count tables are missing or inconsistent";

// value is the entry's last field: with a count of 1 it is the offset or byte count itself,
// otherwise the file position of an array of 32-bit values.
struct TileTable {
    uint32_t count = 0;
    uint32_t value = 0;
};

bool failWith(std::string& error, std::string text) {
    error = std::move(text);
    return false;
}

}  // namespace

bool ValidateDngTilePayloads(const std::string& path, std::string& error) {
    error.clear();
    TiffFile file;
    switch (file.open(path, O_RDONLY)) {
        case TiffFile::OpenResult::Ok:
            break;
        case TiffFile::OpenResult::OpenFailed:
            return failWith(error, "Failed to open DNG for tile validation");
        case TiffFile::OpenResult::SizeInvalid:
            return failWith(error, "DNG file size is invalid for tile validation");
        case TiffFile::OpenResult::HeaderUnreadable:
            return failWith(error, "Failed to read DNG TIFF header for tile validation");
        case TiffFile::OpenResult::ByteOrderInvalid:
        case TiffFile::OpenResult::MagicInvalid:
            return failWith(error, "DNG TIFF header is invalid for tile validation");
    }
    const uint64_t size = file.size();

    uint64_t current = file.firstIfdOffset();
    TileTable offsets, counts;
    bool found = false;
    for (int visited = 0; visited < kMaxIfds && !found; ++visited) {
        // An offset of 0 ends a TIFF IFD chain, here before any tile table was found.
        if (current == 0) return failWith(error, kTablesMissing);
        uint32_t n = 0;
        if (!file.readU16(current, n))
            return failWith(error, "Failed to read DNG IFD for tile validation");
        offsets = {};
        counts = {};
        uint64_t subIfd = 0;
        for (uint32_t k = 0; k < n; ++k) {
            // An IFD is a 2-byte entry count, 12 bytes per entry and the 4-byte offset of the next
            // IFD. Entry 3 of an IFD at 8 is at 8 + 2 + 36 = 46.
            const uint64_t at = current + 2 + 12ull * k;
            TiffEntry e;
            if (!file.readEntry(at, e))
                return failWith(error, "Failed to read DNG tile table entry");
            // A table stored with another type is skipped and later fails as missing.
            if (e.type != kTypeLong) continue;
            if (e.tag == kTagTileOffsets)
                offsets = {e.count, e.value};
            else if (e.tag == kTagTileByteCounts)
                counts = {e.count, e.value};
            else if (e.tag == kTagSubIfds && e.count == 1)
                subIfd = e.value;
        }
        // One table alone also stops the search; the count comparison below then rejects the file.
        if (offsets.count != 0 || counts.count != 0) {
            found = true;
            break;
        }
        uint32_t next = 0;
        if (!file.readU32(current + 2 + 12ull * n, next))
            return failWith(error, "Failed to read DNG next IFD for tile validation");
        // A single SubIFD takes precedence over the next IFD, which leads from a preview IFD to
        // the raw one.
        current = subIfd != 0 ? subIfd : next;
    }
    if (!found) return failWith(error, kTablesMissing);

    const uint32_t tiles = offsets.count;
    if (tiles < 1 || tiles != counts.count || tiles > kMaxTiles) return failWith(error, kTablesMissing);
    for (uint32_t j = 0; j < tiles; ++j) {
        const std::string invalid = "DNG tile " + std::to_string(j) + " has an invalid offset or byte count";
        uint32_t offset = offsets.value, bytes = counts.value;
        // Tile 3 of a table at 1000 is read at 1000 + 12 = 1012.
        if (tiles != 1) {
            if (!file.readU32(uint64_t{offsets.value} + 4ull * j, offset) ||
                !file.readU32(uint64_t{counts.value} + 4ull * j, bytes))
                return failWith(error, invalid);
        }
        // Four bytes are the least that hold both markers. Testing offset first keeps size -
        // offset from wrapping: in a file of 1000 bytes, 200 bytes at 900 fail because only 100
        // remain.
        if (bytes < 4 || offset > size || bytes > size - offset) return failWith(error, invalid);
        uint8_t start[2], end[2];
        // FF D8 starts a JPEG stream and FF D9 ends it, so a tile cut short before its end marker
        // is normally caught by the last two bytes.
        if (!ReadExact(file.fd(), offset, start, 2) ||
            !ReadExact(file.fd(), uint64_t{offset} + bytes - 2, end, 2) || start[0] != 0xFF ||
            start[1] != 0xD8 || end[0] != 0xFF || end[1] != 0xD9)
            return failWith(error, "DNG tile " + std::to_string(j) + " payload is incomplete or corrupt");
    }
    return true;
}

}  // namespace quorvex::app
