/*
 * Encodes planes of 10-bit samples into frames of fixed size, 16 samples to a group.
 * forEachGroupSite defines the stored order, encodeWith asks a chooser for the code of each site
 * and packs the bits, and encode supplies a chooser that reads the samples from a plane. Choosing
 * and reconstructing both take their levels from qvxcGroupLevels, so the reconstructed plane
 * matches the codes that were written.
 */
#include "tools/qvxc_encoder/qvxc_frame_encoder.h"

#include <algorithm>
#include <cstdlib>

#include "core/decoder/qvxc_format.h"
#include "core/decoder/qvxc_tables.h"

namespace quorvex::tools {

namespace qvxc = quorvex::core::qvxc;

namespace {

// MSB-first bit writer into a buffer of fixed size.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    // Bits are only ever set, never cleared, so the buffer must start as zeros and be large enough
    // for all that is written.
    void write(uint64_t value, uint32_t bits) {
        for (uint32_t i = bits; i-- > 0;) {
            if ((value >> i) & 1u) bytes_[position_ / 8] |= static_cast<uint8_t>(0x80u >> (position_ % 8));
            ++position_;
        }
    }
    // Rounds the position up to a multiple of bits and leaves the skipped bits as they are: with
    // 512, position 476 moves to 512, and 512 stays.
    void alignTo(uint64_t bits) { position_ = (position_ + bits - 1) / bits * bits; }
    uint64_t position() const { return position_; }

private:
    std::vector<uint8_t>& bytes_;
    uint64_t position_ = 0;
};

}  // namespace

void qvxcGroupLevels(uint32_t a, uint32_t b, uint16_t levels[8]) {
    a &= 0x3FFu;
    b &= 0x3FFu;
    // The difference wraps modulo 1024, so a = 5 and b = 10 give 1019 instead of a negative table
    // index.
    const uint32_t d = (a - b) & 0x3FFu;
    const uint32_t s = qvxc::Primary[d];
    // Splits the table range 0..s into about seven equal steps, rounded to nearest and at least 1.
    // For s = 11 the step is 14 / 7 = 2, and k = 6 would reach index 12, so the min below holds it
    // at 11.
    const uint32_t step = std::max<uint32_t>(1, (s + 3) / 7);
    levels[0] = static_cast<uint16_t>(b);
    for (uint32_t k = 1; k < 7; ++k) {
        levels[k] = static_cast<uint16_t>(std::min<uint32_t>(65535, b + qvxc::Delta[std::min(step * k, s)]));
    }
    // Codes 0 and 7 return b and a exactly, without passing through the tables.
    levels[7] = static_cast<uint16_t>(a);
}

void reconstructQvxcGroup(const QvxcGroupCode& code, uint16_t samples[16]) {
    uint16_t levels[8];
    qvxcGroupLevels(code.a, code.b, levels);
    for (int k = 0; k < 16; ++k) samples[k] = levels[code.codes[k] & 7u];
}

QvxcGroupCode chooseQvxcGroupCode(const uint16_t samples[16]) {
    uint16_t clamped[16];
    // Clamping comes first so that the extremes fit the 10 bits stored for them; the masks in
    // qvxcGroupLevels would otherwise wrap a larger value around.
    for (int k = 0; k < 16; ++k) clamped[k] = std::min<uint16_t>(samples[k], qvxc::kMaxSample);
    QvxcGroupCode code;
    code.a = *std::max_element(clamped, clamped + 16);
    code.b = *std::min_element(clamped, clamped + 16);
    uint16_t levels[8];
    qvxcGroupLevels(code.a, code.b, levels);
    for (int k = 0; k < 16; ++k) {
        int best = 0;
        int bestError = 1 << 30;
        for (int c = 0; c < 8; ++c) {
            const int error = std::abs(static_cast<int>(levels[c]) - clamped[k]);
            // The strict comparison keeps the lowest code on a tie, so a flat group, where level 0
            // already matches exactly, gets code 0 throughout.
            if (error < bestError) {
                bestError = error;
                best = c;
            }
        }
        code.codes[k] = static_cast<uint8_t>(best);
    }
    return code;
}

QvxcFrameEncoder::QvxcFrameEncoder(uint32_t width, uint32_t height)
    : width_(width), height_(height) {
    // Multiples of 8 are needed because rows are stored in bands of 8 and two neighbouring groups
    // interleave over 8 columns. An invalid size gets frame size 0 and has no group sites.
    valid_ = width != 0 && height != 0 && width < 65536 && height < 65536 && width % 8 == 0 &&
             height % 8 == 0;
    frameSize_ = valid_ ? qvxc::frameSizeBytes(width, height) : 0;
}

