/*
 * Inflates a raw DEFLATE stream into a byte vector. inflateRawDeflate builds one Inflater, whose
 * run() reads block after block until one is marked last. Stored blocks are copied straight from
 * the input, while fixed and dynamic blocks build two HuffmanTables and share one symbol loop. All
 * blocks read from the same BitReader and append to the same output, so the input position carries
 * over and back references can reach into earlier blocks. Errors leave through fail() as
 * exceptions, so no partial output is returned.
 */
#include "core/raw/raw_deflate.h"

#include <algorithm>
#include <array>

#include "core/raw/calibration_format_error.h"

namespace quorvex::core {
namespace {

constexpr int kMaxCodeLength = 15;
// A DEFLATE stream expands at most about 1032:1; never reserve more than that for a declared size.
constexpr size_t kMaxDeflateRatio = 1032;

// Indexed by symbol - 257; the matching entry of kLengthExtra says how many extra bits to add.
// Symbol 266 has index 9, base 13 and one extra bit, so it means length 13 or 14.
constexpr std::array<uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,
                                                  15, 17, 19, 23, 27, 31, 35, 43, 51,  59,
                                                  67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Indexed by distance symbol, with kDistExtra giving the extra bits. Symbol 4 covers distances 5
// and 6; symbol 29 covers 24577 to 32768.
constexpr std::array<uint16_t, 30> kDistBase = {1,    2,    3,    4,    5,    7,     9,     13,
                                                17,   25,   33,   49,   65,   97,    129,   193,
                                                257,  385,  513,  769,  1025, 1537,  2049,  3073,
                                                4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> kDistExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The lengths of the code length code arrive in this order, so a stream can leave out the ones at
// the end, which then stay 0.
constexpr std::array<uint8_t, 19> kOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                            11, 4, 12, 3, 13, 2, 14, 1, 15};

[[noreturn]] void fail(const char* message) { throw CalibrationFormatError(message); }

// Reads bits least-significant first, loading input one byte at a time as needed.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // Loads only the bytes it needs, so fewer than 8 bits stay buffered between calls. From a
    // first byte of 0x05, readBits(1) returns 1 and the following readBits(2) returns 2: a last
    // block of the dynamic type.
    uint32_t readBits(int count) {
        while (bitCount_ < count) {
            if (position_ >= size_) fail("truncated deflate stream");
            bitBuffer_ |= static_cast<uint64_t>(data_[position_++]) << bitCount_;
            bitCount_ += 8;
        }
        const uint32_t value = static_cast<uint32_t>(bitBuffer_ & ((uint64_t{1} << count) - 1));
        bitBuffer_ >>= count;
        bitCount_ -= count;
        return value;
    }

    // Stored blocks start at a byte boundary; the buffer only ever holds the rest of one byte.
    void dropBufferedBits() {
        bitBuffer_ = 0;
        bitCount_ = 0;
    }

    size_t remainingBytes() const { return size_ - position_; }
    const uint8_t* current() const { return data_ + position_; }
    void skipBytes(size_t count) { position_ += count; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
    uint64_t bitBuffer_ = 0;
    int bitCount_ = 0;
};

// Canonical Huffman code. Codes are looked up per length in reading order (first bit read in bit
// 0); with duplicate codes from an over-subscribed length set, the lower symbol wins.
class HuffmanTable {
public:
    // Lengths must not exceed kMaxCodeLength, since they index count; 0 means the symbol is
    // unused. For lengths {1, 2, 2} the first codes are 0 for one bit and 2 for two bits, so the
    // symbols get 0, 10 and 11. Reversed into reading order they land in slots 2, 5 and 7 of a
    // table of 8. An empty length set leaves an empty table, which is accepted here and fails only
    // when something is decoded with it.
    void build(const std::vector<uint8_t>& lengths) {
        std::array<uint32_t, kMaxCodeLength + 1> count{};
        int largest = 0;
        for (uint8_t length : lengths) {
            if (length == 0) continue;
            ++count[length];
            largest = std::max<int>(largest, length);
        }
        largest_ = largest;
        std::array<uint32_t, kMaxCodeLength + 2> nextCode{};
        // Runs to the end before any code is handed out, because the loop below increments
        // nextCode as it assigns symbols.
        for (int len = 1; len <= largest; ++len) nextCode[len] = (nextCode[len - 1] + count[len - 1]) * 2;
        // Slot (1 << len) + bits holds the symbol of the len-bit code `bits`.
        symbols_.assign(largest > 0 ? size_t{2} << largest : 0, -1);
        for (size_t symbol = 0; symbol < lengths.size(); ++symbol) {
            const int len = lengths[symbol];
            if (len == 0) continue;
            const uint32_t code = nextCode[len]++;
            uint32_t reversed = 0;
            for (int bit = 0; bit < len; ++bit) reversed |= ((code >> bit) & 1u) << (len - 1 - bit);
            int32_t& slot = symbols_[(size_t{1} << len) + reversed];
            if (slot < 0) slot = static_cast<int32_t>(symbol);
        }
    }

