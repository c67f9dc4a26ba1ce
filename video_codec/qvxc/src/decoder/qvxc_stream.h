// Bit reader of one decoding run over a slice of a frame: most significant bit first; bytes at
// or beyond the end of the slice read as zero, so a short slice decodes to defined values.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QVX {

class Stream {
public:
    Stream(const uint8_t* begin, size_t size) : begin_(begin), next_(begin), end_(begin + size) {}

    // n in 1..32.
    uint32_t read(int n) {
        if (cacheBits_ < n) fill();
        const uint32_t v = static_cast<uint32_t>(cache_ >> (64 - n));
        cache_ <<= n;
        cacheBits_ -= n;
        return v;
    }

    uint64_t bitsRead() const {
        return (static_cast<uint64_t>(next_ - begin_) + overrun_) * 8 - static_cast<uint64_t>(cacheBits_);
    }

    // Drops the buffered bits and moves to the next 64-byte boundary of the slice (never beyond
    // its end). A reader already on a boundary stays.
    void skipToPacketBoundary() {
        const uint64_t bytes = (bitsRead() + 511) / 512 * 64;
        const size_t size = static_cast<size_t>(end_ - begin_);
        next_ = begin_ + (bytes < size ? bytes : size);
        overrun_ = bytes < size ? 0 : bytes - size;
        cache_ = 0;
        cacheBits_ = 0;
    }

private:
    void fill() {
        while (cacheBits_ <= 56) {
            const uint64_t byte = next_ < end_ ? *next_ : 0;
            if (next_ < end_) ++next_;
            else ++overrun_;
            cache_ |= byte << (56 - cacheBits_);
            cacheBits_ += 8;
        }
    }

    const uint8_t* begin_;
    const uint8_t* next_;
    const uint8_t* end_;
    uint64_t cache_ = 0;
    int cacheBits_ = 0;
    uint64_t overrun_ = 0;  // zero bytes supplied past the end
};

}  // namespace QVX
