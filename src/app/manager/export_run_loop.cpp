// The export worker's run: snapshot and weights, then per job the pause and cancel checks, the
// source, range and folder checks, output paths, the write probe, the disk pre-flight and
// reserve, the output folder and the announced target; the end of the run; the failure reporter.
#include <QCoreApplication>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <thread>

#include "app/export/disk_space_guard.h"
#include "app/export/export_queue_model.h"
#include "app/export/exporter_run_contract.h"
#include "app/export/file_name_text.h"
#include "app/export/output_naming.h"
#include "app/manager/export_manager.h"
#include "app/manager/export_run_state.h"
#include "core/decoder/source_type.h"
#include "core/utils/logger.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quorvex::app::ExportRunState;
using quorvex::app::PlannedFrameWeight;
using quorvex::app::PreparedExportJob;

namespace {

// The 1 GiB reserve: it is added to each projected need, and it is also the least free space a job
// may start with. The ull suffix keeps the arithmetic in 64 bits.
constexpr uint64_t kGiB = 1ull << 30;
constexpr uint64_t kMiB = 1ull << 20;

// Truncates, so 2.9 seconds counts as 2. The steady clock keeps the result free of changes to the
// system time.
int wholeSecondsSince(Clock::time_point from) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - from).count());
}

// Runs a callable once when the scope ends, however it ends.
template <typename F>
class ScopeExit {
public:
    explicit ScopeExit(F f) : f_(std::move(f)) {}
    // Runs on a plain return as well as while an exception unwinds. Destructors are noexcept by
    // default, so the callable must not let an exception out, or the program terminates.
    ~ScopeExit() { f_(); }
    // A copy would run the callable a second time when it was destroyed.
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    F f_;
};

}  // namespace

// Books a refused job as if its frames were done, so overall progress moves past it and later
// percentages still add up to the same total.
void ExportManager::failJob(ExportRunState& run, const ExportItem& item, int fileIndex,
                            const QString& message) {
    const uint64_t weight = PlannedFrameWeight(item);
    const uint64_t previous = run.doneFrames;
    // Capped at the total, which keeps the percentage at 100 or below and the unsigned subtraction
    // further down from wrapping.
    run.doneFrames = std::min(previous + weight, run.totalAllFrames);
    const int elapsed = wholeSecondsSince(run.exportStart);
    // The elapsed time is spread over the frames done before this job, since a refused job
    // exported none. For the first job that number is 0, so its own weight stands in as divisor;
    // if that is 0 too, the remaining time stays 0.
    const uint64_t base = previous != 0 ? previous : run.doneFrames;
    int remaining = 0;
    if (base != 0 && run.doneFrames < run.totalAllFrames) {
        // With 100 of 400 frames done in 20 seconds and a failed job of weight 100, doneFrames
        // becomes 200 and the estimate is 200 * 20 / 100 = 40 seconds.
        remaining = static_cast<int>((run.totalAllFrames - run.doneFrames) * static_cast<uint64_t>(elapsed) / base);
    }
    const int percent =
        run.totalAllFrames == 0 ? 100 : static_cast<int>(run.doneFrames * 100 / run.totalAllFrames);
    // The error goes out first and the completion last, so a receiver already has the message and
    // the final progress when it learns that the file failed.
    emit SendExportError(fileIndex, message);
    emit SendSaveSig(0, QStringLiteral("0/%1").arg(weight), jobSeconds(run), 0);
    emit SendSaveAllSig(percent, fileIndex, elapsed, remaining);
    emit SendFileCompleted(fileIndex, false);
}

// Subtracts only the pauses that came after the job began. Started at second 100 with 30 paused
// seconds on record, and asked at second 160 with 40 on record, it gives 60 - 10 = 50.
int ExportManager::jobSeconds(const ExportRunState& run) const {
    // One reading serves both differences; two readings could disagree while a pause is going on.
    const auto now = Clock::now();
    const auto paused = pausedTime.total(now) - run.pausedBeforeJob;
    const auto spent = std::chrono::duration_cast<std::chrono::seconds>(now - run.jobStart - paused).count();
    return spent > 0 ? static_cast<int>(spent) : 0;
}

