// Reads a written classic TIFF/DNG file back and checks that the raw image's tiles lie inside the
// file and each looks like a whole JPEG stream (FF D8 ... FF D9). The raw IFD is the first of at
// most eight IFDs, SubIFDs before the chain, that has tile tables. Read-only; never throws.
#pragma once

#include <string>

namespace quorvex::app {

bool ValidateDngTilePayloads(const std::string& path, std::string& error);

}  // namespace quorvex::app
