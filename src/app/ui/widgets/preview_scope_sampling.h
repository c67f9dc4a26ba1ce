// How much of the picture the preview's scopes look at: the reduced size of the display
// read-back and the sampling step of the RAW statistics.
#pragma once

#include <QSize>

namespace quorvex::app::ui {

inline constexpr int kScopeReadbackMaxColumns = 1024;

// W / 4 columns (1..1024) with the picture's aspect; empty for a degenerate picture.
QSize scopeReadbackSize(int width, int height);

// Even step that grows with the larger side: 512 gives 2, 1920 gives 4, 4096 gives 8.
int rawScopeStep(int width, int height);

// QUORVEX_RAW_SCOPES is set, not empty and does not begin with "0".
bool rawScopesRequested();

}  // namespace quorvex::app::ui
