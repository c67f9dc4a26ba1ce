/*
 * Takes the output count from the export's own frame planner and fills a translated two-line text
 * with it and the selection's figures.
 */
#include "app/ui/speed_sampling_text.h"

#include <QCoreApplication>

#include <algorithm>

#include "app/export/frame_duration_text.h"
#include "app/video/video_export_plan.h"

namespace quorvex::app::ui {

QString SpeedSamplingNoticeText(double speed, int rangeStart, int rangeEnd, double fps) {
    // Widened to 64 bits before subtracting, so extreme ends cannot overflow an int. Both ends
    // count: 10 to 19 gives 10 frames. A reversed range gives 1, so the unsigned cast below cannot
    // wrap.
    const long long sourceFrames = std::max<long long>(static_cast<long long>(rangeEnd) - rangeStart + 1, 1);
    // The same count the video export produces, so the notice never promises another length.
    const VideoFramePlan plan = BuildVideoFramePlan(rangeStart, static_cast<uint64_t>(sourceFrames), speed, false);
    // Each arg call fills the lowest marker left, so the calls must stay in the order %1 to %6.
    return QCoreApplication::translate("MainWindow",
                                       "%1x uses frame sampling in preview and export\nSource [%2-%3] · %4 frames → "
                                       "Output %5 frames · %6")
        .arg(QString::number(speed, 'f', 2))
        .arg(rangeStart)
        .arg(rangeEnd)
        .arg(sourceFrames)
        .arg(plan.outputCount)
        .arg(FormatFrameDuration(plan.outputCount, fps, false, false));
}

}  // namespace quorvex::app::ui
