/*
 * Reads numbers and on/off switches from environment variables, treating an empty variable like an
 * unset one. Both number readers share one parser and cap at 1024, but differ below 1:
 * getenv_int() turns negatives into 0, while getenvPositive() rejects zero and negatives.
 */
#include "core/utils/env.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace quorvex::core {

namespace {
// Parses the leading base-10 number of text; false when no character was consumed.
bool parseLeadingNumber(const char* text, long long& value) {
    char* end = nullptr;
    errno = 0;
    // Trailing text is ignored, so "12abc" gives 12. A number too large for long long saturates
    // and is then capped by the callers.
    const long long parsed = std::strtoll(text, &end, 10);
    if (end == text) return false;
    value = parsed;
    return true;
}
}  // namespace

int getenv_int(const char* name, int defaultValue) {
    if (name == nullptr) return defaultValue;
    const char* text = std::getenv(name);
    if (text == nullptr || text[0] == '\0') return defaultValue;
    long long value = 0;
    if (!parseLeadingNumber(text, value)) return defaultValue;
    // Only the parsed number is clamped; defaultValue is returned as given.
    return static_cast<int>(std::clamp<long long>(value, 0, 1024));
}

bool getenvFlag(const char* name) {
    if (name == nullptr) return false;
    const char* text = std::getenv(name);
    if (text == nullptr || text[0] == '\0') return false;
    for (const char* off : {"0", "off", "OFF", "false", "FALSE"}) {
        // The match is exact, so "Off" or "no" counts as on.
        if (std::strcmp(text, off) == 0) return false;
    }
    return true;
}

bool getenvPositive(const char* name, int& value) {
    const char* text = name != nullptr ? std::getenv(name) : nullptr;
    if (text == nullptr || text[0] == '\0') return false;
    long long parsed = 0;
    // On failure value is left untouched.
    if (!parseLeadingNumber(text, parsed) || parsed <= 0) return false;
    value = static_cast<int>(std::min<long long>(parsed, 1024));
    return true;
}

}  // namespace quorvex::core
