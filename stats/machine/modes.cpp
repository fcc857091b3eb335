#include "stats/machine/modes.h"

#include <algorithm>
#include <cmath>

#include "statistics/median.h"

namespace simdspeed {

namespace {

using namespace modes_rule;

}  // namespace

Modes two_modes(const std::vector<double>& cycles_per_element) {
    Modes modes;
    const std::size_t n = cycles_per_element.size();
    if (n < LEAST_JUDGED_REPETITIONS) {
        return modes;
    }
    modes.verdict = ModesVerdict::one_mode;
    if (!std::all_of(cycles_per_element.begin(), cycles_per_element.end(),
                     [](double value) { return value > 0.0 && std::isfinite(value); })) {
        return modes;  // a time of zero, or none: nothing to tell apart
    }
    std::vector<double> sorted = cycles_per_element;
    std::sort(sorted.begin(), sorted.end());
    // Gaps and ranges as ratios: the logarithms' differences.
    std::vector<double> logs;
    for (const double value : sorted) {
        logs.push_back(std::log(value));
    }
    std::size_t at = LEAST_CLUSTER;  // the first value of the upper cluster
    for (std::size_t k = LEAST_CLUSTER + 1; k + LEAST_CLUSTER <= n; ++k) {
        if (logs[k] - logs[k - 1] > logs[at] - logs[at - 1]) {
            at = k;
        }
    }
    const double gap = logs[at] - logs[at - 1];
    const double range = std::max(logs[at - 1] - logs[0], logs[n - 1] - logs[at]);
    if (gap <= GAP_OVER_RANGE * range || sorted[at] <= (1.0 + GAP_OVER_VALUE) * sorted[at - 1]) {
        return modes;
    }
    const auto cut = static_cast<std::ptrdiff_t>(at);
    modes.low = median_of(sorted.begin(), sorted.begin() + cut);
    modes.high = median_of(sorted.begin() + cut, sorted.end());
    modes.low_count = at;
    modes.high_count = n - at;
    // The gap lies between two distinct values, so a value is in the upper
    // cluster exactly when it is at least the upper cluster's least.
    for (const double value : cycles_per_element) {
        modes.in_high.push_back(value >= sorted[at]);
    }
    for (std::size_t i = 1; i < n; ++i) {
        modes.changes += modes.in_high[i] != modes.in_high[i - 1] ? 1 : 0;
    }
    modes.verdict = modes.changes >= LEAST_CHANGES ? ModesVerdict::two_modes : ModesVerdict::stretches_in_time;
    return modes;
}

}  // namespace simdspeed
