/*
 * Turns per-channel coefficient vectors, stored at half horizontal resolution, into one full-width
 * table whose rows interleave values with zeros by column parity, dropping the columns left of the
 * crop.
 */
#include "core/raw/fpn_table_builder.h"

#include <cstddef>
#include <vector>

namespace quorvex::core {

FpnCoefficientTable buildFpnCoefficientTable(const std::array<CalibrationCoeffSet, 4>& channels, int width,
                                             int cropX) {
    FpnCoefficientTable table;
    for (auto& row : table.rows) row.assign(static_cast<std::size_t>(width), 0.0);
    for (int k = 0; k < 3; ++k) {
        for (int f = 0; f < 2; ++f) {
            for (int ch = 0; ch < 4; ++ch) {
                const CalibrationCoeffSet& set = channels[ch];
                const std::vector<double>* byTerm[3][2] = {
                    {&set.c0t, &set.c0b}, {&set.c1t, &set.c1b}, {&set.c2t, &set.c2b}};
                const std::vector<double>& source = *byTerm[k][f];
                // Filling starts at the channel's parity and steps by two: with cropX 10 and ch 1,
                // x = 1 reads source[10] and x = 3 reads source[11].
                std::vector<double>& row = table.rows[FpnCoefficientTable::rowIndex(k, f, ch)];
                // G1 and B sit on even columns, R and G2 on odd ones.
                for (int x = ch % 2; x < width; x += 2) row[x] = source[cropX + x / 2];
            }
        }
    }
    return table;
}

}  // namespace quorvex::core
