// A synthesised clip played through the real decoder, the engine's own decode thread and the
// OpenGL ISP on EGL: every frame is presented, in order, with the decoder's samples. Wall time is
// moved by hand, so only the decode thread runs on its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <chrono>
#include <memory>
#include <thread>

#include "core/decoder/decoder_factory.h"
#include "core/isp/raw_isp_processor_gl.h"
#include "core/player/player_engine.h"
#include "core/raw/calibration_raw_corrector.h"
#include "tests/core/isp/log_capture.h"
#include "tests/core/raw/calibration_test_frames.h"
#include "tests/core/gpu/egl_test_context.h"
#include "tests/core/isp/shader_files.h"
#include "tests/core/player/engine_harness.h"
#include "tests/core/player/gl_playback.h"
#include "tests/support/clip_synth.h"
#include "tests/support/temp_dir.h"

namespace quorvex::test {
namespace {

constexpr uint32_t kWidth = 128;
constexpr uint32_t kHeight = 64;
constexpr uint32_t kFrames = 12;
// The rate is not passed to the clip writer, so SetUp checks that the decoder reports this value;
// the due times of the frames are computed from it.
constexpr double kFps = 24.0;

class PlayerEngineClipTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The context has to be current before attach(), which initialises the OpenGL ISP on this
        // thread.
        ASSERT_TRUE(gl_.open()) << gl_.error();
        const auto path = dir_ / "clip.qvxc";
        // Holds one plane of samples per frame, indexed by frame number, which present() compares
        // with the frame shown.
        expected_ = writeSyntheticClip(path, kWidth, kHeight, kFrames);
        ASSERT_EQ(expected_.size(), kFrames);
        decoder_ = core::CreateDecoderForSource(path.string());
        ASSERT_TRUE(decoder_ && decoder_->open(path.string()));
        ASSERT_DOUBLE_EQ(decoder_->getFPS(), kFps);
        // The same test runs a second time with the codec library's decoder asked for.
        const char* legacy = std::getenv("QUORVEX_USE_LEGACY_QVXC");
        // The cast proves that the factory chose a QVXC decoder, whose base class can name its
        // backend. Only the exact value "1" asks for the legacy one; unset or any other value
        // expects "rebuilt".
        const auto* base = dynamic_cast<const core::QvxcDecoderBase*>(decoder_.get());
        ASSERT_NE(base, nullptr);
        EXPECT_STREQ(base->backendName(),
                     legacy != nullptr && std::string(legacy) == "1" ? "legacy" : "rebuilt");
        ASSERT_TRUE(playback_.attach(decoder_));
    }

    // Stops the engine's threads and frees the ISP while the context is still open. googletest
    // also calls this after a failed SetUp, when both pointers may be null, and resetting those
    // does nothing.
    void TearDown() override { playback_.reset(); }

    // Members are destroyed in reverse order, so the context and the temporary directory outlive
    // the decoder and the playback that use them.
    EglTestContext gl_;
    TempDir dir_;
    std::vector<core::SampleBuffer> expected_;
    std::shared_ptr<core::Decoder> decoder_;
    GlPlayback playback_;
};

TEST_F(PlayerEngineClipTest, PlaysForwardPresentingEveryFrameInOrder) {
    auto& engine = *playback_.engine;
    engine.seek(0);
    ASSERT_TRUE(playback_.waitForSeek());
    // Time stands still between this reading and play(), so frame n falls due n periods after
    // origin: frame 6 at 24 fps after 250 ms.
    const int64_t origin = playback_.time.ns();
    engine.play();
    EXPECT_EQ(playback_.present(0, kFrames, false, origin, kFps, expected_), kFrames);
    EXPECT_EQ(engine.presentedFrames(), kFrames);
    // Presenting the last frame must end playback by itself, as nothing here calls for a stop.
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_TRUE(engine.stoppedAtEnd.load());
}

TEST_F(PlayerEngineClipTest, PlaysInReversePresentingEveryFrameInOrder) {
    auto& engine = *playback_.engine;
    // The direction is set before the seek, so the queue is filled backwards from the last frame,
    // 11, down to 0.
    engine.setReversePlayback(true);
    engine.seek(kFrames - 1);
    ASSERT_TRUE(playback_.waitForSeek());
    engine.play();
    // The origin is 0 because reverse playback does not use it: present() moves time on by one
    // period each step, 41666 + 1 us at 24 fps.
    EXPECT_EQ(playback_.present(kFrames - 1, kFrames, true, 0, kFps, expected_), kFrames);
    EXPECT_EQ(engine.presentedFrames(), kFrames);
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_TRUE(engine.stoppedAtEnd.load());
}

