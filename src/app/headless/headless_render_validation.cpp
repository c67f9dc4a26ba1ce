/*
 * Compares the servo correction done by the GPU with the CPU's and measures how long the passes
 * take. prepareServoValidation comes first and stores the sidecar and a CPU-corrected copy of the
 * samples; the caller then runs the ISP with that sidecar, and validateServoCandidate reads the
 * GPU's samples back and compares them one by one. Differences go to a diagnostic that recomputes
 * a few pixels step by step for the log. The benchmarks share the warm-up count, the clock and the
 * percentile helper. Whatever takes the ISP needs its GL context current.
 */
#include "app/headless/headless_render_validation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iomanip>

#include "core/gpu/gl_entry_points.h"
#include "core/isp/raw_isp_processor_gl.h"
#include "core/raw/calibration_raw_corrector.h"
#include "core/raw/dither_table.h"
#include "core/raw/servo_frame_correction.h"
#include "core/utils/logger.h"

namespace quorvex::app {

using core::RawFrame;
using core::ServoFrameCorrection;

namespace {

using Clock = std::chrono::steady_clock;

// Runs made before measuring starts, so that first-use costs stay out of the figures.
constexpr int kWarmUpRuns = 3;
// Caps the log, as a mismatch can affect a large part of the frame.
constexpr int kMaxDiagnosticLines = 8;

// Goes through nanoseconds to keep the fraction: 1500000 ns gives 1.5.
double millisecondsBetween(Clock::time_point start, Clock::time_point end) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count()) /
           1000000.0;
}

// Waits until the GPU has done the queued work. GL calls may return earlier, and a clock stopped
// then would measure little more than their submission.
void finishGL() {
    if (core::QV_glFinish) core::QV_glFinish();
}

// A copy of the frame with samples of its own, so correcting it leaves the original alone.
RawFrame independentCopy(const RawFrame& frame) {
    // Copying the struct copies just the pointer to the samples, hence the new buffer; a frame
    // without samples gets an empty one.
    RawFrame copy = frame;
    copy.data = std::make_shared<core::SampleBuffer>(frame.data ? *frame.data : core::SampleBuffer{});
    copy.sourceData.reset();
    return copy;
}

// position is (y & 1) * 2 + (x & 1), so the names follow a GRBG cell: G1 and R on even rows, B and
// G2 on odd ones.
const char* CfaChannelName(int position) {
    static const char* const kNames[] = {"G1", "R", "B", "G2"};
    return position >= 0 && position < 4 ? kNames[position] : "?";
}

// The frame's samples as one width x height plane.
uint16_t sampleAt(const RawFrame& frame, int x, int y) {
    // Indexes by stride, which may exceed width. There is no range check: the caller keeps x and y
    // inside the frame.
    return (*frame.data)[static_cast<size_t>(y) * frame.stride + static_cast<size_t>(x)];
}

}  // namespace

// Takes the sample at index (n - 1) * p, rounded up, without interpolating. With 10 samples, p =
// 0.5 gives 4.5 and so index 5, the sixth smallest; p = 0.95 gives 8.55 and so index 9, the
// largest. The list is passed by value because it is sorted here.
double Percentile(std::vector<double> samples, double p) {
    if (samples.empty()) return 0.0;
    std::sort(samples.begin(), samples.end());
    const auto index = static_cast<size_t>(std::ceil(static_cast<double>(samples.size() - 1) * p));
    return samples[std::min(index, samples.size() - 1)];
}

bool prepareServoValidation(const core::CalibrationRawCorrector& corrector, const RawFrame& frame, int frameIndex,
                            ServoValidationInputs& inputs, QString& error) {
    // Computed from the uncorrected frame, which is also what the ISP will be given together with
    // it.
    inputs.sidecar = corrector.prepareHalfFieldServoCorrection(frame);
    // The variable merely has to exist; its value is not looked at. The timing read here belongs
    // to the call just above.
    if (inputs.sidecar && inputs.sidecar->hasRows() && std::getenv("QUORVEX_RAW_SERVO_TIMING") != nullptr) {
        const core::HalfFieldServoTiming timing = corrector.lastHalfFieldServoTiming();
        LogBuilder(Logger::Info) << std::fixed << std::setprecision(3) << "raw_servo_sidecar_prepare frame="
                                 << frameIndex << " total_ms=" << timing.totalMs << " precheck_ms=" << timing.precheckMs
                                 << " fpn_ms=" << timing.fpnMs << " servo_ms=" << timing.servoMs
                                 << " status=" << static_cast<int>(inputs.sidecar->status);
    }
    if (!inputs.sidecar || !inputs.sidecar->hasRows()) {
        error = QStringLiteral("GPU Servo validation requires a prepared Servo sidecar.");
        return false;
    }
    RawFrame reference = independentCopy(frame);
    // process is not const and writes into the frame it gets, hence the cast and the copy. The
    // cast holds because RunHeadlessRender's corrector is not itself a const object.
    if (!const_cast<core::CalibrationRawCorrector&>(corrector).process(reference)) {
        error = QStringLiteral("CPU strict RAW reference could not process frame %1").arg(frameIndex);
        return false;
    }
    inputs.cpuReference = *reference.data;
    // Set last, so validateServoCandidate can rely on the reference being complete.
    inputs.hasReference = true;
    return true;
}

