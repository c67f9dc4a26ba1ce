/*
 * Wraps a QVXCDecoder as a clip decoder that hands out one raw frame at a time. Opening reads the
 * clip header once and turns it into the size, rate and metadata that are stamped on each decoded
 * frame. Decoding then copies the library's current output into the caller's frame and moves
 * nextFrame_ on; seeking repositions both the library and that counter. Failures in decoding come
 * back as false plus a reason code, with library exceptions from decode() caught and logged.
 */
#include "video_codec/adapters/qvxc_decoder_adapter.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>

#include "core/utils/logger.h"
#include "video_codec/adapters/bayer_pattern_name.h"
#include "video_codec/qvxc/src/decoder/qvxc_decoder.h"

namespace quorvex::core {
namespace {

// Inverts a neutral value into a white balance gain, capped at 64: 0.5 gives 2.0 and 0.01 gives
// 64, not 100. The negated test also sends NaN, zero and negative input to 1.0. A huge neutral,
// whose inverse falls below 0.000001, gives 1.0 too.
float gainFromNeutral(float neutral) {
    if (!(neutral > 0.000001f)) return 1.0f;
    const float gain = std::min(1.0f / neutral, 64.0f);
    return gain < 0.000001f ? 1.0f : gain;
}

}  // namespace

bool IsReadableInputFile(const std::string& path) {
    if (path.empty()) return false;
    // With an error_code, a missing file or denied access is reported through ec instead of
    // thrown.
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    return !ec && std::filesystem::is_regular_file(status);
}

QVXCDecoderAdapter::QVXCDecoderAdapter() = default;

QVXCDecoderAdapter::~QVXCDecoderAdapter() {
    decoder_.reset();
    path_.clear();
}

ImageMetadata QVXCDecoderAdapter::metadataFromHeader(const CINEMADNG_HEADER& h, const ImageMetadata& previous,
                                                     bool* isoFromIndex) {
    ImageMetadata m = previous;
    static constexpr BayerPattern kByPhase[4] = {BayerPattern::GRBG, BayerPattern::RGGB, BayerPattern::BGGR,
                                                 BayerPattern::GBRG};
    // A phase above 3 would index past the table, so it falls back to RGGB.
    m.bayerPattern = h.cfaPhase <= 3 ? kByPhase[h.cfaPhase] : BayerPattern::RGGB;
    // Settled first because the white and black levels below are derived from it; a depth outside
    // 8 to 16 counts as 10, which also keeps the shifts in range.
    m.bitDepth = (h.bitDepth >= 8 && h.bitDepth <= 16) ? h.bitDepth : 10;
    // A header without a white level gets the largest value of the depth: 10 bits give 1023.
    m.whiteLevel = static_cast<float>(h.whiteLevel != 0 ? h.whiteLevel : (1u << m.bitDepth) - 1u);
    // The nominal black scales with depth: 8 at 8 bits, 32 at 10 bits, 128 at 12 bits.
    const float nominalBlack = static_cast<float>(8u << (m.bitDepth - 8));
    float black = nominalBlack;
    // The header's black level counts only below 13 bits and within 1 to 254. At 10 bits a header
    // value of 64 replaces 32, while 0 or 255 leaves 32; at 16 bits the result is 2048 whatever
    // the header says.
    if (m.bitDepth < 13 && h.blackLevel >= 1 && h.blackLevel <= 254) black = h.blackLevel;
    for (float& b : m.blackLevel) b = black;
    m.wbGains[0] = 1.0f;
    m.wbGains[1] = gainFromNeutral(h.asShotNeutral[0]);
    m.wbGains[2] = gainFromNeutral(h.asShotNeutral[2]);
    m.wbGains[3] = 1.0f;
    if (h.colorTemperature != 0) m.colorTemperature = h.colorTemperature;
    m.tint = h.tint;
    static constexpr int32_t kIsoByIndex[5] = {400, 640, 800, 1250, 1600};
    // Values 0 to 4 select from the table, so 2 means ISO 800; anything larger is the ISO number
    // itself.
    const bool index = h.nISO <= 4;
    m.iso = index ? kIsoByIndex[h.nISO] : static_cast<int32_t>(h.nISO);
    if (isoFromIndex) *isoFromIndex = index;
    return m;
}

bool QVXCDecoderAdapter::open(const std::string& path) {
    LogBuilder(Logger::Info) << "QVXCDecoderAdapter: open begin path=" << path;
    if (!IsReadableInputFile(path)) {
        LogBuilder(Logger::Warning) << "QVXCDecoderAdapter: input file is not accessible: " << path;
        decoder_.reset();
        lastFailureReason_ = kDecodeFailureSourceInaccessible;
        return false;
    }
    // Kept for the log messages and for the accessibility check after a failed decode.
    path_ = path;
    decoder_.reset();
    // Held in a local until the header has been read, so an exception leaves decoder_ null and the
    // adapter closed.
    std::unique_ptr<QVXCDecoder> decoder;
    CINEMADNG_HEADER header;
    try {
        decoder = std::make_unique<QVXCDecoder>(path);
        header = decoder->getHeader();
    } catch (const std::exception& e) {
        LogBuilder(Logger::Warning) << "Failed to open QVXC decoder path=" << path << ":" << e.what();
        lastFailureReason_ = kDecodeFailureError;
        return false;
    } catch (...) {
        LogBuilder(Logger::Warning) << "Failed to open QVXC decoder path=" << path << ": unknown exception";
        lastFailureReason_ = kDecodeFailureError;
        return false;
    }
    decoder_ = std::move(decoder);

    width_ = header.width;
    height_ = header.height;
    fps_ = header.fps != 0 ? static_cast<double>(header.fps) : 24.0;
    frameCount_ = static_cast<int64_t>(decoder_->getTotalFrames());
    bool isoFromIndex = false;
    // Passing the current metadata as the previous one lets a colour temperature survive into a
    // clip whose header has 0 there.
    metadata_ = metadataFromHeader(header, metadata_, &isoFromIndex);
    LogBuilder(Logger::Info) << "QVXCDecoderAdapter: White Level set to " << metadata_.whiteLevel
                             << " (bits=" << metadata_.bitDepth << ")";
    LogBuilder(Logger::Info) << "QVXCDecoderAdapter: bitDepth=" << metadata_.bitDepth
                             << " whiteLevel=" << metadata_.whiteLevel << " blackLevel=" << metadata_.blackLevel[0];
    LogBuilder(Logger::Info) << "QVXCDecoderAdapter: WB header(inv) R=" << header.asShotNeutral[0]
                             << " B=" << header.asShotNeutral[2] << " -> gain R=" << metadata_.wbGains[1]
                             << " B=" << metadata_.wbGains[2] << " (pattern=" << bayerPatternName(metadata_.bayerPattern)
                             << ") AsShot K=" << metadata_.colorTemperature << " Tint(CC)=" << metadata_.tint
                             << " iso=" << metadata_.iso << (isoFromIndex ? " (legacy index)" : " (value)");
    LogBuilder(Logger::Debug) << "use ccm: [5681,-840,-743,-712,6394,-1587,-131,-1518,5743]";

    nextFrame_ = 0;
    decoder_->setClip(0, 0);
    positioned_ = true;
    lastFailureReason_ = kDecodeFailureNone;
    LogBuilder(Logger::Info) << "QVXCDecoderAdapter: open success path=" << path << " frames=" << frameCount_
                             << " size=" << width_ << "x" << height_;
    return true;
}

// Only the decoder and the failure reason are dropped; path, size, frame count and metadata keep
// their last values. The null decoder_ is what makes later seeks and decodes fail.
void QVXCDecoderAdapter::close() {
    decoder_.reset();
    lastFailureReason_ = kDecodeFailureNone;
}

bool QVXCDecoderAdapter::seek(long long frame) {
    // A refused frame number changes neither the position nor the failure reason.
    if (!decoder_ || frame < 0 || frame >= frameCount_) return false;
    decoder_->setClip(static_cast<uint64_t>(frame), 0);
    if (!decoder_->isReadable()) {
        lastFailureReason_ = kDecodeFailureError;
        return false;
    }
    nextFrame_ = frame;
    positioned_ = true;
    lastFailureReason_ = kDecodeFailureNone;
    return true;
}

bool QVXCDecoderAdapter::decodeNextFrame(RawFrame& out) {
    // A delivered frame holds its buffer through both data and sourceData. Dropping this reference
    // first lets the use count below fall to 1, without which the buffer would never be reused.
    out.sourceData.reset();
    if (!decoder_) {
        lastFailureReason_ = kDecodeFailureError;
        return false;
    }
    lastFailureReason_ = kDecodeFailureNone;
    // The end is reported only when the clip has a known, positive frame count; with a count of 0
    // the library is asked to decode anyway.
    if (!positioned_ && frameCount_ > 0 && nextFrame_ >= frameCount_) {
        lastFailureReason_ = kDecodeFailureEndOfClip;
        return false;
    }
    positioned_ = false;

    int code = 0;
    try {
        code = decoder_->decode();
    } catch (const std::exception& e) {
        LogBuilder(Logger::Error) << "QVXCDecoderAdapter: decode() threw for path=" << path_ << " index=" << nextFrame_
                                  << ": " << e.what();
        lastFailureReason_ = kDecodeFailureError;
        return false;
    } catch (...) {
        LogBuilder(Logger::Error) << "QVXCDecoderAdapter: decode() threw unknown exception for path=" << path_
                                  << " index=" << nextFrame_;
        lastFailureReason_ = kDecodeFailureError;
        return false;
    }
    if (code != 0) {
        LogBuilder(Logger::Warning) << "QVXCDecoderAdapter: decode() failed with error " << code << " at index "
                                    << nextFrame_;
        // Checking the file again separates a source that has gone away, such as a removed file,
        // from data that cannot be decoded.
        if (!IsReadableInputFile(path_)) {
            LogBuilder(Logger::Error) << "QVXCDecoderAdapter: backing file became unavailable: " << path_;
            lastFailureReason_ = kDecodeFailureSourceInaccessible;
        } else {
            lastFailureReason_ = kDecodeFailureError;
        }
        return false;
    }

    const std::vector<uint16_t>& raw = decoder_->getRaw();
    if (raw.empty()) {
        LogBuilder(Logger::Warning) << "QVXCDecoderAdapter: decoded raw is empty at index " << nextFrame_;
        lastFailureReason_ = kDecodeFailureError;
        return false;
    }
    out.width = width_;
    out.height = height_;
    // Must come before the division and remainder by height_ below.
    if (height_ == 0) {
        lastFailureReason_ = kDecodeFailureError;
        return false;
    }
    // The row stride is inferred from the buffer size: 12,096,000 samples over 3000 rows give
    // 4032, which is valid for a width of 4000. A remainder or a stride below the width is
    // refused.
    const size_t stride = raw.size() / height_;
    if (raw.size() % height_ != 0 || stride < width_) {
        LogBuilder(Logger::Error) << "QVXCDecoderAdapter: invalid decoded RAW geometry size=" << raw.size()
                                  << " width=" << width_ << " height=" << height_ << " stride=" << stride;
        lastFailureReason_ = kDecodeFailureError;
        return false;
    }
    out.stride = static_cast<uint32_t>(stride);
    // The buffer is overwritten only when this frame is its sole owner; otherwise a new one is
    // allocated, so another holder's samples stay unchanged.
    if (out.data && out.data.use_count() == 1) {
        if (out.data->size() != raw.size()) out.data->resize(raw.size());
        std::memcpy(out.data->data(), raw.data(), raw.size() * sizeof(uint16_t));
    } else {
        out.data = std::make_shared<SampleBuffer>(raw);
    }
    out.sourceData = out.data;
    out.metadata = metadata_;
    out.frameIndex = nextFrame_;
    out.timestampUs = fps_ > 0 ? frameTimestampUs(nextFrame_, fps_) : 0;
    // Reached only on success, so after a failed decode the index still names the frame that
    // failed.
    ++nextFrame_;
    return true;
}

// While closed, this returns a value-initialised header instead of touching the null decoder.
CINEMADNG_HEADER QVXCDecoderAdapter::getHeader() const {
    return decoder_ ? decoder_->getHeader() : CINEMADNG_HEADER{};
}

}  // namespace quorvex::core
