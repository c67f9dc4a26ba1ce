#include "core/raw/fused_servo_correction.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "core/raw/dither_table.h"
#include "core/raw/field_servo_float.h"
#include "core/raw/field_servo_geometry_check.h"
#include "core/raw/fpn_kernels.h"
#include "core/raw/servo_precheck.h"

namespace quorvex::core {

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool validFusedArguments(const uint16_t* src, int height, int width, int half,
                         const ChannelCoeffs_t coeffs[4]) {
    return src != nullptr && coeffs != nullptr && valid_servo_geometry(height, width) && half == height / 4;
}

// The float plane of one correction: the workspace's buffer (grown with realloc when too small)
// or, when there is none or it cannot grow, a private zero-filled buffer. A failed realloc
// leaves the workspace's old buffer in place.
class CorrectionPlane {
public:
    bool acquire(CorrectFloatWorkspace_t* workspace, uint64_t count) {
        if (workspace != nullptr && workspace->capacity < count) {
            void* grown = std::realloc(workspace->data, static_cast<size_t>(count) * sizeof(float));
            if (grown != nullptr) {
                workspace->data = static_cast<float*>(grown);
                workspace->capacity = count;
            }
        }
        if (workspace != nullptr && workspace->capacity >= count && workspace->data != nullptr) {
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
    std::unique_ptr<float, Free> private_;
    float* data_ = nullptr;
};

void fillBypassDebug(FieldServoDebug_t* debug, const ServoPrecheckResult& precheck, int windowRows) {
    if (debug == nullptr) return;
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

// One dithered quantisation of the corrected plane back to samples; saturated source samples
// come out as white.
bool quantizePlane(const float* plane, const uint16_t* src, uint16_t* dst, int height, int width, double white) {
    const int chW = width / 2;
    const long long cells = static_cast<long long>(chW) * (height / 2);
    if (cells > INT_MAX) return false;
    const auto table = get_dither(static_cast<int>(cells));
    const float* dither = table->data();
    const int w0 = white_as_int(white);
    for (int r = 0; r < height; ++r) {
        const size_t rowStart = static_cast<size_t>(r) * static_cast<size_t>(width);
        const float* d = dither + static_cast<size_t>(r / 2) * static_cast<size_t>(chW);
        for (int c = 0; c < width; ++c) {
            const size_t at = rowStart + static_cast<size_t>(c);
            const double v = src[at] < white ? static_cast<double>(plane[at]) + static_cast<double>(d[c / 2]) : white;
            dst[at] = quantize_sample(v, w0);
        }
    }
    return true;
}

bool servoTimingRequested() {
    static const bool requested = std::getenv("QUORVEX_RAW_SERVO_TIMING") != nullptr;
    return requested;
}

int fusedCorrection(const uint16_t* src, uint16_t* dst, int height, int width, int half,
                    const ChannelCoeffs_t coeffs[4], double white, const FieldServoConfig_t* config,
                    FieldServoDebug_t* debug, CorrectFloatWorkspace_t* workspace, HalfFieldServoTiming* timing) {
    if (timing != nullptr) *timing = HalfFieldServoTiming{};
    if (!validFusedArguments(src, height, width, half, coeffs) || dst == nullptr) return -1;
    if (static_cast<long long>(width / 2) * (height / 2) > INT_MAX) return -1;  // beyond the dither table
    if (config != nullptr && config->enabled == 0) {
        correct_float_c(src, dst, height, width, half, coeffs, white);
        if (debug != nullptr) std::memset(debug, 0, sizeof(*debug));
        return 0;
    }
    const FieldServoConfig_t cfg = config != nullptr ? *config : field_servo_default_config_c();

    ServoPrecheckResult precheck;
    const bool precheckRan = cfg.precheck != 0;
    if (precheckRan) {
        const auto start = Clock::now();
        precheck = servo_precheck(src, height, width, half, coeffs, white, cfg);
        if (timing != nullptr) timing->precheckMs = millisecondsSince(start);
        if (precheck.bypass) {
            correct_float_c(src, dst, height, width, half, coeffs, white);
            fillBypassDebug(debug, precheck, 2 * servo_precheck_half_window(height, cfg.maxHalfWindow));
            return 0;
        }
    }

    const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    CorrectionPlane plane;
    if (!plane.acquire(workspace, count)) return -2;

    auto start = Clock::now();
    correct_float_intermediate(src, plane.data(), height, width, half, coeffs, white);
    if (timing != nullptr) timing->fpnMs = millisecondsSince(start);

    start = Clock::now();
    const int servo = field_stream_servo_float_c(plane.data(), plane.data(), height, width, config, debug,
                                                 static_cast<float>(white));
    if (timing != nullptr) timing->servoMs = millisecondsSince(start);
    if (servo != 0) return servo;

    if (debug != nullptr && precheckRan) {
        debug->precheckScore = precheck.score;
        debug->precheckMaxStep = precheck.maxStep;
        debug->precheckBrightFraction = precheck.brightFraction;
    }

    start = Clock::now();
    quantizePlane(plane.data(), src, dst, height, width, white);
    if (timing != nullptr) timing->quantizationMs = millisecondsSince(start);
    return 0;
}

int prepareRows(const uint16_t* src, int height, int width, int half, const ChannelCoeffs_t coeffs[4],
                const FieldServoConfig_t* config, double white, FieldServoDebug_t* debug,
                CorrectFloatWorkspace_t* workspace, ServoRows_t* rows, int* bypassed,
                HalfFieldServoTiming* timing) {
    HalfFieldServoTiming* measured = timing != nullptr && servoTimingRequested() ? timing : nullptr;
    const auto begin = Clock::now();
    if (measured != nullptr) *measured = HalfFieldServoTiming{};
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
            fillBypassDebug(debug, precheck, 0);
            if (bypassed != nullptr) *bypassed = 1;
            return finish(0);
        }
    }

    const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    CorrectionPlane plane;
    if (!plane.acquire(workspace, count)) return finish(-2);

    auto start = Clock::now();
    correct_float_intermediate(src, plane.data(), height, width, half, coeffs, white);
    if (measured != nullptr) measured->fpnMs = millisecondsSince(start);

    start = Clock::now();
    const int result = field_stream_servo_float_solve_c(plane.data(), height, width, &cfg, debug, rows,
                                                        static_cast<float>(white));
    if (measured != nullptr) measured->servoMs = millisecondsSince(start);
    return finish(result);
}

}  // namespace

}  // namespace quorvex::core

extern "C" {

int correct_float_servo_with_workspace_c(const uint16_t* src, uint16_t* dst, int height, int width,
                                         int half, const ChannelCoeffs_t coeffs[4], double white,
                                         const FieldServoConfig_t* config, FieldServoDebug_t* debug,
                                         CorrectFloatWorkspace_t* workspace,
                                         quorvex::core::HalfFieldServoTiming* timing) {
    try {
        return quorvex::core::fusedCorrection(src, dst, height, width, half, coeffs, white, config, debug,
                                              workspace, timing);
    } catch (const std::bad_alloc&) {
        return -2;
    }
}

int correct_float_servo_prepare_with_workspace_c(const uint16_t* src, int height, int width,
                                                 int half, const ChannelCoeffs_t coeffs[4],
                                                 const FieldServoConfig_t* config, double white,
                                                 FieldServoDebug_t* debug,
                                                 CorrectFloatWorkspace_t* workspace,
                                                 ServoRows_t* rows, int* bypassed,
                                                 quorvex::core::HalfFieldServoTiming* timing) {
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
    return correct_float_servo_with_workspace_c(src, dst, height, width, half, coeffs, white, config, debug,
                                                nullptr, nullptr);
}

}  // extern "C"