    // Adds one bit at a time and probes the slot range of the current length, so the shortest
    // matching code ends the search. Past largest_ there is no slot to probe; an unmatched code
    // reads on to 15 bits and then throws.
    int decode(BitReader& reader) const {
        uint32_t bits = 0;
        for (int len = 1; len <= kMaxCodeLength; ++len) {
            bits |= reader.readBits(1) << (len - 1);
            if (len <= largest_) {
                const int32_t symbol = symbols_[(size_t{1} << len) + bits];
                if (symbol >= 0) return symbol;
            }
        }
        fail("invalid deflate huffman code");
    }

private:
    std::vector<int32_t> symbols_;
    int largest_ = 0;
};

// One-shot decoder: run() moves the output away, so each stream needs its own instance. limit_ is
// the smaller of the caller's limit and the declared size, and the output never grows past it.
class Inflater {
public:
    Inflater(const uint8_t* data, size_t size, size_t expectedSize, size_t outputLimit)
        : reader_(data, size), expected_(expectedSize), limit_(outputLimit) {
        if (expected_ != 0 && expected_ < limit_) limit_ = expected_;
    }

    std::vector<uint8_t> run(size_t inputSize) {
        if (expected_ != 0) {
            // Keeps a large declared size from reserving memory that the input could not fill: 100
            // input bytes allow at most 103264. The division guards the multiplication against
            // overflow.
            const size_t bound = inputSize > (SIZE_MAX - 64) / kMaxDeflateRatio
                                     ? SIZE_MAX
                                     : inputSize * kMaxDeflateRatio + 64;
            output_.reserve(std::min({expected_, limit_, bound}));
        }
        bool last = false;
        while (!last) {
            last = reader_.readBits(1) != 0;
            const uint32_t type = reader_.readBits(2);
            switch (type) {
            case 0: storedBlock(); break;
            case 1: fixedBlock(); break;
            case 2: dynamicBlock(); break;
            default: fail("reserved deflate block type");
            }
            if (expected_ != 0 && output_.size() > expected_) fail("deflate output larger than expected");
        }
        // Catches a stream that ends early; output that is too long already fails while it grows.
        if (expected_ != 0 && output_.size() != expected_) fail("deflate output size mismatch");
        return std::move(output_);
    }

private:
    // Output is bounded while it grows, not only after the block that overran it.
    void ensureRoom(size_t count) {
        // output_.size() never exceeds limit_, so the subtraction cannot wrap. Every append must
        // call this first to keep that true.
        if (count > limit_ - output_.size()) {
            if (expected_ != 0 && limit_ == expected_) fail("deflate output larger than expected");
            fail("deflate output exceeds size limit");
        }
    }

    void storedBlock() {
        // The block header leaves unused bits of the current byte in the buffer. They must go
        // before current() is used, because position_ already points at the next whole byte.
        reader_.dropBufferedBits();
        if (reader_.remainingBytes() < 4) fail("truncated stored deflate block");
        const uint8_t* header = reader_.current();
        const uint32_t len = header[0] | (header[1] << 8);
        const uint32_t nlen = header[2] | (header[3] << 8);
        reader_.skipBytes(4);
        // The second field is the bitwise complement of the first: length 5 comes as 0x0005 and
        // 0xFFFA.
        if ((len ^ nlen) != 0xFFFFu) fail("invalid stored deflate length");
        if (reader_.remainingBytes() < len) fail("truncated stored deflate payload");
        ensureRoom(len);
        output_.insert(output_.end(), reader_.current(), reader_.current() + len);
        reader_.skipBytes(len);
    }

