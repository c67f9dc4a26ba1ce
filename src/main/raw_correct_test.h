// "--raw-correct-test": corrects one bare raw16 frame file with the calibration RAW corrector and
// writes the result, optionally timing repeated corrections. No application object, GPU or clip.
// The benchmark line goes to standard output; a failure comes back as its message.
#pragma once

#include <string>

namespace quorvex::app {

struct LaunchOptions;
struct OutputStop;

// True when the corrected frame was written; false with the reason in error. A wait for a FIFO
// that nobody has opened ends at stop (false, and stop->stopped set).
bool runRawCorrectionTest(const LaunchOptions& options, std::string& error, OutputStop* stop = nullptr);

}  // namespace quorvex::app
