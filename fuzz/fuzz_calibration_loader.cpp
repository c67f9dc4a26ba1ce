// libFuzzer target for the calibration file reader: any bytes may come in; errors are fine,
// crashes, hangs and unbounded allocations are not.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "core/raw/calibration_file_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const quorvex::core::CalibrationData calibration = quorvex::core::parseCalibrationArchive(data, size);
        (void)calibration;
    } catch (const std::exception&) {
        // Malformed input is reported as an error; that is the expected outcome.
    }
    return 0;
}
