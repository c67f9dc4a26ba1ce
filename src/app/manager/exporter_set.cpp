/*
 * Builds the default set of exporters, wrapping each concrete class in a callable that creates a
 * new exporter, passes its arguments on unchanged to run and returns the result, so the caller
 * needs only the shared signature.
 */
#include "app/manager/exporter_set.h"

#include "app/video/video_exporter.h"

namespace quorvex::app {

// The lambdas capture nothing, so the set can be copied and kept for any length of time.
ExporterSet ExporterSet::Default() {
    ExporterSet set;
    set.video = [](const VideoExportContext& context, int fileIndex,
                   const FileProgressCallback& fileProgress,
                   const OverallProgressCallback& overallProgress, uint64_t doneFramesBefore,
                   uint64_t totalAllFrames, std::chrono::steady_clock::time_point exportStart) {
        // Lives on the stack for one call, so it gets no parent: a QObject parent would try to
        // delete it.
        VideoExporter exporter(nullptr);
        return exporter.run(context, fileIndex, fileProgress, overallProgress, doneFramesBefore,
                            totalAllFrames, exportStart);
    };
    set.dng = [](const DngExportContext& context, int fileIndex,
                 const FileProgressCallback& fileProgress,
                 const OverallProgressCallback& overallProgress, uint64_t doneFramesBefore,
                 uint64_t totalAllFrames, std::chrono::steady_clock::time_point exportStart) {
        // Made anew per call, so no member state carries over between jobs.
        DngExporter exporter;
        return exporter.run(context, fileIndex, fileProgress, overallProgress, doneFramesBefore,
                            totalAllFrames, exportStart);
    };
    set.qvxc = [](const QvxcExportContext& context, int fileIndex,
                  const FileProgressCallback& fileProgress,
                  const OverallProgressCallback& overallProgress, uint64_t doneFramesBefore,
                  uint64_t totalAllFrames, std::chrono::steady_clock::time_point exportStart) {
        QvxcExporter exporter;
        return exporter.run(context, fileIndex, fileProgress, overallProgress, doneFramesBefore,
                            totalAllFrames, exportStart);
    };
    return set;
}

}  // namespace quorvex::app
