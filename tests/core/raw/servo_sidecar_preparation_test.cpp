/*
 * Tests how CalibrationRawCorrector turns a frame, the loaded calibration and its switches into a
 * sidecar for half-field correction. Calibration files with known coefficients are written once
 * for the suite, and each test gets a fresh corrector that loads one of them. The tests then
 * follow the possible outcomes: FPN coefficients alone, servo rows with or without them, a bypass,
 * or a status and reason that say why nothing applies. They also cover which crops fit a
 * calibration and how long a coefficient table is shared between sidecars.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/raw/calibration_raw_corrector.h"
#include "tests/core/raw/calibration_test_frames.h"

namespace quorvex::core {
namespace {

using testing::makeFrame;

// Coefficient of term t, channel ch, calibration column j: unique, so the table shows its crop.
double coefficient(int group, int channel, int term, int column) {
    // Each part has its own decimal digits, as long as columns stay below 10000 and terms and
    // channels below 10. Channel 3, term 5, column 2047 in group 0 is 352047, so a wrong value
    // shows which index was off.
    return group * 1e6 + channel * 1e5 + term * 1e4 + column;
}

// A 4096 x 3072 sensor (2048 x 1536 channels) with half 768, groups 0 and 2.
class SidecarTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir();
        test::CalibrationSpec spec;
        spec.channelWidth = 2048;
        spec.channelHeight = 1536;
        spec.half = 768;
        spec.groups = {0, 2};
        spec.coefficient = coefficient;
        spec.mu = [](int group, int channel) { return 60.0 + group + channel; };
        path_ = testing::writeCalibration(*dir_, spec);
        // The second file reuses the spec and differs only in the boundary row and the group list.
        spec.half = 760;
        spec.groups = {0};
        path760_ = testing::writeCalibration(*dir_, spec, "half760.npz");
    }
    static void TearDownTestSuite() { delete dir_; }

    void SetUp() override {
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test runs on a
        // corrector without its calibration.
        ASSERT_TRUE(corrector_.loadCalibrationFile(path_));
        corrector_.setEnabled(true);
    }

    // Every pixel is 300 and the rows have no padding. The ISO selects the calibration group: the
    // expected coefficients show group 0 for 400 and group 2 for 800.
    static RawFrame grey(int width, int height, int iso = 400) {
        return makeFrame(width, height, width, [](int, int) { return 300; }, iso);
    }

    // Static members are shared by all tests of the suite. The pointer lets TearDownTestSuite end
    // the directory's life there instead of at program exit.
    static test::TempDir* dir_;
    static std::string path_;
    static std::string path760_;
    CalibrationRawCorrector corrector_;
};

test::TempDir* SidecarTest::dir_ = nullptr;
std::string SidecarTest::path_;
std::string SidecarTest::path760_;

TEST_F(SidecarTest, FpnOnlyOnTheFullSensor) {
    RawFrame frame = grey(4096, 3072);
    frame.frameIndex = 7;
    frame.timestampUs = 291666;
    const auto sidecar = corrector_.prepareHalfFieldServoCorrection(frame);
    EXPECT_EQ(sidecar->status, ServoCorrectionReady);
    EXPECT_EQ(sidecar->reason, "fpn_only");
    EXPECT_EQ(sidecar->frameIndex, 7);
    EXPECT_EQ(sidecar->timestampUs, 291666);
    // Half the frame width, because a Bayer row alternates two channels and each has 2048 columns.
    EXPECT_EQ(sidecar->rowCount, 2048);
    EXPECT_EQ(sidecar->calibrationWidth, 4096);
    EXPECT_EQ(sidecar->calibrationHeight, 3072);
    EXPECT_EQ(sidecar->whiteLevel, 1023.0);
    EXPECT_EQ(sidecar->saturationProtect, 1015.0);
    // The boundary is 768. The first two channels start one row after it and the last two one row
    // before it.
    EXPECT_EQ(std::vector<int>(sidecar->firstCorrectedChannelRow, sidecar->firstCorrectedChannelRow + 4),
              (std::vector<int>{769, 769, 767, 767}));
    EXPECT_TRUE(sidecar->fpnEnabled);
    EXPECT_FALSE(sidecar->servoEnabled);
    EXPECT_FALSE(sidecar->hasRows());
    EXPECT_TRUE(sidecar->rowsG1G2.empty());
    ASSERT_TRUE(sidecar->hasFpnCoefficients());
    // mu for group 0, channel 3 is 60 + 0 + 3.
    EXPECT_EQ(sidecar->fpnMu[3], 63.0);
    const FpnCoefficientTable& table = *sidecar->fpnCoefficients;
    // G1 at even columns, R at odd ones; the other parity holds 0.
    EXPECT_EQ(table.rows[FpnCoefficientTable::rowIndex(0, 0, 0)][10], coefficient(0, 0, 0, 5));
    EXPECT_EQ(table.rows[FpnCoefficientTable::rowIndex(0, 0, 1)][10], 0.0);
    // The checked entries follow term = 2 * first index + second index, here 2 * 2 + 1 = 5. Pixel
    // column 4095 belongs to channel column 4095 / 2 = 2047.
    EXPECT_EQ(table.rows[FpnCoefficientTable::rowIndex(2, 1, 3)][4095], coefficient(0, 3, 5, 2047));
    EXPECT_EQ(table.rows[FpnCoefficientTable::rowIndex(1, 1, 2)][0], coefficient(0, 2, 3, 0));
}

TEST_F(SidecarTest, CropsWhoseBoundaryMeetsTheCalibration) {
    // The crop is centred and counted in channel pixels. Width 4000 gives cropX = (2048 - 2000) /
    // 2 = 24, and height 3000 gives cropY = (1536 - 1500) / 2 = 18. The frame's own middle, height
    // / 4, plus cropY must land on the calibration's boundary. The last two rows are larger than
    // the sensor, so no crop exists for them.
    const struct {
        int width, height;
        uint8_t status;
        const char* reason;
        int cropX;
    } cases[] = {
        {4000, 3000, ServoCorrectionReady, "fpn_only", 24},  // cropY 18 + 750 = 768
        {4096, 2992, ServoCorrectionReady, "fpn_only", 0},   // cropY 20 + 748 = 768
        {4096, 3000, ServoCorrectionReady, "fpn_only", 0},
        {4092, 3072, ServoCorrectionReady, "fpn_only", 1},
        {4088, 3072, ServoCorrectionReady, "fpn_only", 2},
        {4100, 3072, ServoCorrectionNotApplicable, "crop_geometry_mismatch", 0},
        {4096, 3080, ServoCorrectionNotApplicable, "crop_geometry_mismatch", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const auto sidecar = corrector_.prepareHalfFieldServoCorrection(grey(c.width, c.height));
        EXPECT_EQ(sidecar->status, c.status);
        EXPECT_EQ(sidecar->reason, c.reason);
        if (c.status == ServoCorrectionReady) {
            ASSERT_TRUE(sidecar->hasFpnCoefficients());
            // The first coefficient carries its calibration column, so it reveals cropX directly.
            EXPECT_EQ(sidecar->fpnCoefficients->rows[0][0], coefficient(0, 0, 0, c.cropX));
        }
    }
    CalibrationRawCorrector other;
    other.setEnabled(true);
    ASSERT_TRUE(other.loadCalibrationFile(path760_));
    // A full frame has its middle at channel row 0 + 768, which misses this file's boundary at
    // 760, so the coefficients cannot be used.
    const auto sidecar = other.prepareHalfFieldServoCorrection(grey(4096, 3072));
    EXPECT_EQ(sidecar->status, ServoCorrectionNotApplicable);
    EXPECT_EQ(sidecar->reason, "");
}

TEST_F(SidecarTest, TableIsSharedUntilCalibrationGroupOrWidthChange) {
    const auto first = corrector_.prepareHalfFieldServoCorrection(grey(4096, 3072));
    const auto second = corrector_.prepareHalfFieldServoCorrection(grey(4096, 3072));
    // Compares the pointers, not the contents: an unchanged calibration, group and width must give
    // the very same table.
    EXPECT_EQ(first->fpnCoefficients, second->fpnCoefficients);
    EXPECT_EQ(first->fpnKey, second->fpnKey);

    std::set<uint64_t> keys = {first->fpnKey};
    const auto otherGroup = corrector_.prepareHalfFieldServoCorrection(grey(4096, 3072, 800));
    EXPECT_EQ(otherGroup->fpnCoefficients->rows[0][0], coefficient(2, 0, 0, 0));
    keys.insert(otherGroup->fpnKey);
    // A narrower frame needs another crop of the same group, hence its own key.
    keys.insert(corrector_.prepareHalfFieldServoCorrection(grey(4000, 3000))->fpnKey);
    // The same file loaded again is a new calibration: a new key, never an old one.
    ASSERT_TRUE(corrector_.loadCalibrationFile(path_));
    const auto reloaded = corrector_.prepareHalfFieldServoCorrection(grey(4096, 3072));
    EXPECT_NE(reloaded->fpnCoefficients, first->fpnCoefficients);
    keys.insert(reloaded->fpnKey);
    keys.insert(corrector_.prepareHalfFieldServoCorrection(grey(4000, 3000))->fpnKey);
    keys.insert(corrector_.prepareHalfFieldServoCorrection(grey(4096, 3072, 800))->fpnKey);
    // Three combinations of width and group, each before and after the reload, give 3 * 2 = 6. A
    // smaller count would mean that a key came back for a different table, and code that compares
    // keys would keep stale coefficients.
    EXPECT_EQ(keys.size(), 6u);
    // The sidecar keeps its table alive after the cache moved on.
    EXPECT_EQ(first->fpnCoefficients->rows[0].size(), 4096u);
}

TEST_F(SidecarTest, OutcomesWithoutAUsableFrameOrCalibration) {
    // The third argument, 4104, exceeds the width of 4096, so the rows are padded. Such a frame is
    // refused although its visible size matches the calibration.
    RawFrame padded = makeFrame(4096, 3072, 4104, [](int, int) { return 300; });
    EXPECT_EQ(corrector_.prepareHalfFieldServoCorrection(padded)->reason, "invalid_frame_geometry_or_format");
    RawFrame bayer = grey(4096, 3072);
    bayer.metadata.bayerPattern = BayerPattern::BGGR;
    EXPECT_EQ(corrector_.prepareHalfFieldServoCorrection(bayer)->status, ServoCorrectionNotApplicable);
    // A default frame must still yield a sidecar object that can be queried, not a null pointer.
    RawFrame empty;
    const auto none = corrector_.prepareHalfFieldServoCorrection(empty);
    EXPECT_EQ(none->reason, "invalid_frame_geometry_or_format");
    EXPECT_EQ(none->rowCount, 0);
    EXPECT_FALSE(none->hasRows());
    EXPECT_FALSE(none->hasFpnCoefficients());

    CalibrationRawCorrector bare;
    // Nothing is switched on and no calibration is loaded. The switches are reported first; the
    // missing calibration shows up only after setEnabled(true).
    EXPECT_EQ(bare.prepareHalfFieldServoCorrection(grey(64, 64))->reason, "disabled");
    bare.setEnabled(true);
    const auto missing = bare.prepareHalfFieldServoCorrection(grey(64, 64));
    EXPECT_EQ(missing->status, ServoCorrectionNotApplicable);
    EXPECT_EQ(missing->reason, "calibration_missing");
    bare.setEnabled(false);
    bare.setHalfFieldServoEnabled(true);
    // With FPN off, mode Off overrides the servo switch, so no work is left. That is NothingToDo,
    // unlike the missing calibration above, which is NotApplicable.
    bare.setHalfFieldServoMode(HalfFieldServoMode::Off);
    const auto servoOff = bare.prepareHalfFieldServoCorrection(grey(64, 64));
    EXPECT_EQ(servoOff->status, ServoCorrectionNothingToDo);
    EXPECT_EQ(servoOff->reason, "servo_disabled");
}

TEST_F(SidecarTest, ServoRowsWithAndWithoutFpn) {
    corrector_.setHalfFieldServoEnabled(true);
    // A uniform grey frame: the Auto precheck finds nothing to correct.
    corrector_.setHalfFieldServoMode(HalfFieldServoMode::Auto);
    CalibrationRawCorrector flat;
    // Under this calibration a 128 x 96 frame would have its middle at row 768, not 760, and would
    // not apply. The results below therefore depend on the second load replacing this one.
    ASSERT_TRUE(flat.loadCalibrationFile(path760_));
    test::TempDir dir;
    test::CalibrationSpec zero;
    // 64 x 48 channel pixels match a 128 x 96 frame without cropping, and half 24 is the middle of
    // the 48 channel rows.
    zero.channelWidth = 64;
    zero.channelHeight = 48;
    zero.half = 24;
    ASSERT_TRUE(flat.loadCalibrationFile(testing::writeCalibration(dir, zero)));
    flat.setEnabled(true);
    flat.setHalfFieldServoEnabled(true);
    // No mode has been set on this corrector, so the bypass reason also shows that Auto is the
    // default.
    const auto bypassed = flat.prepareHalfFieldServoCorrection(grey(128, 96));
    EXPECT_EQ(bypassed->status, ServoCorrectionBypassed);
    EXPECT_EQ(bypassed->reason, "servo_auto_bypass");
    EXPECT_TRUE(bypassed->fpnEnabled);
    EXPECT_TRUE(bypassed->servoEnabled);
    // A bypass concerns the servo rows alone. The coefficients are still delivered, so code that
    // reads the sidecar must not take any status other than Ready to mean that there is nothing to
    // apply.
    EXPECT_TRUE(bypassed->hasFpnCoefficients());
    EXPECT_TRUE(bypassed->rowsG1G2.empty());

    // Forced, the rows are solved on the FPN-corrected frame.
    flat.setHalfFieldServoMode(HalfFieldServoMode::Force);
    const auto forced = flat.prepareHalfFieldServoCorrection(grey(128, 96));
    EXPECT_EQ(forced->status, ServoCorrectionReady);
    EXPECT_EQ(forced->reason, "");
    EXPECT_TRUE(forced->hasRows());
    // One entry per channel column, 128 / 2.
    EXPECT_EQ(forced->rowsRB.size(), 64u);
    // Boundary 24 gives 24 + 1 for channel 0 and 24 - 1 for channel 3, the same offsets as on the
    // full sensor.
    EXPECT_EQ(forced->firstCorrectedChannelRow[0], 25);
    EXPECT_EQ(forced->firstCorrectedChannelRow[3], 23);

    // FPN off: the stand-alone solve, without coefficients.
    flat.setEnabled(false);
    // Mode Force is still set from above. The calibration is also still loaded but takes no part,
    // as its reported width of 0 shows.
    const auto standalone = flat.prepareHalfFieldServoCorrection(grey(128, 96));
    EXPECT_EQ(standalone->status, ServoCorrectionReady);
    EXPECT_TRUE(standalone->hasRows());
    EXPECT_FALSE(standalone->fpnEnabled);
    EXPECT_EQ(standalone->calibrationWidth, 0);
    // The stand-alone path starts channel 2 at 23, the same row as one before the calibrated
    // boundary of 24.
    EXPECT_EQ(standalone->firstCorrectedChannelRow[2], 23);
    // A 12 x 12 frame has only 6 x 6 pixels per channel. The solver gives up on it, and the
    // failure is reported as a reason in the sidecar.
    RawFrame small = grey(12, 12);
    EXPECT_EQ(flat.prepareHalfFieldServoCorrection(small)->reason, "standalone_servo_solver_failed");
}

}  // namespace
}  // namespace quorvex::core
