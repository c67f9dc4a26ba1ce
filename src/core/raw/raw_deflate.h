// Decoder for one raw DEFLATE stream (RFC 1951, no zlib or gzip wrapper) held in memory, used for
// the compressed entries of calibration archives. Bit-serial and simple: archives are read once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvex::core {

// Inflates `size` bytes. `expectedSize` is the size the archive declares (0: not checked); the
// output may never grow beyond `outputLimit` bytes, whatever the stream claims, so a small hostile
// entry cannot expand into gigabytes. Throws CalibrationFormatError with a fixed message on any
// malformed stream; input after the last block is ignored.
std::vector<uint8_t> inflateRawDeflate(const uint8_t* data, size_t size, size_t expectedSize,
                                       size_t outputLimit);

}  // namespace quorvex::core
