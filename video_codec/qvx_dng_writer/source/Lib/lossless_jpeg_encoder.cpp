#include "video_codec/qvx_dng_writer/source/Lib/lossless_jpeg_encoder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <exception>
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

constexpr std::array<uint8_t, 256> makeBitCounts() {
    std::array<uint8_t, 256> t{};
    for (int i = 1; i < 256; ++i) {
        int n = 0;
        for (int v = i; v; v >>= 1) ++n;
        t[i] = static_cast<uint8_t>(n);
    }
    return t;
}

class LosslessJpegEncoder {
public:
    LosslessJpegEncoder(const uint16_t* samples, uint32_t lines, uint32_t samplesPerLine,
                        uint32_t components, uint32_t precision, int rowStride, int pixelStride)
        : samples_(samples), lines_(lines), samplesPerLine_(samplesPerLine),
          components_(components), precision_(precision), rowStride_(rowStride),
          pixelStride_(pixelStride) {}

    std::vector<uint8_t> encode();

private:
    template <typename Visit>
    void forEachDifference(Visit&& visit) const;
    int category(int diff) const {
        const unsigned magnitude = static_cast<unsigned>(diff < 0 ? -diff : diff);
        return magnitude < 256 ? kBitCount[magnitude] : 8 + kBitCount[magnitude >> 8];
    }
    void genHuffCoding(HuffmanTable& table, uint32_t* freq);
    void buildTable(uint32_t component);
    void emitMarker(JpegMarker marker) {
        out_.push_back(0xFF);
        out_.push_back(static_cast<uint8_t>(marker));
    }
    void emit2Bytes(int value) {
        out_.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
        out_.push_back(static_cast<uint8_t>(value & 0xFF));
    }
    // Writes the whole bytes of a caller-held accumulator (with 0xFF stuffing); returns the count
    // of bits left in it.
    int emitBitsToBuffer(int count, uint64_t bits);
    void pushBits() { bitCount_ = emitBitsToBuffer(bitCount_, bitBuffer_); }
    void putBits(uint64_t value, int length);
    [[gnu::noinline]] void flushWord();
    void writeHeaders();
    void writeScan();

    static constexpr std::array<uint8_t, 256> kBitCount = makeBitCounts();

    const uint16_t* samples_;
    uint32_t lines_;
    uint32_t samplesPerLine_;
    uint32_t components_;
    uint32_t precision_;
    int rowStride_;
    int pixelStride_;
    std::array<std::array<uint32_t, kSymbols>, 4> freq_{};
    std::array<HuffmanTable, 4> tables_{};
    std::vector<int16_t> diffs_;  // first pass result, in scan order
    std::vector<uint8_t> out_;
    uint64_t bitBuffer_ = 0;
    int bitCount_ = 0;
};