void QvxcFrameEncoder::forEachGroupSite(const std::function<void(const QvxcGroupSite&)>& visit) const {
    if (!valid_) return;
    const uint32_t bands = height_ / 8;
    const uint32_t groups = width_ / 4;
    uint64_t stored = 0;
    auto emitPass = [&](uint32_t pass, const uint32_t rows[4]) {
        for (uint32_t g = 0; g < groups; ++g) {
            QvxcGroupSite site;
            std::copy(rows, rows + 4, site.rows);
            // Groups 0, 1, 2, 3 start at columns 0, 1, 8, 9. Taking every second column from
            // there, groups 0 and 1 fill columns 0 to 7 between them, and each group keeps to one
            // column parity.
            site.c0 = 8 * (g / 2) + (g % 2);
            site.pass = pass;
            site.groupIndex = g;
            site.storedIndex = stored++;
            visit(site);
        }
    };
    // Bands are taken in pairs from the top and bottom edges towards the middle. With height 24
    // the first round pairs the bands at rows 0 and 16, and the second has only the band at row 8;
    // rounding up is what includes it.
    for (uint32_t p = 0; p < (bands + 1) / 2; ++p) {
        const uint32_t top = 8 * p;
        const uint32_t bottom = 8 * (bands - 1 - p);
        // An odd number of bands leaves one that is its own partner. Passes 0 and 2 already cover
        // its even and odd rows, so passes 1 and 3 would store it twice.
        const bool middle = top == bottom;
        const uint32_t pass0[4] = {top, top + 2, top + 4, top + 6};
        // The bottom band is walked upwards: for bottom = 16 this pass takes rows 23, 21, 19, 17,
        // and pass 3 takes 22, 20, 18, 16.
        const uint32_t pass1[4] = {bottom + 7, bottom + 5, bottom + 3, bottom + 1};
        const uint32_t pass2[4] = {top + 1, top + 3, top + 5, top + 7};
        const uint32_t pass3[4] = {bottom + 6, bottom + 4, bottom + 2, bottom};
        emitPass(0, pass0);
        if (!middle) emitPass(1, pass1);
        emitPass(2, pass2);
        if (!middle) emitPass(3, pass3);
    }
}

std::vector<uint8_t> QvxcFrameEncoder::encodeWith(const GroupChooser& chooser) const {
    // The zeros matter: BitWriter only sets bits, and the padding it skips keeps this value.
    std::vector<uint8_t> bytes(static_cast<size_t>(frameSize_), 0);
    if (!valid_) return bytes;
    BitWriter writer(bytes);
    const uint32_t groups = width_ / 4;
    forEachGroupSite([&](const QvxcGroupSite& site) {
        const QvxcGroupCode code = chooser(site);
        writer.write(code.a & 0x3FFu, 10);
        writer.write(code.b & 0x3FFu, 10);
        for (int k = 0; k < 16; ++k) writer.write(code.codes[k] & 7u, 3);
        // Every packet of 7 groups, and the last packet of a pass, is padded to 512 bits.
        if ((site.groupIndex + 1) % qvxc::kGroupsPerPacket == 0 || site.groupIndex + 1 == groups) {
            // A group takes 10 + 10 + 48 = 68 bits, so 7 groups use 476 of the 512. At width 64 a
            // pass has 16 groups, in packets of 7, 7 and 2.
            writer.alignTo(qvxc::kPacketBits);
        }
    });
    return bytes;
}

std::vector<uint8_t> QvxcFrameEncoder::encode(const uint16_t* plane,
                                              std::vector<uint16_t>* reconstructed) const {
    if (reconstructed != nullptr) {
        reconstructed->assign(static_cast<size_t>(width_) * height_, 0);
    }
    return encodeWith([&](const QvxcGroupSite& site) {
        uint16_t samples[16];
        for (int r = 0; r < 4; ++r) {
            for (int j = 0; j < 4; ++j) {
                // Samples follow the order of site.rows, so in bottom bands the group's first row
                // is its lowest in the picture. Writing back below uses the same indexing, which
                // puts each value where it was read.
                samples[4 * r + j] = plane[static_cast<size_t>(site.rows[r]) * width_ + site.c0 + 2 * j];
            }
        }
        const QvxcGroupCode code = chooseQvxcGroupCode(samples);
        if (reconstructed != nullptr) {
            uint16_t out[16];
            // Built from the chosen code and not from the source samples, so the result includes
            // the coding loss.
            reconstructQvxcGroup(code, out);
            for (int r = 0; r < 4; ++r) {
                for (int j = 0; j < 4; ++j) {
                    (*reconstructed)[static_cast<size_t>(site.rows[r]) * width_ + site.c0 + 2 * j] =
                        out[4 * r + j];
                }
            }
        }
        return code;
    });
}

}  // namespace quorvex::tools
