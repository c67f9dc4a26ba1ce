// Small headers and planes for the DNG tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/dng/dng_header_builder.h"
#include "core/interfaces/cinemadng_header.h"

namespace quorvex::test {

// A 10-bit clip header of this size with the program's matrices, texts and a time code.
inline CINEMADNG_HEADER dngTestHeader(uint32_t width, uint32_t height, uint8_t phase = 1) {
    CINEMADNG_HEADER h;
    h.width = width;
    h.height = height;
    h.cropWidth = width;
    h.cropHeight = height;
    h.cfaPhase = phase;
    h.blackLevel = 32;
    h.whiteLevel = 1023;
    h.bitDepth = 10;
    std::memcpy(h.colorMatrix1, quorvex::app::kColorMatrix1, sizeof h.colorMatrix1);
    std::memcpy(h.colorMatrix2, quorvex::app::kColorMatrix2, sizeof h.colorMatrix2);
    h.setTextSlot(CINEMADNG_HEADER::UniqueCameraModel, "QUORVEX KIVRA");
    h.setTextSlot(CINEMADNG_HEADER::Make, "QUORVEX");
    h.setTextSlot(CINEMADNG_HEADER::Model, "KIVRA");
    h.setTextSlot(CINEMADNG_HEADER::Software, "Ruru 0.5");
    h.setTextSlot(CINEMADNG_HEADER::CameraSerialNumber, "SN-0042");
    h.setTextSlot(CINEMADNG_HEADER::LensMake, "Lensmaker");
    h.setTextSlot(CINEMADNG_HEADER::UserComment, "take <1> & more");
    h.setTextSlot(CINEMADNG_HEADER::FirmwareVersion, "fw 1.2.3");
    h.setClipName("A001_C002.qvxc");
    return h;
}

// Deterministic samples below limit.
inline std::vector<uint16_t> dngTestPlane(uint32_t width, uint32_t height, uint32_t limit = 1024,
                                          uint32_t seed = 1) {
    std::vector<uint16_t> plane(size_t{width} * height);
    uint32_t state = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < plane.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        // Smooth picture plus noise, like a sensor.
        const uint32_t x = static_cast<uint32_t>(i % width), y = static_cast<uint32_t>(i / width);
        plane[i] = static_cast<uint16_t>(((x * 3 + y * 2) + (state >> 27)) % limit);
    }
    return plane;
}

}  // namespace quorvex::test