// Validation mode of the GPU servo route: the GPU candidate is compared with the CPU reference;
// a candidate that cannot be read or differs is rejected and the frame developed from the CPU
// reference.
struct ValidationCase {
    const char* name;
    const char* servoShader;  // empty: the pass cannot run
    const char* expectedLine;
};

class PlayerEngineGpuServoValidation : public ::testing::TestWithParam<ValidationCase> {};

// Renders one frame with the corrector and the GPU servo pass both configured, then reads the
// verdict from the log and checks which samples the current frame carries.
TEST_P(PlayerEngineGpuServoValidation, ComparesTheGpuCandidateWithTheCpuReference) {
    const ValidationCase& c = GetParam();
    EglTestContext gl;
    ASSERT_TRUE(gl.open()) << gl.error();
    TempDir dir;
    CalibrationSpec spec;
    // A Bayer channel has half the frame's width and height, so 32x16 here belongs to the 64x32
    // frame below, whose 2048 pixels appear in the expected lines.
    spec.channelWidth = 32;
    spec.channelHeight = 16;
    spec.half = 8;
    // The coefficients vary with channel, term and column, so the correction is not uniform:
    // channel 1, term 2, column 7 gives 0.002 x (1 + 2 + 2) = 0.01.
    spec.coefficient = [](int, int channel, int term, int column) { return 0.002 * (channel + term + column % 5); };
    auto corrector = std::make_shared<core::CalibrationRawCorrector>();
    ASSERT_TRUE(corrector->loadCalibrationFile(core::testing::writeCalibration(dir, spec)));
    corrector->setEnabled(true);
    corrector->setHalfFieldServoEnabled(true);
    corrector->setHalfFieldServoMode(core::HalfFieldServoMode::Force);

    auto isp = std::make_shared<core::RawISPProcessorGL>();
    isp->setPBOMode(core::RawISPProcessorGL::ORPHAN);
    isp->setProvidedShaderSources(shaderFile("display.vert"), ispCandidates());
    if (*c.servoShader != '\0') isp->setRawCalibrationServoShaderSource(shaderFile(c.servoShader));
    isp->setRawCalibrationServoGpuParams({true, false, true});
    {
        // The harness starts without its decoder so that the real ISP and the corrector are in
        // place before attach() initialises the pipeline. The scope ends its engine while the
        // context is still open.
        EngineHarness h({.width = 64, .height = 32, .bayerPattern = core::BayerPattern::GRBG, .iso = 400}, false);
        h.engine->setISP(isp);
        h.engine->setRawPostProcessor(corrector);
        h.attach(h.path);
        h.seekTo(0);
        // Capturing starts after the seek, so the expected line has to come from render().
        LogCapture log;
        EXPECT_NE(h.engine->render(), 0u);
        EXPECT_TRUE(log.contains(c.expectedLine)) << log.text();
        const core::RawFrame shown = h.engine->currentRawFrameSnapshot();
        // The CPU result travels beside the GPU's input in the same frame, so it is at hand when
        // the candidate is rejected.
        ASSERT_TRUE(shown.cpuCorrectedData);
        EXPECT_EQ(shown.data, shown.sourceData);  // the queued frame keeps the GPU's input
    }
}

// The second line stops at "mismatch_index=" because the position of the first difference depends
// on the frame's samples. Without a pass nothing is captured, so the candidate has 0 pixels and
// the index is 0. The case names become test names and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerEngineGpuServoValidation,
    ::testing::Values(
        ValidationCase{"pass_matches", "raw_calibration_servo_apply.frag",
                       "RawCalibrationServo GPU candidate matched CPU strict RAW frame=0"},
        ValidationCase{"pass_changes_nothing", "raw_calibration_servo_identity.frag",
                       "RawCalibrationServo GPU candidate rejected; using CPU correction frame=0 capture=1 "
                       "candidate_pixels=2048 strict_pixels=2048 mismatch_index="},
        ValidationCase{"no_pass", "",
                       "RawCalibrationServo GPU candidate rejected; using CPU correction frame=0 capture=0 "
                       "candidate_pixels=0 strict_pixels=2048 mismatch_index=0"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvex::test
