/*
 * Tests the corrector from its settings to its output samples. The crop and pattern tests call
 * processWithData with a calibration built in memory and an explicit group, while the
 * CorrectorWithCalibration tests load a file and call process, which works from the stored
 * settings and leaves a servo status behind. Frames carry two buffers: sourceData, the decoder's
 * samples, which must stay as they are, and data, which receives the result. Many cases run once
 * with tight rows and once with padded ones, because the two take different paths through the
 * corrector. The last test shares one corrector between threads.
 */
#include "core/raw/calibration_raw_corrector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "core/raw/half_field_servo_status.h"
#include "tests/core/raw/calibration_test_frames.h"

namespace quorvex::core {
namespace {

using testing::channelOf;
using testing::makeCalibration;
using testing::makeFrame;
using testing::sampleAt;

TEST(CalibrationRawCorrector, DefaultsAndSettings) {
    CalibrationRawCorrector corrector;
    EXPECT_FALSE(corrector.enabled());
    EXPECT_TRUE(corrector.autoIso());
    EXPECT_EQ(corrector.manualIso(), 400);
    EXPECT_FALSE(corrector.halfFieldServoEnabled());
    EXPECT_EQ(corrector.halfFieldServoMode(), HalfFieldServoMode::Auto);
    EXPECT_EQ(corrector.lastHalfFieldServoStatus(), 0);
    EXPECT_EQ(corrector.calibrationPath(), "");
    EXPECT_EQ(corrector.calibrationIsoGroups(), "");
    EXPECT_FALSE(corrector.isEnabled());
    // The servo alone makes the corrector enabled, calibration or not.
    corrector.setHalfFieldServoEnabled(true);
    EXPECT_TRUE(corrector.isEnabled());
    // Choosing a manual ISO also switches automatic selection off.
    corrector.setManualIso(640);
    EXPECT_FALSE(corrector.autoIso());
    EXPECT_EQ(corrector.manualIso(), 640);
}

TEST(CalibrationRawCorrector, IsoGroupSelection) {
    test::TempDir dir;
    test::CalibrationSpec spec;
    // Groups 0 and 2 stand for ISO 400 and 800, so the loaded corrector can only answer with one
    // of these two.
    spec.groups = {0, 2};
    CalibrationRawCorrector loaded;
    ASSERT_TRUE(loaded.loadCalibrationFile(testing::writeCalibration(dir, spec)));
    CalibrationRawCorrector empty;

    const struct {
        CalibrationRawCorrector* corrector;
        int frameIso;
        int expected;
    } cases[] = {
        {&loaded, 720, 800},   // 80 from 800 against 320 from 400
        {&loaded, 600, 400},   // 200 from both: the lower group wins
        {&loaded, 1600, 800},
        {&loaded, 0, 400},     // no ISO in the frame: manualIso (400)
        {&empty, 720, 640},    // without a calibration all five groups count; 640 and 800 tie
        {&empty, 1500, 1600},
        {&empty, 1, 400},
    };
    // The value returned is that of the chosen group, not the ISO of the frame.
    for (const auto& c : cases) EXPECT_EQ(c.corrector->selectedIsoValue(c.frameIso), c.expected) << c.frameIso;

    loaded.setManualIso(640);
    EXPECT_EQ(loaded.selectedIsoValue(1250), 800);  // manual 640: 160 from 800, 240 from 400
    // The manual value of 640 survives the switch back to automatic and still serves frames
    // without an ISO, hence 800 for 0. The 450 frame is what tells the modes apart: automatic
    // picks 400, where manual 640 would give 800.
    loaded.setAutoIso(true);
    EXPECT_EQ(loaded.selectedIsoValue(1250), 800);
    EXPECT_EQ(loaded.selectedIsoValue(0), 800);
    EXPECT_EQ(loaded.selectedIsoValue(450), 400);
}

// The crop of a frame inside a 4096 x 3072 calibration, seen through the coefficients: c0 is
// 10 x the calibration column (plus 5 in the bottom half-field) and every sample is 30000, so a
// sample comes out near 30000 - 10 * (cropX + j), 5 lower below the half-field boundary.
class CropTest : public ::testing::Test {
protected:
    // Built once for the suite, since each of its four channels has 2048 columns; the tests only
    // read it. Term 0 is the offset of the top half-field and term 1 that of the bottom one.
    static void SetUpTestSuite() {
        calibration_ = makeCalibration(2048, 1536, 768, {0}, [](int, int, int term, int column) {
            if (term == 0) return 10.0 * column;
            if (term == 1) return 10.0 * column + 5.0;
            return 0.0;
        }, 0.0);
    }

