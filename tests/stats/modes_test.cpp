// Telling a phase that the processor ran in two modes from one whose
// repetitions only scatter, or that the machine's clock moved under in
// stretches, on synthetic sequences of cycles per element in time order.

#include "stats/machine/modes.h"

#include <gtest/gtest.h>

#include <vector>

namespace simdspeed {
namespace {

struct ModesCase {
    const char* name;
    std::vector<double> cycles_per_element;  // in time order
    ModesVerdict verdict;
    // Where there are two clusters:
    double low = 0.0;
    double high = 0.0;
    std::size_t low_count = 0;
    std::size_t high_count = 0;
    std::size_t changes = 0;
};

constexpr ModesVerdict TOO_FEW = ModesVerdict::too_few_repetitions;
constexpr ModesVerdict ONE = ModesVerdict::one_mode;
constexpr ModesVerdict STRETCHES = ModesVerdict::stretches_in_time;
constexpr ModesVerdict SPLIT = ModesVerdict::two_modes;

TEST(TwoModes, ASplitIsTwoClustersThatInterleaveInTimeNotNoiseAStepATrendNorALoneOutlier) {
    // F: the fewer cycles, S: the more, in time order.
    const ModesCase cases[] = {
        // One cluster with noise, a few percent either way.
        {"Noise", {1.00, 1.03, 0.98, 1.01, 0.99, 1.02, 0.97, 1.00, 1.04, 0.99}, ONE},
        // MULPS's two modes, about 1.08 and 1.40 cycles, interleaved: FFFSFFSSFF.
        {"TwoModesInterleaved", {1.08, 1.07, 1.09, 1.40, 1.08, 1.07, 1.41, 1.39, 1.08, 1.09}, SPLIT, 1.08, 1.40, 7, 3,
         4},
        // The clock stepped once, up (SSSFFFFFFF) or down (FFFFFFSSSS): as far
        // apart as two modes, but one stretch then the other.
        {"OneStepUp", {1.30, 1.31, 1.29, 1.00, 1.01, 0.99, 1.00, 1.02, 1.00, 0.99}, STRETCHES, 1.00, 1.30, 7, 3, 1},
        {"OneStepDown", {1.00, 0.99, 1.01, 1.00, 1.02, 1.00, 1.30, 1.29, 1.31, 1.30}, STRETCHES, 1.00, 1.30, 6, 4, 1},
        // The clock drifting down: the cycles rise, with no gap.
        {"Trend", {1.00, 1.03, 1.06, 1.09, 1.12, 1.15, 1.18, 1.21, 1.24, 1.27}, ONE},
        // The clock drifting down in two steps: three levels, not two clusters.
        {"SteppedTrend", {1.00, 1.01, 1.00, 1.01, 1.20, 1.21, 1.20, 1.40, 1.41, 1.40}, ONE},
        // A repetition a neighbour slowed down is one value, not a mode.
        {"LoneOutlier", {1.00, 1.01, 0.99, 1.00, 1.02, 0.99, 1.01, 1.00, 1.00, 1.60}, ONE},
        // Five repetitions are too few, however they fall; six are judged.
        {"FiveRepetitions", {1.00, 1.40, 1.00, 1.40, 1.00}, TOO_FEW},
        {"SixRepetitions", {1.00, 1.40, 1.00, 1.40, 1.40, 1.00}, SPLIT, 1.00, 1.40, 3, 3, 4},
        // The wider cluster's range decides: a tight cluster beside a spread one
        // is no split, though the gap is many times the tight one's range.
        {"SpreadBesideTight", {1.00, 1.20, 1.00, 1.45, 1.01, 1.30, 1.00, 1.38, 1.01, 1.25}, ONE},
        // The gap against 5% of the value below it, 1.002: 0.052 and 0.049.
        {"GapJustAboveItsShare", {1.000, 1.054, 1.001, 1.055, 1.002, 1.056}, SPLIT, 1.001, 1.055, 3, 3, 5},
        {"GapJustBelowItsShare", {1.000, 1.051, 1.001, 1.052, 1.002, 1.053}, ONE},
        // The gap against twice the wider range, as ratios: the wider cluster
        // spans 1.04, twice that is 1.04 squared, 1.0816, and the gap is 1.0837
        // or 1.0798.
        {"GapJustAboveTheRange", {1.00, 1.127, 1.02, 1.147, 1.04, 1.167}, SPLIT, 1.02, 1.147, 3, 3, 5},
        {"GapJustBelowTheRange", {1.00, 1.123, 1.02, 1.143, 1.04, 1.163}, ONE},
        // Ranges are ratios: the clusters span 0.030 and 0.033, each 3% of its
        // level, and the gap of 0.065, less than twice 0.033, is a step of 6.3%,
        // more than twice 3%.
        {"ProportionalRanges", {1.000, 1.095, 1.015, 1.111, 1.030, 1.128}, SPLIT, 1.015, 1.111, 3, 3, 5},
        // A cluster of three is a mode; one of two is not.
        {"SmallestCluster", {1.00, 1.40, 1.00, 1.40, 1.00, 1.40, 1.00, 1.00}, SPLIT, 1.00, 1.40, 5, 3, 6},
        {"ClusterOfTwo", {1.00, 1.40, 1.00, 1.40, 1.00, 1.00, 1.00, 1.00}, ONE},
        // Four changes in time order are a split (FFFSSFFSSF); three are
        // stretches (FFFSSFFSSS).
        {"FourChanges", {1.00, 1.00, 1.00, 1.40, 1.40, 1.00, 1.00, 1.40, 1.40, 1.00}, SPLIT, 1.00, 1.40, 6, 4, 4},
        {"ThreeChanges", {1.00, 1.00, 1.00, 1.40, 1.40, 1.00, 1.00, 1.40, 1.40, 1.40}, STRETCHES, 1.00, 1.40, 5, 5, 3},
    };
    for (const ModesCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Modes modes = two_modes(c.cycles_per_element);
        EXPECT_EQ(modes.verdict, c.verdict);
        EXPECT_EQ(modes.split(), c.verdict == SPLIT);
        EXPECT_DOUBLE_EQ(modes.low, c.low);
        EXPECT_DOUBLE_EQ(modes.high, c.high);
        EXPECT_EQ(modes.low_count, c.low_count);
        EXPECT_EQ(modes.high_count, c.high_count);
        EXPECT_EQ(modes.changes, c.changes);
        if (c.low_count > 0) {
            // Each repetition is in the cluster its value lies in.
            ASSERT_EQ(modes.in_high.size(), c.cycles_per_element.size());
            for (std::size_t i = 0; i < modes.in_high.size(); ++i) {
                EXPECT_EQ(modes.in_high[i], c.cycles_per_element[i] > (c.low + c.high) / 2) << "repetition " << i;
            }
        }
    }
}

}  // namespace
}  // namespace simdspeed
