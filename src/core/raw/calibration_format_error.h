// The one error type of the calibration reader: its message is the load failure the user sees.
#pragma once

#include <stdexcept>
#include <string>

namespace quorvex::core {

class CalibrationFormatError : public std::runtime_error {
public:
    explicit CalibrationFormatError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace quorvex::core
