/*
 * Puts the ring-buffer decoder behind the player's decoder interface, turning status codes into
 * failure reasons and header fields into image metadata. Opening works on a local decoder and
 * installs it once everything derived from the header is in place, so a non-null `decoder_` means
 * an open clip. Decoding then pulls one frame at a time and passes on a shared reference to its
 * ring slot, or no data when the caller supplied the output memory. `nextFrame_` numbers the
 * delivered frames and has to move together with the decoder's clip start, which seeking takes
 * care of.
 */
#include "core/decoder/qvxc_rebuilt_decoder_adapter.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/decoder/qvxc_rebuilt_decoder.h"
#include "core/utils/logger.h"

namespace quorvex::core {

QvxcRebuiltDecoderAdapter::QvxcRebuiltDecoderAdapter() = default;

QvxcRebuiltDecoderAdapter::~QvxcRebuiltDecoderAdapter() { close(); }

bool QvxcRebuiltDecoderAdapter::open(const std::string& path) {
    close();
    try {
        auto decoder = std::make_unique<QvxcRebuiltDecoder>();
        if (!decoder->open(path)) {
            // close() has already cleared these fields, and the local decoder is destroyed on
            // return, so its reason must be copied out here.
            lastFailureReason_ = kDecodeFailureSourceInaccessible;
            openError_ = decoder->lastOpenError();
            openFoundNoClip_ = decoder->lastOpenFoundNoClip();
            return false;
        }
        const CINEMADNG_HEADER& header = decoder->header();
        filePath_ = path;
        width_ = header.width;
        height_ = header.height;
        frameCount_ = static_cast<int64_t>(decoder->totalFrames());
        // A header rate of 0 counts as unset and becomes 24, which keeps the frame timestamps
        // computable.
        fps_ = header.fps != 0 ? static_cast<double>(header.fps) : 24.0;
        nextFrame_ = 0;
        updateMetadataFromHeader(header);
        decoder_ = std::move(decoder);
        lastFailureReason_ = kDecodeFailureNone;
        return true;
    } catch (const std::exception& e) {
        // An exception can arrive after the path and size were stored, so close() wipes them. It
        // also clears `openError_`, which is why the message is set afterwards.
        close();
        lastFailureReason_ = kDecodeFailureSourceInaccessible;
        openError_ = e.what();
        return false;
    } catch (...) {
        close();
        lastFailureReason_ = kDecodeFailureSourceInaccessible;
        openError_ = "unknown error";
        return false;
    }
}

// Can be called repeatedly and while nothing is open. Frames already handed out keep their sample
// buffers alive through their own shared pointers.
void QvxcRebuiltDecoderAdapter::close() {
    decoder_.reset();
    openError_.clear();
    openFoundNoClip_ = false;
    metadata_ = ImageMetadata{};
    filePath_.clear();
    width_ = height_ = 0;
    frameCount_ = nextFrame_ = 0;
    fps_ = 24.0;
    lastFailureReason_ = kDecodeFailureNone;
}

bool QvxcRebuiltDecoderAdapter::decodeNextFrame(RawFrame& out) {
    // Cleared before decoding, so that after a failed call these three do not still refer to the
    // previous frame.
    out.sourceData.reset();
    out.servoCorrection.reset();
    out.cpuCorrectedData.reset();
    if (!decoder_) {
        lastFailureReason_ = kDecodeFailureError;
        return false;
    }
    switch (decoder_->decodeNext()) {
        case kRebuiltDecodeOk: break;
        case kRebuiltDecodeEnd: lastFailureReason_ = kDecodeFailureEndOfClip; return false;
        case kRebuiltDecodeError: lastFailureReason_ = kDecodeFailureError; return false;
        default: return false;
    }
    if (decoder_->usesExternalOutput()) {
        // The samples are in the caller's memory, so the frame carries only size, index and
        // metadata; `sourceData` becomes empty too through the assignment below.
        out.data.reset();
    } else {
        auto slot = decoder_->currentRawFrameBufferShared();
        if (!slot || slot->empty()) {
            lastFailureReason_ = kDecodeFailureError;
            return false;
        }
        out.data = std::move(slot);
    }
    out.sourceData = out.data;
    out.width = width_;
    out.height = height_;
    out.stride = width_;
    out.frameIndex = nextFrame_;
    out.timestampUs = frameTimestampUs(nextFrame_, fps_);
    out.metadata = metadata_;
    // Only a delivered frame advances the index; each failure path returns before this.
    ++nextFrame_;
    lastFailureReason_ = kDecodeFailureNone;
    return true;
}

bool QvxcRebuiltDecoderAdapter::seek(long long frame) {
    if (!decoder_ || frame < 0 || frame >= frameCount_) return false;
    // A count of 0 runs the clip from `frame` to the last one: in a 100-frame file, seek(40)
    // leaves 40 to 99. The check above uses the whole file's count, so a later seek(10) is still
    // accepted.
    if (!decoder_->setClip(static_cast<uint64_t>(frame), 0)) {
        lastFailureReason_ = kDecodeFailureError;
        return false;
    }
    nextFrame_ = frame;
    lastFailureReason_ = kDecodeFailureNone;
    return true;
}

CINEMADNG_HEADER QvxcRebuiltDecoderAdapter::getHeader() const {
    return decoder_ ? decoder_->header() : CINEMADNG_HEADER();
}

int64_t QvxcRebuiltDecoderAdapter::warmupSequentialReads(uint64_t count) {
    if (count == 0 || !decoder_) return 0;
    return static_cast<int64_t>(
        decoder_->warmupSequentialReads(static_cast<uint64_t>(std::max<int64_t>(nextFrame_, 0)),
                                        count));
}

void QvxcRebuiltDecoderAdapter::setRawFrameBufferGrowthLimit(uint32_t n) {
    if (decoder_) decoder_->setRawFrameBufferGrowthLimit(n);
}

void QvxcRebuiltDecoderAdapter::setExternalOutputBuffer(uint16_t* output,
                                                        uint64_t capacitySamples) {
    // Held by the decoder alone: a call while closed is dropped, and each open starts with a new
    // decoder, so the buffer must be set again after it.
    if (decoder_) decoder_->setExternalOutputBuffer(output, capacitySamples);
}

void QvxcRebuiltDecoderAdapter::clearExternalOutputBuffer() {
    if (decoder_) decoder_->setExternalOutputBuffer(nullptr, 0);
}

DecodeFailureLocation QvxcRebuiltDecoderAdapter::getLastFailureLocation() const {
    return decoder_ ? decoder_->lastFailureLocation() : DecodeFailureLocation{};
}

BayerPattern QvxcRebuiltDecoderAdapter::mapHeaderBayerPattern(uint32_t cfaPhase) {
    static constexpr BayerPattern kPatterns[] = {BayerPattern::GRBG, BayerPattern::RGGB,
                                                 BayerPattern::BGGR, BayerPattern::GBRG};
    return cfaPhase < 4 ? kPatterns[cfaPhase] : BayerPattern::Unknown;
}

float QvxcRebuiltDecoderAdapter::safeReciprocalGain(float gain) {
    // Written as a negated comparison so that NaN is caught along with zero, negative and tiny
    // gains.
    if (!(gain > 1e-6f)) return 1.0f;
    const float reciprocal = 1.0f / gain;
    // Reached by gains above about a million, infinity included, whose reciprocal would black out
    // the channel. Otherwise 0.5 gives 2, and 0.01 gives 100, which is capped at 64.
    if (reciprocal < 1e-6f) return 1.0f;
    return std::min(reciprocal, 64.0f);
}

void QvxcRebuiltDecoderAdapter::updateMetadataFromHeader(const CINEMADNG_HEADER& header) {
    ImageMetadata m;
    // An unknown phase falls back to RGGB here, whereas the mapping function itself would answer
    // Unknown.
    m.bayerPattern = header.cfaPhase < 4 ? mapHeaderBayerPattern(header.cfaPhase)
                                         : BayerPattern::RGGB;
    m.bitDepth = header.effectiveBitDepth();
    m.whiteLevel = static_cast<float>(header.effectiveWhiteLevel());
    for (float& level : m.blackLevel) level = static_cast<float>(header.effectiveBlackLevel());
    m.wbGains[0] = 1.0f;
    m.wbGains[1] = safeReciprocalGain(header.asShotNeutral[0]);
    m.wbGains[2] = safeReciprocalGain(header.asShotNeutral[2]);
    m.wbGains[3] = 1.0f;
    m.colorTemperature = header.colorTemperature != 0 ? header.colorTemperature : 6500u;
    m.tint = header.tint;
    static constexpr int32_t kIsoCodes[] = {400, 640, 800, 1250, 1600};
    // Values 0 to 4 are indices into the table, larger ones are taken as the ISO itself: 3 gives
    // 1250, and 800 stays 800.
    m.iso = header.nISO <= 4 ? kIsoCodes[header.nISO] : static_cast<int32_t>(header.nISO);
    metadata_ = m;
    LogBuilder(Logger::Info) << "QvxcRebuiltDecoderAdapter: metadata iso=" << m.iso
                             << " (header nISO=" << header.nISO << ")";
}

}  // namespace quorvex::core
