// The codec library's own 560-byte reading of the clip header, and its repair rules.
//
//   0x000 .. 0x1cb  the fields of CINEMADNG_HEADER, unchanged
//   0x1cc           char[64] clipName      (0x1f0 in CINEMADNG_HEADER)
//   0x20c           float    fpsFloat      (0x230)
//   0x210           uint8[32] reservedBytes (0x234)
// The library's record has no colorMatrix3.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/interfaces/cinemadng_header.h"

namespace QVX {

inline constexpr size_t kLibraryHeaderBytes = 560;
inline constexpr size_t kLibraryCommonBytes = 0x1cc;

// The clip header from the library's record bytes (size at least kLibraryHeaderBytes);
// colorMatrix3 stays zero.
CINEMADNG_HEADER headerFromLibraryRecord(const uint8_t* record);
// The library's record of a header (for the defaults and for tests that write clips).
void libraryRecordFromHeader(const CINEMADNG_HEADER& header, uint8_t* record);

// The library's repairs, in order: crop size, noise model, date, camera model and software
// texts, frame rate, ISO index, clip name (from fileName when empty), orientation.
void repairLibraryHeader(CINEMADNG_HEADER& header, const std::string& fileName);

}  // namespace QVX
