// Turns a raw crash report (return addresses and the crashed process's memory map) into a
// readable one: every address with its module, function and source line, read from the module
// files through libdwfl.
#pragma once

#include <string>

namespace quorvex::utils {

// The report text with its stack symbolised; empty when rawReport has no stack.
std::string symbolizeCrashReport(const std::string& rawReport);

}  // namespace quorvex::utils
