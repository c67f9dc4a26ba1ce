// The options of a headless export that only some formats take: "--profile" (H.264: baseline,
// main, high; H.265: main, main10) and "--bitrate" (H.264 and H.265). Checked before any export
// starts, so a value the encoder would turn down is named with what the format takes.
#pragma once

#include <QString>

#include "app/headless/headless_export_options.h"

namespace quorvex::app {

// The refusal of the first such option the chosen format cannot take; empty when they fit, or
// when the format itself is unknown (the run refuses that). profileGiven: "--profile" was on the
// command line, so an empty profile is a value the format cannot take.
QString codecOptionRefusal(const HeadlessExportOptions& options, bool profileGiven);

}  // namespace quorvex::app
