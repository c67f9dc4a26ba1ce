#include "video_codec/qvx_dng_writer/source/Lib/lossless_jpeg_encoder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace QVX::ljpeg {
namespace {

enum class JpegMarker : uint8_t { SOI = 0xD8, SOF3 = 0xC3, DHT = 0xC4, SOS = 0xDA, EOI = 0xD9 };

// Categories 0..16 are real symbols; 256 is the reserved symbol of the table builder.
constexpr int kSymbols = 257;
constexpr int kReservedSymbol = 256;
constexpr int kCategories = 17;

struct HuffmanTable {
    std::array<uint8_t, 17> bits{};     // bits[i]: number of codes of length i (1..16)
    std::array<uint8_t, 257> huffval{};  // symbols by increasing code length
    std::array<uint16_t, 256> ehufco{};  // code word per symbol
    std::array<uint8_t, 256> ehufsi{};   // code length per symbol, 0 = no code
};

// Category SSSS of a difference: the number of significant bits of its magnitude (0 for 0, 16
// for -32768). Without branches: magnitude x 2 + 1 has one more significant bit and is never 0.
inline int category(int diff) {
    const uint32_t magnitude = static_cast<uint32_t>(diff < 0 ? -diff : diff);
    return 31 - __builtin_clz((magnitude << 1) | 1u);
}

// The bytes of one stream. The storage only grows and is written through a cursor: the scan
// makes room once per line and then stores without checks.
class StreamBytes {
public:
    explicit StreamBytes(std::vector<uint8_t>& storage) : storage_(storage) {}

    // Makes room for at least n more bytes.
    void reserve(size_t n) {
        if (storage_.size() - size_ < n) storage_.resize(std::max(storage_.size() * 2, size_ + n));
    }
    void put(uint8_t byte) {
        reserve(1);
        storage_[size_++] = byte;
    }
    uint8_t* cursor() { return storage_.data() + size_; }
    void advanceTo(const uint8_t* cursor) { size_ = static_cast<size_t>(cursor - storage_.data()); }
    size_t size() const { return size_; }

private:
    std::vector<uint8_t>& storage_;
    size_t size_ = 0;
};

class LosslessJpegEncoder {
public:
    LosslessJpegEncoder(const uint16_t* samples, uint32_t lines, uint32_t samplesPerLine,
                        uint32_t components, uint32_t precision, int rowStride, int pixelStride)
        : samples_(samples),
          lines_(lines),
          samplesPerLine_(samplesPerLine),
          components_(components),
          precision_(precision),
          rowStride_(rowStride),
          pixelStride_(pixelStride),
          lineDiffs_(static_cast<size_t>(samplesPerLine) * components) {}

    // Codes the image into storage (grown as needed); returns the stream's length.
    size_t encode(std::vector<uint8_t>& storage);

private:
    // Differences of line y, in scan order, into lineDiffs_. The first line is predicted from
    // 2^(precision-1), the first pixel of every later line from the pixel above it, every other
    // pixel from its left neighbour.
    void lineDifferences(uint32_t y);
    [[gnu::noinline]] void countCategories();
    void genHuffCoding(HuffmanTable& table, uint32_t* freq);
    void buildTable(uint32_t component);
    void checkTables() const;
    void emitMarker(StreamBytes& out, JpegMarker marker) {
        out.put(0xFF);
        out.put(static_cast<uint8_t>(marker));
    }
    void emit2Bytes(StreamBytes& out, int value) {
        out.put(static_cast<uint8_t>((value >> 8) & 0xFF));
        out.put(static_cast<uint8_t>(value & 0xFF));
    }
    // Writes the whole bytes of a caller-held accumulator at next_ (with 0xFF stuffing); returns
    // the count of bits left in it.
    int emitBitsToBuffer(int count, uint64_t bits);
    void pushBits() { bitCount_ = emitBitsToBuffer(bitCount_, bitBuffer_); }
    void writeHeaders(StreamBytes& out);
    [[gnu::noinline]] void writeScan(StreamBytes& out);

