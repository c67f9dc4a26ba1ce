/*
 * Corrects a 16-bit frame in two passes over the same source. The first writes FPN values as
 * floats, just on the rows the servo estimate needs, and the solve turns that plane into
 * correction rows. The second goes back to the source samples and applies FPN, servo rows, dither
 * and rounding together, so the plane never feeds the output. A disabled servo or a precheck
 * bypass leaves before the plane is acquired. The prepare route shares the first half but stops
 * after the solve and hands the rows to its caller.
 */
#include "core/raw/fused_servo_correction.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/raw/dither_table.h"
#include "core/raw/field_servo_estimation.h"
#include "core/raw/field_servo_float.h"
#include "core/raw/field_servo_geometry_check.h"
#include "core/raw/fpn_kernels.h"
#include "core/raw/fpn_row_kernels.h"
#include "core/raw/servo_precheck.h"
#include "core/utils/row_workers.h"

namespace quorvex::core {

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The frame has height / 2 channel rows, so half is the channel row where the bottom coefficients
// take over: height 16 gives 8 channel rows and half 4. The output pointer is checked by the
// caller, since the prepare route has none.
bool validFusedArguments(const uint16_t* src, int height, int width, int half,
                         const ChannelCoeffs_t coeffs[4]) {
    return src != nullptr && coeffs != nullptr && valid_servo_geometry(height, width) && half == height / 4;
}

// The float plane of one correction: the workspace's buffer (grown with realloc when too small)
// or, when there is none or it cannot grow, a private zero-filled buffer. A failed realloc
// leaves the workspace's old buffer in place.
class CorrectionPlane {
public:
    // count is in floats, not bytes. The buffer is not cleared on reuse, so it can still hold
    // values from an earlier frame; callers may read only what they have written since. Growing
    // uses realloc, so workspace->data must be null or come from the malloc family.
    bool acquire(CorrectFloatWorkspace_t* workspace, uint64_t count) {
        if (workspace != nullptr && workspace->capacity < count) {
            void* grown = std::realloc(workspace->data, static_cast<size_t>(count) * sizeof(float));
            if (grown != nullptr) {
                // Pointer and capacity change together and only after success, because realloc may
                // have moved the block and the old address is then invalid.
                workspace->data = static_cast<float*>(grown);
                workspace->capacity = count;
            }
        }
        if (workspace != nullptr && workspace->capacity >= count && workspace->data != nullptr) {
            // The plane only borrows this buffer: the workspace keeps ownership and must outlive
            // the plane, and nothing is freed here on destruction.
            data_ = workspace->data;
            return true;
        }
        private_.reset(static_cast<float*>(std::calloc(static_cast<size_t>(count), sizeof(float))));
        data_ = private_.get();
        return data_ != nullptr;
    }
    float* data() const { return data_; }

private:
    struct Free {
        void operator()(float* p) const { std::free(p); }
    };
    // Owns the fallback buffer alone; it stays null while the workspace's buffer is in use. It
    // needs free rather than delete because the memory comes from calloc.
    std::unique_ptr<float, Free> private_;
    float* data_ = nullptr;
};

void fillBypassDebug(FieldServoDebug_t* debug, const ServoPrecheckResult& precheck, int windowRows) {
    if (debug == nullptr) return;
    // Clearing first means every field not set below reads as zero, whatever an earlier frame left
    // in the struct.
    std::memset(debug, 0, sizeof(*debug));
    debug->status = 1;
    debug->zones = precheck.stripeCount;
    debug->windowRows = windowRows;
    for (size_t s = 0; s < precheck.stripeSteps.size() && s < FieldServoDebug_t::kMaxZones; ++s) {
        debug->greenStep[s] = precheck.stripeSteps[s];
    }
    debug->precheckScore = precheck.score;
    debug->precheckMaxStep = precheck.maxStep;
    debug->precheckBrightFraction = precheck.brightFraction;
}

// The FPN plane on the rows the servo estimate reads; the other rows are left as they are.
void fpnPlaneForServo(const uint16_t* src, float* plane, int height, int width, int half,
                      const ChannelCoeffs_t coeffs[4], double white, const FieldServoConfig_t& config,
                      RowWorkers* workers) {
    // The mask is computed in channel rows (height / 2) and has to cover every row the estimate
    // reads, since the remaining rows of the plane hold old or zero values.
    const std::vector<uint8_t> rowMask = servo_row_mask(height, effective_geometry(height / 2, config.maxHalfWindow));
    std::vector<int> rows;
    for (int r = 0; r < height; ++r) {
        // Gathering the selected rows into a dense list lets the workers split real work: begin
        // and end below index this list, not the frame.
        if (servo_reads_pixel_row(rowMask, r)) rows.push_back(r);
    }
    runRows(workers, static_cast<int>(rows.size()), [&](int begin, int end) {
        for (int n = begin; n < end; ++n) {
            const int r = rows[static_cast<size_t>(n)];
            const size_t offset = static_cast<size_t>(r) * static_cast<size_t>(width);
            // The kernel counts cells of two neighbouring samples, hence width / 2, while the
            // offset into source and plane counts single samples.
            fpn_row_to_float(src + offset, plane + offset, width / 2, fpn_row_coeffs(coeffs, r, half), white);
        }
    });
}

// Constants folded into per-frame arrays once, so the per-sample loop does less: per channel and
// half-field c0 + mu and c1 + 1, and the servo rows with their sign (G1 and R are lowered).
struct PreparedCoefficients {
    std::vector<double> offset[4][2];  // [channel][bottom]
    std::vector<double> gain[4][2];
    std::vector<double> loweredG1G2;
    std::vector<double> loweredRB;

