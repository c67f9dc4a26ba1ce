/*
 * Writes a clip file in sequence: open() puts down the header area, each append adds frame bytes
 * straight after it, and close() reports whether everything reached the stream. Errors share one
 * path, fail(), which stores the message and closes the stream. A closed stream is therefore also
 * the sign that nothing more can be appended.
 */
#include "tools/qvxc_encoder/qvxc_clip_writer.h"

#include <cstring>

#include "core/decoder/qvxc_format.h"

namespace quorvex::tools {

CINEMADNG_HEADER makeQvxcHeader(uint32_t width, uint32_t height) {
    CINEMADNG_HEADER header;
    header.width = width;
    header.height = height;
    header.cropWidth = width;
    header.cropHeight = height;
    std::memcpy(header.colorMatrix1, kCameraColorMatrixA, sizeof header.colorMatrix1);
    std::memcpy(header.colorMatrix2, kCameraColorMatrixD65, sizeof header.colorMatrix2);
    return header;
}

QvxcClipWriter::~QvxcClipWriter() {
    // The outcome of this close is not reported, so callers who need to know that the clip is
    // complete must call close() themselves.
    if (stream_.is_open()) stream_.close();
}

bool QvxcClipWriter::fail(const std::string& message) {
    error_ = message;
    // Closing here stops later appends from adding frames after a partial write; they fail with
    // "clip is not open", which then replaces this message.
    if (stream_.is_open()) stream_.close();
    return false;
}

bool QvxcClipWriter::open(const std::string& path, const CINEMADNG_HEADER& header) {
    error_.clear();
    path_ = path;
    // An unsupported size does not fail here: the header is still written, appendBytes still
    // works, and appendPlane reports the size.
    encoder_ = QvxcFrameEncoder(header.width, header.height);
    stream_.open(path, std::ios::binary | std::ios::trunc);
    if (!stream_) return fail("cannot create " + path);
    // Zero-filled to the full area size, so the bytes after the header record are defined and the
    // first frame starts at a fixed offset.
    std::vector<char> area(core::qvxc::kHeaderAreaBytes, 0);
    std::memcpy(area.data(), &header, sizeof(CINEMADNG_HEADER));
    stream_.write(area.data(), static_cast<std::streamsize>(area.size()));
    if (!stream_) return fail("cannot write the header of " + path);
    return true;
}

bool QvxcClipWriter::appendPlane(const uint16_t* plane, std::vector<uint16_t>* reconstructed) {
    if (!stream_.is_open()) return fail("clip is not open");
    // For an invalid size encode() returns no bytes, and appending those would look like success.
    if (!encoder_.valid()) {
        return fail("frame size " + std::to_string(encoder_.width()) + "x" +
                    std::to_string(encoder_.height()) +
                    " cannot be encoded (width and height must be non-zero multiples of 8 below 65536)");
    }
    return appendBytes(encoder_.encode(plane, reconstructed));
}

bool QvxcClipWriter::appendBytes(const std::vector<uint8_t>& bytes) {
    if (!stream_.is_open()) return fail("clip is not open");
    stream_.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    if (!stream_) return fail("cannot write to " + path_);
    return true;
}

bool QvxcClipWriter::close() {
    // After a failure the stream is already closed and the stored message makes this false. A
    // second close after a good one, or a close without any open, gives true.
    if (!stream_.is_open()) return error_.empty();
    // Flushed before the state is read, so an error in writing out buffered bytes is still
    // noticed.
    stream_.flush();
    const bool ok = static_cast<bool>(stream_);
    stream_.close();
    if (!ok) return fail("cannot write to " + path_);
    return true;
}

}  // namespace quorvex::tools
