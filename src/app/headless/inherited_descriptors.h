// The descriptors the process was started with. Only these are the caller's: a name such as
// /dev/fd/N for any other number reaches a file the program opened itself (its log, its signal
// pipe) or nothing, and an output written there would be lost in the program's own files.
#pragma once

namespace quorvex::app {

// Notes which descriptors are open now. Call first in main, before anything opens a file; later
// calls do nothing.
void recordInheritedDescriptors();

// Whether descriptor was open when recordInheritedDescriptors ran; true for every number in a
// process that never recorded them (a test driving a run directly).
bool wasInherited(int descriptor);

}  // namespace quorvex::app
