// Reading and writing whole TIFF words at file offsets, in the file's own byte order. Shared by
// the crop patch and the tile check, which work on written files rather than in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvex::app::dng {

// True only when all length bytes at offset were read.
bool ReadExact(int fd, uint64_t offset, void* buffer, size_t length);
// True only when all bytes were written at offset.
bool WriteExact(int fd, uint64_t offset, const void* buffer, size_t length);

uint16_t LoadU16(const uint8_t* bytes, bool littleEndian);
uint32_t LoadU32(const uint8_t* bytes, bool littleEndian);
void StoreU16(uint8_t* bytes, uint16_t value, bool littleEndian);
void StoreU32(uint8_t* bytes, uint32_t value, bool littleEndian);

}  // namespace quorvex::app::dng
