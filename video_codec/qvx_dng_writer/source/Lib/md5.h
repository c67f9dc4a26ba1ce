// MD5 message digest (RFC 1321); the DNG writer stamps each frame with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace QVX {

std::array<uint8_t, 16> md5(const uint8_t* data, size_t size);

}  // namespace QVX
