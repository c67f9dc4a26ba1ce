// The codec library's clip reader: opens one ".qvxc" clip, reads and repairs its header with the
// library's own rules, and decodes frames into one 16-bit output buffer on a private worker pool.
//
// Construction opens the clip and throws std::runtime_error when it cannot (file not opened,
// not a ".qvxc" name, a frame geometry the decoder cannot handle). The object is driven by one
// caller at a time; only cancel() may be called from another thread during write().
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/interfaces/cinemadng_header.h"

class QVXCDecoder {
public:
    explicit QVXCDecoder(const std::string& path);
    virtual ~QVXCDecoder();
    QVXCDecoder(const QVXCDecoder&) = delete;
    QVXCDecoder& operator=(const QVXCDecoder&) = delete;

    CINEMADNG_HEADER getHeader() const;
    uint64_t getTotalFrames() const;
    // Frames written by the last or running write().
    uint64_t getDecFrames() const;
    const std::vector<uint16_t>& getRaw() const { return raw_; }

    // Positions the reader at frame start (clamped to the last frame) and clears an earlier
    // read failure. Returns the clip length: count when 1 <= count <= total - start, else
    // total - start.
    uint64_t setClip(uint64_t start, uint64_t count);
    // Whether the reader can read (false after a failed seek).
    bool isReadable() const;
    // 0: the next frame was decoded into getRaw(); 1: it could not be read (buffer unchanged).
    int decode();

    // Decodes frames start .. start + count - 1 (count 0 or too large: to the end) to DNG files
    // "<folder>/<clip stem>_<8-digit index>.DNG". Nothing happens for start >= total.
    void write(const std::string& folder, uint64_t start, uint64_t count);
    // Writes a clip holding frames start .. start + count - 1 to destination (the clip itself
    // for an in-place trim). The result is written under a temporary name and renamed into
    // place, so a failure never damages the source; an existing destination other than the clip
    // is refused.
    bool trim(const std::string& destination, uint64_t start, uint64_t count);
    // Stops a running write() and waits for it; returns the first frame no task claimed.
    uint64_t cancel();

    class QVXCDecoderImplement;

private:
    std::unique_ptr<QVXCDecoderImplement> impl_;
    std::vector<uint16_t> raw_;
};
