// The GPU servo pass against the CPU float application of the same sidecar.
#include "core/isp/raw_calibration_servo_pass_gl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/gpu/gl_entry_points.h"
#include "core/isp/raw_isp_processor_gl.h"
#include "core/raw/dither_table.h"
#include "core/raw/field_servo_float.h"
#include "core/raw/fpn_kernels.h"
#include "tests/core/gpu/egl_test_context.h"
#include "tests/core/isp/log_capture.h"
#include "tests/core/isp/raw_texture_io.h"
#include "tests/core/isp/shader_files.h"

namespace quorvex::core {
namespace {

// With these sizes each Bayer channel has 16 x 16 samples and its middle is channel row kH / 4 =
// 8. kFirstRow below works out to 9 for G1 and R and 7 for B and G2, so the channels change over
// one row after or one row before the middle.
constexpr int kW = 32;
constexpr int kH = 32;
constexpr double kWhite = 1023.0;
// Channel rows at which each channel (G1, R, B, G2) enters the lower half-field.
constexpr int kFirstRow[4] = {kH / 4 + 1, kH / 4 + 1, kH / 4 - 1, kH / 4 - 1};

// Shared by the frame generator and the sidecar, so the correction matches the planted step
// exactly. It runs from 18.0 at column pair 0 to 23.55 at pair 15; a fractional step also makes
// the result depend on the dithered rounding.
double stepOfColumnPair(int j) { return 18.0 + 0.37 * j; }

// A GRBG frame whose lower half-field sits higher (G1, R) or lower (B, G2) by a per-column step,
// with noise, a few white samples and a few above the saturation-protect level.
std::vector<uint16_t> halfFieldStepFrame() {
    // The generator starts from a constant seed, so repeated runs build the same frame and a
    // mismatch can be reproduced.
    std::vector<uint16_t> plane(static_cast<size_t>(kW) * kH);
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, 4.0);
    const double levels[4] = {400.0, 300.0, 350.0, 410.0};
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            // Index of the sample's place in the 2x2 cell: even rows hold G1 (0) and R (1), odd
            // rows B (2) and G2 (3). For x = 4, y = 5 it is 0 + 2 * 1 = 2, a B sample.
            const int c = (x & 1) + 2 * (y & 1);
            double v = levels[c] + noise(random);
            // Example: x = 10, y = 20 is G1 in channel row 10, past its first row 9, and column
            // pair 5 adds 18 + 0.37 * 5 = 19.85 to the level 400. A B or G2 sample past row 7 is
            // lowered by its step instead.
            if (y / 2 >= kFirstRow[c]) v += (c < 2 ? 1.0 : -1.0) * stepOfColumnPair(x / 2);
            plane[static_cast<size_t>(y) * kW + x] = static_cast<uint16_t>(std::lround(v));
        }
    }
    // Written after the loop so that noise cannot overwrite them. The three samples sit in channel
    // rows 12 and 13, past the first corrected row of their channels, so a pass that forgot to
    // exempt bright samples would visibly move them.
    plane[static_cast<size_t>(25) * kW + 6] = 1023;  // white, in the corrected half-field
    plane[static_cast<size_t>(27) * kW + 9] = 1100;  // above white
    plane[static_cast<size_t>(24) * kW + 12] = 1010;  // above saturation protect
    return plane;
}

// Builds a new, changeable sidecar on each call, so a test can spoil one field without touching
// another's copy. It carries the servo rows and no FPN coefficients; addFpn supplies those.
std::shared_ptr<ServoFrameCorrection> rowsSidecar() {
    auto sidecar = std::make_shared<ServoFrameCorrection>();
    sidecar->status = ServoCorrectionReady;
    sidecar->width = kW;
    sidecar->height = kH;
    sidecar->rowCount = kW / 2;
    for (int c = 0; c < 4; ++c) sidecar->firstCorrectedChannelRow[c] = kFirstRow[c];
    sidecar->whiteLevel = kWhite;
    // Lies below kWhite on purpose: the planted 1010 falls between the two levels and so tests the
    // protection apart from the white rule.
    sidecar->saturationProtect = 1000.0;
    sidecar->servoEnabled = true;
    for (int j = 0; j < kW / 2; ++j) {
        // Both tables take the same positive step, although the frame raises G1 and R and lowers B
        // and G2. The direction per channel therefore has to come from the code applying the rows,
        // not from a sign in the table.
        sidecar->rowsG1G2.push_back(stepOfColumnPair(j));
        sidecar->rowsRB.push_back(stepOfColumnPair(j));
    }
    return sidecar;
}

