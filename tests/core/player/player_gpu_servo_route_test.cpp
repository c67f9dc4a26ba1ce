// The GPU servo route of RAW post-processing: with the OpenGL ISP's servo pass on and the
// calibration corrector attached, frames carry a sidecar instead of CPU-corrected samples, and
// fall back to the CPU with one warning per distinct cause. No GL call is made on this route.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/isp/raw_isp_processor_gl.h"
#include "core/player/player_engine.h"
#include "core/raw/calibration_raw_corrector.h"
#include "tests/core/isp/log_capture.h"
#include "tests/core/raw/calibration_test_frames.h"
#include "tests/support/temp_dir.h"

namespace quorvex::test {
namespace {

using core::RawCalibrationServoGpuParams;

// A 64 x 32 sensor (32 x 16 channels), one ISO group.
class PlayerGpuServoRoute : public ::testing::Test {
protected:
    void SetUp() override {
        CalibrationSpec spec;
        spec.channelWidth = 32;
        spec.channelHeight = 16;
        spec.half = 8;
        spec.coefficient = [](int, int channel, int term, int column) { return 0.01 * (channel + term + column % 3); };
        ASSERT_TRUE(corrector_->loadCalibrationFile(core::testing::writeCalibration(dir_, spec)));
        corrector_->setEnabled(true);

        core::PlayerEngine::Options options;
        options.startDecodeThread = false;
        engine_ = std::make_unique<core::PlayerEngine>(options);
        engine_->setISP(isp_);
        engine_->setRawPostProcessor(corrector_);
        engine_->setRawPostProcessWarningCallback([this](const std::string& text) { warnings_.push_back(text); });
    }

    static core::RawFrame frame(int width, int height, int iso = 400) {
        return core::testing::makeFrame(width, height, width, [](int x, int y) { return 200 + (x + y) % 50; }, iso);
    }

    TempDir dir_;
    std::shared_ptr<core::CalibrationRawCorrector> corrector_ = std::make_shared<core::CalibrationRawCorrector>();
    std::shared_ptr<core::RawISPProcessorGL> isp_ = std::make_shared<core::RawISPProcessorGL>();
    std::unique_ptr<core::PlayerEngine> engine_;
    std::vector<std::string> warnings_;
};

TEST_F(PlayerGpuServoRoute, UsableSidecarLeavesTheSamplesToTheGpu) {
    isp_->setRawCalibrationServoGpuParams({true, true, false});
    core::RawFrame f = frame(64, 32);
    engine_->applyRawPostProcess(f);
    ASSERT_TRUE(f.servoCorrection);
    EXPECT_TRUE(f.servoCorrection->hasFpnCoefficients());
    EXPECT_EQ(f.data, f.sourceData);  // uncorrected plane for the GPU
    EXPECT_FALSE(f.cpuCorrectedData);
    EXPECT_TRUE(warnings_.empty());
}

TEST_F(PlayerGpuServoRoute, ValidationKeepsACpuReferenceBesideTheSidecar) {
    corrector_->setHalfFieldServoEnabled(true);
    corrector_->setHalfFieldServoMode(core::HalfFieldServoMode::Force);
    isp_->setRawCalibrationServoGpuParams({true, false, true});
    core::RawFrame f = frame(64, 32);
    engine_->applyRawPostProcess(f);
    ASSERT_TRUE(f.servoCorrection);
    ASSERT_TRUE(f.servoCorrection->hasRows());
    EXPECT_EQ(f.data, f.sourceData);
    ASSERT_TRUE(f.cpuCorrectedData);
    core::RawFrame reference = frame(64, 32);
    ASSERT_TRUE(corrector_->process(reference));
    EXPECT_EQ(*f.cpuCorrectedData, *reference.data);
}

TEST_F(PlayerGpuServoRoute, SwitchedOffPassMeansCpuCorrection) {
    for (const RawCalibrationServoGpuParams flags :
         {RawCalibrationServoGpuParams{false, true, true}, RawCalibrationServoGpuParams{true, false, false}}) {
        isp_->setRawCalibrationServoGpuParams(flags);
        core::RawFrame f = frame(64, 32);
        const core::SampleBuffer before = *f.sourceData;
        engine_->applyRawPostProcess(f);
        EXPECT_FALSE(f.servoCorrection);
        EXPECT_NE(f.data, f.sourceData);
        EXPECT_EQ(*f.sourceData, before);  // the decoder's plane is never written
        EXPECT_NE(*f.data, before);
    }
}

TEST_F(PlayerGpuServoRoute, MismatchedFrameFallsBackToTheCpuWithOneWarningPerKey) {
    isp_->setRawCalibrationServoGpuParams({true, false, true});
    LogCapture log;
    for (int i = 0; i < 3; ++i) {
        core::RawFrame f = frame(80, 32);
        engine_->applyRawPostProcess(f);
        EXPECT_FALSE(f.servoCorrection);
        EXPECT_FALSE(f.cpuCorrectedData);
    }
    core::RawFrame otherIso = frame(80, 32, 1600);
    engine_->applyRawPostProcess(otherIso);
    const std::string text = log.text();
    EXPECT_EQ(log.count("GPU Servo bypass: frame=80x32 "), 2);
    EXPECT_TRUE(log.contains(" iso=400 selected_iso=400 status=3 reason=crop_geometry_mismatch action=cpu_fallback"));
    EXPECT_TRUE(log.contains(" iso=1600 selected_iso=400 "));
    // The CPU route could not correct the frame either: the user is told once.
    EXPECT_EQ(warnings_, (std::vector<std::string>{
                             "RAW correction skipped: frame size or Bayer pattern does not match calibration"}));

    // A refresh forgets the logged key.
    engine_->requestRawPostProcessRefresh();
    core::RawFrame again = frame(80, 32);
    engine_->applyRawPostProcess(again);
    EXPECT_EQ(log.count("GPU Servo bypass: frame=80x32 "), 3);
}

// The preview's GL thread switches the pass while the decode thread routes frames: every frame
// goes one way or the other, whole (ThreadSanitizer watches the flags in its build).
TEST_F(PlayerGpuServoRoute, FlagsChangeWhileTheDecodeThreadRoutesFrames) {
    std::atomic<bool> done{false};
    int routed = 0, corrected = 0;
    std::thread decode([&] {
        for (int i = 0; i < 40; ++i) {
            core::RawFrame f = frame(64, 32);
            engine_->applyRawPostProcess(f);
            if (f.servoCorrection) {
                ++routed;
                EXPECT_EQ(f.data, f.sourceData);
            } else {
                ++corrected;
                EXPECT_NE(f.data, f.sourceData);
            }
        }
        done = true;
    });
    for (int i = 0; !done.load(); ++i) {
        isp_->setRawCalibrationServoGpuParams({true, i % 2 == 0, false});
        std::this_thread::yield();
    }
    decode.join();
    EXPECT_EQ(routed + corrected, 40);
}

}  // namespace
}  // namespace quorvex::test