    // Expected cropX and cropY read back from four samples of every channel.
    static void expectCrop(const RawFrame& frame, int cropX, int cropY) {
        const int chW = static_cast<int>(frame.width / 2);
        const int chH = static_cast<int>(frame.height / 2);
        // The half-field boundary belongs to the calibration, so a crop moves it up in the frame.
        // With cropY = 18 the top part has 768 - 18 = 750 channel rows.
        const int topRows = 768 - cropY;
        for (int ch = 0; ch < 4; ++ch) {
            // First and last row plus the two rows on either side of the boundary, so a boundary
            // off by one row is caught.
            for (int i : {0, topRows - 1, topRows, chH - 1}) {
                for (int j : {0, chW / 2, chW - 1}) {
                    // Channels are numbered by their place in the 2 x 2 cell: the column is ch %
                    // 2, the row ch / 2.
                    const int x = 2 * j + ch % 2;
                    const int y = 2 * i + ch / 2;
                    // The lowest expected value is 30000 - 10 * 2047 - 5 = 9525, well clear of
                    // clipping at 0.
                    const double expected = 30000.0 - 10.0 * (cropX + j) - (i < topRows ? 0.0 : 5.0);
                    EXPECT_NEAR(sampleAt(frame, x, y), expected, 1.0) << "ch=" << ch << " i=" << i << " j=" << j;
                }
            }
        }
    }

