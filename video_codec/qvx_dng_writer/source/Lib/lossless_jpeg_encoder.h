// Lossless JPEG (ITU-T T.81 process 14: SOF3, Huffman coded, predictor 1) for DNG raw tiles.
//
// One encoder serves every DNG writer of the program: the codec library's own writer and the
// CinemaDNG export both code their raw tiles here.
//
// Contract:
// - Failures throw std::runtime_error with a fixed English text; nothing is logged.
// - encodeLosslessJpeg is reentrant (all state lives in the call).
// - encodeLosslessJpegTiles runs its own worker threads and joins them before it returns or
//   throws; the first worker failure is rethrown.
// - Each stream uses its own optimal Huffman table per component (two passes over the data: the
//   table pass only counts categories; the coding pass computes the differences again rather
//   than keeping them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace QVX::ljpeg {

// One complete JPEG stream (SOI .. EOI) coding lines x samplesPerLine pixels of `components`
// interleaved samples, each below 2^precision.
// Sample c of pixel x in line y is samples[y * rowStride + x * pixelStride + c].
// Limits: lines and samplesPerLine 1..65535, components 1..4, precision 2..16, steps > 0.
std::vector<uint8_t> encodeLosslessJpeg(const uint16_t* samples, uint32_t lines,
                                        uint32_t samplesPerLine, uint32_t components,
                                        uint32_t precision, int rowStride, int pixelStride);

struct EncodedTiles {
    // One stream per tile, row-major: index = tile row * tilesAcross + tile column.
    std::vector<std::vector<uint8_t>> tiles;
    uint32_t tilesAcross = 0;
    uint32_t tilesDown = 0;
};

// Codes the activeWidth x activeHeight area centred in a width x height CFA frame (row-major,
// width * height samples) as tiles of tileWidth x tileHeight. Edge tiles are padded with zeros.
// Each tile line is coded as tileWidth / 2 pixels of two components (neighbouring CFA samples),
// the layout DNG readers expect. threads 0 means the hardware concurrency.
// The active area must lie inside the frame; a larger one is refused.
// Readers built on dcraw's loader (LibRaw) misplace samples of tiles wider than the whole image,
// so callers that write small images choose a tile width no larger than the image's.
EncodedTiles encodeLosslessJpegTiles(const std::vector<uint16_t>& samples, uint32_t width,
                                     uint32_t height, uint32_t activeWidth,
                                     uint32_t activeHeight, uint32_t bitsPerSample,
                                     uint32_t tileWidth, uint32_t tileHeight, uint32_t threads);
// The same over a plane the caller holds elsewhere: sampleCount samples at samples (refused like
// a vector of that size).
EncodedTiles encodeLosslessJpegTiles(const uint16_t* samples, size_t sampleCount, uint32_t width,
                                     uint32_t height, uint32_t activeWidth, uint32_t activeHeight,
                                     uint32_t bitsPerSample, uint32_t tileWidth,
                                     uint32_t tileHeight, uint32_t threads);

}  // namespace QVX::ljpeg
