// The second half of a job's road through the run: the running reserve check, the announced
// target, the exporter call with its context, the verdict on its result, removal of incomplete
// output, the job's last progress and its completion; and the handler that turns an exception of
// this stretch into a failed job.
#include <QCoreApplication>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/export/disk_space_guard.h"
#include "app/export/exporter_run_contract.h"
#include "app/export/file_name_text.h"
#include "app/manager/export_manager.h"
#include "app/manager/export_run_state.h"
#include "core/utils/logger.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quorvex::app::ExportRunState;
using quorvex::app::PreparedExportJob;

namespace {

constexpr uint64_t kGiB = 1ull << 30;

int wholeSecondsSince(Clock::time_point from) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - from).count());
}

struct JobOutcome {
    uint64_t done = 0;
    bool incomplete = true;
    bool errorReported = false;
    // The whole output this job's exporter named (the target, or the next free "_g<n>" name when
    // another run took the target meanwhile); empty when it named none. Exporters write under
    // temporary names and remove them themselves.
    std::string published;
};

// The whole file an exporter that neither failed nor was cancelled named: the one it reports, or
// the job's target when it reports none.
std::string namedOutput(const std::string& published, const PreparedExportJob& job) {
    return published.empty() ? job.paths.target : published;
}

}  // namespace

void ExportManager::handleJobException(ExportRunState& run, const PreparedExportJob& job) {
    // Nothing under the job's final name is its own: exporters name their output only when it
    // is whole, and a job that threw did not get there.
    LogBuilder(Logger::Error) << "ExportManager: per-item error caught for index=" << run.fileIndex;
    failJob(run, job.item, run.fileIndex, QCoreApplication::translate("ExportManager", "Export failed (check logs)"));
}