    static std::shared_ptr<CalibrationData> calibration_;
};

// A static data member that is not inline needs this definition outside the class.
std::shared_ptr<CalibrationData> CropTest::calibration_;

TEST_F(CropTest, CentredCropsOnBothPaths) {
    CalibrationRawCorrector corrector;
    // The crop is counted in channel samples, and each one covers two raw samples on each of two
    // sides: (4096 - 4000) / 4 = 24 columns and (3072 - 3000) / 4 = 18 rows.
    const struct {
        int width, height, stride, cropX, cropY;
    } cases[] = {
        {4096, 3072, 4096, 0, 0},
        {4000, 3000, 4000, 24, 18},
        {4092, 3072, 4092, 1, 0},
        {4000, 3000, 4008, 24, 18},  // padded rows: the per-channel path
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " stride " + std::to_string(c.stride));
        RawFrame frame = makeFrame(c.width, c.height, c.stride, [](int, int) { return 30000; }, 400, 65535.0f);
        ASSERT_TRUE(corrector.processWithData(frame, calibration_, 0, HalfFieldServoMode::Off));
        expectCrop(frame, c.cropX, c.cropY);
    }
}

TEST_F(CropTest, MisalignedOrOversizedFramesAreLeftAlone) {
    CalibrationRawCorrector corrector;
    // 4094 would leave one raw column on each side, half a channel column, so no whole crop
    // exists. 4100 is wider than the calibration.
    for (int width : {4094, 4100}) {
        RawFrame frame = makeFrame(width, 3072, width, [](int, int) { return 30000; }, 400, 65535.0f);
        // Holding the pointer lets the test see a swapped buffer as well as changed samples.
        const std::shared_ptr<SampleBuffer> before = frame.data;
        EXPECT_FALSE(corrector.processWithData(frame, calibration_, 0, HalfFieldServoMode::Off)) << width;
        EXPECT_EQ(frame.data, before);
        EXPECT_EQ(sampleAt(frame, 0, 0), 30000);
    }
    RawFrame taller = makeFrame(64, 3076, 64, [](int, int) { return 30000; }, 400, 65535.0f);
    EXPECT_FALSE(corrector.processWithData(taller, calibration_, 0, HalfFieldServoMode::Off));
    // The size fits here, but the calibration holds only group 0 and group 1 is asked for.
    RawFrame missingGroup = makeFrame(4096, 3072, 4096, [](int, int) { return 30000; });
    EXPECT_FALSE(corrector.processWithData(missingGroup, calibration_, 1, HalfFieldServoMode::Off));
}

// A frame that carries exactly the calibration's column pattern (offsets and gains per column and
// half-field) over a flat scene comes out flat.
TEST(CalibrationRawCorrector, ColumnPatternComesOutFlat) {
    constexpr int chW = 32, chH = 24, half = 12;
    // The fixed seed keeps the pattern the same from run to run.
    std::mt19937 generator(11);
    std::uniform_real_distribution<double> offset(-40.0, 40.0), gain(-0.05, 0.05), curve(-2e-5, 2e-5);
    double table[4][6][chW];
    for (auto& channel : table) {
        for (int term = 0; term < 6; ++term) {
            // Terms 0 and 1 are offsets, 2 and 3 gains, 4 and 5 curvatures; in each pair the top
            // half-field comes first.
            for (double& v : channel[term]) v = term < 2 ? offset(generator) : term < 4 ? gain(generator) : curve(generator);
        }
    }
    const double mu = 64.0;
    const double level = 400.0;
    auto data = makeCalibration(chW, chH, half, {0}, [&](int, int ch, int term, int j) { return table[ch][term][j]; }, mu);
    // The raw value whose correction is `level`: solve c2 x^2 + (1 + c1) x + mu = level.
    auto rawValue = [&](int x, int y) {
        // f picks the half-field, 0 above the boundary and 1 from it on, and is added to the first
        // term index of each pair.
        const int ch = channelOf(x, y), j = x / 2, f = (y / 2) < half ? 0 : 1;
        const double c0 = table[ch][f][j], c1 = table[ch][2 + f][j], c2 = table[ch][4 + f][j];
        // Starts from the solution without the quadratic term and refines it by Newton steps. With
        // gains within 0.05 and curvatures within 2e-5 the slope stays close to 1, so the division
        // is harmless and the steps converge quickly.
        double v = (level - mu) / (1.0 + c1);
        for (int k = 0; k < 20; ++k) v -= (c2 * v * v + (1.0 + c1) * v + mu - level) / (2.0 * c2 * v + 1.0 + c1);
        // The unknown was the sample after mu and c0 are subtracted, so both are added back.
        // Rounding to a whole raw value leaves an error of up to half a step.
        return static_cast<int>(std::lround(v + mu + c0));
    };

    for (int stride : {2 * chW, 2 * chW + 6}) {
        SCOPED_TRACE("stride " + std::to_string(stride));
        RawFrame frame = makeFrame(2 * chW, 2 * chH, stride, rawValue);
        double inputSpread = 0.0;
        // Adding 0.0 turns the integer difference into a double, so both arguments of std::max
        // have the same type. The spread shows that the input really carries a pattern and a flat
        // output is not just a flat input.
        for (int j = 1; j < chW; ++j) inputSpread = std::max(inputSpread, std::abs(sampleAt(frame, 2 * j, 0) - sampleAt(frame, 0, 0) + 0.0));
        ASSERT_GT(inputSpread, 20.0);
        CalibrationRawCorrector corrector;
        ASSERT_TRUE(corrector.processWithData(frame, data, 0, HalfFieldServoMode::Off));
        for (int x = 0; x < 2 * chW; ++x) {
            double columnSum = 0.0;
            for (int y = 0; y < 2 * chH; ++y) {
                ASSERT_NEAR(sampleAt(frame, x, y), level, 2.0) << x << "," << y;
                columnSum += sampleAt(frame, x, y);
            }
            // The dither largely averages out over a column, which allows a tighter bound than for
            // a single sample. The rounding of the raw value is the same for each row of a channel
            // and half-field and does not average out, so the bound stays above one half.
            EXPECT_NEAR(columnSum / (2 * chH), level, 0.6) << "column " << x;
        }
    }
}

TEST(CalibrationRawCorrector, SaturatedAndNegativeResultsOnBothPaths) {
    // c0 = 13.2 and mu = 0: a raw 10 computes to -3.2 (plus dither within one) and becomes 0.
    auto data = makeCalibration(8, 8, 4, {0}, [](int, int, int term, int) { return term < 2 ? 13.2 : 0.0; }, 0.0);
    for (int stride : {16, 18}) {
        // A raw 1023 has to remain 1023; subtracting the offset would bring it to about 1010.
        RawFrame frame = makeFrame(16, 16, stride, [](int x, int) { return x < 8 ? 10 : 1023; });
        CalibrationRawCorrector corrector;
        ASSERT_TRUE(corrector.processWithData(frame, data, 0, HalfFieldServoMode::Off));
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) ASSERT_EQ(sampleAt(frame, x, y), x < 8 ? 0 : 1023) << stride << " " << x << "," << y;
        }
    }
}

