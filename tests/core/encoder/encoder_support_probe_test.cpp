// The encoder support probe on this machine: the software encoders close every list, results
// are cached per family, and the detached probe survives an early process exit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/encoder/ffmpeg_encoder.h"
#include "tests/core/encoder/support_state_scope.h"
#include "tests/core/isp/log_capture.h"

using quorvex::core::FFmpegEncoder;
using quorvex::test::SupportStateScope;

TEST(EncoderSupportProbe, NothingIsSupportedBeforeAProbe) {
    SupportStateScope scope;
    scope.forgetAll();
    for (auto codec : {FFmpegEncoder::H264, FFmpegEncoder::H265, FFmpegEncoder::ProRes}) {
        EXPECT_FALSE(FFmpegEncoder::IsCodecTypeCurrentlySupported(codec));
        EXPECT_TRUE(FFmpegEncoder::GetCachedSupportedCodecCandidates(codec).empty());
    }
}

TEST(EncoderSupportProbe, SynchronousProbeFindsTheSoftwareEncodersAndCaches) {
    SupportStateScope scope;
    scope.forgetAll();
    struct Case {
        FFmpegEncoder::CodecType codec;
        const char* software;
    } cases[] = {{FFmpegEncoder::H264, "libx264"},
                 {FFmpegEncoder::H265, "libx265"},
                 {FFmpegEncoder::ProRes, "prores_ks"}};
    for (const auto& c : cases) {
        const auto names = FFmpegEncoder::GetSupportedCodecCandidates(c.codec);
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names.back(), c.software);
        EXPECT_TRUE(FFmpegEncoder::IsCodecTypeCurrentlySupported(c.codec));
        EXPECT_EQ(FFmpegEncoder::GetCachedSupportedCodecCandidates(c.codec), names);
        EXPECT_EQ(FFmpegEncoder::GetBestSupportedCodec(c.codec), names.front());
    }
    // A cached family is answered without a new probe: a pinned list comes back as it is.
    scope.pin(0, {"only-this"});
    EXPECT_EQ(FFmpegEncoder::GetSupportedCodecCandidates(FFmpegEncoder::H264),
              std::vector<std::string>{"only-this"});
}

TEST(EncoderSupportProbe, CodecValuesOutsideTheFamiliesCountAsH264) {
    SupportStateScope scope;
    scope.forgetAll();
    scope.pin(0, {"libx264"});
    const auto odd = static_cast<FFmpegEncoder::CodecType>(3);
    EXPECT_TRUE(FFmpegEncoder::IsCodecTypeCurrentlySupported(odd));
    EXPECT_EQ(FFmpegEncoder::GetSupportedCodecCandidates(odd), std::vector<std::string>{"libx264"});
}

TEST(EncoderSupportProbe, SingleEncoderTests) {
    EXPECT_TRUE(FFmpegEncoder::IsEncoderSupported("libx264"));
    EXPECT_TRUE(FFmpegEncoder::IsEncoderSupported("prores_ks"));
    EXPECT_FALSE(FFmpegEncoder::IsEncoderSupported("no_such_encoder"));
    // prores_ks carries both 4444 profiles in planar 4:4:4.
    EXPECT_TRUE(FFmpegEncoder::IsProres4444Supported(false));
    EXPECT_TRUE(FFmpegEncoder::IsProres4444Supported(true));
}

TEST(EncoderSupportProbe, AsyncProbeStartsOnceAndFinishes) {
    FFmpegEncoder::StartAsyncSupportProbe();
    FFmpegEncoder::StartAsyncSupportProbe();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!FFmpegEncoder::IsSupportProbeFinished() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(FFmpegEncoder::IsSupportProbeFinished());
}

// Hardware encoders without their driver or device are an expected answer on most machines:
// FFmpeg's reasons are logged at info level, so an ordinary start logs no error.
TEST(EncoderSupportProbe, AbsentHardwareEncodersAreLoggedAtInfo) {
    SupportStateScope scope;
    scope.forgetAll();
    const quorvex::test::LogCapture log;
    for (auto codec : {FFmpegEncoder::H264, FFmpegEncoder::H265}) {
        const auto names = FFmpegEncoder::GetSupportedCodecCandidates(codec);
        EXPECT_FALSE(names.empty());
    }
    const std::string text = log.text();
    EXPECT_EQ(text.find(",error,"), std::string::npos) << text;
    EXPECT_EQ(text.find(",warning,"), std::string::npos) << text;
    EXPECT_NE(text.find("Probe: Encoder h264_nvenc "), std::string::npos) << text;
}

// A second application instance starts the probe and exits at once; the probe thread must not
// touch destroyed state or the logger while the process goes down.
TEST(EncoderSupportProbeDeathTest, EarlyExitWhileTheProbeRunsIsClean) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int round = 0; round < 8; ++round) {
        EXPECT_EXIT(
            {
                FFmpegEncoder::StartAsyncSupportProbe();
                std::this_thread::sleep_for(std::chrono::milliseconds(round * 5));
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
}