void ExportManager::runExport(const CancelFlag& cancelFlag) {
    ExportRunState run;
    run.cancel = cancelFlag;
    // Declared outside the try block, so it runs after the catch handlers: the finished signal
    // follows any error signal, and the early return for an empty list sends it too. It captures
    // by reference, so cancelFlag must stay valid until this function returns.
    ScopeExit end([this, &cancelFlag] {
        Logger::log(Logger::Info, "ExportManager: overall export logic completed.");
        {
            // A run started after this one was cancelled is the one running now.
            std::lock_guard<std::mutex> lock(runMutex);
            if (cancelRequested == cancelFlag) running.store(false);
        }
        // Emitted after the lock is released, so a directly connected slot can reach code that
        // takes runMutex. By then running is already false, unless a newer run owns it.
        emit SendExportFinished();
    });
    try {
        // A queue model takes precedence over the list set on the manager. Either way the run
        // works on its own vector, so items added to the manager later are not part of this run.
        if (queueModel != nullptr) {
            run.runItems = queueModel->GetItems();
        } else {
            std::lock_guard<std::mutex> lock(itemsMutex);
            run.runItems = items;
        }
        LogBuilder(Logger::Info) << "ExportManager::runExport items_count=" << run.runItems.size();
        if (run.runItems.empty()) return;
        {
            std::ostringstream id;
            id << std::this_thread::get_id();
            LogBuilder(Logger::Info) << "ExportManager: runExport thread id=" << id.str();
        }
        // This sum is the denominator of all overall progress. It has to use the same weight
        // function as failJob, or the done count would not reach the total.
        for (const ExportItem& item : run.runItems) run.totalAllFrames += PlannedFrameWeight(item);
        run.doneFrames = 0;
        run.exportStart = Clock::now();
        LogBuilder(Logger::Info) << "ExportManager: entering export loop totalFiles="
                                 << run.runItems.size() << " totalAllFrames=" << run.totalAllFrames;

        for (size_t i = 0; i < run.runItems.size(); ++i) {
            PreparedExportJob job;
            job.item = run.runItems[i];
            ExportItem& item = job.item;
            const int fileIndex = run.fileIndex;

            // Pauses are waited out here between jobs. A run that is already cancelled skips the
            // wait and goes on to the check that ends the loop.
            if (paused.load() && !cancelFlag->isSet()) {
                LogBuilder(Logger::Info)
                    << "ExportManager: Thread entering PAUSE wait state for file=" << item.filePath;
                const auto pausedAt = Clock::now();
                std::unique_lock<std::mutex> lock(pauseMutex);
                // The predicate is tested again after each wakeup, so a spurious one does not
                // resume the run. It also looks at the cancel flag, because a cancelled run must
                // be able to leave while still paused.
                pauseCv.wait(lock, [this, &cancelFlag] { return !paused.load() || cancelFlag->isSet(); });
                const auto resumedAt = Clock::now();
                Logger::log(Logger::Info, "ExportManager: Thread RESUMING from PAUSE state");
                // Moves the start forward by the length of the wait, so elapsed time leaves it
                // out. A run started at second 0 and paused from 40 to 70 now counts from 30, and
                // shows 50 at second 80.
                run.exportStart += resumedAt - pausedAt;
            }
            run.jobStart = Clock::now();
            run.pausedBeforeJob = pausedTime.total(run.jobStart);
            // A false result ends the run without reporting an error for this job or the ones
            // after it.
            if (!cancelFlag->startJob(fileIndex)) {
                Logger::log(Logger::Info, "ExportManager: Cancel requested, breaking export loop");
                break;
            }
            // Each use must be followed by continue, since the lambda cannot leave the iteration
            // itself. It advances run.fileIndex because the loop header only advances i, and the
            // next job would otherwise report under this job's index.
            auto refuse = [&](const QString& message) {
                failJob(run, item, fileIndex, message);
                ++run.fileIndex;
            };
            LogBuilder(Logger::Info) << "ExportManager: preparing decoder for path=" << item.filePath;

            std::error_code ec;
            const fs::file_status status = fs::status(item.filePath, ec);
            if (!ec && fs::is_regular_file(status)) {
                std::error_code sizeError;
                const auto size = fs::file_size(item.filePath, sizeError);
                // A size of 0 stands for unknown. It skips the projected-need checks below and
                // leaves only the 1 GiB minimum.
                job.sourceBytes = sizeError ? 0 : size;
                LogBuilder(Logger::Info) << "ExportManager: file size=" << job.sourceBytes << " bytes";
            } else if (!ec && fs::is_directory(status)) {
                job.sourceBytes = quorvex::app::ComputeDirectorySizeBytes(item.filePath);
                LogBuilder(Logger::Info) << "ExportManager: DNG sequence size=" << job.sourceBytes << " bytes";
            } else {
                job.sourceBytes = 0;
                LogBuilder(Logger::Info)
                    << "ExportManager: source does not exist or stat failed: " << item.filePath;
            }
            if (item.filePath.empty() || !quorvex::core::IsSupportedSourcePath(item.filePath)) {
                LogBuilder(Logger::Error)
                    << "ExportManager: input file missing or inaccessible: " << item.filePath;
                refuse(QStringLiteral("Source file not found or inaccessible"));
                continue;
            }
            // A folder set on the manager overrides the one stored with each item.
            const std::string exportRoot = outPath.isEmpty() ? item.outputDir : quorvex::app::fileNameBytes(outPath);

            if (item.frameCount <= 0) {
                // Without a frame count there is nothing to clamp against, so the range is taken
                // as given, provided it was set, is not negative and is in order.
                if (!(item.rangeInitialized && item.range.start >= 0 && item.range.start <= item.range.end)) {
                    refuse(QStringLiteral("Cannot export: source frame range is unavailable"));
                    continue;
                }
            } else {
                // Range ends are stored as 32-bit values, so the last frame is capped to keep the
                // casts below from overflowing.
                const int64_t last = std::min<int64_t>(item.frameCount - 1, INT32_MAX);
                if (item.rangeInitialized && item.range.start <= item.range.end) {
                    // A range that misses the clip entirely is refused instead of being pulled
                    // onto its last (or first) frame.
                    if (item.range.start > last || item.range.end < 0) {
                        refuse(QStringLiteral("Cannot export: frame range %1-%2 is outside the clip (%3 frames)")
                                   .arg(item.range.start)
                                   .arg(item.range.end)
                                   .arg(item.frameCount));
                        continue;
                    }
                    // For a clip of 100 frames last is 99: a range of -5 to 150 becomes 0 to 99,
                    // and 90 to 120 becomes 90 to 99.
                    const int64_t start = item.range.start < 0 ? 0 : std::min<int64_t>(item.range.start, last);
                    const int64_t end = std::max<int64_t>(start, std::min<int64_t>(item.range.end, last));
                    item.range.start = static_cast<int32_t>(start);
                    item.range.end = static_cast<int32_t>(end);
                } else {
                    // An unset or reversed range means the whole clip.
                    item.range.start = 0;
                    item.range.end = static_cast<int32_t>(last);
                    item.rangeInitialized = true;
                }
            }
            job.rawCorrection = rawPostProcessor != nullptr && rawPostProcessor->isEnabled();

            if (exportRoot.empty()) {
                refuse(QStringLiteral("Export folder is not configured"));
                continue;
            }
            {
                std::error_code rootError;
                const fs::file_status rootStatus = fs::status(exportRoot, rootError);
                if (rootError || !fs::exists(rootStatus) || !fs::is_directory(rootStatus)) {
                    refuse(QStringLiteral("Export folder not found or inaccessible"));
                    continue;
                }
            }
            std::string pathsError;
            // Built before the write probe is judged, because a refusal for an unwritable folder
            // still announces the target path.
            job.paths = quorvex::app::BuildOutputPaths(exportRoot, item, job.rawCorrection, &pathsError);
            // Normalised as text only, so "out/./a" and "out/a" share one probe while symbolic
            // links are not resolved.
            const std::string probeKey = fs::path(exportRoot).lexically_normal().string();
            auto probe = run.probeCache.find(probeKey);
            if (probe == run.probeCache.end()) {
                std::string message;
                quorvex::app::ProbeExportDirectoryWritable(exportRoot, message);
                // Failures are kept as well: an empty message means the folder can be written, any
                // other text refuses each later job of this run that uses the folder, without a
                // new probe.
                probe = run.probeCache.emplace(probeKey, message).first;
            }
            if (!probe->second.empty()) {
                emit SendExportTarget(fileIndex, quorvex::app::fileNameText(job.paths.target));
                refuse(quorvex::app::fileNameText(probe->second));
                continue;
            }
            if (job.paths.target.empty()) {
                // No free output name, or one could not be checked.
                refuse(quorvex::app::fileNameText(pathsError.empty() ? "Failed to choose an output name" : pathsError));
                continue;
            }
            LogBuilder(Logger::Info) << "ExportManager: resolved export target fileIndex=" << fileIndex
                                     << " source=" << item.filePath << " target=" << job.paths.target
                                     << " finalVideoPath=" << job.paths.finalVideoPath;
            if (job.paths.targetType == 2 &&
                quorvex::core::ClassifySourcePath(item.filePath) != quorvex::core::SourceType::Qvxc) {
                refuse(QStringLiteral("QVXC Clip export is only supported for QVXC sources"));
                continue;
            }
            // Both ends are included, so 10 to 19 is 10 frames. Widening to 64 bits first keeps 0
            // to INT32_MAX from overflowing at the + 1.
            job.count = item.range.end >= item.range.start
                            ? static_cast<uint64_t>(int64_t{item.range.end} - item.range.start + 1)
                            : 0;
            job.sourceFrames = item.frameCount != 0 ? static_cast<uint64_t>(item.frameCount) : job.count;
            if (item.sourceWidth < 1 || item.sourceHeight < 1) {
                LogBuilder(Logger::Info)
                    << "ExportManager: using conservative size estimate without decoder probe for file="
                    << item.filePath;
            }

            std::string spaceMessage;
            bool spaceOk = true;
            // An exception from the estimates or the space check refuses this job only; caught by
            // the outer handler, it would end the whole run.
            try {
                if (job.sourceBytes != 0 && job.paths.targetType == 0) {
                    uint64_t need = 0;
                    if (item.sourceWidth < 1 || item.sourceHeight < 1) {
                        need = quorvex::app::EstimateInitialDngTotalBytes(job.sourceBytes, job.count) + kGiB;
                    } else {
                        const uint64_t average = job.sourceBytes / std::max<uint64_t>(job.sourceFrames, 1);
                        // Two bytes per pixel plus 1 MiB for each frame: 1920 x 1080 gives 4147200
                        // + 1048576 = 5195776 bytes.
                        const uint64_t frame =
                            static_cast<uint64_t>(static_cast<uint32_t>(item.sourceWidth) * 2u) *
                                static_cast<uint64_t>(item.sourceHeight) + kMiB;
                        const bool standard = item.formatIndex == 0 || item.formatIndex == 5;
                        const uint64_t candidate = standard ? frame : frame / 2;
                        // The larger of the source's average frame and the computed size is used.
                        // With format index 0 or 5 the 1920 x 1080 example keeps 5195776 bytes,
                        // with others 2597888, unless the source averages more.
                        const uint64_t perFrame = quorvex::app::ScaleEstimateBytes(std::max(average, candidate));
                        need = perFrame * job.count + kGiB;
                        LogBuilder(Logger::Info)
                            << "ExportManager: " << (standard ? "standard" : "legacy")
                            << " DNG estimate perFrame=" << perFrame << " ("
                            << quorvex::app::FormatBytes(perFrame) << ") projectedNeed=" << need
                            << " (" << quorvex::app::FormatBytes(need) << ")";
                    }
                    spaceOk = quorvex::app::TryEnsureSpaceAvailable(exportRoot, need, "low disk space", "",
                                                                    spaceMessage);
                } else if (job.sourceBytes != 0 && job.paths.targetType == 2) {
                    const uint64_t payload =
                        quorvex::app::EstimateInitialQvxcTotalBytes(job.sourceBytes, job.sourceFrames, job.count);
                    const uint64_t need = payload + kGiB;
                    LogBuilder(Logger::Info)
                        << "ExportManager: QVXC estimate projectedNeed=" << need << " ("
                        << quorvex::app::FormatBytes(need) << ") payloadEstimate=" << payload << " ("
                        << quorvex::app::FormatBytes(payload) << ")";
                    spaceOk = quorvex::app::TryEnsureSpaceAvailable(exportRoot, need, "low disk space",
                                                                    "preflight-qvxc-estimate", spaceMessage);
                }
                // Applies to every target type, including those without an estimate. Exactly 1 GiB
                // free passes, and a failed space query does not refuse the job.
                if (spaceOk) {
                    std::error_code spaceError;
                    const fs::space_info space = fs::space(exportRoot, spaceError);
                    if (!spaceError && space.available < kGiB) {
                        spaceOk = false;
                        spaceMessage = quorvex::app::BuildMinimumDiskSpaceMessage(kGiB, space.available, "");
                    }
                }
            } catch (const std::exception& e) {
                spaceOk = false;
                spaceMessage = e.what();
            }
            if (!spaceOk) {
                LogBuilder(Logger::Warning) << "ExportManager: pre-create dir space check failed: " << spaceMessage;
                refuse(quorvex::app::fileNameText(spaceMessage));
                continue;
            }

            // A DNG sequence makes its own folder, under a temporary name (the DNG exporter).
            const std::string& outDir = job.paths.outDir;
            std::error_code dirError;
            const fs::file_status dirStatus = fs::status(outDir, dirError);
            if (job.paths.targetType == 0) {
                LogBuilder(Logger::Info) << "ExportManager: DNG folder " << outDir << " is made when whole";
            } else if (!fs::exists(dirStatus)) {
                std::error_code createError;
                // Returns false without an error when the folder already exists, for example if
                // something else made it after the status call, so false alone is not a failure
                // and the folder is looked at again.
                const bool created = fs::create_directories(outDir, createError);
                if (!created) {
                    std::error_code verifyError;
                    if (fs::is_directory(outDir, verifyError)) {
                        LogBuilder(Logger::Info) << "ExportManager: outdir became available " << outDir
                                                 << " after create_directories returned false";
                    } else {
                        LogBuilder(Logger::Info) << "ExportManager: failed to create outdir " << outDir
                                                 << " error=" << createError.message()
                                                 << " verify_error=" << verifyError.message();
                        refuse(QStringLiteral("Failed to create output directory. Check permissions."));
                        continue;
                    }
                } else {
                    LogBuilder(Logger::Info) << "ExportManager: created outdir " << outDir;
                }
            } else if (!fs::is_directory(dirStatus)) {
                LogBuilder(Logger::Info) << "ExportManager: outdir path exists but is not a directory "
                                         << outDir << " error=" << dirError.message();
                refuse(QStringLiteral("Failed to create output directory. Check permissions."));
                continue;
            } else {
                LogBuilder(Logger::Info) << "ExportManager: outdir exists " << outDir;
            }
            // A cancel that came while the job was checked stops it before its exporter sets up.
            if (cancelFlag->isSet()) {
                Logger::log(Logger::Info, "ExportManager: Cancel requested, breaking export loop");
                break;
            }
            LogBuilder(Logger::Info) << "ExportManager: starting export for fileIndex=" << fileIndex
                                     << " source=" << item.filePath << " outdir=" << outDir
                                     << " target=" << job.paths.target;
            // From here the job has a range within the clip when the frame count is known, a
            // non-empty target and a passed space check.
            dispatchJob(run, job);
            if (cancelFlag->isSet()) break;
        }

        if (!cancelFlag->isSet() && run.doneFrames < run.totalAllFrames) {
            // Brings the overall bar to 100 when the booked frames fell short of the total. The
            // index is that of the last job: a fileIndex of 3 reports 2, and 0 stays 0.
            emit SendSaveAllSig(100, std::max(run.fileIndex, 1) - 1, wholeSecondsSince(run.exportStart), 0);
        }
    } catch (const std::exception& e) {
        LogBuilder(Logger::Info) << "ExportManager: exception in runExport: " << e.what();
        // Index -1 marks an error of the run as a whole, not of one job. The jobs left are not
        // run.
        emit SendExportError(-1, QString::fromUtf8(e.what()));
    } catch (...) {
        Logger::log(Logger::Info, "ExportManager: unknown exception in runExport");
        emit SendExportError(-1, QStringLiteral("Unknown critical error in export process"));
    }
}
