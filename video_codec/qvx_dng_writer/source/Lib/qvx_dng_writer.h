// The codec library's own CinemaDNG writer: one little-endian DNG file per frame of a clip,
// with lossless-JPEG tiles over the clip's centred active area.
//
// Build one writer per worker from the clip header (all per-clip work happens here), then call it
// once per frame. Failures are std::runtime_error with fixed English texts; nothing is logged.
// A writer is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/interfaces/cinemadng_header.h"

class QVXDNGWriter {
public:
    explicit QVXDNGWriter(const CINEMADNG_HEADER& header);
    ~QVXDNGWriter();
    QVXDNGWriter(const QVXDNGWriter&) = delete;
    QVXDNGWriter& operator=(const QVXDNGWriter&) = delete;

    // Writes one frame (width x height samples, row-major, each below 2^bitsPerSample) to path.
    // The file appears complete or not at all: it is written under a temporary name in the same
    // folder and renamed into place.
    void operator()(const std::vector<uint16_t>& raw, const std::string& path);

    class QVXDNGWriterImplement;
    const QVXDNGWriterImplement& implementation() const { return *impl_; }

private:
    std::unique_ptr<QVXDNGWriterImplement> impl_;
};
