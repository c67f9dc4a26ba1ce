// Identifiers of clip library entries.
#pragma once

#include <string>

namespace quorvex::core {

// A new random UUID as lower-case text without braces (36 characters).
std::string GenerateClipId();

}  // namespace quorvex::core
