/*
 * Sorts the samples, finds the widest gap that leaves enough of them on both sides, and reports
 * two clusters only if that gap passes both thresholds.
 */
#include "companion/modes.h"

#include <algorithm>

#include "companion/median.h"

namespace simdspeed {

namespace {

constexpr std::size_t SMALLEST_CLUSTER = 2;
constexpr double GAP_OVER_RANGE = 2.0;
constexpr double GAP_OVER_VALUE = 0.05;

}  // namespace

Modes two_modes(std::vector<double> samples) {
    Modes modes;
    const std::size_t n = samples.size();
    if (n < 2 * SMALLEST_CLUSTER) {
        return modes;
    }
    std::sort(samples.begin(), samples.end());
    std::size_t at = 0;  // the first sample of the upper cluster
    // On equal gaps the lowest split wins.
    for (std::size_t k = SMALLEST_CLUSTER; k + SMALLEST_CLUSTER <= n; ++k) {
        if (at == 0 || samples[k] - samples[k - 1] > samples[at] - samples[at - 1]) {
            at = k;
        }
    }
    const double gap = samples[at] - samples[at - 1];
    const double range = std::max(samples[at - 1] - samples[0], samples[n - 1] - samples[at]);
    // For 1.00, 1.01, 1.10, 1.11 the gap 0.09 exceeds both 2 * 0.01 and 0.05 * 1.01, so they
    // split. Identical samples fail here, their gap being zero.
    if (gap <= GAP_OVER_RANGE * range || gap <= GAP_OVER_VALUE * samples[at - 1]) {
        return modes;
    }
    modes.split = true;
    modes.low = median_of(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(at));
    modes.high = median_of(samples.begin() + static_cast<std::ptrdiff_t>(at), samples.end());
    modes.low_count = at;
    modes.high_count = n - at;
    return modes;
}

}  // namespace simdspeed
