/*
 * Reads a headerless frame of 16-bit samples, runs it through the calibration corrector and writes
 * the corrected samples out with no header. Input and calibration are loaded before the output
 * folder is touched, so a failure there creates nothing on disk. The corrector is configured
 * first, then called once on the frame. If a benchmark is asked for, the same frame is restored
 * from a saved copy and corrected again for each iteration, with stage timings collected into
 * lists that are sorted and printed as one line. What gets written is whatever the frame holds
 * after the last correction.
 */
#include "main/raw_correct_test.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/export/file_name_text.h"
#include "app/headless/output_file.h"
#include "core/raw/calibration_raw_corrector.h"
#include "core/utils/side_file.h"
#include "main/launch_options.h"

namespace quorvex::app {
namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    // Counted in whole nanoseconds before the division, so fractions of a millisecond survive:
    // 1,500,000 ns gives 1.5.
    return static_cast<double>(
               std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count()) /
           1000000.0;
}

// Entry at zero-based index ceil(p x (n - 1)) of a sorted list.
double percentileOfSorted(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0.0;
    // Rounds up to a real entry and never interpolates. With 10 entries, p = 0.5 gives ceil(4.5) =
    // 5, the sixth smallest, and p = 0.95 gives ceil(8.55) = 9, the largest.
    const auto index = static_cast<size_t>(std::ceil(p * static_cast<double>(sorted.size() - 1)));
    return sorted[std::min(index, sorted.size() - 1)];
}

// Returns false in every case, so a caller can store the message and leave in one statement.
bool fail(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

core::HalfFieldServoMode servoModeFor(int mode) {
    if (mode == 2) return core::HalfFieldServoMode::Force;
    // Any value other than 0 and 2, negative ones included, selects Auto.
    if (mode != 0) return core::HalfFieldServoMode::Auto;
    return core::HalfFieldServoMode::Off;
}

struct BenchmarkLists {
    std::vector<double> restore, precheck, fpn, servo, quantization, total;
    int servoBypassed = 0;
    int servoApplied = 0;

    void reserve(size_t n) {
        // Iterates over pointers so that the members themselves are reserved, not copies of them.
        for (auto* list : {&restore, &precheck, &fpn, &servo, &quantization, &total}) list->reserve(n);
    }
};

bool runBenchmark(core::CalibrationRawCorrector& corrector, core::RawFrame& frame,
                  const std::vector<uint16_t>& input, int iterations, std::string& error) {
    BenchmarkLists lists;
    lists.reserve(static_cast<size_t>(iterations));
    for (int i = 0; i < iterations; ++i) {
        const auto restoreStart = Clock::now();
        // Each pass must start from the uncorrected samples, or it would correct the previous
        // result again. The copy is timed on its own and stays out of the total.
        std::memcpy(frame.data->data(), input.data(), input.size() * sizeof(uint16_t));
        lists.restore.push_back(millisecondsSince(restoreStart));

        const auto start = Clock::now();
        const bool ok = corrector.process(frame);
        lists.total.push_back(millisecondsSince(start));
        if (!ok) return fail(error, "raw correction benchmark failed");

        // The corrector reports on its latest call, so timing and status are read before the next
        // iteration.
        const core::HalfFieldServoTiming timing = corrector.lastHalfFieldServoTiming();
        lists.precheck.push_back(timing.precheckMs);
        lists.fpn.push_back(timing.fpnMs);
        lists.servo.push_back(timing.servoMs);
        lists.quantization.push_back(timing.quantizationMs);
        const int status = corrector.lastHalfFieldServoStatus();
        // Other status values are counted in neither field, so the two counts may add up to less
        // than the iterations.
        if (status == 3) ++lists.servoBypassed;
        if (status == 2) ++lists.servoApplied;
    }
    // Each list is sorted by itself, so the printed percentiles of different stages may come from
    // different iterations and need not add up to the total. Sorting also makes front and back of
    // the total its minimum and maximum, which needs at least one iteration.
    for (auto* list : {&lists.restore, &lists.precheck, &lists.fpn, &lists.servo, &lists.quantization,
                       &lists.total}) {
        std::sort(list->begin(), list->end());
    }
    auto p50 = [](const std::vector<double>& l) { return percentileOfSorted(l, 0.5); };
    auto p95 = [](const std::vector<double>& l) { return percentileOfSorted(l, 0.95); };
    std::printf(
        "raw_benchmark iterations=%d servo_bypassed=%d servo_applied=%d restore_p50_ms=%.3f "
        "restore_p95_ms=%.3f precheck_p50_ms=%.3f precheck_p95_ms=%.3f fpn_p50_ms=%.3f "
        "fpn_p95_ms=%.3f servo_p50_ms=%.3f servo_p95_ms=%.3f quantization_p50_ms=%.3f "
        "quantization_p95_ms=%.3f min_ms=%.3f p50_ms=%.3f p95_ms=%.3f max_ms=%.3f\n",
        iterations, lists.servoBypassed, lists.servoApplied, p50(lists.restore), p95(lists.restore),
        p50(lists.precheck), p95(lists.precheck), p50(lists.fpn), p95(lists.fpn), p50(lists.servo),
        p95(lists.servo), p50(lists.quantization), p95(lists.quantization), lists.total.front(),
        p50(lists.total), p95(lists.total), lists.total.back());
    std::fflush(stdout);
    return true;
}

}  // namespace