void ExportManager::dispatchJob(ExportRunState& run, PreparedExportJob& job) {
    const int fileIndex = run.fileIndex;
    try {
        try {
            std::error_code spaceError;
            const fs::space_info space = fs::space(job.paths.exportRoot, spaceError);
            if (!spaceError && space.available < kGiB) {
                LogBuilder(Logger::Error) << "ExportManager: Insufficient disk space: "
                                          << quorvex::app::FormatBytes(space.available) << " available";
                throw std::runtime_error("Insufficient disk space");
            }
        } catch (const std::runtime_error&) {
            throw;
        } catch (const std::exception& e) {
            LogBuilder(Logger::Warning) << "ExportManager: Failed to check disk space: " << e.what();
        }
        emit SendExportTarget(fileIndex, quorvex::app::fileNameText(job.paths.target));

        const ExportItem& item = job.item;
        auto fileProgress = [this](int percent, const std::string& label, int elapsed, int remaining) {
            emitFileProgress(percent, label, elapsed, remaining);
        };
        auto overallProgress = [this](int percent, int index, int elapsed, int remaining) {
            emitOverallProgress(percent, index, elapsed, remaining);
        };
        // Full-disk marked errors stop the rest of the run.
        auto reportMarkedError = [&](const std::string& error) {
            if (quorvex::app::HasFatalDiskMarker(error)) {
                run.cancel->cancel();
                emit SendExportError(fileIndex, quorvex::app::fileNameText(quorvex::app::FatalDiskDisplayText(error)));
            } else {
                emit SendExportError(fileIndex, quorvex::app::fileNameText(error));
            }
        };

        // The job, its range and the run controls, the same for every exporter.
        auto fillCommon = [&](quorvex::app::ExporterContextCommon& context) {
            context.item = item;
            context.startFrame = item.range.start;
            context.frameCount = job.count;
            context.cancel = run.cancel->flag();
            context.runCancel = run.cancel.get();
            context.paused = &paused;
            context.pauseMutex = &pauseMutex;
            context.pauseCv = &pauseCv;
        };

        JobOutcome outcome;
        uint64_t weight = job.count;
        if (job.paths.isVideo) {
            quorvex::app::VideoExportContext context;
            fillCommon(context);
            context.finalVideoPath = job.paths.finalVideoPath;
            context.outDir = job.paths.outDir;
            context.plannedFrames = quorvex::app::PlannedFrameWeight(item);
            context.outputWidth = exportWidth;
            context.outputHeight = exportHeight;
            if (job.rawCorrection) context.rawPostProcessor = rawPostProcessor;
            context.badPixel = badPixelParams;
            const quorvex::app::VideoExportResult result =
                exporters.video(context, fileIndex, fileProgress, overallProgress, run.doneFrames,
                                run.totalAllFrames, run.exportStart);
            // A file that got its name is complete: a cancel that came while it was being closed
            // does not undo it.
            if (!result.cancelled && !result.failed && result.decodedFrames >= result.expectedFrames) {
                outcome.incomplete = false;
            }
            if (result.outputPath != context.finalVideoPath) {
                emit SendExportError(fileIndex, QStringLiteral("Export output path mismatch; refusing to mark output complete."));
                LogBuilder(Logger::Error) << "ExportManager: video output path mismatch expected="
                                          << context.finalVideoPath << " actual=" << result.outputPath;
                outcome.errorReported = true;
                outcome.incomplete = true;
            }
            LogBuilder(Logger::Info) << "ExportManager: video result fileIndex=" << fileIndex
                                     << " target=" << job.paths.target
                                     << " finalVideoPath=" << context.finalVideoPath
                                     << " resultPath=" << result.outputPath << " bytes=" << result.outputBytes
                                     << " decoded=" << result.decodedFrames
                                     << " expected=" << result.expectedFrames
                                     << " error=" << (result.failed ? 1 : 0);
            if (result.failed && !result.error.empty()) {
                reportMarkedError(result.error);
                outcome.errorReported = true;
            }
            if (!result.failed && !result.cancelled) outcome.published = namedOutput(result.publishedPath, job);
            outcome.done = result.decodedFrames;
            weight = quorvex::app::PlannedFrameWeight(item);
        } else if (job.paths.targetType == 2) {
            quorvex::app::QvxcExportContext context;
            fillCommon(context);
            context.outputDir = job.paths.outDir;
            context.target = job.paths.target;
            context.sourceFrameCount = job.sourceFrames;
            context.sourceBytes = job.sourceBytes;
            context.countMode = qvxcCountMode;
            const quorvex::app::QvxcExportResult result =
                exporters.qvxc(context, fileIndex, fileProgress, overallProgress, run.doneFrames,
                               run.totalAllFrames, run.exportStart);
            if (!result.cancelled && !result.failed && result.framesWritten != 0) {
                outcome.incomplete = false;
            }
            if (result.failed && !result.error.empty()) {
                // A full disk stops the rest of the run here too, as for DNG and video.
                reportMarkedError(result.error);
                outcome.errorReported = true;
            }
            if (!result.failed && !result.cancelled) outcome.published = namedOutput(result.publishedPath, job);
            outcome.done = result.framesWritten;
        } else {
            quorvex::app::DngExportContext context;
            fillCommon(context);
            context.outputDir = job.paths.outDir;
            context.sourceFrameCount = job.sourceFrames;
            context.sourceBytes = job.sourceBytes;
            context.standardDng = item.formatIndex == 0 || item.formatIndex == 5;
            if (job.rawCorrection) context.rawPostProcessor = rawPostProcessor;
            context.badPixel = badPixelParams;
            const quorvex::app::DngExportResult result =
                exporters.dng(context, fileIndex, fileProgress, overallProgress, run.doneFrames,
                              run.totalAllFrames, run.exportStart);
            // A whole sequence has its final name already; a later cancel does not undo it.
            if (!result.cancelled && !result.failed && result.framesWritten >= result.expectedFrames) {
                outcome.incomplete = false;
            }
            if (result.failed && !result.error.empty()) {
                reportMarkedError(result.error);
                outcome.errorReported = true;
            }
            outcome.published = result.outputDir;  // empty unless the sequence is whole
            outcome.done = result.framesWritten;
        }
        // The output went to the next free name: that is the job's target now.
        if (!outcome.published.empty() && outcome.published != job.paths.target) {
            emit SendExportTarget(fileIndex, quorvex::app::fileNameText(outcome.published));
        }
        LogBuilder(Logger::Info) << "ExportManager: finished writing fileIndex=" << fileIndex
                                 << " path=" << item.filePath << " finalDecFrames=" << outcome.done
                                 << " expected=" << job.count;

        const bool flagged = outcome.incomplete || outcome.errorReported;
        const uint64_t shownTotal = outcome.done == 0 ? weight : std::min(outcome.done, weight);
        const uint64_t shownDone = std::min(outcome.done, shownTotal);
        int percent = shownTotal == 0 ? 0 : static_cast<int>(shownDone * 100 / shownTotal);
        if (percent == 100 && flagged) percent = 99;
        const QString label = QStringLiteral("%1/%2").arg(shownDone).arg(shownTotal);

        run.doneFrames = std::min(run.doneFrames + weight, run.totalAllFrames);
        const int elapsed = wholeSecondsSince(run.exportStart);
        int remaining = 0;
        if (run.doneFrames != 0 && run.doneFrames < run.totalAllFrames) {
            remaining = static_cast<int>((run.totalAllFrames - run.doneFrames) *
                                         static_cast<uint64_t>(elapsed) / run.doneFrames);
        } else if (run.doneFrames == 0 && run.totalAllFrames != 0) {
            remaining = -1;
        }
        int overall = run.totalAllFrames == 0 ? 0 : static_cast<int>(run.doneFrames * 100 / run.totalAllFrames);
        if (overall == 100 && flagged) overall = 99;
        emit SendSaveAllSig(overall, fileIndex, elapsed, remaining);
        // The job's own time, not the run's: the dialog keeps it as the finished task's time.
        emit SendSaveSig(percent, label, jobSeconds(run), 0);

        if (outcome.incomplete) {
            // Only a file this job's exporter named is removed. A file exporter that failed or was
            // cancelled has removed what it wrote, and a DNG job its temporary folder: what is under
            // the target's name then is someone else's (one that took the name while this job ran).
            if (!outcome.published.empty()) {
                LogBuilder(Logger::Info)
                    << "ExportManager: incomplete export for fileIndex=" << fileIndex
                    << ", removing target=" << outcome.published;
                quorvex::app::RemoveExportTarget(outcome.published);
            }
            if (!run.cancel->isSet() && !outcome.errorReported) {
                emit SendExportError(fileIndex, QStringLiteral("Export failed or incomplete"));
                outcome.errorReported = true;
            }
        }
        emit SendFileCompleted(fileIndex, !outcome.incomplete && !outcome.errorReported);
        ++run.fileIndex;
    } catch (...) {
        handleJobException(run, job);
        ++run.fileIndex;
    }
}
