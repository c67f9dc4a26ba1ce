// MSB-first bit reader over a byte range (not owned). Every read is bounds-checked against the
// range; a failed call changes nothing and returns false.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvex::core {

class QvxcBitReader {
public:
    QvxcBitReader() = default;
    QvxcBitReader(const uint8_t* data, size_t sizeBytes);
    QvxcBitReader(const uint8_t* data, size_t sizeBytes, uint64_t startBit);

    bool readBits(uint32_t n, uint32_t& out);      // n 0..24
    bool readBits64(uint32_t n, uint64_t& out);    // n 0..56
    bool peekBits(uint32_t n, uint32_t& out);      // n 0..24, does not advance
    bool peekBits64(uint32_t n, uint64_t& out);    // n 0..56, does not advance
    bool skipBits(uint64_t n);
    // Skips to the next multiple of n bits; false for n 0.
    bool alignTo(uint32_t n);
    // One group's header (1..24 bits) and symbols (1..56 bits) read straight from the bytes;
    // advances by both and re-primes the window.
    bool readGroupHeaderAndPackedSymbols(uint32_t headerBits, uint32_t& header,
                                         uint32_t symbolBits, uint64_t& symbols);

    bool canAccessBits(uint64_t n) const { return isValid() && n <= bitsRemaining(); }
    uint64_t bitsRemaining() const { return sizeBytes_ * 8 - bitPosition_; }
    uint64_t bitPosition() const { return bitPosition_; }
    size_t sizeBytes() const { return sizeBytes_; }
    bool isValid() const { return data_ != nullptr || sizeBytes_ == 0; }

private:
    void refillWindow();
    void syncWindow();
    // Drops the window and primes it so that the next bit is bitPosition_.
    void primeAt(uint64_t bit);
    bool fillFor(uint32_t n);
    // Up to 57 bits at an absolute position, straight from the bytes (caller checked bounds).
    uint64_t bitsAt(uint64_t bit, uint32_t n) const;

    const uint8_t* data_ = nullptr;
    size_t sizeBytes_ = 0;
    uint64_t bitPosition_ = 0;
    uint64_t window_ = 0;
    uint32_t windowBits_ = 0;
    size_t nextByte_ = 0;
};

}  // namespace quorvex::core