    const uint16_t* samples_;
    uint32_t lines_;
    uint32_t samplesPerLine_;
    uint32_t components_;
    uint32_t precision_;
    int rowStride_;
    int pixelStride_;
    std::array<std::array<uint32_t, kSymbols>, 4> freq_{};
    std::array<HuffmanTable, 4> tables_{};
    std::vector<int16_t> lineDiffs_;
    uint8_t* next_ = nullptr;  // where the scan's next byte goes
    uint64_t bitBuffer_ = 0;
    int bitCount_ = 0;
};

void LosslessJpegEncoder::lineDifferences(uint32_t y) {
    const uint16_t* line = samples_ + static_cast<std::ptrdiff_t>(y) * rowStride_;
    int16_t* out = lineDiffs_.data();
    const uint32_t c = components_;
    for (uint32_t k = 0; k < c; ++k) {
        const int prediction =
            y == 0 ? 1 << (precision_ - 1) : line[static_cast<std::ptrdiff_t>(k) - rowStride_];
        out[k] = static_cast<int16_t>(static_cast<uint16_t>(line[k] - prediction));
    }
    const size_t count = static_cast<size_t>(samplesPerLine_) * c;
    if (static_cast<uint32_t>(pixelStride_) == c) {
        // Components packed without gaps: every later sample is predicted by the one c before.
        for (size_t i = c; i < count; ++i)
            out[i] = static_cast<int16_t>(static_cast<uint16_t>(line[i] - line[i - c]));
        return;
    }
    for (uint32_t x = 1; x < samplesPerLine_; ++x) {
        const uint16_t* pixel = line + static_cast<std::ptrdiff_t>(x) * pixelStride_;
        const uint16_t* left = pixel - pixelStride_;
        for (uint32_t k = 0; k < c; ++k)
            out[x * c + k] = static_cast<int16_t>(static_cast<uint16_t>(pixel[k] - left[k]));
    }
}

// The table pass: how often each category occurs, per component.
void LosslessJpegEncoder::countCategories() {
    const size_t count = lineDiffs_.size();
    for (uint32_t y = 0; y < lines_; ++y) {
        lineDifferences(y);
        const int16_t* d = lineDiffs_.data();
        if (components_ == 2) {
            uint32_t* f0 = freq_[0].data();
            uint32_t* f1 = freq_[1].data();
            for (size_t i = 0; i < count; i += 2) {
                ++f0[category(d[i])];
                ++f1[category(d[i + 1])];
            }
        } else {
            uint32_t c = 0;
            for (size_t i = 0; i < count; ++i) {
                ++freq_[c][category(d[i])];
                if (++c == components_) c = 0;
            }
        }
    }
}

void LosslessJpegEncoder::genHuffCoding(HuffmanTable& table, uint32_t* freq) {
    std::array<int, kSymbols> codesize{};
    std::array<int, kSymbols> others;
    others.fill(-1);
    freq[kReservedSymbol] = 1;
    for (;;) {
        int c1 = -1;
        uint64_t v = UINT64_MAX;
        for (int i = 0; i < kSymbols; ++i) {
            if (freq[i] && freq[i] <= v) {
                v = freq[i];
                c1 = i;
            }
        }
        int c2 = -1;
        v = UINT64_MAX;
        for (int i = 0; i < kSymbols; ++i) {
            if (freq[i] && freq[i] <= v && i != c1) {
                v = freq[i];
                c2 = i;
            }
        }
        if (c2 < 0) break;
        freq[c1] += freq[c2];
        freq[c2] = 0;
        ++codesize[c1];
        while (others[c1] >= 0) {
            c1 = others[c1];
            ++codesize[c1];
        }
        others[c1] = c2;
        ++codesize[c2];
        while (others[c2] >= 0) {
            c2 = others[c2];
            ++codesize[c2];
        }
    }
    std::array<int, 33> bits{};
    for (int i = 0; i < kSymbols; ++i) {
        if (codesize[i]) {
            if (codesize[i] > 32) throw std::runtime_error("lossless JPEG Huffman code size overflow");
            ++bits[codesize[i]];
        }
    }
    for (int i = 17; i <= 32; ++i) {
        if (bits[i]) throw std::runtime_error("lossless JPEG optimal Huffman table exceeds 16 bits");
    }
    int longest = 16;
    while (longest > 0 && bits[longest] == 0) --longest;
    if (longest > 0) --bits[longest];
    bool any = false;
    for (int i = 1; i <= 16; ++i) any = any || bits[i] != 0;
    if (!any) throw std::runtime_error("lossless JPEG Huffman table is empty");

    table = HuffmanTable{};
    for (int i = 1; i <= 16; ++i) table.bits[i] = static_cast<uint8_t>(bits[i]);
    int k = 0;
    for (int len = 1; len <= 16; ++len) {
        for (int s = 0; s < 256; ++s) {
            if (codesize[s] == len) table.huffval[k++] = static_cast<uint8_t>(s);
        }
    }
    // Annex C: code sizes, codes, then the per-symbol lookup.
    std::array<uint8_t, 257> huffsize{};
    int n = 0;
    for (int len = 1; len <= 16; ++len) {
        for (int i = 0; i < table.bits[len]; ++i) huffsize[n++] = static_cast<uint8_t>(len);
    }
    std::array<uint16_t, 257> huffcode{};
    uint32_t code = 0;
    int si = n ? huffsize[0] : 0;
    for (int j = 0; j < n;) {
        while (j < n && huffsize[j] == si) huffcode[j++] = static_cast<uint16_t>(code++);
        code <<= 1;
        ++si;
    }
    for (int j = 0; j < n; ++j) {
        table.ehufco[table.huffval[j]] = huffcode[j];
        table.ehufsi[table.huffval[j]] = huffsize[j];
    }
}

void LosslessJpegEncoder::buildTable(uint32_t component) {
    std::array<uint32_t, kSymbols> counts = freq_[component];
    try {
        genHuffCoding(tables_[component], counts.data());
    } catch (const std::runtime_error&) {
        // An optimal code longer than 16 bits: fall back to a flat table in which every
        // category has a code.
        counts.fill(0);
        for (int i = 0; i < kCategories; ++i) counts[i] = 1;
        genHuffCoding(tables_[component], counts.data());
    }
}

// The scan only meets categories the table pass counted: a table that cannot code one of them,
// or a field too long for the bit writer, is refused before any scan byte is written.
void LosslessJpegEncoder::checkTables() const {
    for (uint32_t c = 0; c < components_; ++c) {
        for (int ssss = 0; ssss < kCategories; ++ssss) {
            if (freq_[c][ssss] == 0) continue;
            const int codeLength = tables_[c].ehufsi[ssss];
            if (codeLength == 0) throw std::runtime_error("bad lossless JPEG Huffman table entry");
            if (codeLength + ssss > 32)
                throw std::runtime_error("lossless JPEG bit buffer overflow");
        }
    }
}

void LosslessJpegEncoder::writeHeaders(StreamBytes& out) {
    emitMarker(out, JpegMarker::SOI);
    emitMarker(out, JpegMarker::SOF3);
    emit2Bytes(out, static_cast<int>(8 + 3 * components_));
    out.put(static_cast<uint8_t>(precision_));
    emit2Bytes(out, static_cast<int>(lines_));
    emit2Bytes(out, static_cast<int>(samplesPerLine_));
    out.put(static_cast<uint8_t>(components_));
    for (uint32_t i = 0; i < components_; ++i) {
        out.put(static_cast<uint8_t>(i));
        out.put(0x11);
        out.put(0);
    }
    for (uint32_t i = 0; i < components_; ++i) {
        const HuffmanTable& t = tables_[i];
        int codes = 0;
        for (int len = 1; len <= 16; ++len) codes += t.bits[len];
        emitMarker(out, JpegMarker::DHT);
        emit2Bytes(out, 19 + codes);
        out.put(static_cast<uint8_t>(i));
        for (int len = 1; len <= 16; ++len) out.put(t.bits[len]);
        for (int j = 0; j < codes; ++j) out.put(t.huffval[j]);
    }
    emitMarker(out, JpegMarker::SOS);
    emit2Bytes(out, static_cast<int>(6 + 2 * components_));
    out.put(static_cast<uint8_t>(components_));
    for (uint32_t i = 0; i < components_; ++i) {
        out.put(static_cast<uint8_t>(i));
        out.put(static_cast<uint8_t>(i * 16));
    }
    out.put(1);  // predictor: the sample to the left
    out.put(0);
    out.put(0);
}

int LosslessJpegEncoder::emitBitsToBuffer(int count, uint64_t bits) {
    while (count >= 8) {
        const uint8_t byte = static_cast<uint8_t>(bits >> (count - 8));
        *next_++ = byte;
        if (byte == 0xFF) *next_++ = 0x00;
        count -= 8;
    }
    return count;
}

// The coding pass: the code word of each difference's category with, for categories 1..15, its
// low SSSS bits (of difference - 1 when negative), as one field of at most 32 bits. Bits gather
// most significant first in a 64-bit accumulator held in locals (the byte stores could otherwise
// alias the encoder's members); whole bytes go out 32 bits at a time unless one needs stuffing.
void LosslessJpegEncoder::writeScan(StreamBytes& out) {
    // Per category: the count of extra bits (none for category 16) and their mask.
    std::array<uint8_t, kCategories> extraBits{};
    std::array<uint32_t, kCategories> extraMask{};
    for (int ssss = 1; ssss < 16; ++ssss) {
        extraBits[ssss] = static_cast<uint8_t>(ssss);
        extraMask[ssss] = (1u << ssss) - 1;
    }
    // Per component and category: the code word already shifted over its extra bits, and the
    // length of the whole field.
    std::array<std::array<uint32_t, kCategories>, 4> fieldCode{};
    std::array<std::array<uint8_t, kCategories>, 4> fieldLength{};
    for (uint32_t c = 0; c < components_; ++c) {
        for (int ssss = 0; ssss < kCategories; ++ssss) {
            fieldCode[c][ssss] = uint32_t{tables_[c].ehufco[ssss]} << extraBits[ssss];
            fieldLength[c][ssss] = static_cast<uint8_t>(tables_[c].ehufsi[ssss] + extraBits[ssss]);
        }
    }
    uint64_t bits = 0;
    int count = 0;
    uint8_t* next = nullptr;
    auto put = [&](uint32_t c, int diff) {
        const int ssss = category(diff);
        // The low bits of the difference, or of difference - 1 when it is negative.
        const uint32_t extra = static_cast<uint32_t>(diff + (diff >> 31)) & extraMask[ssss];
        const int length = fieldLength[c][ssss];
        bits = (bits << length) | fieldCode[c][ssss] | extra;
        count += length;
        if (count < 32) return;
        const uint32_t word = static_cast<uint32_t>(bits >> (count - 32));
        const uint32_t inverted = ~word;
        if (((inverted - 0x01010101u) & ~inverted & 0x80808080u) == 0) {
            const uint32_t bigEndian = __builtin_bswap32(word);
            std::memcpy(next, &bigEndian, 4);
            next += 4;
            count -= 32;
        } else {
            next_ = next;
            count = emitBitsToBuffer(count, bits);
            next = next_;
        }
    };
    // Worst case per sample: a 32-bit field whose four bytes are all stuffed.
    const size_t lineBound = lineDiffs_.size() * 8 + 16;
    const size_t samplesPerLine = lineDiffs_.size();
    for (uint32_t y = 0; y < lines_; ++y) {
        out.reserve(lineBound);
        next = out.cursor();
        lineDifferences(y);
        const int16_t* d = lineDiffs_.data();
        if (components_ == 2) {
            for (size_t i = 0; i < samplesPerLine; i += 2) {
                put(0, d[i]);
                put(1, d[i + 1]);
            }
        } else {
            uint32_t c = 0;
            for (size_t i = 0; i < samplesPerLine; ++i) {
                put(c, d[i]);
                if (++c == components_) c = 0;
            }
        }
        out.advanceTo(next);
    }
    // Complete the last byte with 1-bits; only whole bytes are written.
    out.reserve(16);
    next_ = out.cursor();
    bitBuffer_ = bits;
    bitCount_ = count;
    bitBuffer_ = (bitBuffer_ << 7) | 0x7F;
    bitCount_ += 7;
    pushBits();
    out.advanceTo(next_);
    emitMarker(out, JpegMarker::EOI);
}

size_t LosslessJpegEncoder::encode(std::vector<uint8_t>& storage) {
    countCategories();
    for (uint32_t c = 0; c < components_; ++c) buildTable(c);
    checkTables();
    StreamBytes out(storage);
    writeHeaders(out);
    writeScan(out);
    return out.size();
}

// Output storage reserved at about the size of the raw data, so the stream rarely regrows.
size_t initialStreamBytes(uint32_t lines, uint32_t samplesPerLine, uint32_t components,
                          uint32_t precision) {
    const size_t bytesPerSample = (precision + 7) / 8;
    const size_t perFour =
        std::max<size_t>(4 * size_t{samplesPerLine} * components * bytesPerSample + 1,
                         296 * size_t{components} + 64);
    return perFour * std::max<size_t>(lines / 4, 1);
}

void checkArguments(const uint16_t* samples, uint32_t lines, uint32_t samplesPerLine,
                    uint32_t components, uint32_t precision, int rowStride, int pixelStride) {
    if (!samples) throw std::runtime_error("lossless JPEG source data is null");
    if (lines == 0 || samplesPerLine == 0)
        throw std::runtime_error("lossless JPEG dimensions must be positive");
    if (lines > 65535 || samplesPerLine > 65535)
        throw std::runtime_error("lossless JPEG tile dimensions must fit in 16 bits");
    if (components < 1 || components > 4)
        throw std::runtime_error("lossless JPEG channel count must be in range 1..4");
    if (precision < 2 || precision > 16)
        throw std::runtime_error("lossless JPEG bit depth must be in range 2..16");
    if (rowStride <= 0 || pixelStride <= 0)
        throw std::runtime_error("lossless JPEG source steps must be positive");
}

}  // namespace

