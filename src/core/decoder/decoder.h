// The interface every clip source is seen through, and the clip-specific extras.
// Decoders are held by shared ownership and used by one thread at a time. No operation throws:
// failures are reported by the result and, for clip decoders, by the last failure reason.
#pragma once

#include <string>

#include "core/interfaces/cinemadng_header.h"
#include "core/interfaces/raw_frame.h"

namespace quorvex::core {

class Decoder {
public:
    virtual ~Decoder() = default;

    // Closes whatever is open first.
    virtual bool open(const std::string& path) = 0;
    virtual void close() = 0;
    // Decodes the next frame into out and advances; false at the end of the clip or on error.
    virtual bool decodeNextFrame(RawFrame& out) = 0;
    // The next decodeNextFrame returns this frame (0 .. frame count - 1).
    virtual bool seek(long long frame) = 0;
    virtual int getWidth() const = 0;
    virtual int getHeight() const = 0;
    virtual int getBitDepth() const = 0;
    virtual long long getFrameCount() const = 0;
    virtual double getFPS() const = 0;
    virtual bool hasAudio() const = 0;
};

// Reasons returned by QvxcDecoderBase::getLastDecodeFailureReason.
enum DecodeFailureReason : int {
    kDecodeFailureNone = 0,
    kDecodeFailureEndOfClip = 1,
    kDecodeFailureSourceInaccessible = 2,
    kDecodeFailurePassedOn = 3,
    kDecodeFailureError = 4,
};

class QvxcDecoderBase : public Decoder {
public:
    // The clip header; the record's defaults when nothing is open.
    virtual CINEMADNG_HEADER getHeader() const = 0;
    virtual const std::string& getFilePath() const = 0;
    // "rebuilt" or "legacy".
    virtual const char* backendName() const = 0;
    virtual int getLastDecodeFailureReason() const = 0;
    virtual void clearLastDecodeFailureReason() = 0;
};

}  // namespace quorvex::core
