#include "app/dng/tiff_file_bytes.h"

#include <unistd.h>

#include <cerrno>

namespace quorvex::app::dng {

bool ReadExact(int fd, uint64_t offset, void* buffer, size_t length) {
    auto* out = static_cast<uint8_t*>(buffer);
    while (length > 0) {
        const ssize_t n = ::pread(fd, out, length, static_cast<off_t>(offset));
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

}  // namespace quorvex::app::dng
