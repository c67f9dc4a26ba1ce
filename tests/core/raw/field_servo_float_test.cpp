/*
 * Tests the float servo in three stages: the solve that turns a plane into correction rows, the
 * apply step that uses such rows, and the plane call that leads from source to corrected output.
 * Solves are checked against a step planted in a synthetic frame, the apply step against hand-made
 * rows, and the plane call by a flat result or an exact copy. Several tests fill the debug struct
 * or row buffers with marker values first, so that a field left unwritten, or written on a refused
 * call, shows up. A disabled config makes the solve fail but the plane call succeed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/raw/field_servo_float.h"
#include "core/utils/row_workers.h"
#include "tests/core/raw/synthetic_bayer.h"

namespace quorvex::core {
namespace {

using test::SyntheticBayer;

// Owns the storage that the C struct points into. A copy would carry pointers to the vectors of
// the original, and resizing a vector would leave its pointer dangling, so use an instance in
// place. The capacity is counted in column pairs: a frame 64 wide needs 32. The filler -99 reveals
// entries that were not written.
struct RowBuffers {
    std::vector<double> g;
    std::vector<double> rb;
    ServoRows_t rows{};
    explicit RowBuffers(size_t capacity) : g(capacity, -99.0), rb(capacity, -99.0) {
        rows.rowsG1G2 = g.data();
        rows.rowsRB = rb.data();
        rows.capacity = capacity;
    }
};

TEST(InterpolateZones, LinearBetweenCentresConstantOutside) {
    // The zones span columns 0 to 3 and 4 to 7, so their centres are 1.5 and 5.5. Column 2 gets 10
    // * (2 - 1.5) / 4 = 1.25, while columns 0, 1, 6 and 7 lie outside the centres and take the
    // nearest zone's value.
    EXPECT_EQ(interpolate_zones({0.0, 10.0}, 8), (std::vector<double>{0, 0, 1.25, 3.75, 6.25, 8.75, 10, 10}));
    EXPECT_EQ(interpolate_zones({3.0}, 5), (std::vector<double>(5, 3.0)));
}

TEST(FloatServoSolve, ReportsRowsGeometryAndDebug) {
    SyntheticBayer frame(64, 192, 400.0);
    frame.addHalfFieldStep(-6.0);
    const std::vector<float> plane = frame.plane();
    RowBuffers buffers(32);
    FieldServoDebug_t debug;
    std::memset(&debug, 0x5a, sizeof(debug));
    ASSERT_EQ(field_stream_servo_float_solve_c(plane.data(), 192, 64, nullptr, &debug, &buffers.rows, 1023.0f), 0);
    EXPECT_EQ(buffers.rows.rowCount, 32);
    // A channel has 96 rows here and its middle is 192 / 4 = 48. G1 and R are corrected from one
    // row after it, B and G2 from one row before it.
    EXPECT_EQ(buffers.rows.firstCorrectedChannelRow[0], 49);
    EXPECT_EQ(buffers.rows.firstCorrectedChannelRow[1], 49);
    EXPECT_EQ(buffers.rows.firstCorrectedChannelRow[2], 47);
    EXPECT_EQ(buffers.rows.firstCorrectedChannelRow[3], 47);
    EXPECT_DOUBLE_EQ(buffers.rows.saturationProtect, 1015.0);
    for (int j = 0; j < 32; ++j) {
        EXPECT_NEAR(buffers.g[j], -6.0, 1e-3) << j;
        EXPECT_NEAR(buffers.rb[j], -6.0, 1e-3) << j;
    }
    EXPECT_EQ(debug.status, 0);
    EXPECT_EQ(debug.zones, 8);
    // The half window scales to 16 * 96 / 1536 = 1 and is raised to the minimum of 2, which makes
    // 4 rows across the boundary.
    EXPECT_EQ(debug.windowRows, 4);
    EXPECT_EQ(debug.valueCount, 40);
    EXPECT_NEAR(debug.estimate[7], -6.0, 1e-6);
    // Slots past the zone count must be cleared; the 0x5a pattern from before the call would
    // otherwise remain.
    EXPECT_EQ(debug.estimate[8], 0.0);
    EXPECT_EQ(debug.precheckScore, 0.0);
}

TEST(FloatServoSolve, ZeroPassesKeepTheInterpolatedZoneCorrection) {
    SyntheticBayer frame(64, 192, 400.0);
    frame.addHalfFieldStep(-4.0);
    for (int r = 0; r < frame.height; ++r) {
        for (int c = 0; c < frame.width; ++c) frame.at(r, c) += (c / 16) * 20.0;  // per-zone content
    }
    const std::vector<float> plane = frame.plane();
    FieldServoConfig_t config = field_servo_default_config_c();
    config.zones = 4;
    // With no refinement passes, the rows have to equal the interpolated zone corrections exactly.
    // The expectation is built from the zone values the solve itself reports, so this test does
    // not depend on how accurate they are.
    config.passes = 0;
    RowBuffers buffers(32);
    FieldServoDebug_t debug;
    ASSERT_EQ(field_stream_servo_float_solve_c(plane.data(), 192, 64, &config, &debug, &buffers.rows, 1023.0f), 0);
    const std::vector<double> zones(debug.zoneCorrection, debug.zoneCorrection + 4);
    const std::vector<double> expected = interpolate_zones(zones, 32);
    for (int j = 0; j < 32; ++j) {
        EXPECT_EQ(buffers.g[j], expected[j]) << j;
        EXPECT_EQ(buffers.rb[j], expected[j]) << j;
    }
}

TEST(FloatServoSolve, OneZoneGivesConstantRows) {
    SyntheticBayer frame(64, 192, 300.0);
    frame.addHalfFieldStep(-3.0);
    // Row 100 is channel row 50, just past the first corrected G1 and R row 49, so the ramp sits
    // next to the boundary. A single zone must still yield one value for all columns.
    for (int c = 0; c < frame.width; ++c) frame.at(100, c) += c;  // uneven content
    const std::vector<float> plane = frame.plane();
    FieldServoConfig_t config = field_servo_default_config_c();
    config.zones = 1;
    RowBuffers buffers(32);
    ASSERT_EQ(field_stream_servo_float_solve_c(plane.data(), 192, 64, &config, nullptr, &buffers.rows, 1023.0f), 0);
    for (int j = 1; j < 32; ++j) {
        EXPECT_EQ(buffers.g[j], buffers.g[0]);
        EXPECT_EQ(buffers.rb[j], buffers.rb[0]);
    }
}

// The estimate's mask rows and zones and the refinement's zones shared among any number of row
// workers give the very solution of one thread: each row and zone is computed as it would be alone.
TEST(FloatServoSolve, RowWorkersGiveTheSameSolution) {
    const int width = 256, height = 192;
    SyntheticBayer frame(width, height, 0.0);
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            // The level climbs with the column so that zones differ and a mix-up between workers
            // would show. The last 32 columns start at 150 + 672 + 280 = 1102, above the white
            // level of 1023.
            frame.at(r, c) = 150.0 + 3.0 * c + ((r * 17 + c * 31) % 23) + (c / 32) * 40.0;
            if ((r * 7 + c * 13) % 97 == 0) frame.at(r, c) = 1020.0;  // saturated here and there
        }
    }
    frame.addHalfFieldStep(-5.0);
    const std::vector<float> plane = frame.plane();
    FieldServoConfig_t config = field_servo_default_config_c();
    config.passes = 2;
    FloatServoSolution alone;
    solve_float_servo(plane.data(), height, width, 1023.0f, config, alone);
    // Guards against an empty comparison: if the lone solve gave zeros throughout, the equal
    // results below would prove little.
    ASSERT_NE(alone.zoneCorrection, std::vector<double>(alone.zoneCorrection.size(), 0.0));
    // 12 helpers outnumber the 8 default zones, which covers workers that find no zone left to
    // take.
    for (int helpers : {1, 3, 12}) {
        SCOPED_TRACE(helpers);
        RowWorkers workers(helpers);
        FloatServoSolution shared;
        solve_float_servo(plane.data(), height, width, 1023.0f, config, shared, &workers);
        // The comparisons are exact, so work shared among threads must not change the order in
        // which floating-point values are summed.
        EXPECT_EQ(shared.rowsG1G2, alone.rowsG1G2);
        EXPECT_EQ(shared.rowsRB, alone.rowsRB);
        EXPECT_EQ(shared.zoneCorrection, alone.zoneCorrection);
        EXPECT_EQ(shared.boundary.estimate, alone.boundary.estimate);
        EXPECT_EQ(shared.boundary.uncertainty, alone.boundary.uncertainty);
        EXPECT_EQ(shared.boundary.gain, alone.boundary.gain);
        EXPECT_EQ(shared.boundary.pairSplit, alone.boundary.pairSplit);
    }
}

TEST(FloatServoSolve, RefusesBadArguments) {
    const std::vector<float> plane(64 * 192, 400.0f);
    FieldServoConfig_t disabled = field_servo_default_config_c();
    disabled.enabled = 0;
    FieldServoConfig_t zeroPolarity = field_servo_default_config_c();
    zeroPolarity.polarity = 0.0;
    FieldServoConfig_t tooManyZones = field_servo_default_config_c();
    tooManyZones.zones = 17;
    struct Case {
        int height, width;
        const FieldServoConfig_t* config;
        size_t capacity;
    };
    // Each case breaks one condition: a capacity one short of 64 / 2, a disabled config, zero
    // polarity, 17 zones, a height that is not a multiple of 4, and a height of 12, which is a
    // multiple of 4 but too small.
    const Case cases[] = {{192, 64, nullptr, 31}, {192, 64, &disabled, 32}, {192, 64, &zeroPolarity, 32},
                          {192, 64, &tooManyZones, 32}, {190, 64, nullptr, 32}, {12, 64, nullptr, 32}};
    for (const Case& c : cases) {
        RowBuffers buffers(c.capacity);
        FieldServoDebug_t debug;
        std::memset(&debug, 0x5a, sizeof(debug));
        EXPECT_EQ(field_stream_servo_float_solve_c(plane.data(), c.height, c.width, c.config, &debug,
                                                   &buffers.rows, 1023.0f),
                  -1);
        // A refused call still resets the debug struct and reports the failure there, but leaves
        // the caller's rows alone.
        EXPECT_EQ(debug.status, -1);
        EXPECT_EQ(debug.zones, 0);
        EXPECT_EQ(buffers.g[0], -99.0);
    }
    RowBuffers buffers(32);
    EXPECT_EQ(field_stream_servo_float_solve_c(nullptr, 192, 64, nullptr, nullptr, &buffers.rows, 1023.0f), -1);
    buffers.rows.rowsRB = nullptr;
    EXPECT_EQ(field_stream_servo_float_solve_c(plane.data(), 192, 64, nullptr, nullptr, &buffers.rows, 1023.0f), -1);
}

TEST(FloatServoApply, CorrectsOnlyTheBottomHalfFieldRows) {
    const int width = 16, height = 16, H = 4;
    std::vector<float> plane(width * height, 500.0f);
    const std::vector<double> rowsG(8, 1.0);
    const std::vector<double> rowsRB(8, 2.0);
    apply_float_servo_rows(plane.data(), height, width, rowsG.data(), rowsRB.data(), 1015.0, 1023.0);
    for (int r = 0; r < height; ++r) {
        const int i = r / 2;
        for (int c = 0; c < width; ++c) {
            const int k = 2 * (r & 1) + (c & 1);
            double expected = 500.0;
            // G1 and R are lowered from channel row 5 on, B and G2 raised from row 3 on; the
            // greens use rowsG and the others rowsRB. At column 0, row 10 is G1 in channel row 5
            // and becomes 499, while row 8 is channel row 4 and stays 500. At column 1, row 7 is
            // G2 in channel row 3 and becomes 501.
            if ((k == 0 || k == 1) && i >= H + 1) expected -= (k == 0 ? 1.0 : 2.0);
            if ((k == 2 || k == 3) && i >= H - 1) expected += (k == 3 ? 1.0 : 2.0);
            EXPECT_EQ(plane[r * width + c], expected) << "row " << r << " column " << c;
        }
    }
}

TEST(FloatServoApply, ProtectsSaturationAndClamps) {
    const int width = 16, height = 16;
    std::vector<float> plane(width * height, 500.0f);
    const int g1 = 12 * width;        // G1, channel row 6
    const int b = 13 * width;         // B, channel row 6
    const int g2 = 13 * width + 1;    // G2, channel row 6
    plane[g1] = 3.0f;
    plane[b] = 1020.0f;
    plane[g2] = 1015.0f;
    // This is the next G2 sample, just below the protect level. Protection looks at the value
    // before correction, so the sample is still corrected and may end above 1015.
    plane[g2 + 2] = 1014.5f;
    const std::vector<double> rowsG(8, 10.0);
    const std::vector<double> rowsRB(8, 10.0);
    apply_float_servo_rows(plane.data(), height, width, rowsG.data(), rowsRB.data(), 1015.0, 1023.0);
    EXPECT_EQ(plane[g1], 0.0f);         // 3 - 10 raised to 0
    EXPECT_EQ(plane[b], 1020.0f);       // at or above the protect level: untouched
    EXPECT_EQ(plane[g2], 1015.0f);
    EXPECT_EQ(plane[g2 + 2], 1023.0f);  // 1024.5 clamped to white
}

TEST(FloatServoPlane, NothingEstimableLeavesThePlaneUnchanged) {
    SyntheticBayer frame(16, 16, 400.0);  // too small for reference observations
    frame.addHalfFieldStep(-5.0);
    const std::vector<float> src = frame.plane();
    std::vector<float> dst(src.size(), 0.0f);
    FieldServoDebug_t debug;
    // Having nothing to estimate is not an error: the call returns 0 and zero gain turns the
    // correction into a plain copy. Since dst starts at 0, equality proves that the samples were
    // written.
    ASSERT_EQ(field_stream_servo_float_c(src.data(), dst.data(), 16, 16, nullptr, &debug, 1023.0f), 0);
    EXPECT_EQ(dst, src);
    EXPECT_EQ(debug.gain[0], 0.0);
    EXPECT_EQ(debug.uncertainty[0], 1000000.0);
}

TEST(FloatServoPlane, DisabledIsACopyWhileTheSolveFails) {
    SyntheticBayer frame(64, 192, 400.0);
    frame.addHalfFieldStep(-6.0);
    const std::vector<float> src = frame.plane();
    std::vector<float> dst(src.size(), 0.0f);
    FieldServoConfig_t config = field_servo_default_config_c();
    config.enabled = 0;
    FieldServoDebug_t debug;
    std::memset(&debug, 0x5a, sizeof(debug));
    ASSERT_EQ(field_stream_servo_float_c(src.data(), dst.data(), 192, 64, &config, &debug, 1023.0f), 0);
    EXPECT_EQ(dst, src);
    // The copy counts as success, and zones = 0 in the debug struct tells it apart from a run that
    // estimated something.
    EXPECT_EQ(debug.status, 0);
    EXPECT_EQ(debug.zones, 0);
    RowBuffers buffers(32);
    EXPECT_EQ(field_stream_servo_float_solve_c(src.data(), 192, 64, &config, &debug, &buffers.rows, 1023.0f), -1);
    EXPECT_EQ(debug.status, -1);
}

TEST(FloatServoPlane, InPlaceCorrectionFlattensTheStep) {
    SyntheticBayer frame(64, 192, 400.0);
    frame.addHalfFieldStep(-6.0);
    std::vector<float> plane = frame.plane();
    // Source and destination may be the same buffer, and the config and debug pointers may both be
    // null.
    ASSERT_EQ(field_stream_servo_float_c(plane.data(), plane.data(), 192, 64, nullptr, nullptr, 1023.0f), 0);
    // The whole plane is checked, so samples on the uncorrected side of the boundary must also
    // keep their level of 400.
    for (size_t i = 0; i < plane.size(); ++i) ASSERT_NEAR(plane[i], 400.0f, 1e-3) << i;
}

}  // namespace
}  // namespace quorvex::core