std::vector<uint8_t> encodeLosslessJpeg(const uint16_t* samples, uint32_t lines,
                                        uint32_t samplesPerLine, uint32_t components,
                                        uint32_t precision, int rowStride, int pixelStride) {
    checkArguments(samples, lines, samplesPerLine, components, precision, rowStride, pixelStride);
    std::vector<uint8_t> stream(initialStreamBytes(lines, samplesPerLine, components, precision));
    LosslessJpegEncoder encoder(samples, lines, samplesPerLine, components, precision, rowStride,
                                pixelStride);
    stream.resize(encoder.encode(stream));
    return stream;
}

EncodedTiles encodeLosslessJpegTiles(const std::vector<uint16_t>& samples, uint32_t width,
                                     uint32_t height, uint32_t activeWidth,
                                     uint32_t activeHeight, uint32_t bitsPerSample,
                                     uint32_t tileWidth, uint32_t tileHeight, uint32_t threads) {
    return encodeLosslessJpegTiles(samples.data(), samples.size(), width, height, activeWidth,
                                   activeHeight, bitsPerSample, tileWidth, tileHeight, threads);
}

EncodedTiles encodeLosslessJpegTiles(const uint16_t* samples, size_t sampleCount, uint32_t width,
                                     uint32_t height, uint32_t activeWidth, uint32_t activeHeight,
                                     uint32_t bitsPerSample, uint32_t tileWidth,
                                     uint32_t tileHeight, uint32_t threads) {
    if (width == 0 || height == 0)
        throw std::runtime_error("lossless JPEG image dimensions must be positive");
    if (samples == nullptr || sampleCount != uint64_t{width} * height)
        throw std::runtime_error("lossless JPEG pixel count does not match width * height");
    if (tileWidth == 0 || tileHeight == 0)
        throw std::runtime_error("lossless JPEG tile size must be positive");
    if (tileWidth % 2 != 0)
        throw std::runtime_error("lossless JPEG CFA tile width must be divisible by 2");
    if (activeWidth > width || activeHeight > height)
        throw std::runtime_error("lossless JPEG active area must fit inside the image");

    EncodedTiles result;
    result.tilesAcross = (activeWidth + tileWidth - 1) / tileWidth;
    result.tilesDown = (activeHeight + tileHeight - 1) / tileHeight;
    const size_t tileCount = size_t{result.tilesAcross} * result.tilesDown;
    result.tiles.resize(tileCount);
    if (tileCount == 0) return result;

    const uint32_t originX = (width - activeWidth) / 2;
    const uint32_t originY = (height - activeHeight) / 2;
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    const size_t workerCount = std::min<size_t>(threads, tileCount);
    // Whole tiles are coded straight from the frame; a line step must fit the encoder's int.
    const bool frameSteps = width <= static_cast<uint32_t>(std::numeric_limits<int>::max());

    std::atomic<size_t> nextTile{0};
    std::mutex failureMutex;
    std::exception_ptr failure;

    auto work = [&]() {
        try {
            // Per worker: the zero-padded copy of an edge tile, and the stream being coded
            // (grown once, then reused tile after tile; each tile keeps an exact-size copy).
            std::vector<uint16_t> padded;
            std::vector<uint8_t> stream(
                initialStreamBytes(tileHeight, tileWidth / 2, 2, bitsPerSample));
            for (;;) {
                const size_t index = nextTile.fetch_add(1);
                if (index >= tileCount) break;
                const uint32_t tileColumn = static_cast<uint32_t>(index % result.tilesAcross);
                const uint32_t tileRow = static_cast<uint32_t>(index / result.tilesAcross);
                const uint32_t x0 = tileColumn * tileWidth;
                const uint32_t y0 = tileRow * tileHeight;
                const uint32_t copyWidth = std::min(tileWidth, activeWidth - x0);
                const uint32_t copyHeight = std::min(tileHeight, activeHeight - y0);
                const uint16_t* corner = samples + size_t{originY + y0} * width + originX + x0;
                const uint16_t* source = corner;
                int rowStride = static_cast<int>(width);
                if (copyWidth != tileWidth || copyHeight != tileHeight || !frameSteps) {
                    padded.assign(size_t{tileWidth} * tileHeight, uint16_t{0});
                    for (uint32_t y = 0; y < copyHeight; ++y) {
                        std::memcpy(padded.data() + size_t{y} * tileWidth,
                                    corner + size_t{y} * width,
                                    size_t{copyWidth} * sizeof(uint16_t));
                    }
                    source = padded.data();
                    rowStride = static_cast<int>(tileWidth);
                }
                checkArguments(source, tileHeight, tileWidth / 2, 2, bitsPerSample, rowStride, 2);
                LosslessJpegEncoder encoder(source, tileHeight, tileWidth / 2, 2, bitsPerSample,
                                            rowStride, 2);
                const size_t length = encoder.encode(stream);
                result.tiles[index].assign(stream.begin(),
                                           stream.begin() + static_cast<std::ptrdiff_t>(length));
            }
        } catch (...) {
            nextTile.store(tileCount);
            std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure) failure = std::current_exception();
        }
    };

    std::vector<std::thread> workers;
    workers.reserve(workerCount);
    try {
        for (size_t i = 0; i < workerCount; ++i) workers.emplace_back(work);
    } catch (...) {
        // Thread creation failed: stop the started workers and report it.
        nextTile.store(tileCount);
        for (auto& t : workers) t.join();
        throw;
    }
    for (auto& t : workers) t.join();
    if (failure) std::rethrow_exception(failure);
    return result;
}

}  // namespace QVX::ljpeg