    // Everything is copied into vectors owned here, so the object must live until the last row is
    // done: the row arguments hold raw pointers into it.
    PreparedCoefficients(const ChannelCoeffs_t coeffs[4], int channelColumns, const FloatServoSolution& servo) {
        const size_t n = static_cast<size_t>(channelColumns);
        for (int k = 0; k < 4; ++k) {
            for (int bottom = 0; bottom < 2; ++bottom) {
                const double* c0 = bottom ? coeffs[k].c0b : coeffs[k].c0t;
                const double* c1 = bottom ? coeffs[k].c1b : coeffs[k].c1t;
                offset[k][bottom].resize(n);
                gain[k][bottom].resize(n);
                for (size_t j = 0; j < n; ++j) {
                    // The kernels form the same two sums, in the same operand order, when given
                    // unprepared coefficients, so folding them here does not change a bit of the
                    // result. With c0 = 2 and mu = 512 the offset is 514, and a sample of 600
                    // gives x = 86.
                    offset[k][bottom][j] = c0[j] + coeffs[k].mu;
                    gain[k][bottom][j] = c1[j] + 1.0;
                }
            }
        }
        loweredG1G2.resize(servo.rowsG1G2.size());
        loweredRB.resize(servo.rowsRB.size());
        // Negated copies are made because the prepared kernels add the servo row as it stands and
        // ignore servoSign. The solution's own rows stay positive for B and G2.
        for (size_t j = 0; j < loweredG1G2.size(); ++j) loweredG1G2[j] = -1.0 * servo.rowsG1G2[j];
        for (size_t j = 0; j < loweredRB.size(); ++j) loweredRB[j] = -1.0 * servo.rowsRB[j];
    }
};

struct FusedLevels {
    double white;       // the caller's white level
    double servoWhite;  // white as the servo receives it (through float): its clamp
    double protect;     // the servo's saturation-protect level
    int whiteInt;       // white truncated
};

// FPN, servo rows and the dithered quantisation in one pass, row by row: the same values as
// writing the whole FPN plane, applying the rows to it and quantising it, without the plane's
// round trip through memory. Rows are independent (each reads its own samples, coefficients and
// dither values), so the workers share them.
void correctAndQuantize(const uint16_t* src, uint16_t* dst, int height, int width, int half,
                        const ChannelCoeffs_t coeffs[4], double white, const FloatServoSolution& servo,
                        float whiteF, RowWorkers* workers) {
    const int chW = width / 2;
    const int H = height / 4;
    // One dither value per cell and channel row: both samples of a cell, and the two frame rows of
    // a channel row, share it. The table is fetched before the workers start and stays held until
    // they finish.
    const auto table = get_dither(chW * (height / 2));
    const FusedLevels levels{white, static_cast<double>(whiteF), servo.saturationProtect, white_as_int(white)};
    const PreparedCoefficients prepared(coeffs, chW, servo);
    const RowKernelPath path = best_row_kernel_path();
    runRows(workers, height, [&](int begin, int end) {
        for (int r = begin; r < end; ++r) {
            const size_t offset = static_cast<size_t>(r) * static_cast<size_t>(width);
            const int i = r / 2;
            // i is the channel row. With height 16 and half 4, frame rows 0 to 7 use the top
            // coefficients and rows 8 to 15 the bottom ones.
            const int bottom = i >= half ? 1 : 0;
            // Even frame rows carry channels 0 and 1 (G1, R), odd rows channels 2 and 3 (B, G2); p
            // then selects the even or odd column.
            const int firstChannel = (r & 1) ? 2 : 0;
            // Value initialisation leaves the servo pointers null, which is how the kernel learns
            // that a row gets no servo correction. Rows that match neither branch below rely on
            // it.
            RowKernelArgs args{};
            for (int p = 0; p < 2; ++p) {
                const int k = firstChannel + p;
                args.c0[p] = prepared.offset[k][bottom].data();
                args.c1[p] = prepared.gain[k][bottom].data();
                args.c2[p] = bottom ? coeffs[k].c2b : coeffs[k].c2t;
                args.mu[p] = coeffs[k].mu;
            }
            args.prepared = true;
            // Frame rows 4 and 5 both have i = 2, so with 8 cells per row both start at dither
            // entry 16.
            args.dither = table->data() + static_cast<size_t>(i) * static_cast<size_t>(chW);
            // B and G2 are raised from channel row H - 1 on, G1 and R lowered from H + 1 on.
            if ((r & 1) && i >= H - 1) {
                // Slots follow column parity, so the two row sets swap places between odd and even
                // frame rows. For height 16, H is 4: B and G2 start at channel row 3 (frame row
                // 7), G1 and R at channel row 5 (frame row 10), and frame row 8 gets no servo.
                args.servo[0] = servo.rowsRB.data();    // B
                args.servo[1] = servo.rowsG1G2.data();  // G2
            } else if (!(r & 1) && i >= H + 1) {
                args.servo[0] = prepared.loweredG1G2.data();  // G1
                args.servo[1] = prepared.loweredRB.data();    // R
            }
            args.servoSign = 1.0;
            args.white = levels.white;
            args.servoWhite = levels.servoWhite;
            args.protect = levels.protect;
            args.whiteInt = levels.whiteInt;
            // A row reads source samples from its own position only, which is what lets dst be the
            // same buffer as src while several workers run.
            fused_row(path, src + offset, dst + offset, chW, args);
        }
    });
}

// The static is initialised on the first call, so changing the environment variable later in the
// process has no effect.
bool servoTimingRequested() {
    static const bool requested = std::getenv("QUORVEX_RAW_SERVO_TIMING") != nullptr;
    return requested;
}

// The checks run from cheap to costly, and the servo route writes dst only in its last step, after
// every return with an error code. The caller turns bad_alloc into a return code.
int fusedCorrection(const uint16_t* src, uint16_t* dst, int height, int width, int half,
                    const ChannelCoeffs_t coeffs[4], double white, const FieldServoConfig_t* config,
                    FieldServoDebug_t* debug, CorrectFloatWorkspace_t* workspace, HalfFieldServoTiming* timing,
                    RowWorkers* workers) {
    if (timing != nullptr) *timing = HalfFieldServoTiming{};
    if (!validFusedArguments(src, height, width, half, coeffs) || dst == nullptr) return -1;
    // Widening before the multiplication keeps the test itself from overflowing; the later table
    // request multiplies in plain int. A 100000 x 100000 frame would need 2,500,000,000 entries,
    // above INT_MAX (2,147,483,647), and is refused.
    if (static_cast<long long>(width / 2) * (height / 2) > INT_MAX) return -1;  // beyond the dither table
    // Only an explicit config can disable the servo; a null one falls through to the defaults
    // below.
    if (config != nullptr && config->enabled == 0) {
        correct_float_rows(src, dst, height, width, half, coeffs, white, workers);
        if (debug != nullptr) std::memset(debug, 0, sizeof(*debug));
        return 0;
    }
    const FieldServoConfig_t cfg = config != nullptr ? *config : field_servo_default_config_c();

    ServoPrecheckResult precheck;
    // Remembered because the precheck figures go into debug a second time, after the solve.
    const bool precheckRan = cfg.precheck != 0;
    if (precheckRan) {
        const auto start = Clock::now();
        precheck = servo_precheck(src, height, width, half, coeffs, white, cfg);
        if (timing != nullptr) timing->precheckMs = millisecondsSince(start);
        if (precheck.bypass) {
            correct_float_rows(src, dst, height, width, half, coeffs, white, workers);
            fillBypassDebug(debug, precheck, 2 * servo_precheck_half_window(height, cfg.maxHalfWindow));
            return 0;
        }
    }

    const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    CorrectionPlane plane;
    if (!plane.acquire(workspace, count)) return -2;

    // The position of this test decides the result: a precheck bypass has already returned 0, and
    // a failed plane allocation -2, before an invalid config can give -1.
    if (!valid_servo_config(cfg)) {
        if (debug != nullptr) {
            std::memset(debug, 0, sizeof(*debug));
            debug->status = -1;
        }
        return -1;
    }

    auto start = Clock::now();
    fpnPlaneForServo(src, plane.data(), height, width, half, coeffs, white, cfg, workers);
    if (timing != nullptr) timing->fpnMs = millisecondsSince(start);

    start = Clock::now();
    // The solve works with white in float, and the final pass uses this same narrowed value as its
    // servo clamp, while the saturation test on raw samples keeps the double. Whole 16-bit levels
    // survive the narrowing unchanged; fractional ones may not.
    const float whiteF = static_cast<float>(white);
    FloatServoSolution servo;
    solve_float_servo_with_debug(plane.data(), height, width, whiteF, cfg, debug, servo, workers);
    if (timing != nullptr) timing->servoMs = millisecondsSince(start);

    // Written after the solve, which receives the same struct, so that the precheck figures are
    // the last ones stored.
    if (debug != nullptr && precheckRan) {
        debug->precheckScore = precheck.score;
        debug->precheckMaxStep = precheck.maxStep;
        debug->precheckBrightFraction = precheck.brightFraction;
    }

    start = Clock::now();
    // Starts again from src because the plane holds valid values on the estimate's rows only.
    correctAndQuantize(src, dst, height, width, half, coeffs, white, servo, whiteF, workers);
    if (timing != nullptr) timing->quantizationMs = millisecondsSince(start);
    return 0;
}

int prepareRows(const uint16_t* src, int height, int width, int half, const ChannelCoeffs_t coeffs[4],
                const FieldServoConfig_t* config, double white, FieldServoDebug_t* debug,
                CorrectFloatWorkspace_t* workspace, ServoRows_t* rows, int* bypassed,
                HalfFieldServoTiming* timing) {
    // Without the environment variable measured stays null and the caller's timing struct is not
    // even cleared.
    HalfFieldServoTiming* measured = timing != nullptr && servoTimingRequested() ? timing : nullptr;
    const auto begin = Clock::now();
    if (measured != nullptr) *measured = HalfFieldServoTiming{};
    // Each return goes through here so that totalMs is stamped on failures too; an exception skips
    // it.
    auto finish = [&](int code) {
        if (measured != nullptr) measured->totalMs = millisecondsSince(begin);
        return code;
    };
    if (bypassed != nullptr) *bypassed = 0;
    if (!validFusedArguments(src, height, width, half, coeffs) || rows == nullptr || rows->rowsG1G2 == nullptr ||
        rows->rowsRB == nullptr) {
        return finish(-1);
    }
    if (config != nullptr && config->enabled == 0) {
        // Only the description is reset; the values in the two row buffers stay as they were, and
        // a rowCount of 0 marks them as unused.
        rows->rowCount = 0;
        for (int& first : rows->firstCorrectedChannelRow) first = 0;
        rows->saturationProtect = 0.0;
        if (debug != nullptr) std::memset(debug, 0, sizeof(*debug));
        if (bypassed != nullptr) *bypassed = 1;
        return finish(0);
    }
    const FieldServoConfig_t cfg = config != nullptr ? *config : field_servo_default_config_c();
    if (cfg.precheck != 0) {
        const auto start = Clock::now();
        const ServoPrecheckResult precheck = servo_precheck(src, height, width, half, coeffs, white, cfg);
        if (measured != nullptr) measured->precheckMs = millisecondsSince(start);
        if (precheck.bypass) {
            // Here rows is not touched at all, so callers must look at *bypassed before using it.
            // The window size is reported as 0, unlike in the full correction.
            fillBypassDebug(debug, precheck, 0);
            if (bypassed != nullptr) *bypassed = 1;
            return finish(0);
        }
    }

    const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    CorrectionPlane plane;
    if (!plane.acquire(workspace, count)) return finish(-2);

    auto start = Clock::now();
    // With an invalid config the plane is left unfilled, and the caller gets whatever code the
    // solve returns for that config.
    if (valid_servo_config(cfg)) {
        fpnPlaneForServo(src, plane.data(), height, width, half, coeffs, white, cfg, nullptr);
    }
    if (measured != nullptr) measured->fpnMs = millisecondsSince(start);

    start = Clock::now();
    const int result = field_stream_servo_float_solve_c(plane.data(), height, width, &cfg, debug, rows,
                                                        static_cast<float>(white));
    if (measured != nullptr) measured->servoMs = millisecondsSince(start);
    return finish(result);
}

}  // namespace

