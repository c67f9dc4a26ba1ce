/*
 * Reads bit fields through a 64-bit window whose valid bits sit at the top. refillWindow tops it
 * up by bytes, the peek calls look at its upper bits, and read and skip shift them out.
 * readGroupHeaderAndPackedSymbols bypasses the window and leaves it empty; syncWindow repairs that
 * before the next windowed call. bitPosition_ decides where the reader stands.
 */
#include "core/decoder/qvxc_bit_reader.h"

#include <cstring>

namespace quorvex::core {

QvxcBitReader::QvxcBitReader(const uint8_t* data, size_t sizeBytes)
    : data_(data), sizeBytes_(sizeBytes) {}

QvxcBitReader::QvxcBitReader(const uint8_t* data, size_t sizeBytes, uint64_t startBit)
    : data_(data), sizeBytes_(sizeBytes) {
    if (!isValid() || startBit > static_cast<uint64_t>(sizeBytes) * 8) return;
    primeAt(startBit);
}

// Each byte goes directly below the valid bits: with 12 valid, it is shifted by 44. Above 56 a
// whole byte no longer fits, so the loop leaves 57 to 64 bits unless the range ends.
void QvxcBitReader::refillWindow() {
    while (windowBits_ <= 56 && nextByte_ < sizeBytes_) {
        window_ |= static_cast<uint64_t>(data_[nextByte_++]) << (56 - windowBits_);
        windowBits_ += 8;
    }
}

void QvxcBitReader::primeAt(uint64_t bit) {
    bitPosition_ = bit;
    window_ = 0;
    windowBits_ = 0;
    nextByte_ = static_cast<size_t>(bit / 8);
    refillWindow();
    // Loading begins on a byte boundary, so the bits before the target are shifted out: for bit
    // 68, loading starts at byte 8 and 4 bits go.
    const uint32_t offset = static_cast<uint32_t>(bit % 8);
    if (offset != 0 && windowBits_ >= offset) {
        window_ <<= offset;
        windowBits_ -= offset;
    }
}

// nextByte_ * 8 - windowBits_ is the position of the window's first bit. A direct read ending at
// bit 68 leaves nextByte_ 8 and no window bits, so 64 differs from 68 and the window is primed
// again.
void QvxcBitReader::syncWindow() {
    // After a direct read the window is left empty and re-primed only when next needed.
    if (static_cast<uint64_t>(nextByte_) * 8 - windowBits_ != bitPosition_) primeAt(bitPosition_);
}

bool QvxcBitReader::fillFor(uint32_t n) {
    if (!isValid() || n > bitsRemaining()) return false;
    syncWindow();
    if (windowBits_ < n) refillWindow();
    return windowBits_ >= n;
}

bool QvxcBitReader::peekBits64(uint32_t n, uint64_t& out) {
    if (n > 56) return false;
    // Handled apart because the shift by 64 - n below would be 64, which is undefined for a 64-bit
    // value.
    if (n == 0) {
        if (!isValid()) return false;
        out = 0;
        return true;
    }
    if (!fillFor(n)) return false;
    out = window_ >> (64 - n);
    return true;
}

bool QvxcBitReader::peekBits(uint32_t n, uint32_t& out) {
    if (n > 24) return false;
    uint64_t value = 0;
    if (!peekBits64(n, value)) return false;
    out = static_cast<uint32_t>(value);
    return true;
}

bool QvxcBitReader::readBits64(uint32_t n, uint64_t& out) {
    uint64_t value = 0;
    if (!peekBits64(n, value)) return false;
    if (n != 0) {
        window_ = n == 64 ? 0 : window_ << n;
        windowBits_ -= n;
        bitPosition_ += n;
    }
    out = value;
    return true;
}

bool QvxcBitReader::readBits(uint32_t n, uint32_t& out) {
    if (n > 24) return false;
    uint64_t value = 0;
    if (!readBits64(n, value)) return false;
    out = static_cast<uint32_t>(value);
    return true;
}

bool QvxcBitReader::skipBits(uint64_t n) {
    if (!isValid() || n > bitsRemaining()) return false;
    syncWindow();
    if (n <= windowBits_) {
        window_ = n >= 64 ? 0 : window_ << n;
        windowBits_ -= static_cast<uint32_t>(n);
        bitPosition_ += n;
        return true;
    }
    primeAt(bitPosition_ + n);
    return true;
}

bool QvxcBitReader::alignTo(uint32_t n) {
    if (n == 0 || !isValid()) return false;
    // At bit 476 with n 512, the rest is 476 and 36 bits are skipped.
    const uint64_t rest = bitPosition_ % n;
    if (rest == 0) return true;
    return skipBits(n - rest);
}

uint64_t QvxcBitReader::bitsAt(uint64_t bit, uint32_t n) const {
    // Bytes [bit / 8, (bit + n + 7) / 8), at most 8 for n <= 57.
    const size_t first = static_cast<size_t>(bit / 8);
    if (first + 8 <= sizeBytes_) {
        uint64_t word = 0;
        std::memcpy(&word, data_ + first, 8);
        // Up to 7 leading bits are shifted out, which is why n may be at most 57.
        word = __builtin_bswap64(word) << (bit % 8);
        return word >> (64 - n);
    }
    // Near the end of the range only the bytes holding the field are touched. For bit 20 and n 10,
    // bytes 2 and 3 give 16 bits; the 2 spare low bits are shifted off and the mask drops the 4
    // leading ones.
    const size_t last = static_cast<size_t>((bit + n + 7) / 8);
    uint64_t value = 0;
    for (size_t i = first; i < last; ++i) value = (value << 8) | data_[i];
    const uint32_t spareLow = static_cast<uint32_t>((last - first) * 8 - (bit % 8) - n);
    value >>= spareLow;
    return n == 64 ? value : value & ((uint64_t{1} << n) - 1);
}

bool QvxcBitReader::readGroupHeaderAndPackedSymbols(uint32_t headerBits, uint32_t& header,
                                                    uint32_t symbolBits, uint64_t& symbols) {
    if (headerBits < 1 || headerBits > 24 || symbolBits < 1 || symbolBits > 56) return false;
    const uint64_t total = static_cast<uint64_t>(headerBits) + symbolBits;
    if (!isValid() || total > bitsRemaining()) return false;
    header = static_cast<uint32_t>(bitsAt(bitPosition_, headerBits));
    symbols = bitsAt(bitPosition_ + headerBits, symbolBits);
    bitPosition_ += total;
    window_ = 0;
    windowBits_ = 0;
    nextByte_ = static_cast<size_t>(bitPosition_ / 8);
    return true;
}

}  // namespace quorvex::core