// FPN coefficients with a per-column offset and gain, the same for both half-fields.
void addFpn(ServoFrameCorrection& sidecar) {
    // Holds one row per coefficient k, half-field f and channel c, 3 * 2 * 4 = 24 in total. Each
    // row spans the full width and is indexed by the sample's x, not by its column pair, which is
    // why it gets kW entries.
    auto table = std::make_shared<FpnCoefficientTable>();
    for (int k = 0; k < 3; ++k) {
        for (int f = 0; f < 2; ++f) {
            for (int c = 0; c < 4; ++c) {
                std::vector<double>& row = table->rows[static_cast<size_t>(FpnCoefficientTable::rowIndex(k, f, c))];
                row.resize(kW);
                for (int x = 0; x < kW; ++x) {
                    // The moduli 7, 5 and 3 give the three coefficients different column patterns,
                    // so a mixed-up k or a shifted x changes the result. For x = 8 the values are
                    // 1.25, 0.01 and 4e-5.
                    const double values[3] = {1.5 - 0.25 * (x % 7), 0.01 * ((x % 5) - 2), 2e-5 * (x % 3)};
                    // The rows of f == 1 are 1.2 times those of f == 0, so reading the wrong
                    // half-field also gives a different value.
                    row[static_cast<size_t>(x)] = values[k] * (f == 0 ? 1.0 : 1.2);
                }
            }
        }
    }
    sidecar.fpnCoefficients = table;
    sidecar.fpnEnabled = true;
    sidecar.fpnKey = 77;
    for (int c = 0; c < 4; ++c) sidecar.fpnMu[c] = 300.0 + 10.0 * c;
}

// The CPU route: FPN values in a float plane (white where saturated), the float servo rows, then
// the shared dither and rounding half to even.
std::vector<uint16_t> cpuReference(const std::vector<uint16_t>& raw, const ServoFrameCorrection& s) {
    std::vector<float> plane(raw.size());
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const size_t at = static_cast<size_t>(y) * kW + x;
            const double v = raw[at];
            double value = v;
            if (s.fpnEnabled) {
                const int c = (x & 1) + 2 * (y & 1);
                // FPN changes half-field at channel row 8 for all four channels, unlike the servo
                // step with its 9 and 7. A G1 sample at y = 16 (row 8) thus takes the f == 1
                // coefficients while the frame has no step there yet.
                const int f = (y / 2) >= kH / 4 ? 1 : 0;
                auto coefficient = [&](int k) {
                    return s.fpnCoefficients->rows[static_cast<size_t>(FpnCoefficientTable::rowIndex(k, f, c))]
                                                 [static_cast<size_t>(x)];
                };
                value = fpn_value(v, coefficient(0), coefficient(1), coefficient(2), s.fpnMu[c]);
            }
            // Saturation is judged on the raw sample, before FPN, so that the FPN correction
            // cannot pull a clipped sample below white.
            plane[at] = static_cast<float>(v >= s.whiteLevel ? s.whiteLevel : value);
        }
    }
    if (s.servoEnabled) {
        apply_float_servo_rows(plane.data(), kH, kW, s.rowsG1G2.data(), s.rowsRB.data(),
                               s.saturationProtect, s.whiteLevel);
    }
    // One dither value serves the whole 2x2 cell, so its four channels share an offset: 16 * 16 =
    // 256 values. The sample at x = 7, y = 5 reads entry 2 * 16 + 3 = 35.
    const auto dither = get_dither((kW / 2) * (kH / 2));
    const int whiteInt = white_as_int(s.whiteLevel);
    std::vector<uint16_t> out(raw.size());
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const size_t at = static_cast<size_t>(y) * kW + x;
            // Tests the raw sample again rather than the corrected plane: clipped input is written
            // as the integer white with no dither, so a raw 1100 becomes 1023.
            out[at] = raw[at] >= s.whiteLevel
                          ? static_cast<uint16_t>(whiteInt)
                          : quantize_sample(static_cast<double>(plane[at]) +
                                                (*dither)[static_cast<size_t>(y / 2) * (kW / 2) + x / 2],
                                            whiteInt);
        }
    }
    return out;
}

