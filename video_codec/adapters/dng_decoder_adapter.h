// The Decoder for DNG sources: one DNG file played as a clip of one frame, or a folder of DNG
// files played as a clip with one frame per file in natural file-name order. DNG files are read
// through LibRaw. The decoder factory does not create it (no path classifies as a DNG kind).
// Used by one thread at a time; no operation throws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/decoder/decoder.h"

namespace quorvex::core {

// Orders file names naturally: digit runs compare as numbers (fewer leading zeros first when
// equal), other characters by byte value. Only the last path components are compared.
bool NaturalPathLess(const std::string& a, const std::string& b);

class DngDecoderAdapter final : public Decoder {
public:
    // Frames larger than this many samples are refused.
    static constexpr size_t kMaxSamples = size_t{1} << 28;

    bool open(const std::string& path) override;
    void close() override;
    bool decodeNextFrame(RawFrame& out) override;
    bool seek(long long frame) override;
    int getWidth() const override { return width_; }
    int getHeight() const override { return height_; }
    int getBitDepth() const override { return currentMetadata_.bitDepth; }
    long long getFrameCount() const override { return frameCount_; }
    double getFPS() const override { return fps_; }
    bool hasAudio() const override { return false; }

    // The folder's DNG files (regular files, links followed, extension ".dng" in any case) in
    // natural order; true when there is at least one.
    bool scanDngDirectory(const std::string& folder);
    // One file's metadata into the current metadata and the frame size.
    bool parseMetadataOnly(const std::string& file);
    // One file's raw image (plane 0) as 16-bit samples.
    bool readSingleDng(const std::string& file, SampleBuffer& samples, int& width, int& height);

    // The file or folder given to open (empty while closed): what another instance reopens.
    const std::string& sourcePath() const { return path_; }
    const std::vector<std::string>& files() const { return files_; }
    const ImageMetadata& currentMetadata() const { return currentMetadata_; }

private:
    // Everything of the open source but the two metadata records.
    void releaseSource();

    std::string path_;
    bool sequence_ = false;
    std::vector<std::string> files_;
    std::shared_ptr<SampleBuffer> singleSamples_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int64_t nextFrame_ = 0;
    int64_t frameCount_ = 0;
    double fps_ = 24.0;  // DNG sources play at 24 frames per second
    ImageMetadata currentMetadata_;
    ImageMetadata sequenceMetadata_;
    bool delivered_ = false;
};

}  // namespace quorvex::core
