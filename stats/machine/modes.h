#pragma once

// Whether a benchmark's repetitions of a phase ran in two modes that the
// processor chose: a processor that runs the same loop in one of two modes
// from call to call (MULPS on Zen 4 and Zen 5) gives two figures, and a median
// of the two stands for neither.
//
// The rule reads each repetition's cycles per element operation (the phase's
// seconds times the core's clock over its element operations), in the order the
// repetitions ran:
//
// 1. Fewer than LEAST_JUDGED_REPETITIONS (6) repetitions are too few to judge:
//    the verdict says so and nothing else is figured.
// 2. Sorted, the values are cut at their widest gap into two clusters of at
//    least LEAST_CLUSTER (3) repetitions each. They are two clusters when that
//    gap is more than GAP_OVER_RANGE (2) times the wider cluster's own range and
//    more than GAP_OVER_VALUE (5%) of the value below it; else one mode. Gaps
//    and ranges are ratios (differences of logarithms): noise and the clock
//    scale a time, so a cluster of more cycles spreads in proportion. Noise
//    spreads the values evenly, with no gap wider than the clusters, and a lone
//    outlier, or two, make no cluster.
// 3. Two clusters are two modes only where they interleave in time: at least
//    LEAST_CHANGES (4) changes from one cluster to the other from repetition to
//    repetition (in rates, H the higher: HHHLHHLLHH). The machine moves in
//    stretches of time: its clock steps, or drifts, by as much as a mode does
//    (LLLHHHHHHH, HHHHHHLLLL, a trend), and a neighbour's load comes and goes;
//    one to three changes are such stretches, not the processor's modes.
//
// The values are cycles rather than rates so that, given each phase's own
// clock, the clock's moving drops out of them. Being ratios, the thresholds
// give the same verdict in any unit and on the rates themselves: at one clock
// for every repetition, seconds per element operation, cycles and rates are
// judged alike. Values that are not positive and finite tell nothing apart (one
// mode).
//
// Where there are too few repetitions to judge, the console says so once for
// the whole run, with how many phases went unjudged (row_benchmarks.h,
// unjudged_line), not once per phase; a run of one repetition asks nothing of
// modes and is not told.

#include <cstddef>
#include <vector>

namespace simdspeed {

namespace modes_rule {
constexpr std::size_t LEAST_JUDGED_REPETITIONS = 6;
constexpr std::size_t LEAST_CLUSTER = 3;
constexpr double GAP_OVER_RANGE = 2.0;
constexpr double GAP_OVER_VALUE = 0.05;
constexpr std::size_t LEAST_CHANGES = 4;
}  // namespace modes_rule

enum class ModesVerdict {
    too_few_repetitions,  // fewer than LEAST_JUDGED_REPETITIONS
    one_mode,             // no two clusters
    stretches_in_time,    // two clusters, but in stretches of time: the machine's, not two modes
    two_modes,            // two clusters that interleave in time: a split
};

struct Modes {
    ModesVerdict verdict = ModesVerdict::too_few_repetitions;
    // With two clusters (stretches_in_time, two_modes); zero otherwise:
    double low = 0.0;   // the lower cluster's median (fewer cycles: the faster mode)
    double high = 0.0;  // the higher cluster's median
    std::size_t low_count = 0;
    std::size_t high_count = 0;
    std::size_t changes = 0;    // changes of cluster from one repetition to the next
    std::vector<bool> in_high;  // per repetition, in time order: whether it fell in the higher cluster

    bool split() const { return verdict == ModesVerdict::two_modes; }
};

// `cycles_per_element`: one value per repetition, in the order they ran.
Modes two_modes(const std::vector<double>& cycles_per_element);

}  // namespace simdspeed
