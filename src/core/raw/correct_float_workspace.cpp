/*
 * Starts and ends the life of the scratch buffer; init clears the pointer without freeing, so a
 * workspace that owns memory needs reset instead.
 */
#include "core/raw/correct_float_workspace.h"

#include <cstdlib>

extern "C" {

void correct_float_workspace_init(CorrectFloatWorkspace_t* workspace) {
    if (workspace == nullptr) return;
    workspace->data = nullptr;
    workspace->capacity = 0;
}

void correct_float_workspace_reset(CorrectFloatWorkspace_t* workspace) {
    if (workspace == nullptr) return;
    std::free(workspace->data);
    workspace->data = nullptr;
    workspace->capacity = 0;
}

}  // extern "C"
