// The clip decoder interface over the codec library's own reader (QVXCDecoder): the "legacy"
// back end that the decoder factory hands out when QUORVEX_USE_LEGACY_QVXC asks for it.
// Frames are copied once out of the library's single output buffer. Used by one thread at a
// time; no operation throws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/decoder/decoder.h"

class QVXCDecoder;

namespace quorvex::core {

// True exactly when path names an existing regular file (links followed). Never throws.
bool IsReadableInputFile(const std::string& path);

class QVXCDecoderAdapter final : public QvxcDecoderBase {
public:
    QVXCDecoderAdapter();
    ~QVXCDecoderAdapter() override;

    // On failure the adapter is left closed.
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
    const std::string& getFilePath() const override { return path_; }
    const char* backendName() const override { return "legacy"; }
    int getLastDecodeFailureReason() const override { return lastFailureReason_; }
    void clearLastDecodeFailureReason() override { lastFailureReason_ = kDecodeFailureNone; }

    // The frame metadata the adapter derives from a header; `previous` supplies the colour
    // temperature when the header has none. isoFromIndex tells whether nISO was an index.
    static ImageMetadata metadataFromHeader(const CINEMADNG_HEADER& header, const ImageMetadata& previous,
                                            bool* isoFromIndex = nullptr);

private:
    std::unique_ptr<QVXCDecoder> decoder_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    int64_t nextFrame_ = 0;
    int64_t frameCount_ = 0;
    double fps_ = 24.0;
    ImageMetadata metadata_;
    std::string path_;
    bool positioned_ = false;
    int lastFailureReason_ = kDecodeFailureNone;
};

}  // namespace quorvex::core
