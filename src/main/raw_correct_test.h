// "--raw-correct-test": corrects one bare raw16 frame file with the calibration RAW corrector and
// writes the result, optionally timing repeated corrections. No application object, GPU or clip.
// Messages go to standard error, the benchmark line to standard output.
#pragma once

namespace quorvex::app {

struct LaunchOptions;

// True when the corrected frame was written.
bool runRawCorrectionTest(const LaunchOptions& options);

}  // namespace quorvex::app
