// The default clip decoder: the own QvxcRebuiltDecoder behind the Decoder interface. Frames
// share the decoder's ring slots, so they reach the player without a copy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/decoder/decoder.h"
#include "core/decoder/qvxc_group_decode.h"
#include "core/interfaces/raw_frame.h"

namespace quorvex::core {

class QvxcRebuiltDecoder;

class QvxcRebuiltDecoderAdapter final : public QvxcDecoderBase {
public:
    QvxcRebuiltDecoderAdapter();
    ~QvxcRebuiltDecoderAdapter() override;

    bool open(const std::string& path) override;
    void close() override;
    bool decodeNextFrame(RawFrame& out) override;
    bool seek(long long frame) override;
    int getWidth() const override { return static_cast<int>(width_); }
    int getHeight() const override { return static_cast<int>(height_); }
    int getBitDepth() const override { return metadata_.bitDepth; }
    long long getFrameCount() const override { return frameCount_; }
    double getFPS() const override { return fps_; }
    bool hasAudio() const override { return false; }

    CINEMADNG_HEADER getHeader() const override;
    const std::string& getFilePath() const override { return filePath_; }
    const char* backendName() const override { return "rebuilt"; }
    int getLastDecodeFailureReason() const override { return lastFailureReason_; }
    void clearLastDecodeFailureReason() override { lastFailureReason_ = kDecodeFailureNone; }

    // Extras, reached by a dynamic cast; no effect while closed.
    // Reads up to count frames ahead of the next one so the OS caches them; frames read.
    int64_t warmupSequentialReads(uint64_t count);
    void setRawFrameBufferGrowthLimit(uint32_t n);
    void setExternalOutputBuffer(uint16_t* output, uint64_t capacitySamples);
    void clearExternalOutputBuffer();
    DecodeFailureLocation getLastFailureLocation() const;
    // Why the last open failed, in a few words ("file is smaller than its header"); empty after
    // a successful open.
    const std::string& lastOpenError() const { return openError_; }
    // Whether the last open failed because the file holds no clip.
    bool lastOpenFoundNoClip() const { return openFoundNoClip_; }
    // The decoder inside, while open (diagnostics and tests).
    QvxcRebuiltDecoder* rebuiltDecoder() { return decoder_.get(); }

    static BayerPattern mapHeaderBayerPattern(uint32_t cfaPhase);
    static float safeReciprocalGain(float gain);

private:
    void updateMetadataFromHeader(const CINEMADNG_HEADER& header);

    std::unique_ptr<QvxcRebuiltDecoder> decoder_;
    ImageMetadata metadata_;
    std::string filePath_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    int64_t frameCount_ = 0;
    int64_t nextFrame_ = 0;
    double fps_ = 24.0;
    int lastFailureReason_ = kDecodeFailureNone;
    std::string openError_;
    bool openFoundNoClip_ = false;
};

}  // namespace quorvex::core
