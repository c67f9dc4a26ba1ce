// Our own writer of ".qvxc" frames, for test fixtures and the sample clip (the product only
// reads clips). It walks the stored order of the format by itself, independently of the
// decoder's plan, so a round trip checks both.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace quorvex::tools {

// One group as stored: A (the value of code 7), B (the value of code 0), 16 codes in
// row-major order over the group's 4 rows x 4 columns.
struct QvxcGroupCode {
    uint16_t a = 0;
    uint16_t b = 0;
    uint8_t codes[16] = {};
};

// Where a group sits in the plane: its four rows in stored order and its first column (the
// group covers c0, c0 + 2, c0 + 4, c0 + 6).
struct QvxcGroupSite {
    uint32_t rows[4] = {};
    uint32_t c0 = 0;
    uint32_t pass = 0;        // 0..3
    uint32_t groupIndex = 0;  // within the pass
    uint64_t storedIndex = 0; // within the frame
};

// What a decoder reconstructs from a group code (the 8 level values, then the 16 samples).
void qvxcGroupLevels(uint32_t a, uint32_t b, uint16_t levels[8]);
void reconstructQvxcGroup(const QvxcGroupCode& code, uint16_t samples[16]);
// A = max, B = min of the (clamped to 10-bit) samples, each code the nearest level.
QvxcGroupCode chooseQvxcGroupCode(const uint16_t samples[16]);

class QvxcFrameEncoder {
public:
    // width and height: non-zero multiples of 8 below 65536 (valid() says whether they are).
    QvxcFrameEncoder(uint32_t width, uint32_t height);

    bool valid() const { return valid_; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    uint64_t frameSizeBytes() const { return frameSize_; }

    // Encodes a plane of width x height samples (row-major; values above 1023 are clamped).
    // reconstructed, when given, receives exactly what a decoder must give back.
    std::vector<uint8_t> encode(const uint16_t* plane, std::vector<uint16_t>* reconstructed) const;

    // Encodes with group codes chosen by the caller, visited in stored order.
    using GroupChooser = std::function<QvxcGroupCode(const QvxcGroupSite&)>;
    std::vector<uint8_t> encodeWith(const GroupChooser& chooser) const;

    // Visits every stored group site in stored order.
    void forEachGroupSite(const std::function<void(const QvxcGroupSite&)>& visit) const;

private:
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint64_t frameSize_ = 0;
    bool valid_ = false;
};

}  // namespace quorvex::tools
