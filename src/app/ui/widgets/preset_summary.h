// The three-line text of a preset's settings shown on its card in the presets drawer.
#pragma once

#include <QString>

#include "core/settings/vado_settings.h"

namespace quorvex::app::ui {

// "Image: …", "Frame: …" and "Lens: …" joined with line feeds. The compact form lists the image
// values alone; the detailed form (tooltip, accessible description) names each of them.
QString presetSummary(const quorvex::core::VadoSettings& settings, bool detailed);

// value rounded to the nearest integer, halves away from zero; clamped to the int range, and 0
// for a value that is not a number (a hand-edited preset file may hold anything).
int roundHalfAwayFromZero(double value);

}  // namespace quorvex::app::ui
