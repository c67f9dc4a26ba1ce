// Tells the player which of its decoders read DNG sources, so that a DNG file or folder plays
// with the DNG defaults of parallel decode and its failures are classified as DNG failures.
// Core cannot see the DNG adapter; the program (and each test program that plays DNG folders)
// registers this once, beside its other decoder registrations.
#pragma once

namespace quorvex::core {

void registerDngPlayerSource();

}  // namespace quorvex::core
