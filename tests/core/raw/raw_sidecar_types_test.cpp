/*
 * Tests the plain records that carry raw-correction results: their defaults, the row layout of the
 * coefficient table, and the two queries that tell whether a sidecar's data can be used. hasRows()
 * and hasFpnCoefficients() compare stored sizes with the sidecar's own width and row count, so
 * each test starts from a consistent sidecar and breaks one thing.
 */
#include <gtest/gtest.h>

#include "core/raw/bad_pixel_correction_params.h"
#include "core/raw/fpn_coefficient_table.h"
#include "core/raw/half_field_servo_mode.h"
#include "core/raw/half_field_servo_timing.h"
#include "core/raw/servo_frame_correction.h"

namespace quorvex::core {
namespace {

// Builds a sidecar that passes both queries for a positive width. There is one servo value per two
// pixels of width, so width 16 gives 8 entries in each list, while each table row has the full 16.
ServoFrameCorrection readySidecar(int width) {
    ServoFrameCorrection c;
    c.status = ServoCorrectionReady;
    c.width = width;
    c.height = 8;
    c.rowCount = width > 0 ? width / 2 : 0;
    c.rowsG1G2.assign(static_cast<size_t>(c.rowCount), 1.0);
    c.rowsRB.assign(static_cast<size_t>(c.rowCount), 2.0);
    auto table = std::make_shared<FpnCoefficientTable>();
    for (auto& row : table->rows) row.assign(static_cast<size_t>(std::max(width, 0)), 0.0);
    c.fpnCoefficients = table;
    return c;
}

TEST(ServoFrameCorrection, StartsZeroFilled) {
    const ServoFrameCorrection c;
    EXPECT_EQ(c.status, ServoCorrectionNothingToDo);
    EXPECT_EQ(c.frameIndex, 0);
    EXPECT_TRUE(c.reason.empty());
    EXPECT_EQ(c.fpnKey, 0u);
    EXPECT_FALSE(c.servoEnabled);
    EXPECT_FALSE(c.hasRows());
    EXPECT_FALSE(c.hasFpnCoefficients());
}

TEST(ServoFrameCorrection, HasRowsNeedsReadyStatusAndMatchingLengths) {
    ServoFrameCorrection c = readySidecar(16);
    EXPECT_TRUE(c.hasRows());
    c.rowsRB.pop_back();
    EXPECT_FALSE(c.hasRows());

    c = readySidecar(16);
    c.status = ServoCorrectionBypassed;
    EXPECT_FALSE(c.hasRows());

    c = readySidecar(16);
    // Both lists now hold 9 entries. They agree with each other but not with rowCount 8, which is
    // what counts.
    c.rowsG1G2.push_back(0.0);
    c.rowsRB.push_back(0.0);
    EXPECT_FALSE(c.hasRows());
}

// At width 0 the empty lists and table rows do match their declared sizes, yet both queries must
// still answer no.
TEST(ServoFrameCorrection, ZeroWidthHasNeitherRowsNorCoefficients) {
    const ServoFrameCorrection c = readySidecar(0);
    EXPECT_EQ(c.rowCount, 0);
    EXPECT_FALSE(c.hasRows());
    EXPECT_FALSE(c.hasFpnCoefficients());
}

TEST(ServoFrameCorrection, CoefficientsMustMatchTheSidecarWidth) {
    ServoFrameCorrection c = readySidecar(16);
    EXPECT_TRUE(c.hasFpnCoefficients());
    // The table rows still hold 16 entries, so changing the width alone makes the table unusable.
    c.width = 18;
    EXPECT_FALSE(c.hasFpnCoefficients());

    c = readySidecar(16);
    // Edits a copy and then swaps it in. Row 23 is the last one, so a check that stopped early
    // would miss it.
    auto table = std::make_shared<FpnCoefficientTable>(*c.fpnCoefficients);
    table->rows[23].pop_back();
    c.fpnCoefficients = table;
    EXPECT_FALSE(c.hasFpnCoefficients());
}

TEST(FpnCoefficientTable, RowLayout) {
    EXPECT_EQ(FpnCoefficientTable::rowIndex(0, 0, 0), 0);
    EXPECT_EQ(FpnCoefficientTable::rowIndex(0, 1, 3), 7);
    // The index is 8 * first + 4 * second + third: 16 + 4 + 3 = 23.
    EXPECT_EQ(FpnCoefficientTable::rowIndex(2, 1, 3), 23);
    EXPECT_EQ(FpnCoefficientTable::kRowCount, 24);
}

TEST(RawCorrectionRecords, Defaults) {
    const BadPixelCorrectionParams params;
    EXPECT_FALSE(params.enabled);
    EXPECT_TRUE(params.detectHot);
    EXPECT_TRUE(params.detectDead);
    EXPECT_EQ(params.threshold, 100);

    const HalfFieldServoTiming timing;
    EXPECT_EQ(timing.totalMs + timing.precheckMs + timing.fpnMs + timing.servoMs + timing.quantizationMs, 0.0);

    // Pins the numeric values, so reordering the enumerators or inserting one between them fails
    // here.
    EXPECT_EQ(static_cast<int>(HalfFieldServoMode::Off), 0);
    EXPECT_EQ(static_cast<int>(HalfFieldServoMode::Auto), 1);
    EXPECT_EQ(static_cast<int>(HalfFieldServoMode::Force), 2);
}

}  // namespace
}  // namespace quorvex::core
