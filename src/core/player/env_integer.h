// The player's reading of numeric QUORVEX_ switches: a decimal integer at the start of the text.
#pragma once

#include <cerrno>
#include <cstdlib>

namespace quorvex::core {

// True when the variable is set and its text begins with a decimal integer (sign allowed); the
// value, saturated to the range of long long, goes to value.
inline bool envLeadingInteger(const char* name, long long& value) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text, &end, 10);
    if (end == text) return false;
    value = parsed;
    return true;
}

}  // namespace quorvex::core
