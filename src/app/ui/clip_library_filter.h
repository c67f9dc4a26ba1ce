// The clip library as restored at start-up keeps only clips the program can open, or may open
// again once their files return.
#pragma once

namespace quorvex::core {
class FileInstanceManager;
}

namespace quorvex::app::ui {

// Removes, from the last entry to the first, every clip whose path holds something that is not a
// supported source (a folder, another kind of file), logging each; a clip whose file is missing
// stays. Saves the library once when any was removed. Returns the number removed.
int dropUnsupportedRestoredClips(core::FileInstanceManager& library);

}  // namespace quorvex::app::ui