class CorrectorWithCalibration : public ::testing::Test {
protected:
    void SetUp() override {
        test::CalibrationSpec spec;
        spec.channelWidth = 16;
        spec.channelHeight = 16;
        spec.half = 8;
        // Columns 0, 5, 10 and 15 have a zero offset and the others 3 to 12, so only some columns
        // change. The calibration covers frames of up to 32 x 32 raw samples.
        spec.coefficient = [](int, int, int term, int column) { return term < 2 ? 3.0 * (column % 5) : 0.0; };
        ASSERT_TRUE(corrector_.loadCalibrationFile(testing::writeCalibration(dir_, spec)));
        // Loading a calibration does not switch the correction on by itself.
        corrector_.setEnabled(true);
    }

    // Each step in x or y changes the value, so misplaced samples show, and the frames used here
    // stay far below 1023.
    static int ramp(int x, int y) { return 200 + 3 * x + y; }

    test::TempDir dir_;
    CalibrationRawCorrector corrector_;
};

TEST_F(CorrectorWithCalibration, StatusOfEachRoute) {
    // The status is separate from the return value: 1 appears with a corrected frame and with a
    // rejected one, and 4 goes with frames that were corrected. With the servo off its mode has no
    // effect, as the first case shows with Force.
    const struct {
        const char* name;
        bool servo;
        HalfFieldServoMode mode;
        int width, height, stride;
        BayerPattern pattern;
        bool processed;
        int status;
    } cases[] = {
        {"fused, FPN only", false, HalfFieldServoMode::Force, 32, 32, 32, BayerPattern::GRBG, true, 1},
        {"fused with the servo", true, HalfFieldServoMode::Force, 32, 32, 32, BayerPattern::GRBG, true, 2},
        {"padded rows, servo requested", true, HalfFieldServoMode::Force, 32, 32, 40, BayerPattern::GRBG, true, 4},
        {"padded rows, FPN only", false, HalfFieldServoMode::Auto, 32, 32, 40, BayerPattern::GRBG, true, 1},
        {"too small for the fused call", false, HalfFieldServoMode::Off, 12, 12, 12, BayerPattern::GRBG, true, 4},
        {"not GRBG, FPN only", false, HalfFieldServoMode::Off, 32, 32, 32, BayerPattern::RGGB, false, 1},
        {"not GRBG, servo requested", true, HalfFieldServoMode::Auto, 32, 32, 32, BayerPattern::RGGB, false, 0},
        {"wider than the calibration", true, HalfFieldServoMode::Auto, 40, 32, 40, BayerPattern::GRBG, false, 0},
    };
    for (const auto& c : cases) {
        corrector_.setHalfFieldServoEnabled(c.servo);
        corrector_.setHalfFieldServoMode(c.mode);
        RawFrame frame = makeFrame(c.width, c.height, c.stride, ramp);
        frame.metadata.bayerPattern = c.pattern;
        EXPECT_EQ(corrector_.process(frame), c.processed) << c.name;
        EXPECT_EQ(corrector_.lastHalfFieldServoStatus(), c.status) << c.name;
        // Corrected frames differ from the ramp where the coefficients are not zero.
        EXPECT_EQ(sampleAt(frame, 2, 0) != ramp(2, 0), c.processed) << c.name;
    }
}

TEST_F(CorrectorWithCalibration, FrameWithoutSamplesLeavesTheStatus) {
    RawFrame corrected = makeFrame(32, 32, 32, ramp);
    ASSERT_TRUE(corrector_.process(corrected));
    ASSERT_EQ(corrector_.lastHalfFieldServoStatus(), 1);
    RawFrame empty;
    // In the table of routes, 1 comes only with the servo off. Switching it on means that a newly
    // written status would not be 1, so the final check shows the old one was kept.
    corrector_.setHalfFieldServoEnabled(true);
    EXPECT_FALSE(corrector_.process(empty));
    EXPECT_EQ(corrector_.lastHalfFieldServoStatus(), 1);
}

