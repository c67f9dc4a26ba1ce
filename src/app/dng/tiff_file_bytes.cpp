/*
 * Moves exact byte ranges and TIFF words between memory and a file, in either byte order.
 * TiffFile::open has to succeed first: it records the size, byte order and first IFD offset. The
 * read methods check the range against that size, fetch the bytes with ReadExact and decode them
 * with LoadU16 and LoadU32.
 */
#include "app/dng/tiff_file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quorvex::app::dng {

bool ReadExact(int fd, uint64_t offset, void* buffer, size_t length) {
    auto* out = static_cast<uint8_t*>(buffer);
    while (length > 0) {
        const ssize_t n = ::pread(fd, out, length, static_cast<off_t>(offset));
        // An interrupted call is repeated and a short read goes on with the rest, while 0 means
        // end of file and fails. The buffer may then be partly filled.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        offset += static_cast<uint64_t>(n);
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteExact(int fd, uint64_t offset, const void* buffer, size_t length) {
    const auto* in = static_cast<const uint8_t*>(buffer);
    while (length > 0) {
        const ssize_t n = ::pwrite(fd, in, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        in += n;
        offset += static_cast<uint64_t>(n);
        length -= static_cast<size_t>(n);
    }
    return true;
}

uint16_t LoadU16(const uint8_t* b, bool le) {
    // Bytes 01 02 give 513 in little-endian order and 258 in big-endian order.
    return le ? static_cast<uint16_t>(b[0] | (b[1] << 8)) : static_cast<uint16_t>((b[0] << 8) | b[1]);
}

uint32_t LoadU32(const uint8_t* b, bool le) {
    return le ? (uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24)
              : (uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | uint32_t{b[3]});
}

void StoreU16(uint8_t* b, uint16_t v, bool le) {
    b[le ? 0 : 1] = static_cast<uint8_t>(v);
    b[le ? 1 : 0] = static_cast<uint8_t>(v >> 8);
}

void StoreU32(uint8_t* b, uint32_t v, bool le) {
    for (int i = 0; i < 4; ++i) b[le ? i : 3 - i] = static_cast<uint8_t>(v >> (8 * i));
}

TiffFile::~TiffFile() {
    if (fd_ >= 0) ::close(fd_);
}

TiffFile::OpenResult TiffFile::open(const std::string& path, int flags) {
    // Stored in fd_ before the checks, so the destructor closes the descriptor after a failed
    // result too.
    fd_ = ::open(path.c_str(), flags | O_CLOEXEC);
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) return OpenResult::OpenFailed;
    size_ = static_cast<uint64_t>(info.st_size);
    // Eight bytes is the size of the header, and below 2^32 a 32-bit offset can reach the whole
    // file.
    if (size_ < 8 || size_ >= (uint64_t{1} << 32)) return OpenResult::SizeInvalid;

    uint8_t header[8];
    if (!ReadExact(fd_, 0, header, 8)) return OpenResult::HeaderUnreadable;
    if (header[0] == 'I' && header[1] == 'I')
        littleEndian_ = true;
    else if (header[0] == 'M' && header[1] == 'M')
        littleEndian_ = false;
    else
        return OpenResult::ByteOrderInvalid;
    if (LoadU16(header + 2, littleEndian_) != 42) return OpenResult::MagicInvalid;
    firstIfd_ = LoadU32(header + 4, littleEndian_);
    return OpenResult::Ok;
}

bool TiffFile::readU16(uint64_t offset, uint32_t& value) const {
    uint8_t bytes[2];
    if (offset + 2 > size_ || !ReadExact(fd_, offset, bytes, 2)) return false;
    value = LoadU16(bytes, littleEndian_);
    return true;
}

bool TiffFile::readU32(uint64_t offset, uint32_t& value) const {
    uint8_t bytes[4];
    if (offset + 4 > size_ || !ReadExact(fd_, offset, bytes, 4)) return false;
    value = LoadU32(bytes, littleEndian_);
    return true;
}

bool TiffFile::readEntry(uint64_t offset, TiffEntry& entry) const {
    uint8_t e[12];
    if (offset + 12 > size_ || !ReadExact(fd_, offset, e, 12)) return false;
    const bool le = littleEndian_;
    // A single SHORT takes the first two of the four value bytes. In a big-endian file 8 is stored
    // as 00 08 00 00, so value is 0x00080000 and not 8.
    entry = {LoadU16(e, le), LoadU16(e + 2, le), LoadU32(e + 4, le), LoadU32(e + 8, le)};
    return true;
}

}  // namespace quorvex::app::dng
