// Lays a negative, its raw samples and an optional JPEG preview out as one little-endian DNG file
// and writes it to an open FILE.
//
// Layout: the 8-byte header; IFD0 (the preview in one JPEG strip with SubIFDs pointing at the raw
// IFD, or, without a preview, the raw image itself) carrying the DNG, colour and camera tags; the
// raw IFD; the EXIF IFD; then the preview and the raw data (lossless-JPEG tiles, predictor 1,
// two components per tile row; or one uncompressed 16-bit strip). No raw digest is written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "app/dng/dng_jpeg_preview.h"
#include "app/dng/dng_negative.h"

namespace quorvex::app::dng {

// A writer failure with a DNG SDK style error code (100000 and up).
class DngWriterError : public std::runtime_error {
public:
    DngWriterError(int code, const std::string& text) : std::runtime_error(text), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

inline constexpr int kDngErrorUnknown = 100000;
inline constexpr int kDngErrorImageTooBigTiff = 100014;

inline constexpr uint32_t kDngTileSize = 256;
inline constexpr uint32_t kDngFileBufferBytes = 8192;

// Tile width and height for an image: 256, or the image's own (even) width or height when it is
// smaller (readers misplace samples of tiles wider than the whole image); 128 wide for a 512-wide
// image, which LibRaw misreads as two 256-wide tile columns.
uint32_t DngTileWidth(uint32_t imageWidth);
uint32_t DngTileHeight(uint32_t imageHeight);

// Writes the whole file through file (buffered with kDngFileBufferBytes). Throws DngWriterError
// for layout limits, std::runtime_error with the system's error text when the file cannot be
// written (a full disk names "No space left on device"), and whatever the tile encoder throws.
// Does not close file.
void WriteDngFile(const DngNegative& negative, const uint16_t* raw, bool compress,
                  const DngJpegPreview* preview, std::FILE* file);

}  // namespace quorvex::app::dng