// The first switch enables the pass, but alone it is not enough: with the other two off the input
// comes back unchanged, as the test of rejected sidecars and switches checks.
constexpr RawCalibrationServoGpuParams kValidate{true, false, true};

// The passes are locals of the test bodies, so they are destroyed before the fixture's gl_ and can
// still release their GL objects while the context exists.
class ServoPassTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gl_.open()) << gl_.error(); }

    static std::unique_ptr<RawCalibrationServoPassGL> makePass(const char* fragment = "raw_calibration_servo_apply.frag") {
        auto pass = std::make_unique<RawCalibrationServoPassGL>();
        pass->setShaderSources(test::shaderFile("display.vert"), test::shaderFile(fragment));
        return pass;
    }

    // Applies the sidecar; `ran` tells whether the pass returned its own texture.
    std::vector<uint16_t> applyOnGpu(RawCalibrationServoPassGL& pass, const std::vector<uint16_t>& raw,
                                     const std::shared_ptr<const ServoFrameCorrection>& sidecar,
                                     bool& ran, RawCalibrationServoGpuParams params = kValidate) {
        const unsigned input = test::uploadRawTexture(raw, kW, kH);
        const unsigned output = pass.apply(input, kW, kH, params, sidecar);
        // The pass reports a refusal by handing back the input texture itself, so comparing the
        // names tells whether it ran.
        ran = output != input;
        // Read back before the input is deleted, because after a refusal the output is that same
        // texture. The pass's own texture is not deleted here; it stays with the pass, which
        // ReadOutputOnlyAfterASuccessfulApply relies on.
        std::vector<uint16_t> result = test::readRawTexture(output, kW, kH);
        QV_glDeleteTextures(1, &input);
        return result;
    }

    // GPU and CPU arithmetic may land on either side of a rounding boundary, so a difference of
    // one is allowed per sample.
    static void expectWithinRounding(const std::vector<uint16_t>& gpu, const std::vector<uint16_t>& cpu) {
        ASSERT_EQ(gpu.size(), cpu.size());
        int exact = 0;
        for (size_t i = 0; i < cpu.size(); ++i) {
            ASSERT_LE(std::abs(static_cast<int>(gpu[i]) - static_cast<int>(cpu[i])), 1)
                << "at " << i % kW << "," << i / kW;
            if (gpu[i] == cpu[i]) ++exact;
        }
        // Keeps the tolerance from hiding a constant offset of one: 1024 * 95 / 100 is 972 in
        // integer division, so at least 973 of the 1024 samples must agree exactly.
        EXPECT_GT(exact, static_cast<int>(cpu.size() * 95 / 100));
    }

    test::EglTestContext gl_;
};