TEST(CalibrationRawCorrector, WithoutCalibration) {
    CalibrationRawCorrector corrector;
    corrector.setEnabled(true);
    RawFrame frame = makeFrame(32, 32, 32, [](int x, int y) { return 300 + x + y; });
    EXPECT_FALSE(corrector.process(frame));
    EXPECT_EQ(corrector.lastHalfFieldServoStatus(), 1);
    corrector.setHalfFieldServoEnabled(true);
    EXPECT_FALSE(corrector.process(frame));
    EXPECT_EQ(corrector.lastHalfFieldServoStatus(), 0);
    // Both failed calls must leave the samples alone: 300 + 5 + 5 = 310.
    EXPECT_EQ(sampleAt(frame, 5, 5), 310);

    // FPN off, servo on: the servo runs alone.
    corrector.setEnabled(false);
    corrector.setHalfFieldServoMode(HalfFieldServoMode::Force);
    // isEnabled is true when either the pattern correction or the servo is on.
    EXPECT_TRUE(corrector.isEnabled());
    EXPECT_TRUE(corrector.process(frame));
    EXPECT_EQ(corrector.lastHalfFieldServoStatus(), 2);
    // Too small for the servo, and with the pattern correction off nothing else can process the
    // frame. The result is therefore false, unlike the 12 x 12 case with a calibration, which
    // reports the same status but succeeds.
    RawFrame small = makeFrame(12, 12, 12, [](int, int) { return 300; });
    EXPECT_FALSE(corrector.process(small));
    EXPECT_EQ(corrector.lastHalfFieldServoStatus(), 4);
    corrector.setHalfFieldServoMode(HalfFieldServoMode::Off);
    EXPECT_FALSE(corrector.process(frame));
    EXPECT_EQ(corrector.lastHalfFieldServoStatus(), 4);
}

// Correcting a frame again starts from the decoder's samples: the result is the same, and the
// decoder's buffer is never written.
TEST_F(CorrectorWithCalibration, CorrectingAgainNeverCorrectsTwice) {
    for (bool servo : {false, true}) {
        corrector_.setHalfFieldServoEnabled(servo);
        for (int stride : {32, 36}) {
            SCOPED_TRACE(std::string(servo ? "servo " : "fpn ") + std::to_string(stride));
            RawFrame frame = makeFrame(32, 32, stride, ramp);
            // A copy of the samples, not of the pointer, so a write into the decoder's buffer
            // would show up.
            const SampleBuffer decoded = *frame.sourceData;
            ASSERT_TRUE(corrector_.process(frame));
            // The result has to land in a buffer of its own, otherwise the source would be lost
            // for the next call.
            ASSERT_NE(frame.data, frame.sourceData);
            EXPECT_EQ(*frame.sourceData, decoded);
            const SampleBuffer once = *frame.data;
            // Makes sure the correction did something; an idle corrector would pass the repeat
            // check as well.
            ASSERT_NE(once, decoded);
            // Starting from data instead of the source would take the offset of 3 in column 1
            // twice, turning 206 into about 200 instead of 203. Exact equality also needs the
            // dither to be the same in both calls.
            ASSERT_TRUE(corrector_.process(frame));
            EXPECT_EQ(*frame.data, once);
            EXPECT_EQ(*frame.sourceData, decoded);

            // The player's route: a private copy of the source as data.
            RawFrame copy = frame;
            copy.data = std::make_shared<SampleBuffer>(decoded);
            ASSERT_TRUE(corrector_.process(copy));
            EXPECT_EQ(*copy.data, once);
        }
    }
    // A frame without a source plane is corrected in place.
    RawFrame bare = makeFrame(32, 32, 32, ramp);
    bare.sourceData.reset();
    const std::shared_ptr<SampleBuffer> buffer = bare.data;
    ASSERT_TRUE(corrector_.process(bare));
    EXPECT_EQ(bare.data, buffer);
}

