// CRC-32 (ISO-HDLC: reflected polynomial 0xEDB88320) for checking calibration archive entries.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvex::core {

// Advances a running CRC register over `length` bytes. The register starts at 0xFFFFFFFF and the
// checksum is its complement at the end; crc32() does both.
uint32_t updateCrc(uint32_t crc, const uint8_t* data, size_t length);

// The CRC-32 of a whole buffer; 0 for empty data.
uint32_t crc32(const uint8_t* data, size_t length);

}  // namespace quorvex::core