// The row list and the prepared coefficients live in vectors, so running out of memory there
// arrives as bad_alloc; it is mapped to the same -2 that a failed plane gives.
int correct_float_servo_rows(const uint16_t* src, uint16_t* dst, int height, int width, int half,
                             const ChannelCoeffs_t coeffs[4], double white, const FieldServoConfig_t* config,
                             FieldServoDebug_t* debug, CorrectFloatWorkspace_t* workspace,
                             HalfFieldServoTiming* timing, RowWorkers* workers) {
    try {
        return fusedCorrection(src, dst, height, width, half, coeffs, white, config, debug, workspace, timing,
                               workers);
    } catch (const std::bad_alloc&) {
        return -2;
    }
}

}  // namespace quorvex::core

extern "C" {

int correct_float_servo_with_workspace_c(const uint16_t* src, uint16_t* dst, int height, int width,
                                         int half, const ChannelCoeffs_t coeffs[4], double white,
                                         const FieldServoConfig_t* config, FieldServoDebug_t* debug,
                                         CorrectFloatWorkspace_t* workspace,
                                         quorvex::core::HalfFieldServoTiming* timing) {
    return quorvex::core::correct_float_servo_rows(src, dst, height, width, half, coeffs, white, config, debug,
                                                   workspace, timing, nullptr);
}

int correct_float_servo_prepare_with_workspace_c(const uint16_t* src, int height, int width,
                                                 int half, const ChannelCoeffs_t coeffs[4],
                                                 const FieldServoConfig_t* config, double white,
                                                 FieldServoDebug_t* debug,
                                                 CorrectFloatWorkspace_t* workspace,
                                                 ServoRows_t* rows, int* bypassed,
                                                 quorvex::core::HalfFieldServoTiming* timing) {
    // Caught here because this route does not pass through correct_float_servo_rows, and an
    // exception should not reach a C caller.
    try {
        return quorvex::core::prepareRows(src, height, width, half, coeffs, config, white, debug, workspace,
                                          rows, bypassed, timing);
    } catch (const std::bad_alloc&) {
        return -2;
    }
}

int correct_float_servo_c(const uint16_t* src, uint16_t* dst, int height, int width, int half,
                          const ChannelCoeffs_t coeffs[4], double white,
                          const FieldServoConfig_t* config, FieldServoDebug_t* debug) {
    // With no workspace, each call that reaches the servo allocates and frees its own plane:
    // 48,000,000 bytes for a 4000 x 3000 frame. Repeated calls are better served by the workspace
    // variant.
    return correct_float_servo_with_workspace_c(src, dst, height, width, half, coeffs, white, config, debug,
                                                nullptr, nullptr);
}

}  // extern "C"
