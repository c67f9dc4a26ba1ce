// The clip library as restored at start-up keeps only clips the program can open.
#pragma once

namespace quorvex::core {
class FileInstanceManager;
}

namespace quorvex::app::ui {

// Removes, from the last entry to the first, every clip whose path no longer classifies as a
// supported source, logging each; saves the library once when any was removed. Returns the
// number removed.
int dropUnsupportedRestoredClips(core::FileInstanceManager& library);

}  // namespace quorvex::app::ui
