/*
 * Tests inflateRawDeflate, a decoder for DEFLATE data without a zlib or gzip wrapper, in three
 * ways. Streams made by zlib must decode to the data they came from, streams assembled bit by bit
 * reach exact symbols and errors, and a highly compressed stream tests the output bounds. The call
 * takes the expected size, where 0 means undeclared, and a hard limit on the output. Malformed
 * input must raise CalibrationFormatError with a fixed message.
 */
#include "core/raw/raw_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

#include "core/raw/calibration_format_error.h"
#include "tests/support/calibration_archive.h"

namespace quorvex::core {
namespace {

using test::Bytes;

// 1 GiB, far above the output of the tests that use it, so the limit never decides their result.
constexpr size_t kNoLimit = size_t{1} << 30;

// Writes a DEFLATE bit stream: plain values least-significant bit first, Huffman codes most
// significant bit first, as RFC 1951 packs them.
class BitWriter {
public:
    void bits(uint32_t value, int count) {
        // Low bit first: the 2-bit value 1 goes out as 1, 0. After a final flag of 1 the first
        // byte is then 0x03.
        for (int i = 0; i < count; ++i) bit((value >> i) & 1u);
    }
    void code(uint32_t value, int length) {
        for (int i = length - 1; i >= 0; --i) bit((value >> i) & 1u);
    }
    // Fixed literal/length code of a symbol.
    void fixedSymbol(int symbol) {
        // The four ranges of the fixed code have their own base and width. For example 'q' (113)
        // is 0x30 + 113 = 0xA1 in 8 bits, end of block (256) is seven zero bits, and 285 is 0xC0 +
        // 5 = 0xC5 in 8 bits.
        if (symbol < 144) code(0x30 + symbol, 8);
        else if (symbol < 256) code(0x190 + symbol - 144, 9);
        else if (symbol < 280) code(symbol - 256, 7);
        else code(0xC0 + symbol - 280, 8);
    }
    void alignAndAppend(const Bytes& raw) {
        bytes_.insert(bytes_.end(), raw.begin(), raw.end());
        used_ = 0;
    }
    Bytes take() const { return bytes_; }

private:
    void bit(uint32_t b) {
        // used_ counts the bits taken in the last byte. At 0 that byte is full or there is none
        // yet, so a zero byte is added first; the unused high bits of the final byte therefore
        // stay 0.
        if (used_ == 0) bytes_.push_back(0);
        bytes_.back() |= static_cast<uint8_t>(b << used_);
        used_ = (used_ + 1) % 8;
    }
    Bytes bytes_;
    int used_ = 0;
};

// Returns the decoder's message, or "ok" if it accepts the stream. An exception of another type is
// not caught here and fails the test.
std::string inflateError(const Bytes& stream, size_t expected, size_t limit = kNoLimit) {
    try {
        inflateRawDeflate(stream.data(), stream.size(), expected, limit);
    } catch (const CalibrationFormatError& error) {
        return error.what();
    }
    return "ok";
}

Bytes storedBlock(const Bytes& payload, bool last) {
    // The first byte holds the last-block flag and block type 0, with the rest of the byte as
    // padding. The length and its complement follow, low byte first: 5 bytes give 05 00 FA FF. The
    // block ends on a byte boundary, so blocks can be joined by plain concatenation. The payload
    // must not exceed 65535 bytes.
    Bytes out = {static_cast<uint8_t>(last ? 1 : 0), static_cast<uint8_t>(payload.size()),
                 static_cast<uint8_t>(payload.size() >> 8), static_cast<uint8_t>(~payload.size()),
                 static_cast<uint8_t>(~payload.size() >> 8)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes randomBytes(size_t size, uint32_t seed) {
    // The output sequence of std::mt19937 is fixed by the C++ standard, so a seed gives the same
    // bytes on every platform and a failure can be repeated.
    std::mt19937 generator(seed);
    Bytes out(size);
    for (uint8_t& b : out) b = static_cast<uint8_t>(generator());
    return out;
}

// Runs and short repeats of a small alphabet, so back references of every length and distance occur.
Bytes repetitiveBytes(size_t size, uint32_t seed) {
    std::mt19937 generator(seed);
    Bytes out;
    out.reserve(size);
    while (out.size() < size) {
        const int kind = generator() % 3;
        // Runs go up to 300, past the longest DEFLATE match of 258, so a long run needs more than
        // one match.
        const size_t run = 1 + generator() % 300;
        if (kind == 0) {
            out.insert(out.end(), std::min(run, size - out.size()), static_cast<uint8_t>('a' + generator() % 4));
        } else if (kind == 1 && !out.empty()) {
            // Distances reach 40000, beyond the 32768-byte DEFLATE window, so some repeats cannot
            // be coded as one direct back reference.
            const size_t distance = 1 + generator() % std::min<size_t>(out.size(), 40000);
            // Copies byte by byte from the growing output, so a distance shorter than the run
            // repeats bytes just written: distance 2 after "ab" continues as "abab".
            for (size_t i = 0; i < run && out.size() < size; ++i) out.push_back(out[out.size() - distance]);
        } else {
            for (size_t i = 0; i < run && out.size() < size; ++i) out.push_back(static_cast<uint8_t>('a' + generator() % 8));
        }
    }
    return out;
}

TEST(RawDeflate, AgreesWithZlibOnRandomAndRepetitiveData) {
    // The sizes sit on and around the 32768-byte window and the 65535-byte maximum of a stored
    // block, besides very small inputs.
    const size_t sizes[] = {0, 1, 2, 3, 7, 64, 255, 1000, 4096, 32767, 32768, 65535, 65536, 70001, 262144};
    const int levels[] = {0, 1, 6, 9};
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    uint32_t seed = 1;
    for (size_t size : sizes) {
        for (int kind = 0; kind < 2; ++kind) {
            const Bytes data = kind == 0 ? randomBytes(size, seed++) : repetitiveBytes(size, seed++);
            for (int level : levels) {
                for (int strategy : strategies) {
                    // Level 0 only stores the data, so the strategy makes no difference and one
                    // pass is enough.
                    if (level == 0 && strategy != Z_DEFAULT_STRATEGY) continue;
                    SCOPED_TRACE("size=" + std::to_string(size) + " kind=" + std::to_string(kind) +
                                 " level=" + std::to_string(level) + " strategy=" + std::to_string(strategy));
                    const Bytes stream = test::rawDeflate(data, level, strategy);
                    EXPECT_EQ(inflateRawDeflate(stream.data(), stream.size(), data.size(), kNoLimit), data);
                    // Without a declared size the stream alone decides.
                    EXPECT_EQ(inflateRawDeflate(stream.data(), stream.size(), 0, kNoLimit), data);
                }
            }
        }
    }
}

TEST(RawDeflate, HandBuiltStreams) {
    // One literal, then length 258 at distance 1: 259 equal bytes.
    BitWriter repeat;
    // Last-block flag, then block type 1, the fixed Huffman codes.
    repeat.bits(1, 1);
    repeat.bits(1, 2);
    repeat.fixedSymbol('q');
    // Symbol 285 is length 258 with no extra bits, and distance code 0 is distance 1. The copy
    // overlaps its own output and must therefore run byte by byte.
    repeat.fixedSymbol(285);
    repeat.code(0, 5);
    repeat.fixedSymbol(256);
    const Bytes stream = repeat.take();
    EXPECT_EQ(inflateRawDeflate(stream.data(), stream.size(), 259, kNoLimit), Bytes(259, 'q'));

    // An empty stored block with the last-block flag, with and without a declared size.
    const Bytes empty = storedBlock({}, true);
    EXPECT_TRUE(inflateRawDeflate(empty.data(), empty.size(), 0, kNoLimit).empty());

    // Several stored blocks; input after the last block is ignored.
    Bytes blocks = storedBlock({1, 2, 3}, false);
    const Bytes tail = storedBlock({4, 5}, true);
    blocks.insert(blocks.end(), tail.begin(), tail.end());
    blocks.push_back(0xEE);
    EXPECT_EQ(inflateRawDeflate(blocks.data(), blocks.size(), 5, kNoLimit), Bytes({1, 2, 3, 4, 5}));
}

BitWriter fixedHeader() {
    BitWriter writer;
    writer.bits(1, 1);
    writer.bits(1, 2);
    return writer;
}

TEST(RawDeflate, MalformedStreamsGiveTheirMessage) {
    struct Case {
        const char* name;
        Bytes stream;
        size_t expected;
        const char* message;
    };
    std::vector<Case> cases;

    // The complement of length 5 would be FA FF; 12 34 does not match it.
    Bytes badLength = {0x01, 5, 0, 0x12, 0x34, 1, 2, 3, 4, 5};
    cases.push_back({"stored NLEN not the complement", badLength, 0, "invalid stored deflate length"});
    cases.push_back({"stored header cut", {0x01, 5, 0}, 0, "truncated stored deflate block"});
    cases.push_back({"stored payload cut", {0x01, 5, 0, 0xFA, 0xFF, 1, 2}, 0, "truncated stored deflate payload"});
    // 0x07 is the last-block flag followed by type 3, which DEFLATE reserves.
    cases.push_back({"reserved block type", {0x07}, 0, "reserved deflate block type"});
    cases.push_back({"empty input", {}, 0, "truncated deflate stream"});

    BitWriter symbol286 = fixedHeader();
    // The fixed code has a bit pattern for 286, but no length belongs to it. The 16 zero bits
    // after it keep the input from running out, so the message must name the symbol and not a
    // truncation.
    symbol286.fixedSymbol(286);
    symbol286.bits(0, 16);
    cases.push_back({"literal/length symbol 286", symbol286.take(), 0, "invalid deflate symbol"});

    BitWriter distance30 = fixedHeader();
    distance30.fixedSymbol('a');
    distance30.fixedSymbol(257);
    // Five bits can also express 30 and 31, which stand for no distance.
    distance30.code(30, 5);
    distance30.bits(0, 16);
    cases.push_back({"distance symbol 30", distance30.take(), 0, "invalid deflate distance"});

    BitWriter before = fixedHeader();
    before.fixedSymbol(257);
    before.code(0, 5);
    before.bits(0, 16);
    cases.push_back({"reference before any output", before.take(), 0, "invalid deflate back reference"});

    BitWriter tooFar = fixedHeader();
    tooFar.fixedSymbol('a');
    tooFar.fixedSymbol('b');
    tooFar.fixedSymbol(257);
    tooFar.code(2, 5);  // distance 3
    tooFar.bits(0, 16);
    cases.push_back({"reference past the start", tooFar.take(), 0, "invalid deflate back reference"});

    // Dynamic block whose code-length code gives symbols 16 and 17 one bit each; the first
    // code-length symbol read is 16, with nothing to repeat.
    BitWriter repeatFirst;
    repeatFirst.bits(1, 1);
    repeatFirst.bits(2, 2);
    // The count fields hold offsets: 0 means 257 literal/length codes, 0 means 1 distance code,
    // and 0 below means 4 code-length lengths.
    repeatFirst.bits(0, 5);
    repeatFirst.bits(0, 5);
    repeatFirst.bits(0, 4);  // four code-length lengths: for 16, 17, 18, 0
    repeatFirst.bits(1, 3);
    repeatFirst.bits(1, 3);
    repeatFirst.bits(0, 3);
    repeatFirst.bits(0, 3);
    // With one bit each, symbol 16 gets code 0 and symbol 17 gets code 1, so this bit selects 16,
    // which copies the previous length.
    repeatFirst.code(0, 1);
    repeatFirst.bits(0, 16);
    cases.push_back({"first code length repeats", repeatFirst.take(), 0, "invalid repeated code length"});

    // A code-length code with no codes at all: 15 bits then no match, or the input ends first.
    BitWriter noCodes;
    noCodes.bits(1, 1);
    noCodes.bits(2, 2);
    // The three count fields together, 5 + 5 + 4 bits; the next 12 bits are four code-length
    // lengths of 0.
    noCodes.bits(0, 14);
    noCodes.bits(0, 12);
    // Copied in mid-byte with its bit position, so both variants continue from the same 29 bits.
    BitWriter noCodesLong = noCodes;
    noCodesLong.bits(0, 15);
    cases.push_back({"empty code, enough input", noCodesLong.take(), 0, "invalid deflate huffman code"});
    // 29 + 3 bits fill exactly 4 bytes, which leaves the decoder 3 bits to match. The longer
    // variant has 44 bits, padded to 48, and so leaves it 19.
    noCodes.bits(0, 3);
    cases.push_back({"empty code, input ends", noCodes.take(), 0, "truncated deflate stream"});

    cases.push_back({"101 bytes declared as 100", storedBlock(Bytes(101, 7), true), 100,
                     "deflate output larger than expected"});
    cases.push_back({"99 bytes declared as 100", storedBlock(Bytes(99, 7), true), 100, "deflate output size mismatch"});
    // 60 bytes fit the declared 100, but 60 + 41 = 101 do not, so the check must count across
    // blocks.
    Bytes twoBlocks = storedBlock(Bytes(60, 1), false);
    const Bytes second = storedBlock(Bytes(41, 2), true);
    twoBlocks.insert(twoBlocks.end(), second.begin(), second.end());
    cases.push_back({"second block passes the declared size", twoBlocks, 100, "deflate output larger than expected"});

    const Bytes whole = test::rawDeflate(repetitiveBytes(5000, 3));
    cases.push_back({"stream cut mid-block", Bytes(whole.begin(), whole.begin() + whole.size() / 2), 5000,
                     "truncated deflate stream"});
    // The block itself is complete. Without the last flag another block header must follow, and
    // the input ends there.
    cases.push_back({"no final block", storedBlock({1}, false), 0, "truncated deflate stream"});

    for (const Case& c : cases) {
        EXPECT_EQ(inflateError(c.stream, c.expected), c.message) << c.name;
    }
}

TEST(RawDeflate, OutputNeverPassesTheLimit) {
    // A kilobyte that expands to 16 MiB of zeros is refused once the limit is reached.
    const Bytes bomb = test::rawDeflate(Bytes(size_t{16} << 20, 0), 9);
    // DEFLATE reaches at most about 1032 to 1, so 16 MiB needs roughly 16 KB. The bound confirms
    // that the input is small next to its output.
    ASSERT_LT(bomb.size(), 20000u);
    EXPECT_EQ(inflateError(bomb, 0, 1 << 20), "deflate output exceeds size limit");
    // A declared size also bounds the output while a block is still being decoded.
    EXPECT_EQ(inflateError(bomb, 4096, 1 << 20), "deflate output larger than expected");
    // The limit is inclusive: output of exactly 16 MiB passes a limit of 16 MiB.
    EXPECT_EQ(inflateRawDeflate(bomb.data(), bomb.size(), 0, size_t{16} << 20).size(), size_t{16} << 20);
}

}  // namespace
}  // namespace quorvex::core
