#include "app/dng/dng_tile_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/dng/tiff_file_bytes.h"

namespace quorvex::app {
namespace {

using dng::LoadU16;
using dng::LoadU32;
using dng::ReadExact;

constexpr uint16_t kTagTileOffsets = 324;
constexpr uint16_t kTagTileByteCounts = 325;
constexpr uint16_t kTagSubIfds = 330;
constexpr uint16_t kTypeLong = 4;
constexpr int kMaxIfds = 8;
constexpr uint32_t kMaxTiles = 65536;
constexpr const char* kTablesMissing = "DNG tile offset/byte-count tables are missing or inconsistent";

struct TileTable {
    uint32_t count = 0;
    uint32_t value = 0;
};

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

bool failWith(std::string& error, std::string text) {
    error = std::move(text);
    return false;
}

}  // namespace

bool ValidateDngTilePayloads(const std::string& path, std::string& error) {
    error.clear();
    Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0)
        return failWith(error, "Failed to open DNG for tile validation");
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    if (size < 8 || size >= (uint64_t{1} << 32))
        return failWith(error, "DNG file size is invalid for tile validation");
    uint8_t header[8];
    if (!ReadExact(file.get(), 0, header, 8))
        return failWith(error, "Failed to read DNG TIFF header for tile validation");
    const bool le = header[0] == 'I' && header[1] == 'I';
    const bool be = header[0] == 'M' && header[1] == 'M';
    if ((!le && !be) || LoadU16(header + 2, le) != 42)
        return failWith(error, "DNG TIFF header is invalid for tile validation");

    uint64_t current = LoadU32(header + 4, le);
    TileTable offsets, counts;
    bool found = false;
    for (int visited = 0; visited < kMaxIfds && !found; ++visited) {
        if (current == 0) return failWith(error, kTablesMissing);
        uint8_t countBytes[2];
        if (current + 2 > size || !ReadExact(file.get(), current, countBytes, 2))
            return failWith(error, "Failed to read DNG IFD for tile validation");
        const uint32_t n = LoadU16(countBytes, le);
        offsets = {};
        counts = {};
        uint64_t subIfd = 0;
        for (uint32_t k = 0; k < n; ++k) {
            const uint64_t at = current + 2 + 12ull * k;
            uint8_t e[12];
            if (at + 12 > size || !ReadExact(file.get(), at, e, 12))
                return failWith(error, "Failed to read DNG tile table entry");
            if (LoadU16(e + 2, le) != kTypeLong) continue;
            const uint16_t tag = LoadU16(e, le);
            const uint32_t count = LoadU32(e + 4, le);
            const uint32_t value = LoadU32(e + 8, le);
            if (tag == kTagTileOffsets) offsets = {count, value};
            else if (tag == kTagTileByteCounts) counts = {count, value};
            else if (tag == kTagSubIfds && count == 1) subIfd = value;
        }
        if (offsets.count != 0 || counts.count != 0) {
            found = true;
            break;
        }
        const uint64_t nextAt = current + 2 + 12ull * n;
        uint8_t next[4];
        if (nextAt + 4 > size || !ReadExact(file.get(), nextAt, next, 4))
            return failWith(error, "Failed to read DNG next IFD for tile validation");
        current = subIfd != 0 ? subIfd : LoadU32(next, le);
    }
    if (!found) return failWith(error, kTablesMissing);

    const uint32_t tiles = offsets.count;
    if (tiles < 1 || tiles != counts.count || tiles > kMaxTiles) return failWith(error, kTablesMissing);
    for (uint32_t j = 0; j < tiles; ++j) {
        const std::string invalid = "DNG tile " + std::to_string(j) + " has an invalid offset or byte count";
        uint32_t offset = offsets.value, bytes = counts.value;
        if (tiles != 1) {
            uint8_t word[4];
            const uint64_t oAt = uint64_t{offsets.value} + 4ull * j;
            const uint64_t cAt = uint64_t{counts.value} + 4ull * j;
            if (oAt + 4 > size || !ReadExact(file.get(), oAt, word, 4)) return failWith(error, invalid);
            offset = LoadU32(word, le);
            if (cAt + 4 > size || !ReadExact(file.get(), cAt, word, 4)) return failWith(error, invalid);
            bytes = LoadU32(word, le);
        }
        if (bytes < 4 || offset > size || bytes > size - offset) return failWith(error, invalid);
        uint8_t start[2], end[2];
        if (!ReadExact(file.get(), offset, start, 2) ||
            !ReadExact(file.get(), uint64_t{offset} + bytes - 2, end, 2) || start[0] != 0xFF ||
            start[1] != 0xD8 || end[0] != 0xFF || end[1] != 0xD9)
            return failWith(error, "DNG tile " + std::to_string(j) + " payload is incomplete or corrupt");
    }
    return true;
}

}  // namespace quorvex::app