    void fixedBlock() {
        // These lengths are set by the format, so nothing is read for them. Symbols 286 and 287
        // are included because they take part in assigning the codes, although
        // appendLengthDistance rejects them; the same goes for distance symbols 30 and 31.
        std::vector<uint8_t> literalLengths(288);
        std::fill(literalLengths.begin(), literalLengths.begin() + 144, 8);
        std::fill(literalLengths.begin() + 144, literalLengths.begin() + 256, 9);
        std::fill(literalLengths.begin() + 256, literalLengths.begin() + 280, 7);
        std::fill(literalLengths.begin() + 280, literalLengths.end(), 8);
        HuffmanTable literal;
        literal.build(literalLengths);
        HuffmanTable distance;
        distance.build(std::vector<uint8_t>(32, 5));
        appendLengthDistance(literal, distance);
    }

    void dynamicBlock() {
        const uint32_t hlit = reader_.readBits(5) + 257;
        const uint32_t hdist = reader_.readBits(5) + 1;
        const uint32_t hclen = reader_.readBits(4) + 4;
        std::vector<uint8_t> codeLengthLengths(19, 0);
        for (uint32_t i = 0; i < hclen; ++i) codeLengthLengths[kOrder[i]] = static_cast<uint8_t>(reader_.readBits(3));
        HuffmanTable codeLengthTable;
        codeLengthTable.build(codeLengthLengths);

        std::vector<uint8_t> lengths;
        // The longest repeat is 11 + 127 = 138 entries, so the last one cannot force a
        // reallocation.
        lengths.reserve(hlit + hdist + 138);
        // Literal and distance lengths form one sequence, so a repeat may cross from the first set
        // into the second. They are split only after the loop.
        while (lengths.size() < hlit + hdist) {
            const int symbol = codeLengthTable.decode(reader_);
            if (symbol <= 15) {
                lengths.push_back(static_cast<uint8_t>(symbol));
            } else if (symbol == 16) {
                if (lengths.empty()) fail("invalid repeated code length");
                const uint8_t previous = lengths.back();
                lengths.insert(lengths.end(), 3 + reader_.readBits(2), previous);
            } else if (symbol == 17) {
                lengths.insert(lengths.end(), 3 + reader_.readBits(3), 0);
            } else if (symbol == 18) {
                lengths.insert(lengths.end(), 11 + reader_.readBits(7), 0);
            } else {
                fail("invalid code length symbol");
            }
        }
        // A repeat that runs past HLIT + HDIST leaves its surplus in the distance code.
        HuffmanTable literal;
        literal.build(std::vector<uint8_t>(lengths.begin(), lengths.begin() + hlit));
        HuffmanTable distance;
        distance.build(std::vector<uint8_t>(lengths.begin() + hlit, lengths.end()));
        appendLengthDistance(literal, distance);
    }

    void appendLengthDistance(const HuffmanTable& literal, const HuffmanTable& distanceTable) {
        for (;;) {
            const int symbol = literal.decode(reader_);
            if (symbol < 256) {
                ensureRoom(1);
                output_.push_back(static_cast<uint8_t>(symbol));
                continue;
            }
            if (symbol == 256) return;
            if (symbol > 285) fail("invalid deflate symbol");
            const int lengthIndex = symbol - 257;
            size_t length = kLengthBase[lengthIndex];
            if (kLengthExtra[lengthIndex] != 0) length += reader_.readBits(kLengthExtra[lengthIndex]);
            const int distanceSymbol = distanceTable.decode(reader_);
            if (distanceSymbol > 29) fail("invalid deflate distance");
            size_t distance = kDistBase[distanceSymbol];
            if (kDistExtra[distanceSymbol] != 0) distance += reader_.readBits(kDistExtra[distanceSymbol]);
            // The whole output so far serves as the window. A distance beyond it would point
            // before the first byte.
            if (distance < 1 || distance > output_.size()) fail("invalid deflate back reference");
            ensureRoom(length);
            // Byte by byte, so overlapping references repeat the pattern.
            for (size_t i = 0; i < length; ++i) {
                // The index moves forward because output_ grows with each push. With distance 1
                // and length 5 the last byte is repeated five times.
                const uint8_t byte = output_[output_.size() - distance];
                output_.push_back(byte);
            }
        }
    }

    BitReader reader_;
    size_t expected_;
    size_t limit_;
    std::vector<uint8_t> output_;
};

}  // namespace

std::vector<uint8_t> inflateRawDeflate(const uint8_t* data, size_t size, size_t expectedSize,
                                       size_t outputLimit) {
    Inflater inflater(data, size, expectedSize, outputLimit);
    return inflater.run(size);
}

}  // namespace quorvex::core
