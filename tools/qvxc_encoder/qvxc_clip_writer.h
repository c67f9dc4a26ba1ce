// Writes a whole ".qvxc" clip: the header record in a 4096-byte header area, then frames.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "core/interfaces/cinemadng_header.h"
#include "tools/qvxc_encoder/qvxc_frame_encoder.h"

namespace quorvex::tools {

// The record's defaults with the given geometry (crop size too) and the camera's colour matrices.
CINEMADNG_HEADER makeQvxcHeader(uint32_t width, uint32_t height);

class QvxcClipWriter {
public:
    QvxcClipWriter() = default;
    ~QvxcClipWriter();
    QvxcClipWriter(const QvxcClipWriter&) = delete;
    QvxcClipWriter& operator=(const QvxcClipWriter&) = delete;

    // Creates (or replaces) the file and writes the header area. The encoder's geometry comes
    // from the header's width and height.
    bool open(const std::string& path, const CINEMADNG_HEADER& header);
    // Encodes and appends one plane; reconstructed receives what a decoder must give back.
    bool appendPlane(const uint16_t* plane, std::vector<uint16_t>* reconstructed = nullptr);
    // Appends already encoded bytes (any length: tests write short or odd frames with it).
    bool appendBytes(const std::vector<uint8_t>& bytes);
    bool close();

    const QvxcFrameEncoder& encoder() const { return encoder_; }
    const std::string& error() const { return error_; }

private:
    bool fail(const std::string& message);

    std::ofstream stream_;
    QvxcFrameEncoder encoder_{0, 0};
    std::string path_;
    std::string error_;
};

}  // namespace quorvex::tools