bool runRawCorrectionTest(const LaunchOptions& options, std::string& error, OutputStop* stop) {
    if (options.rawCalibPath.empty() || options.rawInputPath.empty() ||
        options.rawOutputPath.empty() || options.rawWidth <= 0 || options.rawHeight <= 0) {
        return fail(error,
                    "--raw-correct-test requires --raw-calib, --raw-input, --raw-output, --raw-width and "
                    "--raw-height");
    }
    // Both sides are widened before multiplying, since 50000 x 50000 would overflow an int. The
    // check above has already ruled out negative values, which would turn into huge sizes here.
    const size_t sampleCount =
        static_cast<size_t>(options.rawWidth) * static_cast<size_t>(options.rawHeight);
    const std::string& inputPath = options.rawInputPath;
    const std::string& outputPath = options.rawOutputPath;

    auto samples = std::make_shared<core::SampleBuffer>(sampleCount, 0);
    {
        // A FIFO or a device would block the read: only a regular file is read.
        std::string openError;
        const int fd = core::OpenRegularFileForReading(inputPath, openError);
        if (fd < 0) return fail(error, "failed to open raw input: " + inputPath + ": " + openError);
        std::unique_ptr<FILE, int (*)(FILE*)> in(::fdopen(fd, "rb"), &std::fclose);
        // The stream owns the descriptor only once fdopen succeeds; on failure it must be closed
        // by hand.
        if (!in) {
            ::close(fd);
            return fail(error, "failed to open raw input: " + inputPath);
        }
        // Counts whole samples in the machine's byte order. A shorter file fails, while data
        // beyond the frame size is ignored.
        const size_t read = std::fread(samples->data(), sizeof(uint16_t), sampleCount, in.get());
        if (read < sampleCount) return fail(error, "raw input is smaller than expected frame size");
    }

    core::CalibrationRawCorrector corrector;
    std::string loadError;
    if (!corrector.loadCalibrationFile(options.rawCalibPath, &loadError)) {
        return fail(error, "failed to load calibration: " + loadError);
    }
    corrector.setEnabled(true);
    corrector.setHalfFieldServoEnabled(options.rawServoEnabled);
    corrector.setHalfFieldServoMode(servoModeFor(options.rawServoMode));
    corrector.setAutoIso(options.rawAutoIso);
    if (!options.rawAutoIso) corrector.setManualIso(options.rawManualIso);

    core::RawFrame frame;
    frame.data = samples;
    frame.width = static_cast<uint32_t>(options.rawWidth);
    frame.height = static_cast<uint32_t>(options.rawHeight);
    // The rows were read back to back without padding, so the stride equals the width.
    frame.stride = frame.width;
    frame.metadata.bayerPattern = core::BayerPattern::GRBG;
    // Filled from the manual ISO option even when auto ISO is on.
    frame.metadata.iso = options.rawManualIso;
    // Copied before the first correction, because the benchmark needs the untouched samples.
    const std::vector<uint16_t> input = *samples;

    if (!corrector.process(frame)) return fail(error, "raw correction did not process the frame");
    // An iteration count of zero or less still runs one pass.
    if (options.rawBenchmark &&
        !runBenchmark(corrector, frame, input, std::max(1, options.rawBenchmarkIterations), error)) {
        return false;
    }

    // The folder in bytes, as the name came: it need not be UTF-8.
    const std::filesystem::path folder = std::filesystem::path(outputPath).parent_path();
    std::error_code folderError;
    // The folder is empty for a bare file name such as "out.raw", and then nothing has to be
    // created.
    if (!folder.empty() && !std::filesystem::is_directory(folder, folderError)) {
        std::filesystem::create_directories(folder, folderError);
        // Made by another process meanwhile counts as made.
        std::error_code statusError;
        if (folderError && !std::filesystem::is_directory(folder, statusError)) {
            return fail(error, "failed to create output directory: " + folder.string() + ": " + folderError.message());
        }
    }
    OutputFile out(fileNameText(outputPath), stop);
    if (!out.open()) {
        return fail(error, "failed to open raw output: " + outputPath + ": " + out.errorString().toStdString());
    }
    const auto bytes = static_cast<qint64>(sampleCount * sizeof(uint16_t));
    // The commit is reached only when every byte was written; a short write fails first.
    if (out.device().write(reinterpret_cast<const char*>(frame.data->data()), bytes) != bytes || !out.commit()) {
        return fail(error, "failed to write raw output: " + out.errorString().toStdString());
    }
    return true;
}

}  // namespace quorvex::app