TEST_F(ServoPassTest, RowsMatchTheCpuFloatApplicationOnAHalfFieldStep) {
    auto pass = makePass();
    const std::vector<uint16_t> raw = halfFieldStepFrame();
    const auto sidecar = rowsSidecar();
    bool ran = false;
    const std::vector<uint16_t> gpu = applyOnGpu(*pass, raw, sidecar, ran);
    ASSERT_TRUE(ran);
    EXPECT_TRUE(pass->lastApplySucceeded());
    expectWithinRounding(gpu, cpuReference(raw, *sidecar));

    // The step is gone: lower and upper half-field means of each channel agree.
    for (int c = 0; c < 4; ++c) {
        // Index 0 collects the samples before the channel's first corrected row, index 1 those
        // from it on. The start values c / 2 and c % 2 with steps of two visit just this channel's
        // sites.
        double sums[2] = {}, counts[2] = {};
        for (int y = c / 2; y < kH; y += 2) {
            for (int x = c % 2; x < kW; x += 2) {
                const uint16_t v = gpu[static_cast<size_t>(y) * kW + x];
                // Leaves out the planted white and protected samples, which keep their height and
                // would pull the lower mean up.
                if (v >= 1000) continue;
                const int field = y / 2 >= kFirstRow[c] ? 1 : 0;
                sums[field] += v, counts[field] += 1;
            }
        }
        // Without the correction the means would differ by the average step, 18 + 0.37 * 7.5 =
        // 20.8, so 2.5 leaves room for the noise and still catches a missing or reversed step.
        EXPECT_NEAR(sums[1] / counts[1], sums[0] / counts[0], 2.5) << "channel " << c;
    }
    // White stays white; a sample above the protect level is not moved by the rows.
    EXPECT_EQ(gpu[static_cast<size_t>(25) * kW + 6], 1023);
    EXPECT_EQ(gpu[static_cast<size_t>(27) * kW + 9], 1023);
    EXPECT_NEAR(gpu[static_cast<size_t>(24) * kW + 12], 1010, 1);
}

TEST_F(ServoPassTest, FpnAndRowsTogetherMatchTheCpuFloatApplication) {
    auto pass = makePass();
    const std::vector<uint16_t> raw = halfFieldStepFrame();
    auto sidecar = rowsSidecar();
    addFpn(*sidecar);
    bool ran = false;
    const std::vector<uint16_t> gpu = applyOnGpu(*pass, raw, sidecar, ran);
    ASSERT_TRUE(ran);
    expectWithinRounding(gpu, cpuReference(raw, *sidecar));

    // FPN alone (rows off) follows the same rule.
    auto fpnOnly = std::make_shared<ServoFrameCorrection>(*sidecar);
    // The copy keeps the FPN data and turns off only the rows, so the step stays in the frame and
    // the comparison rests on the CPU reference alone.
    fpnOnly->servoEnabled = false;
    expectWithinRounding(applyOnGpu(*pass, raw, fpnOnly, ran), cpuReference(raw, *fpnOnly));
}

TEST_F(ServoPassTest, RejectedSidecarsAndSwitchesReturnTheRawTexture) {
    auto pass = makePass();
    const std::vector<uint16_t> raw = halfFieldStepFrame();
    bool ran = true;
    test::LogCapture log;

    auto failed = std::make_shared<ServoFrameCorrection>(*rowsSidecar());
    failed->status = ServoCorrectionFailed;
    // Exact equality, with no rounding allowance: a refusal must not run the samples through the
    // shader at all.
    EXPECT_EQ(applyOnGpu(*pass, raw, failed, ran), raw);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(log.contains("RawCalibrationServoPassGL: reject mismatched correction sidecar"));

    auto wrongSize = std::make_shared<ServoFrameCorrection>(*rowsSidecar());
    wrongSize->width = kW + 2;
    applyOnGpu(*pass, raw, wrongSize, ran);
    EXPECT_FALSE(ran);

    auto noRows = std::make_shared<ServoFrameCorrection>(*rowsSidecar());
    // Leaves 15 entries where rowCount says 16. Size and status still match, so this reaches the
    // completeness check, which logs a different line from the mismatch above.
    noRows->rowsRB.pop_back();
    applyOnGpu(*pass, raw, noRows, ran);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(log.contains("RawCalibrationServoPassGL: reject incomplete correction sidecar"));
    applyOnGpu(*pass, raw, nullptr, ran);
    EXPECT_FALSE(ran);

    // The sidecar is valid in both calls, so the result depends on the switches alone: either one
    // of the last two being set decides whether the enabled pass runs.
    applyOnGpu(*pass, raw, rowsSidecar(), ran, {true, false, false});
    EXPECT_FALSE(ran);
    applyOnGpu(*pass, raw, rowsSidecar(), ran, {true, true, false});
    EXPECT_TRUE(ran);
}

