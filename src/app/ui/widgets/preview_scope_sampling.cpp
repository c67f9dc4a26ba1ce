/*
 * Small pure calculations that limit how much picture data the scopes process, plus an environment
 * switch that is read anew on each call.
 */
#include "app/ui/widgets/preview_scope_sampling.h"

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace quorvex::app::ui {

QSize scopeReadbackSize(int width, int height) {
    if (width <= 0 || height <= 0) return QSize();
    // Integer division gives 0 for widths below 4, hence the lower bound of 1.
    const int columns = std::max(1, std::min(width / 4, kScopeReadbackMaxColumns));
    const double rows = std::round(static_cast<double>(columns) * height / width);
    return QSize(columns, std::max(1, static_cast<int>(rows)));
}

int rawScopeStep(int width, int height) {
    const long long side = std::max(width, height);
    // Rounds side / 512 up, then up again to an even number: 1920 gives 4, then 4; 1025 gives 3,
    // then 4.
    return static_cast<int>(2 * (((side + 511) / 512 + 1) / 2));
}

bool rawScopesRequested() {
    const QByteArray value = qgetenv("QUORVEX_RAW_SCOPES");
    return !value.isEmpty() && value.at(0) != '0';
}

}  // namespace quorvex::app::ui
