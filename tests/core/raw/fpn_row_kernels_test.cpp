/*
 * Compares the SSE2 and AVX2 row kernels with the scalar form, which serves as the reference.
 * RowData generates repeatable samples, coefficients and servo rows, and its args method wraps
 * them as kernel arguments. Each available path then processes the same row through the dithered,
 * fused and float kernels, and the outputs must agree exactly. A second test uses hand-made
 * halves, so that an error shared by all paths would also show.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/raw/dither_table.h"
#include "core/raw/fpn_row_kernels.h"

namespace quorvex::core {
namespace {

// Rows of random samples and coefficients wide enough to drive values below 0, above white and
// onto exact halves, with and without servo rows.
struct RowCase {
    int cells;
    double white;
    bool servo;
    double sign;
};

// Owns all the buffers of one case. The pointers handed out by args refer to them, so the object
// has to outlive the arguments.
class RowData {
public:
    RowData(int cells, uint32_t seed) : in(2 * cells), c(6, std::vector<double>(cells)), servo(2, std::vector<double>(cells)) {
        // Must be set before the first call of next(). The same seed repeats the same row, so a
        // failing case can be reproduced.
        state_ = seed;
        for (auto& v : in) {
            const uint32_t r = next();
            // Both extremes are planted on purpose, and the remaining samples run up to 1299, so
            // some of them lie above a white of 1023.
            v = static_cast<uint16_t>(r % 17 == 0 ? 65535 : (r % 13 == 0 ? 0 : r % 1300));
        }
        // The six vectors are c0, c1 and c2 in turn, each first for the even and then for the odd
        // samples of the row. The range shrinks with the order of the term: 40 for offsets, 0.05
        // for gains and 1e-4 for the quadratic term.
        for (int k = 0; k < 6; ++k) {
            for (auto& v : c[k]) {
                const double u = (next() % 20001) / 10000.0 - 1.0;  // [-1, 1]
                v = k < 2 ? 40.0 * u : (k < 4 ? 0.05 * u : 1e-4 * u);
                if (next() % 29 == 0) v = k < 2 ? 0.5 : 0.0;  // exact halves
            }
        }
        for (auto& row : servo) {
            for (auto& v : row) v = (next() % 4001) / 100.0 - 20.0;
        }
    }

    RowKernelArgs args(const RowCase& rc, const float* dither) const {
        RowKernelArgs a{};
        for (int p = 0; p < 2; ++p) {
            a.c0[p] = c[p].data();
            a.c1[p] = c[2 + p].data();
            a.c2[p] = c[4 + p].data();
            a.mu[p] = 30.0 + 5.0 * p;
            // A null pointer is how a row without servo correction is passed to the kernels.
            a.servo[p] = rc.servo ? servo[p].data() : nullptr;
        }
        a.dither = dither;
        a.servoSign = rc.sign;
        a.white = rc.white;
        a.servoWhite = static_cast<float>(rc.white);
        a.protect = a.servoWhite - 8.0;
        // Truncates 1023.5 to 1023 and caps 70000 at 65535, the largest value an output sample can
        // hold.
        a.whiteInt = rc.white >= 65535.0 ? 65535 : static_cast<int>(rc.white);
        return a;
    }

    std::vector<uint16_t> in;
    std::vector<std::vector<double>> c;
    std::vector<std::vector<double>> servo;

private:
    uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, and the callers take
        // remainders, so the lowest eight are dropped.
        return state_ >> 8;
    }
    uint32_t state_;
};

TEST(FpnRowKernels, EveryPathMatchesTheScalarForm) {
    // The cell counts matter: 64 fills whole vectors, 37 and 130 leave a remainder for the tail
    // code, and 1 and 5 are mostly or wholly tail. The whites include a fractional one, one beyond
    // uint16_t and one so low that most samples are saturated.
    const RowCase cases[] = {{37, 1023.0, false, 0.0}, {37, 1023.5, true, -1.0}, {64, 1023.0, true, 1.0},
                             {5, 70000.0, true, -1.0}, {1, 12.0, false, 0.0},    {130, 4095.0, true, 1.0}};
    const auto dither = get_dither(4096);
    for (RowKernelPath path : {RowKernelPath::Sse2, RowKernelPath::Avx2}) {
        if (!row_kernel_path_available(path)) continue;
        for (const RowCase& rc : cases) {
            const RowData data(rc.cells, static_cast<uint32_t>(rc.cells * 7 + (rc.servo ? 1 : 0)));
            const RowKernelArgs args = data.args(rc, dither->data());
            const size_t n = data.in.size();
            std::vector<uint16_t> expected(n), actual(n);
            dithered_row(RowKernelPath::Scalar, data.in.data(), expected.data(), rc.cells, args);
            dithered_row(path, data.in.data(), actual.data(), rc.cells, args);
            EXPECT_EQ(actual, expected) << "dithered, path " << static_cast<int>(path) << ", " << rc.cells << " cells";

            // From here on expected holds the scalar fused row, which the folded and in-place
            // results below are compared with.
            fused_row(RowKernelPath::Scalar, data.in.data(), expected.data(), rc.cells, args);
            fused_row(path, data.in.data(), actual.data(), rc.cells, args);
            EXPECT_EQ(actual, expected) << "fused, path " << static_cast<int>(path) << ", " << rc.cells << " cells";

            // Folded constants give the very same samples.
            std::vector<double> offset[2], gain[2], signedServo[2];
            RowKernelArgs prepared = args;
            prepared.prepared = true;
            // The sign is already multiplied into the servo values below, so it must be 1 here or
            // it would be applied twice.
            prepared.servoSign = 1.0;
            for (int p = 0; p < 2; ++p) {
                for (int j = 0; j < rc.cells; ++j) {
                    // The formula needs c0 and mu only as their sum and c1 only as 1 + c1. With c0
                    // = 12 and mu = 30 the prepared offset is 42.
                    offset[p].push_back(args.c0[p][j] + args.mu[p]);
                    gain[p].push_back(args.c1[p][j] + 1.0);
                    signedServo[p].push_back(rc.servo ? rc.sign * args.servo[p][j] : 0.0);
                }
                prepared.c0[p] = offset[p].data();
                prepared.c1[p] = gain[p].data();
                prepared.servo[p] = rc.servo ? signedServo[p].data() : nullptr;
            }
            for (RowKernelPath preparedPath : {RowKernelPath::Scalar, path}) {
                fused_row(preparedPath, data.in.data(), actual.data(), rc.cells, prepared);
                EXPECT_EQ(actual, expected) << "fused with folded constants, path " << static_cast<int>(preparedPath);
            }

            std::vector<uint16_t> inPlace = data.in;
            // Input and output are one buffer, so a path must load a block of samples before it
            // stores over them.
            fused_row(path, inPlace.data(), inPlace.data(), rc.cells, args);
            EXPECT_EQ(inPlace, expected) << "fused in place, path " << static_cast<int>(path);

            std::vector<float> floatsExpected(n), floatsActual(n);
            fpn_float_row(RowKernelPath::Scalar, data.in.data(), floatsExpected.data(), rc.cells, args);
            fpn_float_row(path, data.in.data(), floatsActual.data(), rc.cells, args);
            // Comparing bytes is stricter than comparing values: it also tells -0.0 from 0.0.
            EXPECT_EQ(std::memcmp(floatsActual.data(), floatsExpected.data(), n * sizeof(float)), 0)
                << "float row, path " << static_cast<int>(path);
        }
    }
}

TEST(FpnRowKernels, EveryPathRoundsHalvesToEven) {
    const int cells = 8;
    std::vector<uint16_t> in(2 * cells, 100);
    std::vector<double> c0(cells), zeros(cells, 0.0);
    std::vector<float> noDither(cells, 0.0f);
    // 1023.5 rounds to 1024 and is then clamped to 1023, while 1022.5 goes down to the even 1022.
    // Eight different cells place the halves in different vector lanes.
    const double halves[cells] = {0.5, 1.5, 2.5, 3.5, -0.5, 1022.5, 1023.5, 6.5};
    const uint16_t expected[cells] = {0, 2, 2, 4, 0, 1022, 1023, 6};
    for (int j = 0; j < cells; ++j) c0[j] = 100.0 - halves[j];  // value = raw - c0, exact
    RowKernelArgs args{};
    for (int p = 0; p < 2; ++p) {
        args.c0[p] = c0.data();
        args.c1[p] = zeros.data();
        args.c2[p] = zeros.data();
        args.mu[p] = 0.0;
    }
    args.dither = noDither.data();
    args.white = 1023.0;
    args.servoWhite = 1023.0;
    args.protect = 1015.0;
    args.whiteInt = 1023;
    for (RowKernelPath path : {RowKernelPath::Scalar, RowKernelPath::Sse2, RowKernelPath::Avx2}) {
        if (!row_kernel_path_available(path)) continue;
        std::vector<uint16_t> dithered(2 * cells), fused(2 * cells);
        dithered_row(path, in.data(), dithered.data(), cells, args);
        // No servo rows are set, so the fused kernel has nothing to add and must agree with the
        // dithered one.
        fused_row(path, in.data(), fused.data(), cells, args);
        for (int j = 0; j < cells; ++j) {
            for (int p = 0; p < 2; ++p) {
                EXPECT_EQ(dithered[2 * j + p], expected[j]) << "path " << static_cast<int>(path) << " cell " << j;
                EXPECT_EQ(fused[2 * j + p], expected[j]) << "path " << static_cast<int>(path) << " cell " << j;
            }
        }
    }
}

TEST(FpnRowKernels, PathAvailability) {
    EXPECT_TRUE(row_kernel_path_available(RowKernelPath::Scalar));
    // The path chosen by default must be one this machine can run, or every caller relying on it
    // would hit an illegal instruction.
    EXPECT_TRUE(row_kernel_path_available(best_row_kernel_path()));
}

}  // namespace
}  // namespace quorvex::core