// Visits (component, difference) for every sample in scan order. The first line is predicted
// from 2^(precision-1), the first pixel of every later line from the pixel above it, every other
// pixel from its left neighbour.
template <typename Visit>
void LosslessJpegEncoder::forEachDifference(Visit&& visit) const {
    std::array<int, 4> lineStart{};
    lineStart.fill(1 << (precision_ - 1));
    std::array<int, 4> prediction{};
    for (uint32_t y = 0; y < lines_; ++y) {
        const uint16_t* line = samples_ + static_cast<std::ptrdiff_t>(y) * rowStride_;
        prediction = lineStart;
        const uint16_t* pixel = line;
        for (uint32_t x = 0; x < samplesPerLine_; ++x, pixel += pixelStride_) {
            for (uint32_t c = 0; c < components_; ++c) {
                const int sample = pixel[c];
                visit(c, static_cast<int>(static_cast<int16_t>(static_cast<uint16_t>(sample - prediction[c]))));
                prediction[c] = sample;
            }
        }
        for (uint32_t c = 0; c < components_; ++c) lineStart[c] = line[c];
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

int LosslessJpegEncoder::emitBitsToBuffer(int count, uint64_t bits) {
    while (count >= 8) {
        const uint8_t byte = static_cast<uint8_t>(bits >> (count - 8));
        out_.push_back(byte);
        if (byte == 0xFF) out_.push_back(0x00);
        count -= 8;
    }
    return count;
}

// The hot path of the scan: append one field of at most 31 bits.
inline void LosslessJpegEncoder::putBits(uint64_t value, int length) {
    if (bitCount_ >= 32) flushWord();
    bitBuffer_ = (bitBuffer_ << length) | (value & ((uint64_t{1} << length) - 1));
    bitCount_ += length;
}

void LosslessJpegEncoder::flushWord() {
    // Write the oldest 32 bits at once unless one of their bytes needs stuffing.
    const uint32_t word = static_cast<uint32_t>(bitBuffer_ >> (bitCount_ - 32));
    const uint32_t inverted = ~word;
    if (((inverted - 0x01010101u) & ~inverted & 0x80808080u) == 0) {
        const size_t at = out_.size();
        out_.resize(at + 4);
        out_[at] = static_cast<uint8_t>(word >> 24);
        out_[at + 1] = static_cast<uint8_t>(word >> 16);
        out_[at + 2] = static_cast<uint8_t>(word >> 8);
        out_[at + 3] = static_cast<uint8_t>(word);
        bitCount_ -= 32;
    } else {
        pushBits();
    }
}

void LosslessJpegEncoder::writeHeaders() {
    emitMarker(JpegMarker::SOI);
    emitMarker(JpegMarker::SOF3);
    emit2Bytes(static_cast<int>(8 + 3 * components_));
    out_.push_back(static_cast<uint8_t>(precision_));
    emit2Bytes(static_cast<int>(lines_));
    emit2Bytes(static_cast<int>(samplesPerLine_));
    out_.push_back(static_cast<uint8_t>(components_));
    for (uint32_t i = 0; i < components_; ++i) {
        out_.push_back(static_cast<uint8_t>(i));
        out_.push_back(0x11);
        out_.push_back(0);
    }
    for (uint32_t i = 0; i < components_; ++i) {
        const HuffmanTable& t = tables_[i];
        int codes = 0;
        for (int len = 1; len <= 16; ++len) codes += t.bits[len];
        emitMarker(JpegMarker::DHT);
        emit2Bytes(19 + codes);
        out_.push_back(static_cast<uint8_t>(i));
        for (int len = 1; len <= 16; ++len) out_.push_back(t.bits[len]);
        for (int j = 0; j < codes; ++j) out_.push_back(t.huffval[j]);
    }
    emitMarker(JpegMarker::SOS);
    emit2Bytes(static_cast<int>(6 + 2 * components_));
    out_.push_back(static_cast<uint8_t>(components_));
    for (uint32_t i = 0; i < components_; ++i) {
        out_.push_back(static_cast<uint8_t>(i));
        out_.push_back(static_cast<uint8_t>(i * 16));
    }
    out_.push_back(1);  // predictor: the sample to the left
    out_.push_back(0);
    out_.push_back(0);
}

void LosslessJpegEncoder::writeScan() {
    // Code word and extra bits of every sample form one field of at most 31 bits.
    uint32_t c = 0;
    for (const int16_t d : diffs_) {
        const int diff = d;
        const int ssss = category(diff);
        const HuffmanTable& t = tables_[c];
        if (++c == components_) c = 0;
        const int codeLength = t.ehufsi[ssss];
        if (codeLength == 0) throw std::runtime_error("bad lossless JPEG Huffman table entry");
        if (codeLength + ssss > 32) throw std::runtime_error("lossless JPEG bit buffer overflow");
        if (ssss == 0 || ssss == 16) {
            putBits(t.ehufco[ssss], codeLength);
        } else {
            const uint32_t extra = static_cast<uint32_t>(diff < 0 ? diff - 1 : diff);
            putBits((uint64_t{t.ehufco[ssss]} << ssss) | (extra & ((1u << ssss) - 1)), codeLength + ssss);
        }
    }
    // Complete the last byte with 1-bits; only whole bytes are written.
    putBits(0x7F, 7);
    pushBits();
    emitMarker(JpegMarker::EOI);
}

std::vector<uint8_t> LosslessJpegEncoder::encode() {
    const size_t bytesPerSample = (precision_ + 7) / 8;
    const size_t perFour = std::max<size_t>(4 * size_t{samplesPerLine_} * components_ * bytesPerSample + 1,
                                            296 * size_t{components_} + 64);
    out_.reserve(perFour * std::max<size_t>(lines_ / 4, 1));

    diffs_.resize(size_t{lines_} * samplesPerLine_ * components_);
    int16_t* next = diffs_.data();
    forEachDifference([this, &next](uint32_t c, int diff) {
        *next++ = static_cast<int16_t>(diff);
        ++freq_[c][category(diff)];
    });
    for (uint32_t c = 0; c < components_; ++c) buildTable(c);
    writeHeaders();
    writeScan();
    return std::move(out_);
}

}  // namespace

std::vector<uint8_t> encodeLosslessJpeg(const uint16_t* samples, uint32_t lines,
                                        uint32_t samplesPerLine, uint32_t components,
                                        uint32_t precision, int rowStride, int pixelStride) {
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
    LosslessJpegEncoder encoder(samples, lines, samplesPerLine, components, precision, rowStride,
                                pixelStride);
    return encoder.encode();
}

EncodedTiles encodeLosslessJpegTiles(const std::vector<uint16_t>& samples, uint32_t width,
                                     uint32_t height, uint32_t activeWidth,
                                     uint32_t activeHeight, uint32_t bitsPerSample,
                                     uint32_t tileWidth, uint32_t tileHeight, uint32_t threads) {
    if (width == 0 || height == 0)
        throw std::runtime_error("lossless JPEG image dimensions must be positive");
    if (samples.size() != uint64_t{width} * height)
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

    std::atomic<size_t> nextTile{0};
    std::mutex failureMutex;
    std::exception_ptr failure;

    auto work = [&]() {
        try {
            std::vector<uint16_t> buffer(size_t{tileWidth} * tileHeight);
            for (;;) {
                const size_t index = nextTile.fetch_add(1);
                if (index >= tileCount) break;
                const uint32_t tileColumn = static_cast<uint32_t>(index % result.tilesAcross);
                const uint32_t tileRow = static_cast<uint32_t>(index / result.tilesAcross);
                const uint32_t x0 = tileColumn * tileWidth;
                const uint32_t y0 = tileRow * tileHeight;
                const uint32_t copyWidth = std::min(tileWidth, activeWidth - x0);
                const uint32_t copyHeight = std::min(tileHeight, activeHeight - y0);
                std::fill(buffer.begin(), buffer.end(), uint16_t{0});
                for (uint32_t y = 0; y < copyHeight; ++y) {
                    const uint16_t* src =
                        samples.data() + size_t{originY + y0 + y} * width + originX + x0;
                    std::memcpy(buffer.data() + size_t{y} * tileWidth, src,
                                size_t{copyWidth} * sizeof(uint16_t));
                }
                result.tiles[index] = encodeLosslessJpeg(buffer.data(), tileHeight, tileWidth / 2, 2,
                                                         bitsPerSample, static_cast<int>(tileWidth), 2);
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