// Each sample spans one ISP run up to the end of its GPU work. iterations must be at least 1,
// since the mean divides by it; RunHeadlessRender calls this only for a positive count. The
// sidecar may be null.
void runIspBenchmark(core::RawISPProcessorGL& isp, const RawFrame& frame,
                     const std::shared_ptr<const ServoFrameCorrection>& sidecar, int iterations) {
    for (int i = 0; i < kWarmUpRuns; ++i) {
        isp.processWithServoCorrection(frame, sidecar);
        finishGL();
    }
    std::vector<double> samples;
    samples.reserve(static_cast<size_t>(iterations));
    double sum = 0.0;
    for (int i = 0; i < iterations; ++i) {
        const auto start = Clock::now();
        isp.processWithServoCorrection(frame, sidecar);
        finishGL();
        samples.push_back(millisecondsBetween(start, Clock::now()));
        sum += samples.back();
    }
    LogBuilder(Logger::Info) << std::fixed << std::setprecision(3) << "isp_benchmark width=" << frame.width
                             << " height=" << frame.height << " iterations=" << iterations
                             << " mean_ms=" << sum / iterations << " p50_ms=" << Percentile(samples, 0.5)
                             << " p95_ms=" << Percentile(samples, 0.95) << " synchronized=1";
}

// Times the CPU corrector and the ISP run with the sidecar in turn, on the same uncorrected
// samples. It gives up at the first failing pass, without logging figures.
bool runServoGpuBenchmark(core::CalibrationRawCorrector* corrector, core::RawISPProcessorGL& isp,
                          const RawFrame& frame, const std::shared_ptr<const ServoFrameCorrection>& sidecar,
                          int iterations, QString& error) {
    if (corrector == nullptr || !sidecar) {
        error = QStringLiteral("GPU Servo benchmark requires RAW correction and prepared rows.");
        return false;
    }
    const core::SampleBuffer uncorrected = frame.data ? *frame.data : core::SampleBuffer{};
    std::vector<double> cpu, gpu;
    cpu.reserve(static_cast<size_t>(iterations));
    gpu.reserve(static_cast<size_t>(iterations));
    // Negative rounds are the warm-up: with 10 iterations i runs from -3 to 9, and the 10 rounds
    // from 0 on are recorded.
    for (int i = -kWarmUpRuns; i < iterations; ++i) {
        RawFrame copy = frame;
        // process overwrites its input, so every round needs fresh samples; they are copied before
        // the clock starts and do not count as CPU time.
        copy.data = std::make_shared<core::SampleBuffer>(uncorrected);
        copy.sourceData.reset();
        const auto cpuStart = Clock::now();
        const bool processed = corrector->process(copy);
        const double cpuMs = millisecondsBetween(cpuStart, Clock::now());
        if (!processed) {
            error = QStringLiteral("CPU strict benchmark processing failed.");
            return false;
        }
        if (!sidecar || !sidecar->hasRows()) {
            error = QStringLiteral("GPU benchmark sidecar is unavailable.");
            return false;
        }
        const auto gpuStart = Clock::now();
        isp.processWithServoCorrection(frame, sidecar);
        finishGL();
        const double gpuMs = millisecondsBetween(gpuStart, Clock::now());
        if (i >= 0) {
            cpu.push_back(cpuMs);
            gpu.push_back(gpuMs);
        }
    }
    LogBuilder(Logger::Info) << std::fixed << std::setprecision(3) << "raw_servo_gpu_benchmark iterations="
                             << iterations << " cpu_strict_p50_ms=" << Percentile(cpu, 0.5)
                             << " cpu_strict_p95_ms=" << Percentile(cpu, 0.95)
                             << " gpu_pass_p50_ms=" << Percentile(gpu, 0.5)
                             << " gpu_pass_p95_ms=" << Percentile(gpu, 0.95)
                             << " gpu_pass_only=1 sidecar_prepare_excluded=1";
    return true;
}

