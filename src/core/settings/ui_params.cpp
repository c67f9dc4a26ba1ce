/*
 * Resolves a clip's frame rate: its own value first, then the table, then 24.
 */
#include "core/settings/ui_params.h"

float UIParams::getActualFPS() const {
    if (fFPS > 0.001f) return fFPS;  // a NaN is not greater
    // A negative index becomes a huge unsigned value, so one comparison covers both ends.
    const auto index = static_cast<uint32_t>(emsubFPS);
    if (index >= static_cast<uint32_t>(kSupportedFPSCount)) return 24.0f;
    return kSupportedFPS[index].fps;
}