TEST_F(ServoPassTest, ReadOutputOnlyAfterASuccessfulApply) {
    auto pass = makePass();
    std::vector<uint16_t> out = {1, 2, 3};
    // A failed read must leave the caller's vector alone, size and contents, hence the three odd
    // values.
    EXPECT_FALSE(pass->readOutput(out));
    EXPECT_EQ(out, (std::vector<uint16_t>{1, 2, 3}));
    bool ran = false;
    const std::vector<uint16_t> gpu = applyOnGpu(*pass, halfFieldStepFrame(), rowsSidecar(), ran);
    ASSERT_TRUE(pass->readOutput(out));
    EXPECT_EQ(out, gpu);
    // Readiness belongs to one size: the same pass is not ready for a frame two rows taller.
    EXPECT_TRUE(pass->isReady(kW, kH));
    EXPECT_FALSE(pass->isReady(kW, kH + 2));
}

TEST_F(ServoPassTest, IdentityProgramCopiesEverySample) {
    // Replaces the arithmetic by a plain copy, so upload, draw and readback are tested alone. Even
    // the raw 1100 must survive, which the correcting shader would turn into white.
    auto pass = makePass("raw_calibration_servo_identity.frag");
    const std::vector<uint16_t> raw = halfFieldStepFrame();
    bool ran = false;
    EXPECT_EQ(applyOnGpu(*pass, raw, rowsSidecar(), ran), raw);
    EXPECT_TRUE(ran);
}

TEST_F(ServoPassTest, IspRunsThePassWithTheFrameSidecarAndKeepsItReadable) {
    RawISPProcessorGL isp;
    isp.setProvidedShaderSources(test::shaderFile("display.vert"), test::ispCandidates());
    isp.setRawCalibrationServoShaderSource(test::shaderFile("raw_calibration_servo_apply.frag"));
    ASSERT_TRUE(isp.initialize(kW, kH));
    RawFrame frame;
    frame.width = kW;
    frame.height = kH;
    frame.stride = kW;
    frame.metadata.bayerPattern = BayerPattern::GRBG;
    frame.metadata.whiteLevel = 1023.0f;
    frame.data = std::make_shared<SampleBuffer>(halfFieldStepFrame());
    const auto sidecar = rowsSidecar();

    std::vector<uint16_t> candidate;
    isp.processWithServoCorrection(frame, sidecar);  // switched off: no pass
    EXPECT_FALSE(isp.readRawCalibrationServoCandidate(candidate));
    EXPECT_FALSE(isp.rawCalibrationServoGpuReady());

    // The sidecar and frame are the same as in the call before; only the switch differs, so the
    // candidate that now appears is due to it.
    isp.setRawCalibrationServoGpuParams(kValidate);
    isp.processWithServoCorrection(frame, sidecar);
    EXPECT_NE(isp.getOutputTexture(), 0u);
    EXPECT_TRUE(isp.rawCalibrationServoGpuReady());
    EXPECT_TRUE(isp.rawCalibrationServoLastApplySucceeded());
    ASSERT_TRUE(isp.readRawCalibrationServoCandidate(candidate));
    expectWithinRounding(candidate, cpuReference(*frame.data, *sidecar));

    // A refused sidecar must not cost the picture: the ISP logs the bypass and develops the raw
    // frame as it is.
    auto rejected = std::make_shared<ServoFrameCorrection>(*sidecar);
    rejected->status = ServoCorrectionNotApplicable;
    test::LogCapture log;
    isp.processWithServoCorrection(frame, rejected);
    EXPECT_TRUE(log.contains("RawCalibrationServo GPU bypass: frame=32x32 reason=gpu_pass_failed "
                             "action=unprocessed_raw"));
    EXPECT_NE(isp.getOutputTexture(), 0u);  // developed without the correction
}

}  // namespace
}  // namespace quorvex::core
