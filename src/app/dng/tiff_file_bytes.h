// Reading and writing whole TIFF words at file offsets, in the file's own byte order. Shared by
// the crop patch and the tile check, which work on written files rather than in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvex::app::dng {

// True only when all length bytes at offset were read.
bool ReadExact(int fd, uint64_t offset, void* buffer, size_t length);
// True only when all bytes were written at offset.
bool WriteExact(int fd, uint64_t offset, const void* buffer, size_t length);

uint16_t LoadU16(const uint8_t* bytes, bool littleEndian);
uint32_t LoadU32(const uint8_t* bytes, bool littleEndian);
void StoreU16(uint8_t* bytes, uint16_t value, bool littleEndian);
void StoreU32(uint8_t* bytes, uint32_t value, bool littleEndian);

// One IFD entry; value holds the four stored bytes read as one word in the file's byte order.
struct TiffEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    uint32_t value = 0;
};

// A written classic TIFF file (either byte order, under 4 GiB) held open by descriptor, with its
// header checked. Reads are bounded by the file's size; the descriptor closes with the object.
class TiffFile {
public:
    enum class OpenResult {
        Ok,
        OpenFailed,
        SizeInvalid,
        HeaderUnreadable,
        ByteOrderInvalid,
        MagicInvalid
    };

    TiffFile() = default;
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;
    ~TiffFile();

    // flags are open(2) flags such as O_RDONLY or O_RDWR.
    OpenResult open(const std::string& path, int flags);

    int fd() const { return fd_; }
    uint64_t size() const { return size_; }
    bool littleEndian() const { return littleEndian_; }
    uint32_t firstIfdOffset() const { return firstIfd_; }

    // False when the word or entry at offset lies past the end of the file or cannot be read.
    bool readU16(uint64_t offset, uint32_t& value) const;
    bool readU32(uint64_t offset, uint32_t& value) const;
    bool readEntry(uint64_t offset, TiffEntry& entry) const;

private:
    int fd_ = -1;
    uint64_t size_ = 0;
    bool littleEndian_ = true;
    uint32_t firstIfd_ = 0;
};

}  // namespace quorvex::app::dng