// A buffer apart from the source, whatever it held, comes out the very samples a private copy of
// the source would: the player hands the corrector such buffers without copying into them.
TEST_F(CorrectorWithCalibration, ABufferApartFromTheSourceIsWrittenWhole) {
    EXPECT_TRUE(corrector_.writesEverySampleFromSource());
    const struct {
        const char* name;
        bool fpn;
        bool servo;
        HalfFieldServoMode mode;
        int size, stride;
    } cases[] = {
        {"fused, FPN only", true, false, HalfFieldServoMode::Force, 32, 32},
        {"fused with the servo", true, true, HalfFieldServoMode::Force, 32, 32},
        {"fused after the servo's precheck", true, true, HalfFieldServoMode::Auto, 32, 32},
        {"padded rows, FPN only", true, false, HalfFieldServoMode::Auto, 32, 40},
        {"padded rows, servo requested", true, true, HalfFieldServoMode::Force, 32, 40},
        {"too small for the fused call", true, false, HalfFieldServoMode::Off, 12, 12},
        {"servo alone", false, true, HalfFieldServoMode::Force, 32, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        corrector_.setEnabled(c.fpn);
        corrector_.setHalfFieldServoEnabled(c.servo);
        corrector_.setHalfFieldServoMode(c.mode);
        RawFrame copied = makeFrame(c.size, c.size, c.stride, ramp);
        copied.data = std::make_shared<SampleBuffer>(*copied.sourceData);
        ASSERT_TRUE(corrector_.process(copied));
        RawFrame apart = makeFrame(c.size, c.size, c.stride, ramp);
        // 0xBEEF is 48879, far above the ramp's largest value of 324, so an unwritten sample
        // stands out. The whole vectors are compared, padding included. The filler also exposes a
        // step that reads data where it should read the source.
        apart.data = std::make_shared<SampleBuffer>(apart.sourceData->size(), uint16_t{0xBEEF});
        ASSERT_TRUE(corrector_.process(apart));
        EXPECT_EQ(*apart.data, *copied.data);
    }
}

TEST(CalibrationRawCorrector, NoisePlaneIsSharedPerGeometry) {
    CalibrationRawCorrector corrector;
    const auto a = corrector.noiseCacheForGeometry(16, 8);
    // Compares pointers: the same geometry returns the same cached plane, not an equal copy.
    EXPECT_EQ(corrector.noiseCacheForGeometry(16, 8), a);
    ASSERT_EQ(a->noise.size(), 128u);
    double sum = 0.0;
    for (double v : a->noise) {
        EXPECT_GE(v, -1.0);
        EXPECT_LT(v, 1.0);
        sum += v;
    }
    // The mean of 128 uniform values in this range has a standard deviation of about 0.05, so the
    // bound is roughly three of them.
    EXPECT_NEAR(sum / 128.0, 0.0, 0.15);
    // The same number of samples in another shape must give a plane of its own, so the key has to
    // be the width and height and not their product. Since a is still held, the new plane cannot
    // reuse its address.
    const auto b = corrector.noiseCacheForGeometry(8, 16);
    EXPECT_NE(b, a);
    // Same generator and seed: the first values agree whatever the geometry.
    CalibrationRawCorrector other;
    // A separate corrector gives equal noise, so corrected frames can be compared exactly between
    // correctors.
    EXPECT_EQ(other.noiseCacheForGeometry(16, 8)->noise, a->noise);
}

// Frames corrected on several threads while another thread changes settings and reloads the
// calibration: each frame is corrected with one consistent calibration.
TEST_F(CorrectorWithCalibration, SharedAcrossThreads) {
    test::CalibrationSpec other;
    other.channelWidth = 16;
    other.channelHeight = 16;
    other.half = 8;
    // The separate name keeps the fixture's own file in place, which the first pass of the loop
    // below reloads.
    const std::string otherPath = testing::writeCalibration(dir_, other, "other.npz");
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t) {
        workers.emplace_back([&] {
            while (!stop) {
                // Each worker makes its own frames, so the corrector is the only thing shared.
                RawFrame frame = makeFrame(32, 32, 32, ramp);
                // Both calibrations fit this frame and the pattern correction stays on, so a false
                // result can only come from the concurrent changes. Failures are counted here and
                // checked once the workers are done.
                if (!corrector_.process(frame)) ++failures;
                (void)corrector_.prepareHalfFieldServoCorrection(frame);
            }
        });
    }
    for (int i = 0; i < 40; ++i) {
        corrector_.setHalfFieldServoEnabled(i % 2 == 0);
        corrector_.setHalfFieldServoMode(i % 3 == 0 ? HalfFieldServoMode::Force : HalfFieldServoMode::Auto);
        // Odd passes load the other file; even ones reload whichever is current, so the
        // calibration is also replaced while its path stays the same.
        ASSERT_TRUE(corrector_.loadCalibrationFile(i % 2 ? otherPath : corrector_.calibrationPath()));
    }
    // The workers loop until they see this flag, so it has to be set before the joins.
    stop = true;
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace quorvex::core