// Demands equality of every sample. The ISP must have processed this frame with the sidecar just
// before, as the candidate is read back from it.
bool validateServoCandidate(core::RawISPProcessorGL& isp, const RawFrame& frame, const ServoValidationInputs& inputs,
                            int frameIndex, QString& error) {
    std::vector<uint16_t> candidate;
    // The size test also keeps the index in the loop below valid for both buffers.
    if (!inputs.hasReference || !isp.readRawCalibrationServoCandidate(candidate) ||
        candidate.size() != inputs.cpuReference.size()) {
        error = QStringLiteral("GPU Servo candidate RAW capture failed.");
        return false;
    }
    uint64_t differing = 0;
    int maxDelta = 0;
    size_t first = candidate.size();
    for (size_t i = 0; i < candidate.size(); ++i) {
        if (candidate[i] == inputs.cpuReference[i]) continue;
        // The old count is tested, so first is set at the first difference and then left alone.
        if (differing++ == 0) first = i;
        maxDelta = std::max(maxDelta, std::abs(int(candidate[i]) - int(inputs.cpuReference[i])));
    }
    if (differing == 0) {
        LogBuilder(Logger::Info) << "HeadlessRenderRunner: GPU Servo candidate matched CPU strict RAW" << " frame="
                                 << frameIndex;
        return true;
    }
    if (inputs.sidecar) LogServoCandidateMismatchDiagnostics(frame, *inputs.sidecar, candidate, inputs.cpuReference);
    // With fpnEnabled set in the sidecar a single differing sample fails the validation. Without
    // it, differences are only logged as a warning and the render goes on.
    if (inputs.sidecar && inputs.sidecar->fpnEnabled) {
        error = QStringLiteral("GPU Servo candidate differs from CPU strict RAW at pixel %1 (GPU %2, CPU %3); "
                               "%4/%5 pixels differ, max delta %6.")
                    .arg(first)
                    .arg(candidate[first])
                    .arg(inputs.cpuReference[first])
                    .arg(differing)
                    .arg(candidate.size())
                    .arg(maxDelta);
        return false;
    }
    LogBuilder(Logger::Warning) << "HeadlessRenderRunner: standalone GPU CUC differs from CPU fixed-point CUC frame="
                                << frameIndex << " mismatched_pixels=" << differing
                                << " total_pixels=" << candidate.size() << " max_delta=" << maxDelta;
    return true;
}

