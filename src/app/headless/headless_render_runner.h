// The headless render: one RAW frame (a clip's frame or a bare 16-bit Bayer file), optionally
// RAW-corrected, developed by the GL ISP in an offscreen context, read back, described by an
// optional statistics JSON file, optionally cropped and saved as an image.
#pragma once

#include <QString>

#include "app/headless/headless_render_options.h"

namespace quorvex::app {

struct OutputStop;

// Runs on the application's thread once the application object exists. True on success; false
// with one message in error, which leaves the input out (a failure line names it first). The
// image is saved first, the statistics after it; a wait for a FIFO that nobody has opened ends at
// stop (false, and stop->stopped set).
bool RunHeadlessRender(const HeadlessRenderOptions& options, QString& error, OutputStop* stop = nullptr);

}  // namespace quorvex::app
