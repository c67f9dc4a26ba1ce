// Rewrites the first IFD of a written classic TIFF/DNG file (either byte order) so it carries a
// centred ActiveArea and a DefaultCropOrigin/DefaultCropSize of the wanted crop: the values and a
// new copy of the IFD are appended and the header's first-IFD pointer redirected. Every other byte
// stays, so offsets held elsewhere stay valid. Returns false with a text on failure; never throws.
#pragma once

#include <cstdint>
#include <string>

namespace quorvex::app {

struct DngCropMetadata {
    uint32_t fullWidth = 0;
    uint32_t fullHeight = 0;
    uint32_t activeWidth = 0;
    uint32_t activeHeight = 0;
};

bool PatchDngCropMetadata(const std::string& path, const DngCropMetadata& crop, std::string& error);

}  // namespace quorvex::app