// Recalculates the first differing pixels twice, in double as for the CPU and in float as for the
// GPU, and logs the intermediate values, so that the step where the two part can be found. It
// changes no result.
void LogServoCandidateMismatchDiagnostics(const RawFrame& frame, const ServoFrameCorrection& sidecar,
                                          const std::vector<uint16_t>& gpu, const std::vector<uint16_t>& cpu) {
    const int width = static_cast<int>(frame.width);
    const int height = static_cast<int>(frame.height);
    if (width <= 0 || height <= 0 || !frame.data) return;
    const int rowCount = sidecar.rowCount;
    // One value per channel column and channel row, read as q * rowCount + x / 2: with rowCount 4
    // and height 8 there are 16 values, and pixel x=5, y=6 reads 3 * 4 + 2 = 14. A negative
    // rowCount counts as 0, and the dither is then 0.
    std::vector<float> dither(static_cast<size_t>(std::max(rowCount, 0)) * static_cast<size_t>(height / 2));
    if (!dither.empty()) correct_float_copy_dither_c(static_cast<int>(dither.size()), dither.data());

    const auto* table = sidecar.fpnCoefficients.get();
    // A missing table or a row that is too short gives 0. With all three coefficients 0 the
    // polynomial below returns the source value unchanged.
    auto coefficient = [&](int k, int field, int channel, int x) {
        if (table == nullptr) return 0.0;
        const auto& row = table->rows[core::FpnCoefficientTable::rowIndex(k, field, channel)];
        return static_cast<size_t>(x) < row.size() ? row[x] : 0.0;
    };
    int reported = 0;
    const size_t count = std::min({gpu.size(), cpu.size(), static_cast<size_t>(width) * height});
    for (size_t i = 0; i < count && reported < kMaxDiagnosticLines; ++i) {
        if (gpu[i] == cpu[i]) continue;
        ++reported;
        // Turns the linear index back into coordinates: with width 4000, index 8003 is x=3, y=2,
        // which makes c 1, the R channel.
        const int x = static_cast<int>(i % width);
        const int y = static_cast<int>(i / width);
        const int c = (y & 1) * 2 + (x & 1);
        const int q = y / 2;
        // q counts rows within one channel, height / 2 of them, so half splits the frame in the
        // middle: at height 3000, y=1499 has q=749 and is top, y=1500 has q=750 and is bottom.
        const int half = height / 4;
        const bool bottom = q >= half;
        const int field = bottom ? 1 : 0;

        const double source = sampleAt(frame, x, y);
        const double c0 = coefficient(0, field, c, x), c1 = coefficient(1, field, c, x), c2 = coefficient(2, field, c, x);
        const double mu = sidecar.fpnMu[c];
        const double d = source - mu - c0;
        // With source 1000, mu 64, c0 4, c1 0.01 and c2 0, d is 932 and the result 1.01 * 932 + 64
        // = 1005.32.
        const double fpn = c2 * d * d + (c1 + 1.0) * d + mu;

        // The servo acts on the bottom half from the channel's first corrected row on. For
        // channels 2 and 3 that first row counts even when it lies in the top half: with half 750
        // and a first row of 749, row 749 is corrected for them but not for channels 0 and 1.
        const bool applies = (c == 2 && q == sidecar.firstCorrectedChannelRow[2]) ||
                             (c == 3 && q == sidecar.firstCorrectedChannelRow[3]) ||
                             (bottom && q >= sidecar.firstCorrectedChannelRow[c]);
        const auto& rows = (c == 0 || c == 3) ? sidecar.rowsG1G2 : sidecar.rowsRB;
        const double r = static_cast<size_t>(x / 2) < rows.size() ? rows[x / 2] : 0.0;
        // The offset changes sign with the row: for a value of 500 and r = 3, even rows give 497
        // and odd rows 503.
        const double s = (y % 2 == 0) ? 1.0 : -1.0;
        // Values at or above saturationProtect keep their value; the others are clamped to 0
        // through whiteLevel after the offset.
        const bool servoApplied = applies && fpn < sidecar.saturationProtect;
        const double servo = servoApplied ? std::clamp(fpn - s * r, 0.0, sidecar.whiteLevel) : fpn;

        const float cpuFloat = static_cast<float>(servo);
        const size_t ditherIndex = static_cast<size_t>(q) * static_cast<size_t>(std::max(rowCount, 0)) + x / 2;
        const float ditherValue = ditherIndex < dither.size() ? dither[ditherIndex] : 0.0f;
        // The value is narrowed to float first, but the dither is added in double; nearbyint then
        // rounds to a whole number, by default with ties to even.
        const double cpuQuantize = static_cast<double>(ditherValue) + static_cast<double>(cpuFloat);
        const double cpuLrint = std::nearbyint(cpuQuantize);

        const float fSource = static_cast<float>(source), fMu = static_cast<float>(mu);
        const float fC0 = static_cast<float>(c0), fC1 = static_cast<float>(c1), fC2 = static_cast<float>(c2);
        // The same formula with every input narrowed to float, so rounding errors build up on the
        // way. Close to saturationProtect the float test can even decide differently;
        // servo_applied in the log line reports the double decision.
        const float fD = fSource - fMu - fC0;
        const float fFpn = fC2 * fD * fD + (fC1 + 1.0f) * fD + fMu;
        const float fProtect = static_cast<float>(sidecar.saturationProtect);
        const float fWhite = static_cast<float>(sidecar.whiteLevel);
        const float fSr = static_cast<float>(s * r);
        const float gpuFloat = (applies && fFpn < fProtect) ? std::clamp(fFpn - fSr, 0.0f, fWhite) : fFpn;
        // Added in float, unlike cpuQuantize: sums close to a half can therefore round to
        // neighbouring integers.
        const float gpuQuantize = gpuFloat + ditherValue;

        LogBuilder(Logger::Error) << std::setprecision(10) << "RawCalibrationServo mismatch x=" << x << " y=" << y
                                  << " channel=" << CfaChannelName(c) << " field=" << (bottom ? "bottom" : "top")
                                  << " source=" << source << " cpu=" << cpu[i] << " gpu=" << gpu[i] << " c0=" << c0
                                  << " c1=" << c1 << " c2=" << c2 << " mu=" << mu << " fpn=" << fpn
                                  << " servo=" << servo << " cpu_float=" << cpuFloat
                                  << " cpu_quantize_double=" << cpuQuantize << " cpu_lrint=" << cpuLrint
                                  << " gpu_float=" << gpuFloat << " gpu_quantize=" << gpuQuantize
                                  << " dither=" << ditherValue << " servo_applied=" << (servoApplied ? 1 : 0);
    }
}

}  // namespace quorvex::app
