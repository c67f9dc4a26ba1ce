// One NumPy ".npy" array inside a calibration archive entry: its dtype, shape and a view of the
// payload. Only the three header keys the calibration needs are looked at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvex::core {

struct NpyArray {
    std::string dtype;
    std::vector<uint64_t> shape;
    bool fortranOrder = false;
    // The payload inside the entry's bytes (C order).
    const uint8_t* payload = nullptr;
    size_t payloadSize = 0;

    // Product of the dimensions. Throws CalibrationFormatError("invalid npy shape") when the product
    // does not fit in 64 bits.
    uint64_t elementCount() const;
};

// Parses one entry. Throws CalibrationFormatError for a malformed header, and the number
// conversion's own exception for a shape piece that is not a decimal number. The result points
// into `bytes`, which must outlive it.
NpyArray parseNpy(const std::vector<uint8_t>& bytes);

}  // namespace quorvex::core
