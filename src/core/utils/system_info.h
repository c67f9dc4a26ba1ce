// The block of lines every log starts with: build, FFmpeg libraries and machine.
#pragma once

#include <cstdint>
#include <string>

namespace quorvex::core {

inline constexpr const char* kApplicationVersion = "0.5.2.26101201";

void logSystemInfoAtStartup();
// "major.minor.micro" of an FFmpeg library version integer.
std::string FormatLibavVersion(unsigned version);
// "SYSTEM_INFO: RAM=<GiB rounded down> GB".
std::string FormatRamLine(uint64_t bytes);

}  // namespace quorvex::core
